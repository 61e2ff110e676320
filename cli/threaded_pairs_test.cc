#include "cli/threaded_feed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/stream.h"

namespace sorina::cli {
namespace {

// What a run gives: the output up to its end or its first error, the warnings, the error.
struct Outcome {
    std::string out;
    std::vector<std::string> warnings;
    std::string error;
    std::uint64_t taken = 0;  // bytes the pieces took
};

// Feeds in buffers of chunk bytes (all at once for 0) to the translator alone, on one
// thread, or through a feed that cuts them into pieces of piece bytes on four threads.
Outcome Translate(std::string_view in, StreamOptions options, std::size_t chunk, std::size_t piece) {
    Outcome r;
    options.threads = piece == 0 ? 1 : 4;
    StreamTranslator t(options, "in.txt", [&](const std::string& w) { r.warnings.push_back(w); });
    ThreadedFeed feed(t, options, "in.txt", piece);
    OutputBuffer out;
    if (chunk == 0) chunk = in.size() + 1;
    try {
        for (std::size_t i = 0; i < in.size(); i += chunk) {
            if (piece == 0)
                t.Feed(in.substr(i, chunk), out);
            else
                feed.Feed(in.substr(i, chunk), out);
        }
        t.Finish(out);
    } catch (const CliError& e) {
        r.error = e.what();
    }
    r.out = out.Text();
    r.taken = feed.taken_bytes();
    return r;
}

// Bits of text in each encoding: first what decodes and writes in every other encoding and
// leaves both sides in ASCII at a line's end, then the rest: voicing marks of both kinds
// (which a cut after a line break puts first in a piece), characters that some outputs
// cannot carry or read back as others, bad bytes, and for ISO-2022-JP sets left open over a
// line break, escapes that are not ISO-2022-JP's and half an escape; for UTF-16 byte 0A in
// units that are no line break, lone surrogates, and a lone byte that puts the units after it
// out of step.
struct Pool {
    Encoding encoding;
    std::vector<std::string> clean, hostile;
};

const Pool kPools[] = {
    {Encoding::Utf8,
     {"a", " ", "\n", "\n", "\r\n", "\xE3\x81\x8B", "\xE3\x82\xAB", "\xE6\x97\xA5", "\xE3\x81\x8B\xE3\x82\x99", "0"},
     {"\xE3\x82\x99", "\xE3\x82\x9A", "\xEF\xBD\xB3\xEF\xBE\x9E", "\xEF\xBE\x9E", "\xEF\xBD\xB6", "\xE3\x80\x9C",
      "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\x80", "\xE3\x81", "\xFF", "\x1B"}},
    {Encoding::Cp932,
     {"a", " ", "\n", "\n", "\r\n", "\x82\xA9", "\x83\x4A", "\x93\xFA", "\x82\xA9\x81\x4A", "0"},
     {"\x81\x4A", "\xB3\xDE", "\xDE", "\xB6", "\x87\x40", "\x81\x60", "\x82", "\x80", "\xFD", "\x5C"}},
    {Encoding::EucJp,
     {"a", " ", "\n", "\n", "\r\n", "\xA4\xAB", "\xA5\xAB", "\xC6\xFC", "\xA4\xAB\xA1\xAB", "0"},
     {"\xA1\xAB", "\x8E\xB3\x8E\xDE", "\x8E\xDE", "\x8E\xB6", "\xA1\xC1", "\x8F\xA2\xED", "\x8F\xB0\xA1", "\xA4",
      "\xFF", "\x8E"}},
    {Encoding::Iso2022Jp,
     {"a", " ", "\n", "\n", "\r\n", "\x1B$B\x24\x2B\x1B(B", "\x1B$B\x25\x2B\x46\x7C\x1B(B", "0"},
     {"\x1B$B\x24\x2B", "\x1B$B\x21\x2B", "\x1B(I\x33\x5E", "\x1B(I\x36", "\x1B(J\x5C", "\x1B(B", "\x1B$@\x21\x41",
      "\x1B(Z", "\x1B", "\x80", "\x1B$B\x24"}},
    {Encoding::Utf16LE,
     {std::string("a\0", 2), std::string(" \0", 2), std::string("\n\0", 2), std::string("\n\0", 2),
      std::string("\r\0\n\0", 4), "\x4B\x30", "\xAB\x30", "\xE5\x65", "\x4B\x30\x99\x30"},
     {"\x99\x30", "\x9E\xFF", "\x3D\xD8\x00\xDE", "\x00\xD8", "\xFF\xFE", "\x0A\x0A", std::string("\0\x0A", 2),
      "\x1C\x30", "A"}},
    {Encoding::Utf16BE,
     {std::string("\0a", 2), std::string("\0 ", 2), std::string("\0\n", 2), std::string("\0\n", 2),
      std::string("\0\r\0\n", 4), "\x30\x4B", "\x30\xAB", "\x65\xE5", "\x30\x4B\x30\x99"},
     {"\x30\x99", "\xFF\x9E", "\xD8\x3D\xDE\x00", "\xD8\x00", "\xFE\xFF", "\x0A\x0A", std::string("\x0A\0", 2),
      "\x30\x1C", "A"}},
};

// Cut into pieces at line breaks on several threads, each pair of encodings gives what one
// thread gives, byte for byte: the output, the warnings in their order with their offsets
// and positions, and with --strict the same first error.
TEST(ThreadedPairs, PiecesGiveWhatOneThreadGives) {
    std::mt19937 rng(20);
    const Encoding outputs[] = {Encoding::Utf8, Encoding::Cp932, Encoding::EucJp, Encoding::Iso2022Jp,
                                Encoding::Utf16LE};
    for (const Pool& pool : kPools) {
        for (const bool hostile : {false, true}) {
            std::vector<std::string> bits = pool.clean;
            if (hostile) bits.insert(bits.end(), pool.hostile.begin(), pool.hostile.end());
            std::uniform_int_distribution<std::size_t> pick(0, bits.size() - 1);
            std::string in;
            while (in.size() < 4000) in += bits[pick(rng)];
            for (const Encoding to : outputs)
                for (const Direction d : {Direction::JtoA, Direction::AtoJ})
                    for (const bool strict : {false, true})
                        for (const std::size_t chunk : {0, 331}) {
                            const StreamOptions options{d, pool.encoding, to, strict};
                            const Outcome one = Translate(in, options, chunk, 0);
                            for (const std::size_t piece : {1, 16, 200}) {
                                const Outcome many = Translate(in, options, chunk, piece);
                                const std::string what =
                                    std::string(EncodingName(pool.encoding)) + " to " +
                                    std::string(EncodingName(to)) + (d == Direction::JtoA ? " JtoA" : " AtoJ") +
                                    (hostile ? " hostile" : " clean") + (strict ? " strict" : "") + ", buffers of " +
                                    std::to_string(chunk) + ", pieces of " + std::to_string(piece);
                                ASSERT_EQ(many.error, one.error) << what;
                                ASSERT_EQ(many.out, one.out) << what;
                                ASSERT_EQ(many.warnings, one.warnings) << what;
                                // Else the comparison above would only have met the one thread again.
                                const bool own_threads = (pool.encoding == Encoding::Cp932 ||
                                                          pool.encoding == Encoding::Utf8) &&
                                                         (to == pool.encoding || to == Encoding::Utf8 ||
                                                          to == Encoding::Utf16LE);
                                if (!hostile && !own_threads && (chunk == 0 || piece < 100)) {
                                    EXPECT_GT(many.taken, 0u) << what;
                                }
                            }
                        }
        }
    }
}

// The messages of a piece the main translator takes back name the input's offsets and lines,
// counted over the pieces taken before it: a bad byte and a character the output cannot
// carry, far down the input.
TEST(ThreadedPairs, MessagesAfterPiecesNameTheInputsPositions) {
    std::string lines;
    for (int i = 0; i < 500; ++i) lines += "\xA4\xAB\xA4\xAB abc\n";  // かか abc, in EUC-JP
    struct Case {
        const char* name;
        std::string in;
        Encoding from, to;
        bool strict;
        std::string message;
    } cases[] = {
        {"bad byte", lines + "x\xFF\n" + lines, Encoding::EucJp, Encoding::Utf8, false,
         "warning: in.txt: byte offset " + std::to_string(lines.size() + 1) +
             ": FF does not decode as EUC-JP; written as U+FFFD"},
        {"bad byte, strict", lines + "x\xFF\n" + lines, Encoding::EucJp, Encoding::Utf8, true,
         "in.txt: byte offset " + std::to_string(lines.size() + 1) + ": FF does not decode as EUC-JP"},
        {"character code page 932 lacks", lines + "ab\x8F\xB0\xA1\n" + lines, Encoding::EucJp, Encoding::Cp932, true,
         "in.txt:501:3: U+4E02 cannot be written in code page 932"},
    };
    for (const Case& c : cases) {
        const StreamOptions options{Direction::JtoA, c.from, c.to, c.strict};
        const Outcome one = Translate(c.in, options, 0, 0);
        const Outcome many = Translate(c.in, options, 0, 64);
        const std::string told = one.error.empty() ? (one.warnings.empty() ? "" : one.warnings[0]) : one.error;
        EXPECT_EQ(told, c.message) << c.name;
        EXPECT_EQ(many.error, one.error) << c.name;
        EXPECT_EQ(many.warnings, one.warnings) << c.name;
        EXPECT_EQ(many.out, one.out) << c.name;
        EXPECT_GT(many.taken, 0u) << c.name;
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

const char* CliName(Encoding e) {
    switch (e) {
        case Encoding::Cp932: return "cp932";
        case Encoding::Utf8: return "utf-8";
        case Encoding::EucJp: return "euc-jp";
        case Encoding::Iso2022Jp: return "iso-2022-jp";
        case Encoding::Utf16LE: return "utf-16le";
        case Encoding::Utf16BE: return "utf-16be";
    }
    return "";
}

// In a child: becomes the program with these arguments, its messages in English.
[[noreturn]] void Exec(std::vector<std::string> args) {
    args.insert(args.begin(), SORINA_TR_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("LC_ALL", "C.UTF-8", 1);
    execv(SORINA_TR_PATH, argv.data());
    _exit(127);
}

// The program itself on inputs of a few megabytes, large enough for its threads: what it
// writes, tells and exits with is what one translator on one thread gives.
TEST(ThreadedPairs, TheProgramGivesWhatOneThreadGives) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sorina-threaded-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string euc, iso;
    for (int i = 0; euc.size() < (3 << 20); ++i) euc += std::to_string(i) + " \xA4\xAB\xA4\xAD\xB4\xC1 abc\n";
    // Each line leaves JIS X 0208 open over its line break.
    while (iso.size() < (3 << 20)) iso += "\x1B$B\x24\x2B\x24\x2D\nabc\x1B(B\n";
    struct Case {
        const char* name;
        std::string in;
        Encoding from, to;
        bool strict;
        int exit_code;
    } cases[] = {
        {"EUC-JP, a bad byte far in", euc + "x\xFF\n" + euc, Encoding::EucJp, Encoding::Utf8, false, 0},
        {"EUC-JP, strict, a character code page 932 lacks far in", euc + "ab\x8F\xB0\xA1\n" + euc, Encoding::EucJp,
         Encoding::Cp932, true, kExitUnencodable},
        {"ISO-2022-JP, sets open over line breaks", iso, Encoding::Iso2022Jp, Encoding::Utf8, false, 0},
        {"EUC-JP into ISO-2022-JP", euc, Encoding::EucJp, Encoding::Iso2022Jp, false, 0},
    };
    for (const Case& c : cases) {
        {
            std::ofstream f(dir / "in.txt", std::ios::binary);
            f << c.in;
        }
        const StreamOptions options{Direction::JtoA, c.from, c.to, c.strict};
        const Outcome one = Translate(c.in, options, 0, 0);
        std::string err;
        for (const std::string& w : one.warnings) err += "sorina-tr: " + w + "\n";
        if (!one.error.empty()) err += "sorina-tr: " + one.error + "\n";

        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errors = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(errors, 2);
            std::vector<std::string> args = {"--to-sorina", "--from", CliName(c.from), "--to", CliName(c.to)};
            if (c.strict) args.push_back("--strict");
            args.push_back("in.txt");
            Exec(std::move(args));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.name;
        EXPECT_EQ(ReadFile(dir / "err"), err) << c.name;
        // A run that fails has written what came before; one thread had the same before it.
        const std::string out = ReadFile(dir / "out");
        if (c.exit_code == 0)
            EXPECT_TRUE(out == one.out) << c.name;
        else
            EXPECT_TRUE(one.out.starts_with(out)) << c.name;
    }
    fs::remove_all(dir);
}

// Through a pipe at each end, where reads and writes go in steps smaller than a buffer: what
// comes out is what one thread gives, whole and in order.
TEST(ThreadedPairs, ThroughPipesTheOutputComesWhole) {
    std::string cp932, euc;
    for (int i = 0; cp932.size() < (3 << 20); ++i) cp932 += std::to_string(i) + " \x82\xA9\x82\xAB\x8A\xBF abc\r\n";
    for (int i = 0; euc.size() < (3 << 20); ++i) euc += std::to_string(i) + " \xA4\xAB\xA4\xAD\xB4\xC1 abc\n";
    struct Case {
        const char* name;
        std::string in;
        Encoding from, to;
    } cases[] = {
        {"code page 932 into itself", cp932, Encoding::Cp932, Encoding::Cp932},
        {"EUC-JP into UTF-8", euc, Encoding::EucJp, Encoding::Utf8},
    };
    for (const Case& c : cases) {
        const Outcome one = Translate(c.in, StreamOptions{Direction::JtoA, c.from, c.to, false}, 0, 0);
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            Exec({"--to-sorina", "--from", CliName(c.from), "--to", CliName(c.to)});
        }
        close(in[0]);
        close(out[1]);
        // Fed in uneven writes, as a program upstream would.
        std::thread feeder([&] {
            for (std::size_t i = 0, step = 1000; i < c.in.size(); i += step, step = step * 7 % 300007 + 1) {
                const std::string_view part = std::string_view(c.in).substr(i, step);
                for (std::size_t done = 0; done < part.size();) {
                    const ssize_t n = write(in[1], part.data() + done, part.size() - done);
                    if (n <= 0) return;
                    done += static_cast<std::size_t>(n);
                }
            }
            close(in[1]);
        });
        std::string got;
        char buffer[1 << 16];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        feeder.join();
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        EXPECT_EQ(got.size(), one.out.size()) << c.name;
        EXPECT_TRUE(got == one.out) << c.name;
    }
}

}  // namespace
}  // namespace sorina::cli
