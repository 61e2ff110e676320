// The real converter. As root only the refusal is tested here; ctest's sorina_writing_mozc
// runs this program again as the unprivileged test user, where the conversions are tested.
#include "engine/writing/mozc_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/writing/written_line.h"

namespace sorina::writing {
namespace {

// This program is also a stand-in for mozc_emacs_helper when SORINA_FAKE_HELPER_LOG names a
// file: it answers every request, each conversion with the kana in brackets as one segment,
// and logs each read it gets as "read N" (the requests it held) and each request's command.
const bool kRanAsFakeHelper = [] {
    const char* log_path = std::getenv("SORINA_FAKE_HELPER_LOG");
    if (log_path == nullptr || *log_path == '\0') return false;
    std::ofstream log(log_path);
    // The converter closes its end without reading the last answers.
    signal(SIGPIPE, SIG_IGN);
    std::string out = "((mozc-emacs-helper . t)(version . \"fake\"))\n";
    std::string pending, kana;
    for (;;) {
        if (!out.empty()) {
            log.flush();
            if (write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(1);
            out.clear();
        }
        char chunk[65536];
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0) {
            log.close();
            _exit(0);
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        log << "read " << std::count(chunk, chunk + n, '\n') << "\n";
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(1, nl - 2);  // without ( and )
            const std::string id = line.substr(0, line.find(' '));
            const std::string command = line.substr(id.size() + 1);
            const std::size_t quote = command.find('"');
            std::string output = "()";
            if (quote != std::string::npos) {
                kana = command.substr(quote + 1, command.rfind('"') - quote - 1);
                log << "kana " << kana << "\n";
            } else {
                // The key, or a command's name.
                log << (command.starts_with("SendKey") ? command.substr(command.rfind(' ') + 1)
                                                       : command.substr(0, command.find(' ')))
                    << "\n";
                if (command.ends_with(" space"))
                    output = "((preedit . ((segment ((value . \"[" + kana + "]\")(key . \"" + kana + "\"))))))";
            }
            out += "((emacs-event-id . " + id + ")(emacs-session-id . 1)(output . " + output + "))\n";
        }
    }
}();

bool MozcInstalled() {
    return access("/usr/lib/mozc/mozc_server", X_OK) == 0 && access("/usr/bin/mozc_emacs_helper", X_OK) == 0;
}

#define SKIP_UNLESS_USER_WITH_MOZC()                                                              \
    if (!MozcInstalled()) GTEST_SKIP() << "Mozc is not installed (mozc-server, emacs-mozc-bin)"; \
    if (geteuid() == 0) GTEST_SKIP() << "as root: run by ctest's sorina_writing_mozc as the test user"

TEST(MozcConverter, SaysWhatToInstallWhenMissing) {
    for (const MozcPaths& paths : {MozcPaths{"/nonexistent/mozc_emacs_helper"},
                                   MozcPaths{"/bin/true", "/nonexistent/mozc_server"}}) {
        try {
            MozcConverter::Start(paths);
            ADD_FAILURE() << "started without " << paths.helper << " " << paths.server;
        } catch (const WritingError& e) {
            EXPECT_NE(std::string(e.what()).find("mozc-server and emacs-mozc-bin"), std::string::npos) << e.what();
        }
    }
}

TEST(MozcConverter, RefusesRoot) {
    if (!MozcInstalled()) GTEST_SKIP() << "Mozc is not installed (mozc-server, emacs-mozc-bin)";
    if (geteuid() != 0) GTEST_SKIP() << "tested as root";
    try {
        MozcConverter::Start();
        ADD_FAILURE() << "started as root";
    } catch (const WritingError& e) {
        EXPECT_NE(std::string(e.what()).find("root"), std::string::npos) << e.what();
    }
}

TEST(MozcConverter, AHelperThatDoesNotAnswerOrEndsIsAnError) {
    if (geteuid() == 0) GTEST_SKIP() << "as root: run by ctest's sorina_writing_mozc as the test user";
    // cat echoes the request, which answers nothing; true ends at once.
    for (const char* helper : {"/bin/cat", "/bin/true"}) {
        try {
            MozcConverter::Start({helper, "/bin/true", 300});
            ADD_FAILURE() << helper;
        } catch (const WritingError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.find("did not answer") != std::string::npos || what.find("ended") != std::string::npos)
                << what;
        }
    }
}

// A converter over this test program as a fake helper that logs each read it gets.
class FakeHelperLog {
public:
    FakeHelperLog() : path_(std::filesystem::temp_directory_path() / ("fake-helper-" + std::to_string(getpid()))) {}
    ~FakeHelperLog() { std::filesystem::remove(path_); }
    std::unique_ptr<MozcConverter> Start() {
        EXPECT_EQ(setenv("SORINA_FAKE_HELPER_LOG", path_.c_str(), 1), 0);
        auto fake = MozcConverter::Start({std::filesystem::read_symlink("/proc/self/exe"), "/bin/true", 10000});
        unsetenv("SORINA_FAKE_HELPER_LOG");
        return fake;
    }
    std::string Reads() const {
        std::ifstream in(path_);
        std::string got, line;
        while (std::getline(in, line)) got += line + "\n";
        return got;
    }

private:
    std::filesystem::path path_;
};

// A run costs one write to the helper: its kana and the conversion key go together, with
// the last run's cancel keys before them, so that no conversion is ever left to be committed
// by what comes next, and the session is only deleted after its last run was cancelled.
TEST(MozcConverter, SendsARunInOneWriteAfterTheLastRunsCancelKeys) {
    if (geteuid() == 0) GTEST_SKIP() << "as root: run by ctest's sorina_writing_mozc as the test user";
    FakeHelperLog log;
    {
        auto fake = log.Start();
        for (const char* run : {"かな", "せいふ", "あ"})
            EXPECT_EQ(WrittenText(fake->Convert(run)), "[" + std::string(run) + "]");
    }
    EXPECT_EQ(log.Reads(),
              "read 1\nCreateSession\n"
              "read 2\nkana かな\nspace\n"
              "read 4\nescape\nescape\nkana せいふ\nspace\n"
              "read 4\nescape\nescape\nkana あ\nspace\n"
              "read 3\nescape\nescape\nDeleteSession\n");
}

// Several runs go in one write too, each cancelled before the next.
TEST(MozcConverter, SendsSeveralRunsInOneWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "as root: run by ctest's sorina_writing_mozc as the test user";
    FakeHelperLog log;
    {
        auto fake = log.Start();
        const std::vector<std::string> runs = {"かな", "", "せいふ"};
        const std::vector<std::vector<Word>> words = fake->ConvertEach(runs);
        ASSERT_EQ(words.size(), 3u);
        EXPECT_EQ(WrittenText(words[0]), "[かな]");
        EXPECT_TRUE(words[1].empty());
        EXPECT_EQ(WrittenText(words[2]), "[せいふ]");
    }
    EXPECT_EQ(log.Reads(),
              "read 1\nCreateSession\n"
              "read 6\nkana かな\nspace\nescape\nescape\nkana せいふ\nspace\n"
              "read 3\nescape\nescape\nDeleteSession\n");
}

TEST(MozcConverter, ConvertsRunsAndLearnsNothing) {
    SKIP_UNLESS_USER_WITH_MOZC();
    auto mozc = MozcConverter::Start();
    const std::pair<const char*, const char*> rows[] = {
        {"せいふはほせいよさんあんをていしゅつする", "政府は補正予算案を提出する"},
        {"やく3000人があつまった", "約3000人が集まった"},
        {"こんにちは", "こんにちは"},
        // Mozc's key for ％ is %: the run is still written, its kana as given.
        {"ぜんたいの20％がさんせいした", "全体の20％が賛成した"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [run, written] : rows) {
            const std::vector<Word> words = mozc->Convert(run);
            std::string kana;
            for (const Word& w : words) kana += w.kana;
            EXPECT_EQ(kana, run);
            EXPECT_EQ(WrittenText(words), written) << "round " << round;
        }
    }
}

TEST(MozcConverter, WritesLinesWithTheirNumbers) {
    SKIP_UNLESS_USER_WITH_MOZC();
    auto mozc = MozcConverter::Start();
    const std::pair<const char*, const char*> rows[] = {
        {"やくさんぜんにんがさんかした。", "約3000人が参加した。"},
        {"にせんにじゅうよねんさんがつみっか", "2024年3月3日"},
        {"ねだんはせんごひゃくえんです。", "値段は1500円です。"},
    };
    for (const auto& [line, written] : rows) EXPECT_EQ(WrittenText(WriteLine(line, *mozc)), written);
}


// The HOME=... entries of the running mozc_server processes.
std::vector<std::string> ServerHomes() {
    std::vector<std::string> homes;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path() / "exe", ec) != "/usr/lib/mozc/mozc_server") continue;
        std::ifstream env(e.path() / "environ");
        for (std::string entry; std::getline(env, entry, '\0');)
            if (entry.rfind("HOME=", 0) == 0) homes.push_back(entry.substr(5));
    }
    return homes;
}

