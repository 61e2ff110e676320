// The real converter. As root only the refusal is tested here; ctest's sorina_writing_mozc
// runs this program again as the unprivileged test user, where the conversions are tested.
#include "engine/writing/mozc_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/writing/written_line.h"

namespace sorina::writing {
namespace {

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
