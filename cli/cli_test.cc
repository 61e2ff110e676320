// Runs the built sorina-tr as a user would: exit codes, messages, files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exit_code;
    std::string out, err;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SorinaTr : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("sorina-tr-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Run(std::vector<std::string> args, std::string_view input = {}) {
        WriteAll(dir_ / ".stdin", input);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open((dir_ / ".stdin").c_str(), O_RDONLY);
            const int out = open((dir_ / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            std::vector<char*> argv{const_cast<char*>(SORINA_TR_PATH)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SORINA_TR_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / ".stdout"), ReadAll(dir_ / ".stderr")};
        for (const char* f : {".stdin", ".stdout", ".stderr"}) fs::remove(dir_ / f);
        return r;
    }

    // Every file in the folder, so that a left-over temporary file shows.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(SorinaTr, TranslatesStandardInputToStandardOutputInBothDirections) {
    Result r = Run({"--to-sorina"}, "こんにちは\r\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ヨンシヒマ\r\n");
    EXPECT_EQ(r.err, "");
    r = Run({"--to-japanese", "-"}, "\x83\x88\x83\x93\x83\x56\x83\x71\x83\x7D\r\n");  // ヨンシヒマ in cp932
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\r\n");  // こんにちは
    r = Run({"--to-sorina", "--to", "cp932"}, "がっこう");
    EXPECT_EQ(r.out, "\x83\x5F\x83\x62\x83\x88\x83\x74");  // ダッヨフ
}

TEST_F(SorinaTr, WritesTheFilesOneAfterAnother) {
    WriteAll(dir_ / "a.txt", "\x82\xA0\r\n");  // あ in cp932
    WriteAll(dir_ / "b.txt", "い\r\n");
    const Result r = Run({"--to-sorina", "a.txt", "-", "b.txt"}, "abc");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\x83\x8F\r\nabcミ\r\n");
}

