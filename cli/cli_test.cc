// Runs the built sorina-tr as a user would: exit codes, messages, files.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/test_util.h"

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

// How the program is started beyond its arguments and standard input.
struct Launch {
    // Descriptor fd of the program is a copy of the test's descriptor from (a shell's n>>file).
    struct Redirect {
        int fd, from;
    };
    std::vector<Redirect> redirects;
    // A program that keeps writing hits this instead of filling the disk.
    std::optional<rlim_t> max_file_size;
    std::optional<mode_t> umask;
};

int OpenChecked(const fs::path& p, int flags) {
    const int fd = open(p.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) ADD_FAILURE() << "cannot open " << p;
    return fd;
}

class SorinaTr : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sorina-tr-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Run(std::vector<std::string> args, std::string_view input = {}, const Launch& setup = {}) {
        WriteAll(dir_ / ".stdin", input);
        const pid_t pid = Start(std::move(args), setup);
        int status = 0;
        waitpid(pid, &status, 0);
        Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / ".stdout"), ReadAll(dir_ / ".stderr")};
        for (const char* f : {".stdin", ".stdout", ".stderr"}) fs::remove(dir_ / f);
        return r;
    }

    // Starts the program in the folder, standard input from .stdin, output to .stdout and
    // .stderr; the caller waits for it.
    pid_t Start(std::vector<std::string> args, const Launch& setup = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open((dir_ / ".stdin").c_str(), O_RDONLY);
            const int out = open((dir_ / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            for (const Launch::Redirect& r : setup.redirects) {
                if (r.from == r.fd)
                    fcntl(r.fd, F_SETFD, 0);  // dup2 would leave it close-on-exec
                else
                    dup2(r.from, r.fd);
            }
            if (setup.max_file_size) {
                const rlimit limit{*setup.max_file_size, *setup.max_file_size};
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_IGN);  // a write past it fails instead
            }
            if (setup.umask) umask(*setup.umask);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            std::vector<char*> argv{const_cast<char*>(SORINA_TR_PATH)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SORINA_TR_PATH, argv.data());
            _exit(127);
        }
        return pid;
    }

    // Runs the program with standard input from a pipe that gets the parts one by one, each
    // once the program has read all of the one before: each read of the program then ends
    // where a part does.
    Result RunPiped(std::vector<std::string> args, const std::vector<std::string>& parts) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return {-1, "", ""};
        }
        WriteAll(dir_ / ".stdin", "");
        Launch setup;
        setup.redirects = {{0, ends[0]}};
        const pid_t pid = Start(std::move(args), setup);
        close(ends[0]);
        // A program that stops early fails the writes below rather than ending the test.
        signal(SIGPIPE, SIG_IGN);
        int status = 0;
        bool ended = false;
        for (const std::string& part : parts) {
            for (std::string_view rest = part; !rest.empty();) {
                const ssize_t n = write(ends[1], rest.data(), rest.size());
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            // Until the program has taken the part, or has ended (a guard against a hang only).
            for (int tries = 0; tries < 10000 && !ended; ++tries) {
                int left = 0;
                if (ioctl(ends[1], FIONREAD, &left) != 0 || left == 0) break;
                ended = waitpid(pid, &status, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        close(ends[1]);
        signal(SIGPIPE, SIG_DFL);
        if (!ended) waitpid(pid, &status, 0);
        Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / ".stdout"), ReadAll(dir_ / ".stderr")};
        for (const char* f : {".stdin", ".stdout", ".stderr"}) fs::remove(dir_ / f);
        return r;
    }

    // Runs the program with its standard output on a pseudo-terminal in raw mode (so that
    // the bytes arrive as written) and LC_ALL=locale; returns what the terminal received.
    Result RunOnTerminal(std::vector<std::string> args, const std::string& locale) {
        int master = -1, slave = -1;
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {-1, "", ""};
        }
        WriteAll(dir_ / ".stdin", "");
        const pid_t pid = fork();
        if (pid == 0) {
            close(master);
            const int in = open((dir_ / ".stdin").c_str(), O_RDONLY);
            const int err = open((dir_ / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(slave, 1);
            dup2(err, 2);
            setenv("LC_ALL", locale.c_str(), 1);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            std::vector<char*> argv{const_cast<char*>(SORINA_TR_PATH)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SORINA_TR_PATH, argv.data());
            _exit(127);
        }
        close(slave);
        std::string out;
        char buf[4096];
        while (true) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO once the program has closed the terminal
            out.append(buf, static_cast<std::size_t>(n));
        }
        close(master);
        int status = 0;
        waitpid(pid, &status, 0);
        Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ReadAll(dir_ / ".stderr")};
        fs::remove(dir_ / ".stdin");
        fs::remove(dir_ / ".stderr");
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

// The mode of a replaced file stays; a new file takes 0666 less the umask.
TEST_F(SorinaTr, ReplacedFileKeepsItsMode) {
    WriteAll(dir_ / "in.txt", "あ");
    for (const mode_t mode : {0600, 0644, 0755, 0444, 02750}) {
        WriteAll(dir_ / "out.txt", "old");
        chmod((dir_ / "out.txt").c_str(), mode);
        const Result r = Run({"--to-sorina", "-o", "out.txt", "in.txt"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ReadAll(dir_ / "out.txt"), "ワ");
        struct stat st {};
        stat((dir_ / "out.txt").c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    for (const mode_t mask : {022, 027, 077}) {
        fs::remove(dir_ / "out.txt");
        Launch setup;
        setup.umask = mask;
        const Result r = Run({"--to-sorina", "-o", "out.txt", "in.txt"}, {}, setup);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        struct stat st {};
        stat((dir_ / "out.txt").c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// An input that is the very file being written would read its own output and grow without
// end; it is refused, whichever name or descriptor reaches it. A device is no such file.
TEST_F(SorinaTr, AnInputThatIsTheOutputIsRefused) {
    const std::string old = "あい\r\n";
    WriteAll(dir_ / "f.txt", old);
    fs::create_hard_link(dir_ / "f.txt", dir_ / "link.txt");
    const int append = OpenChecked(dir_ / "f.txt", O_WRONLY | O_APPEND);
    const int read = OpenChecked(dir_ / "f.txt", O_RDONLY);
    const int null = OpenChecked("/dev/null", O_RDWR);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<Launch::Redirect> redirects;
        int exit_code;
        std::string err;
    } cases[] = {
        {"f >> f", {"--to-sorina", "f.txt"}, {{1, append}}, 1, "sorina-tr: f.txt: input file is output file\n"},
        {"< f >> f",
         {"--to-sorina"},
         {{0, read}, {1, append}},
         1,
         "sorina-tr: standard input: input file is output file\n"},
        {"hard link >> f",
         {"--to-japanese", "link.txt"},
         {{1, append}},
         1,
         "sorina-tr: link.txt: input file is output file\n"},
        {"-o /dev/stdout >> f",
         {"--to-sorina", "-o", "/dev/stdout", "f.txt"},
         {{1, append}},
         1,
         "sorina-tr: f.txt: input file is output file\n"},
        {"-o /dev/fd/3 3>> f",
         {"--to-sorina", "-o", "/dev/fd/3", "link.txt"},
         {{3, append}},
         1,
         "sorina-tr: link.txt: input file is output file\n"},
        {"-o /proc/self/fd/5 5>> f",
         {"--to-sorina", "-o", "/proc/self/fd/5", "-"},
         {{0, read}, {5, append}},
         1,
         "sorina-tr: standard input: input file is output file\n"},
        {"/dev/null > /dev/null", {"--to-sorina", "/dev/null"}, {{1, null}}, 0, ""},
        {"< /dev/null -o /dev/stdout > /dev/null", {"--to-sorina", "-o", "/dev/stdout"}, {{0, null}, {1, null}}, 0, ""},
    };
    for (const Case& c : cases) {
        Launch setup;
        setup.redirects = c.redirects;
        setup.max_file_size = 1 << 20;
        const Result r = Run(c.args, {}, setup);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_TRUE(ReadAll(dir_ / "f.txt") == old) << c.name << ": " << fs::file_size(dir_ / "f.txt") << " bytes";
        WriteAll(dir_ / "f.txt", old);  // the same file, for the hard link
    }
    for (int fd : {append, read, null}) close(fd);
    EXPECT_EQ(Files(), (std::vector<std::string>{"f.txt", "link.txt"}));
}

// A path that names a descriptor writes to that descriptor, as a shell redirect would:
// appending where it appends, rather than putting a new file in place of the one behind it.
TEST_F(SorinaTr, OutputNamedByADescriptorIsWrittenThroughIt) {
    WriteAll(dir_ / "in.txt", "あい\r\n");
    fs::create_symlink("/dev/stdout", dir_ / "to-stdout");
    struct Case {
        const char* path;
        int fd;
    } cases[] = {
        {"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/3", 3}, {"/proc/self/fd/6", 6}, {"/proc/thread-self/fd/1", 1},
        {"to-stdout", 1},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / "log.txt", "old\r\n");
        const int append = OpenChecked(dir_ / "log.txt", O_WRONLY | O_APPEND);
        Launch setup;
        setup.redirects = {{c.fd, append}};
        const Result r = Run({"--to-sorina", "-o", c.path, "in.txt"}, {}, setup);
        close(append);
        EXPECT_EQ(r.exit_code, 0) << c.path << ": " << r.err;
        EXPECT_EQ(ReadAll(dir_ / "log.txt"), "old\r\nワミ\r\n") << c.path;
        EXPECT_EQ(Files(), (std::vector<std::string>{"in.txt", "log.txt", "to-stdout"})) << c.path;
    }
}

// A pipe and a named pipe take the output as it comes; no file is made for them.
TEST_F(SorinaTr, OutputToAPipeOrANamedPipe) {
    WriteAll(dir_ / "in.txt", "あい\r\n");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    auto drain = [](int fd) {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
        close(fd);
        return s;
    };
    for (const bool named : {false, true}) {
        int ends[2];
        Result r;
        if (named) {
            // Open for reading first, so the program's open for writing does not wait.
            ends[0] = OpenChecked(dir_ / "fifo", O_RDONLY | O_NONBLOCK);
            r = Run({"--to-sorina", "-o", "fifo", "in.txt"});
        } else {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            Launch setup;
            setup.redirects = {{1, ends[1]}};
            r = Run({"--to-sorina", "-o", "/dev/stdout", "in.txt"}, {}, setup);
            close(ends[1]);
        }
        EXPECT_EQ(r.exit_code, 0) << named << ": " << r.err;
        EXPECT_EQ(drain(ends[0]), "ワミ\r\n") << named;
        EXPECT_EQ(Files(), (std::vector<std::string>{"fifo", "in.txt"})) << named;
    }
}

// Text that comes through a pipe a line at a time goes on as it comes, though the program
// reads a pipe in large buffers: nothing waits for a buffer to fill, in either place.
TEST_F(SorinaTr, PipedTextGoesOnAsItComes) {
    struct Case {
        const char* name;
        bool input_pipe_is_named;
    };
    for (const Case c : {Case{"pipe", false}, Case{"named pipe", true}}) {
        int in[2], out[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> args{"--to-sorina", "--from", "utf-8"};
        Launch setup;
        setup.redirects = {{1, out[1]}};
        if (c.input_pipe_is_named) {
            // The program's open of it for reading waits for our end, opened below.
            close(in[0]);
            close(in[1]);
            const fs::path fifo = dir_ / "fifo";
            fs::remove(fifo);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
            args.push_back("fifo");
        } else {
            setup.redirects.push_back({0, in[0]});
        }
        WriteAll(dir_ / ".stdin", "");
        const pid_t pid = Start(args, setup);
        close(out[1]);
        if (c.input_pipe_is_named) {
            in[1] = OpenChecked(dir_ / "fifo", O_WRONLY);
        } else {
            close(in[0]);
        }
        std::string got;
        for (const std::string_view line : {"あい\n", "うえ\n"}) {
            ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size())) << c.name;
            // The translated line must come while the input stays open (a guard against a hang only).
            const std::size_t want = got.size() + line.size();
            pollfd p{out[0], POLLIN, 0};
            while (got.size() < want && poll(&p, 1, 20000) == 1) {
                char buf[256];
                const ssize_t n = read(out[0], buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
        EXPECT_EQ(got, "ワミ\nフネ\n") << c.name;
        close(in[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        close(out[0]);
    }
}

// A pipe at either end is given a buffer of a megabyte: through the default 64 KiB each side
// of it waits on the other, which makes a run through pipes several times slower.
TEST_F(SorinaTr, PipesAtEitherEndAreWidened) {
    WriteAll(dir_ / "in.txt", "あい\n");
    for (const int fd : {0, 1}) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(ends[0], F_GETPIPE_SZ), 1 << 16);
        Launch setup;
        setup.redirects = {{fd, ends[fd]}};
        WriteAll(dir_ / ".stdin", "");
        const pid_t pid = Start({"--to-sorina", fd == 0 ? "-" : "in.txt"}, setup);
        if (fd == 0) {
            ASSERT_EQ(write(ends[1], "あい\n", 7), 7);
            close(ends[1]);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fd " << fd;
        EXPECT_EQ(fcntl(ends[0], F_GETPIPE_SZ), 1 << 20) << "fd " << fd;
        close(ends[0]);
        if (fd == 1) close(ends[1]);
    }
}

// Killed outright, with no chance to clean up, a run leaves nothing in the output's folder:
// the file being written has no name until the run succeeds.
TEST_F(SorinaTr, KilledRunLeavesNoFileBehind) {
    ASSERT_EQ(mkfifo((dir_ / "in.fifo").c_str(), 0644), 0);
    WriteAll(dir_ / ".stdin", "");
    const pid_t pid = Start({"--to-sorina", "-o", "out.txt", "in.fifo"});
    // Opened once the program reads it; should the program end first, this fails, not waits.
    int fifo = -1;
    for (int tries = 0; tries < 2000 && fifo < 0; ++tries) {
        fifo = open((dir_ / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0) {
            ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended before it read its input";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_GE(fifo, 0);
    fcntl(fifo, F_SETFL, 0);
    // A program that ends fails the write below rather than ending the test.
    struct IgnorePipe {
        IgnorePipe() { signal(SIGPIPE, SIG_IGN); }
        ~IgnorePipe() { signal(SIGPIPE, SIG_DFL); }
    } ignore_pipe;
    std::string text;
    while (text.size() < (1 << 20)) text += "あいうえお漢字\r\n";
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t n = write(fifo, rest.data(), rest.size());
        ASSERT_GT(n, 0);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The input stays open: the program has written some output and waits for more. Its
    // output is the one regular file it holds open that is not empty.
    bool writing = false;
    for (int tries = 0; tries < 2000 && !writing; ++tries) {
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            struct stat st {};
            if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) writing = true;
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fifo);
    EXPECT_TRUE(writing);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (const char* f : {".stdin", ".stdout", ".stderr"}) fs::remove(dir_ / f);
    EXPECT_EQ(Files(), std::vector<std::string>{"in.fifo"});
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
    WriteAll(dir_ / "in.txt", sorina::text::EncodeUtf8(text) + "\xF0\x9F\x98\x80");
    const Result r = Run({"--to-sorina", "--to", "cp932", "in.txt"});
    EXPECT_EQ(r.exit_code, 4);
    const std::string expected = EngineTranslate(sorina::text::EncodeUtf8(text), sorina::Direction::JtoA,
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
        {"no direction",
         {"bad.txt"},
         2,
         "sorina-tr: choose a direction: --to-sorina or --to-japanese\nTry 'sorina-tr --help' for more information.\n"},
        {"unknown option",
         {"--to-sorina", "--fast"},
         2,
         "sorina-tr: unknown option '--fast'\nTry 'sorina-tr --help' for more information.\n"},
        {"missing input",
         {"--to-sorina", "missing.txt"},
         1,
         "sorina-tr: cannot open 'missing.txt': No such file or directory\n"},
        {"folder as input", {"--to-sorina", "folder"}, 1, "sorina-tr: cannot read 'folder': Is a directory\n"},
        {"output under a file",
         {"--to-sorina", "-o", "plain/out.txt", "bad.txt"},
         1,
         "sorina-tr: cannot write 'plain/out.txt': Not a directory\n"},
        {"folder as output",
         {"--to-sorina", "-o", "folder", "bad.txt"},
         1,
         "sorina-tr: cannot write 'folder': Is a directory\n"},
        {"full device",
         {"--to-sorina", "-o", "/dev/full", "big.txt"},
         1,
         "sorina-tr: cannot write '/dev/full': No space left on device\n"},
        {"descriptor not open",
         {"--to-sorina", "-o", "/dev/fd/200", "bad.txt"},
         1,
         "sorina-tr: cannot write '/dev/fd/200': Bad file descriptor\n"},
        {"strict",
         {"--to-sorina", "--from", "utf-8", "--strict", "bad.txt"},
         3,
         "sorina-tr: bad.txt: byte offset 3: E3 does not decode as UTF-8\n"},
        {"warning only",
         {"--to-sorina", "--from", "utf-8", "bad.txt"},
         0,
         "sorina-tr: warning: bad.txt: byte offset 3: E3 does not decode as UTF-8; kept as it was\n"
         "sorina-tr: warning: bad.txt: byte offset 4: 81 does not decode as UTF-8; kept as it was\n"},
        {"warning, another encoding",
         {"--to-sorina", "--from", "utf-8", "--to", "cp932", "bad.txt"},
         0,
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

// With --strict the first error in the input ends the run, with its exit code and message,
// whether the input is a file or a pipe and wherever the pipe's reads end.
TEST_F(SorinaTr, StrictErrorIsTheSameHoweverTheInputArrives) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<std::string> args;
        int exit_code;
        std::string err;  // after "NAME"
    } cases[] = {
        {"bytes that break off before 〜",
         "ab\xE3\x81\xE3\x80\x9C\n",
         {"--to-sorina", "--strict", "-f", "utf-8", "-t", "cp932"},
         3,
         ": byte offset 2: E3 does not decode as UTF-8\n"},
        {"〜 before bytes that break off",
         "\xE3\x81\x8B\xE3\x80\x9C\xE3\x81\n",
         {"--to-sorina", "--strict", "-f", "utf-8", "-t", "cp932"},
         4,
         ":1:2: U+301C would read back from code page 932 as U+FF5E\n"},
        {"a lone surrogate before −, utf-16le",
         std::string("a\0\x3D\xD8\x12\x22\n\0", 8),
         {"--to-japanese", "--strict", "-f", "utf-16le", "-t", "cp932"},
         3,
         ": byte offset 2: 3D D8 does not decode as UTF-16LE\n"},
    };
    for (const Case& c : cases) {
        WriteAll(dir_ / "in.txt", c.in);
        std::vector<std::string> with_file = c.args;
        with_file.push_back("in.txt");
        const Result file = Run(with_file);
        EXPECT_EQ(file.exit_code, c.exit_code) << c.name << ", file";
        EXPECT_EQ(file.err, "sorina-tr: in.txt" + c.err) << c.name << ", file";
        const Result redirected = Run(c.args, c.in);
        EXPECT_EQ(redirected.exit_code, c.exit_code) << c.name << ", < file";
        EXPECT_EQ(redirected.err, "sorina-tr: standard input" + c.err) << c.name << ", < file";
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            const Result piped = RunPiped(c.args, {c.in.substr(0, cut), c.in.substr(cut)});
            EXPECT_EQ(piped.exit_code, c.exit_code) << c.name << ", pipe cut after " << cut;
            EXPECT_EQ(piped.err, "sorina-tr: standard input" + c.err) << c.name << ", pipe cut after " << cut;
        }
    }
}

// An input that cannot be read is told and the rest are still translated, in order, as cat
// does; the run ends with exit code 1, and a file -o names is left as it was. An error that
// ends the run ends it still.
TEST_F(SorinaTr, SeveralInputsGoOnPastOneThatFails) {
    WriteAll(dir_ / "a.txt", "あ\n");
    WriteAll(dir_ / "b.txt", "い\n");
    WriteAll(dir_ / "bad.txt", "\xFF");
    fs::create_directory(dir_ / "folder");
    const std::string missing = "sorina-tr: cannot open 'missing.txt': No such file or directory\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string out;
        std::string err;
    } cases[] = {
        {"missing in the middle", {"--to-sorina", "a.txt", "missing.txt", "b.txt"}, 1, "ワ\nミ\n", missing},
        {"missing first and last",
         {"--to-sorina", "missing.txt", "a.txt", "b.txt", "gone.txt"},
         1,
         "ワ\nミ\n",
         missing + "sorina-tr: cannot open 'gone.txt': No such file or directory\n"},
        {"the same missing twice",
         {"--to-sorina", "missing.txt", "a.txt", "missing.txt", "-", "b.txt"},
         1,
         "ワ\nabcミ\n",
         missing + missing},
        {"a folder in the middle",
         {"--to-sorina", "a.txt", "folder", "b.txt"},
         1,
         "ワ\nミ\n",
         "sorina-tr: cannot read 'folder': Is a directory\n"},
        {"a strict error after a missing input",
         {"--to-sorina", "--strict", "-f", "utf-8", "a.txt", "missing.txt", "bad.txt", "b.txt"},
         3,
         "ワ\n",
         missing + "sorina-tr: bad.txt: byte offset 0: FF does not decode as UTF-8\n"},
        {"all readable", {"--to-sorina", "a.txt", "b.txt"}, 0, "ワ\nミ\n", ""},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args, "abc");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }

    // Written as the run goes, standard output that is an input gets the others.
    WriteAll(dir_ / "f.txt", "old\n");
    const int append = OpenChecked(dir_ / "f.txt", O_WRONLY | O_APPEND);
    Launch setup;
    setup.redirects = {{1, append}};
    Result r = Run({"--to-sorina", "a.txt", "f.txt", "b.txt"}, {}, setup);
    close(append);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "sorina-tr: f.txt: input file is output file\n");
    EXPECT_EQ(ReadAll(dir_ / "f.txt"), "old\nワ\nミ\n");

    // A failed run leaves a file -o names as it was, and no other file.
    WriteAll(dir_ / "out.txt", "old");
    r = Run({"--to-sorina", "-o", "out.txt", "a.txt", "missing.txt", "b.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, missing);
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "old");
    r = Run({"--to-sorina", "-o", "new.txt", "a.txt", "missing.txt"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "b.txt", "bad.txt", "f.txt", "folder", "out.txt"}));
}

// Control characters and bytes that are not UTF-8 in a name are shown escaped in every kind
// of message, so that a name cannot work the terminal; other characters are shown as they are.
TEST_F(SorinaTr, NamesInMessagesShowControlCharactersEscaped) {
    struct Case {
        const char* name;
        std::string file;
        std::string shown;
    } cases[] = {
        {"escape sequence", "red\x1B[31m\x1B]0;title\x07", "red\\x1b[31m\\x1b]0;title\\x07"},
        {"carriage return", "fake\rsorina-tr: ok", "fake\\x0dsorina-tr: ok"},
        {"line break", "two\nlines", "two\\x0alines"},
        {"tab and delete", "a\tb\x7F", "a\\x09b\\x7f"},
        {"C1 control (CSI)",
         "c1\xC2\x9B"
         "2J",
         "c1\\xc2\\x9b2J"},
        {"bytes that are not utf-8", "bad\xFF\xE3\x81.txt", "bad\\xff\\xe3\\x81.txt"},
        {"a backslash", "back\\x1b", "back\\\\x1b"},
        {"japanese and symbols", "日本語 ｶﾅ ~$'\"().txt", "日本語 ｶﾅ ~$'\"().txt"},
    };
    for (const Case& c : cases) {
        // An input that cannot be opened.
        Result r = Run({"--to-sorina", c.file});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, "sorina-tr: cannot open '" + c.shown + "': No such file or directory\n") << c.name;
        // A message of the translation that names the input.
        WriteAll(dir_ / c.file, "\xFF");
        r = Run({"--to-sorina", "--strict", "-f", "utf-8", c.file});
        EXPECT_EQ(r.exit_code, 3) << c.name;
        EXPECT_EQ(r.err, "sorina-tr: " + c.shown + ": byte offset 0: FF does not decode as UTF-8\n") << c.name;
        fs::remove(dir_ / c.file);
        // An output that cannot be written.
        r = Run({"--to-sorina", "-o", c.file + "/out.txt"}, "a");
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, "sorina-tr: cannot write '" + c.shown + "/out.txt': No such file or directory\n") << c.name;
    }
    // Values of options too.
    const Result r = Run({"--to-sorina", "-f", "utf\x1B[2J"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("invalid value 'utf\\x1b[2J' for -f"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
}

TEST_F(SorinaTr, StrictFailureLeavesNoOutputFile) {
    WriteAll(dir_ / "bad.txt", std::string(3 << 20, 'a') + "\x82\xA0\xFF");
    const Result r = Run({"--to-sorina", "--strict", "-o", "out.txt", "bad.txt"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(Files(), std::vector<std::string>{"bad.txt"});
}

// A code page 932 file shown on a UTF-8 terminal is shown in UTF-8; anywhere else, or
// with --to, or in a locale that is not UTF-8, the bytes keep their encoding.
TEST_F(SorinaTr, TerminalOfAUtf8LocaleGetsUtf8) {
    WriteAll(dir_ / "in.txt",
             "\x82\xA0"
             "abc\r\n");  // あabc in code page 932
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string locale;
        std::string out;
    } cases[] = {
        {"utf-8 terminal", {"--to-sorina", "in.txt"}, "C.UTF-8", "ワabc\r\n"},
        {"utf-8 terminal, --to cp932",
         {"--to-sorina", "--to", "cp932", "in.txt"},
         "C.UTF-8",
         "\x83\x8F"
         "abc\r\n"},
        {"utf-8 terminal, --to euc-jp",
         {"--to-sorina", "-t", "euc-jp", "in.txt"},
         "C.UTF-8",
         "\xA5\xEF"
         "abc\r\n"},
        {"ascii terminal",
         {"--to-sorina", "in.txt"},
         "C",
         "\x83\x8F"
         "abc\r\n"},
        {"terminal named by -o", {"--to-sorina", "-o", "/dev/stdout", "in.txt"}, "C.UTF-8", "ワabc\r\n"},
    };
    for (const Case& c : cases) {
        const Result r = RunOnTerminal(c.args, c.locale);
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // The same run into a file keeps code page 932.
    const Result r = Run({"--to-sorina", "in.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "\x83\x8F"
              "abc\r\n");
}

TEST_F(SorinaTr, ListsTheEncodings) {
    const Result r = Run({"--list-encodings"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line : {"utf-8 utf8\n", "cp932 sjis shift_jis shift-jis windows-31j ms932\n", "euc-jp eucjp\n",
                             "iso-2022-jp iso2022jp jis\n", "utf-16le utf16le\n", "utf-16be utf16be\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    const Result bad = Run({"--to-sorina", "-f", "latin1"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("invalid value 'latin1' for -f"), std::string::npos) << bad.err;
}

TEST_F(SorinaTr, HelpAndVersion) {
    Result r = Run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* part : {"--to-sorina",
                             "--to-japanese",
                             "--from",
                             "--to ENCODING",
                             "-o, --output",
                             "--strict",
                             "Exit status:",
                             "  4  a character that the output encoding cannot carry",
                             "replaced by a new file",
                             "but not its hard links",
                             "writes into OUT in place",
                             "kept as they are when the output is in the",
                             "-f, --from",
                             "-t, --to",
                             "--list-encodings",
                             "shift_jis",
                             "windows-31j",
                             "eucjp",
                             "iso-2022-jp (jis)",
                             "UTF-8 on a terminal whose",
                             "read back as another",
                             "whichever comes first in the input",
                             "the other inputs are\nstill translated",
                             "names as \\xHH"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    r = Run({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "sorina-tr 1.0.0.35\n");
}

}  // namespace