// A private home has a server of its own, ended with the converter, and the home removed.
TEST(MozcConverter, APrivateHomesServerEndsWithIt) {
    SKIP_UNLESS_USER_WITH_MOZC();
    MozcPaths paths;
    paths.private_home = true;
    auto mozc = MozcConverter::Start(paths);
    EXPECT_EQ(WrittenText(mozc->Convert("せいふはほせいよさんあんをていしゅつする")), "政府は補正予算案を提出する");
    const std::string home = mozc->home();
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(std::filesystem::status(home).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::vector<std::string> homes = ServerHomes();
    EXPECT_NE(std::find(homes.begin(), homes.end(), home), homes.end()) << "no server runs in " << home;
    mozc.reset();
    homes = ServerHomes();
    EXPECT_EQ(std::find(homes.begin(), homes.end(), home), homes.end()) << "a server still runs in " << home;
    EXPECT_FALSE(std::filesystem::exists(home));
}

// A server ended but not yet reaped stays a zombie, which a signal still reaches: ending it
// must not wait for whoever adopted it to reap it.
TEST(ProcessRuns, AZombieHasEndedAndARunningChildHasNot) {
    EXPECT_TRUE(ProcessRuns(getpid()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    EXPECT_TRUE(ProcessRuns(child));
    ASSERT_EQ(kill(child, SIGTERM), 0);
    siginfo_t info{};
    // Ended and left unreaped.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(kill(child, 0), 0) << "the zombie is gone before its parent reaped it";
    EXPECT_FALSE(ProcessRuns(child));
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(ProcessRuns(child));
}

}  // namespace
}  // namespace sorina::writing