TEST_F(SorinaTr, OutputFileIsReplacedOnlyOnSuccess) {
    WriteAll(dir_ / "in.txt", "あい\r\nう😀\r\n");
    WriteAll(dir_ / "out.txt", "old");
    chmod((dir_ / "out.txt").c_str(), 0640);

    Result r = Run({"--to-sorina", "--to", "cp932", "-o", "out.txt", "in.txt"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.err, "sorina-tr: in.txt:2:2: U+1F600 cannot be written in code page 932\n");
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.txt", "out.txt"}));

    r = Run({"--to-sorina", "-o", "new.txt", "--to", "cp932", "in.txt"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.txt", "out.txt"}));

    r = Run({"--to-sorina", "-o", "out.txt", "in.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "ワミ\r\nフ😀\r\n");
    EXPECT_EQ(fs::status(dir_ / "out.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.txt", "out.txt"}));

    // The input may be the output: it is read whole before it is replaced.
    r = Run({"--to-japanese", "-o", "out.txt", "out.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "あい\r\nう😀\r\n");
}

// Numbered lines over many buffers: the output comes whole and in order, to a file and to
// standard output alike; a failure far in writes only a true beginning of it.
TEST_F(SorinaTr, ManyBuffersAreWrittenWholeAndInOrder) {
    using namespace sorina::cli::testing;
    std::u16string text;
    for (int line = 0; text.size() < 1'500'000; ++line) {
        for (char c : std::to_string(line)) text += static_cast<char16_t>(c);
        text += u" かきくけこ、カキクケコ漢字ｶｷｸ\r\n";
    }
    for (sorina::cli::Encoding e : {sorina::cli::Encoding::Cp932, sorina::cli::Encoding::Utf8}) {
        const std::string in = Encode(text, e);
        const std::string expected = EngineTranslate(in, sorina::Direction::JtoA, e, e);
        WriteAll(dir_ / "in.txt", in);
        Result r = Run({"--to-sorina", "-o", "out.txt", "in.txt"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(ReadAll(dir_ / "out.txt") == expected) << Name(e);
        r = Run({"--to-sorina", "in.txt"});
        EXPECT_TRUE(r.out == expected) << Name(e);
    }
    WriteAll(dir_ / "in.txt", sorina::EncodeUtf8(text) + "\xF0\x9F\x98\x80");
    const Result r = Run({"--to-sorina", "--to", "cp932", "in.txt"});
    EXPECT_EQ(r.exit_code, 4);
    const std::string expected = EngineTranslate(sorina::EncodeUtf8(text), sorina::Direction::JtoA,
                                                 sorina::cli::Encoding::Utf8, sorina::cli::Encoding::Cp932);
    EXPECT_FALSE(r.out.empty());
    EXPECT_TRUE(expected.starts_with(r.out)) << r.out.size() << " bytes written";
}

TEST_F(SorinaTr, ErrorsHaveTheirMessagesAndExitCodes) {
    WriteAll(dir_ / "bad.txt", "\xE3\x81\x82\xE3\x81");
    WriteAll(dir_ / "plain", "x");
    fs::create_directory(dir_ / "folder");
    // Enough for many buffers, so the failing write is not the first.
    WriteAll(dir_ / "big.txt", std::string(1 << 20, 'a'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string err;
    } cases[] = {
        {"no direction", {"bad.txt"}, 2,
         "sorina-tr: choose a direction: --to-sorina or --to-japanese\nTry 'sorina-tr --help' for more information.\n"},
        {"unknown option", {"--to-sorina", "--fast"}, 2,
         "sorina-tr: unknown option '--fast'\nTry 'sorina-tr --help' for more information.\n"},
        {"missing input", {"--to-sorina", "missing.txt"}, 1,
         "sorina-tr: cannot open 'missing.txt': No such file or directory\n"},
        {"folder as input", {"--to-sorina", "folder"}, 1, "sorina-tr: cannot read 'folder': Is a directory\n"},
        {"output under a file", {"--to-sorina", "-o", "plain/out.txt", "bad.txt"}, 1,
         "sorina-tr: cannot write 'plain/out.txt': Not a directory\n"},
        {"folder as output", {"--to-sorina", "-o", "folder", "bad.txt"}, 1,
         "sorina-tr: cannot write 'folder': Is a directory\n"},
        {"full device", {"--to-sorina", "-o", "/dev/full", "big.txt"}, 1,
         "sorina-tr: cannot write '/dev/full': No space left on device\n"},
        {"strict", {"--to-sorina", "--from", "utf-8", "--strict", "bad.txt"}, 3,
         "sorina-tr: bad.txt: byte offset 3: E3 does not decode as UTF-8\n"},
        {"warning only", {"--to-sorina", "--from", "utf-8", "bad.txt"}, 0,
         "sorina-tr: warning: bad.txt: byte offset 3: E3 does not decode as UTF-8; kept as it was\n"
         "sorina-tr: warning: bad.txt: byte offset 4: 81 does not decode as UTF-8; kept as it was\n"},
        {"warning, another encoding", {"--to-sorina", "--from", "utf-8", "--to", "cp932", "bad.txt"}, 0,
         "sorina-tr: warning: bad.txt: byte offset 3: E3 does not decode as UTF-8; written as \"?\"\n"
         "sorina-tr: warning: bad.txt: byte offset 4: 81 does not decode as UTF-8; written as \"?\"\n"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"bad.txt", "big.txt", "folder", "plain"}));
}

TEST_F(SorinaTr, StrictFailureLeavesNoOutputFile) {
    WriteAll(dir_ / "bad.txt", std::string(3 << 20, 'a') + "\x82\xA0\xFF");
    const Result r = Run({"--to-sorina", "--strict", "-o", "out.txt", "bad.txt"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(Files(), std::vector<std::string>{"bad.txt"});
}

TEST_F(SorinaTr, HelpAndVersion) {
    Result r = Run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* part : {"--to-sorina", "--to-japanese", "--from", "--to ENCODING", "-o, --output", "--strict",
                             "Exit status:", "  4  a character that the output encoding cannot carry"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    r = Run({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "sorina-tr 1.0.0.35\n");
}

}  // namespace
