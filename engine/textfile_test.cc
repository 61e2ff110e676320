#include "engine/textfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/test_support.h"

namespace sorina {
namespace {

using namespace sorina::testing;

// A text file as the program writes one: the text, then one CR LF.
void WriteCp932TextFile(const std::string& path, std::u16string_view text) {
    Cp932FileWriter writer(path);
    writer.Write(text);
    writer.Write(u"\r\n");
    writer.Close();
}

TEST(JoinLines, EveryLineEndsInCrLf) {
    struct Case {
        const char* name;
        std::u16string_view in, out;
    } cases[] = {
        {"empty", u"", u""},
        {"no final break", u"a", u"a\r\n"},
        {"final crlf", u"a\r\n", u"a\r\n"},
        {"lf belongs to the line", u"a\nb\n", u"a\nb\n\r\n"},
        {"lone cr", u"a\rb", u"a\r\nb\r\n"},
        {"cr then crlf", u"a\r\r\n", u"a\r\n\r\n"},
        {"only cr", u"\r", u"\r\n"},
        {"empty lines", u"\r\n\r\n", u"\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinLines(c.in), c.out) << c.name;
}

TEST(TextFile, ReadsWholeFilesInTheirEncoding) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string_view text;
    } cases[] = {
        {"shift_jis", "\x82\xA0\x82\xA2\r\n\x83\x41", u"あい\r\nア\r\n"},
        {"utf-8", "\xE3\x81\x82\n\xE3\x81\x84", u"あ\nい\r\n"},
        {"utf-8 mark", "\xEF\xBB\xBF\xE3\x81\x82\r", u"あ\r\n"},
        {"utf-16le", std::string("\xFF\xFE\x42\x30\r\0\n\0", 8), u"あ\r\n"},
        {"utf-16be", std::string("\xFE\xFF\x30\x42", 4), u"あ\r\n"},
        {"bad bytes keep the rest", "\x82\xA0\xFF\x82\r\n\x82\xA2", u"あ\uFFFD\uFFFD\r\nい\r\n"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / "in.txt";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(Utf8(ReadTextFile(path.string())), Utf8(c.text)) << c.name;
    }
    // A symbolic link the user chose is read as the file it leads to.
    WriteBytes(dir.path() / "in.txt", "\x82\xA0");
    std::filesystem::create_symlink(dir.path() / "in.txt", dir.path() / "link.txt");
    EXPECT_EQ(Utf8(ReadTextFile((dir.path() / "link.txt").string())), Utf8(u"あ\r\n"));
}

// What the window tells after reading: the encoding and the bytes replaced, the text as
// ReadTextFile gives it.
TEST(TextFile, LoadTellsTheEncodingAndTheBytesReplaced) {
    TempDir dir;
    std::string long_utf8;
    for (int i = 0; i < 1000; ++i) long_utf8 += "\xE3\x81\x82";
    struct Case {
        const char* name;
        std::string bytes;
        text::Encoding encoding;
        std::size_t bad;
    } cases[] = {
        {"clean shift_jis", "\x82\xA0\x82\xA2\r\n", text::Encoding::Cp932, 0},
        {"shift_jis with bad bytes", "\x82\xA0\xFF\x82\r\n\x82\xA2", text::Encoding::Cp932, 2},
        {"euc-jp", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF", text::Encoding::EucJp, 0},
        {"iso-2022-jp", "\x1B$B$3$s\x1B(B", text::Encoding::Iso2022Jp, 0},
        {"utf-8 with one bad byte", long_utf8 + "\xFF" + long_utf8, text::Encoding::Utf8, 1},
        {"utf-8 mark, a bad byte", "\xEF\xBB\xBF\xE3\x81\x82\xC0", text::Encoding::Utf8, 1},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / "in.txt";
        WriteBytes(path, c.bytes);
        const LoadedText loaded = LoadTextFile(path.string());
        EXPECT_EQ(text::EncodingName(loaded.encoding), text::EncodingName(c.encoding)) << c.name;
        EXPECT_EQ(loaded.bad_bytes, c.bad) << c.name;
        EXPECT_EQ(Utf8(loaded.text), Utf8(ReadTextFile(path.string()))) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(std::count(loaded.text.begin(), loaded.text.end(), text::kReplacement)),
                  c.bad)
            << c.name;
    }
}

TEST(TextFile, ReadFailures) {
    TempDir dir;
    EXPECT_THROW(ReadTextFile((dir.path() / "missing.txt").string()), IoError);
    EXPECT_THROW(ReadTextFile(dir.path().string()), IoError);  // a folder
    WriteBytes(dir.path() / "big.txt", std::string(1000, 'a'));
    EXPECT_THROW(ReadTextFile((dir.path() / "big.txt").string(), 999), IoError);
    EXPECT_EQ(ReadTextFile((dir.path() / "big.txt").string(), 1000).size(), 1002u);
}

// Each failure says why in a way the window can put in words of its own.
TEST(TextFile, ReadFailuresSayWhy) {
    TempDir dir;
    WriteBytes(dir.path() / "big.txt", std::string(1000, 'a'));
    WriteBytes(dir.path() / "plain.txt", "a");
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        IoProblem problem;
    } cases[] = {
        {"missing", (dir.path() / "missing.txt").string(), IoProblem::Missing},
        {"missing folder on the way", (dir.path() / "nowhere" / "a.txt").string(), IoProblem::Missing},
        {"a file taken for a folder", (dir.path() / "plain.txt" / "a.txt").string(), IoProblem::Missing},
        {"folder", dir.path().string(), IoProblem::Folder},
        {"fifo", fifo.string(), IoProblem::NotRegular},
        {"endless device", "/dev/zero", IoProblem::NotRegular},
        {"over the cap", (dir.path() / "big.txt").string(), IoProblem::TooLarge},
    };
    for (const Case& c : cases) {
        try {
            ReadFileBytes(c.path, 999);
            ADD_FAILURE() << c.name << ": read";
        } catch (const IoError& e) {
            EXPECT_EQ(static_cast<int>(e.Problem()), static_cast<int>(c.problem)) << c.name << ": " << e.what();
        }
    }
    if (::geteuid() != 0) {  // root reads whatever the mode says
        const auto closed = dir.path() / "closed.txt";
        WriteBytes(closed, "x");
        ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
        try {
            ReadFileBytes(closed.string());
            ADD_FAILURE() << "read a file closed to its owner";
        } catch (const IoError& e) {
            EXPECT_EQ(static_cast<int>(e.Problem()), static_cast<int>(IoProblem::Other));
            EXPECT_EQ(e.Errno(), EACCES);
        }
    }
}

// The page holds the user's text: nobody else may read it, whatever the umask, and a page an
// earlier version left readable to others is closed when it is next written.
TEST(TextFile, WriterKeepsTheFileToTheUser) {
    TempDir dir;
    const auto fresh = dir.path() / "temp.html";
    const auto left = dir.path() / "web.html";
    WriteBytes(left, "old page");
    ASSERT_EQ(::chmod(left.c_str(), 0644), 0);
    const mode_t umask_before = ::umask(0);
    for (const auto& path : {fresh, left}) WriteCp932TextFile(path.string(), u"ページ");
    ::umask(umask_before);
    for (const auto& path : {fresh, left}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(ReadBytes(path), "\x83\x79\x81\x5B\x83\x57\r\n") << path;
    }
}

TEST(TextFile, WriterEndsWithCrLfAndNeverSplitsAPair) {
    TempDir dir;
    const auto path = dir.path() / "out.txt";
    WriteCp932TextFile(path.string(), u"あ😀");
    EXPECT_EQ(ReadBytes(path), "\x82\xA0&#x1F600;\r\n");

    // Long texts are encoded in pieces; a pair or a CR LF on a piece boundary stays whole.
    for (std::size_t at : {(1u << 18) - 1, (1u << 18), (1u << 18) + 1}) {
        std::u16string text(at, u'a');
        text += u"😀\r\nz";
        Cp932FileWriter writer(path.string());
        writer.Write(text, "<br>\r\n");
        writer.Close();
        EXPECT_EQ(ReadBytes(path), std::string(at, 'a') + "&#x1F600;<br>\r\nz") << at;
        std::u16string text2(at - 1, u'a');
        text2 += u"\r\nz";
        Cp932FileWriter writer2(path.string());
        writer2.Write(text2, "<br>\r\n");
        writer2.Close();
        EXPECT_EQ(ReadBytes(path), std::string(at - 1, 'a') + "<br>\r\nz") << at;
    }
}

// A file written anew over a longer one holds the new text alone.
TEST(TextFile, RewriteLeavesNothingOfTheOldFile) {
    TempDir dir;
    const auto path = dir.path() / "out.txt";
    WriteCp932TextFile(path.string(), std::u16string(100'000, u'あ'));
    WriteCp932TextFile(path.string(), u"い");
    EXPECT_EQ(ReadBytes(path), "\x82\xA2\r\n");
    // Output that is no regular file is refused: a device is no working file.
    EXPECT_THROW(WriteCp932TextFile("/dev/null", u"x"), IoError);
}

// temp.html and web.html live in a folder others may have reached first: whatever stands
// there that is not a plain file of the user's own is refused before a byte is written, and
// what the name led to stays as it was.
TEST(TextFile, WriterRefusesAWorkingFileThatIsNotPlainlyTheUsers) {
    const std::string kTheirs = "someone else's bytes\n";
    struct Case {
        const char* name;
        // Plants page, with target holding kTheirs where there is one; false when this user
        // cannot set it up.
        std::function<bool(const std::filesystem::path& page, const std::filesystem::path& target)> plant;
    } cases[] = {
        {"symbolic link to another file",
         [&](auto& page, auto& target) {
             WriteBytes(target, kTheirs);
             std::filesystem::create_symlink(target, page);
             return true;
         }},
        {"symbolic link to nothing yet",
         [&](auto& page, auto& target) {
             std::filesystem::create_symlink(target, page);
             return true;
         }},
        {"hard link to another file",
         [&](auto& page, auto& target) {
             WriteBytes(target, kTheirs);
             std::filesystem::create_hard_link(target, page);
             return true;
         }},
        {"another user's file",
         [&](auto& page, auto&) {
             WriteBytes(page, kTheirs);
             return ::chown(page.c_str(), 65534, 65534) == 0 && ::geteuid() != 65534;
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto page = dir.path() / "temp.html";
        const auto target = dir.path() / "victim";
        if (!c.plant(page, target)) {
            std::printf("skipped (needs root): %s\n", c.name);
            continue;
        }
        const bool had_target = std::filesystem::exists(target);
        EXPECT_THROW(WriteCp932TextFile(page.string(), u"the translation"), IoError) << c.name;
        if (had_target) {
            EXPECT_EQ(ReadBytes(target), kTheirs) << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(target)) << c.name << ": created through the link";
        }
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(page))) {
            EXPECT_EQ(ReadBytes(page), kTheirs) << c.name;
        }
    }
}

// A FIFO (or a device) stands for no file: reading or writing one could wait for good on a
// peer that never comes, so both sides refuse it at once. A wait fails this by the test
// runner's timeout.
TEST(TextFile, FifosAndDevicesAreRefusedNotWaitedOn) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct ReadCase {
        const char* name;
        std::string path;
    } reads[] = {
        {"fifo without a writer", fifo.string()},
        {"character device", "/dev/null"},
    };
    for (const ReadCase& c : reads) EXPECT_THROW(ReadTextFile(c.path), IoError) << c.name;

    // As the working file: with no reader, and with one waiting to take whatever comes.
    EXPECT_THROW(WriteCp932TextFile(fifo.string(), u"x"), IoError) << "fifo without a reader";
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_THROW(WriteCp932TextFile(fifo.string(), u"x"), IoError) << "fifo with a reader";
    char got[8];
    EXPECT_EQ(::read(reader, got, sizeof got), 0) << "bytes reached the fifo";
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(TextFile, WriteFailureIsThrown) {
    TempDir dir;
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(WriteCp932TextFile("/dev/full", std::u16string(1 << 21, u'a')), IoError);
    }
    WriteBytes(dir.path() / "file", "x");
    EXPECT_THROW(WriteCp932TextFile((dir.path() / "file" / "out.txt").string(), u"a"), IoError);
    EXPECT_THROW(WriteCp932TextFile(dir.path().string(), u"a"), IoError);  // a folder

    // A regular file that stops taking bytes midway (here at the size limit): the failure
    // is thrown and the file holds what was written up to it.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 3 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    const auto limited = dir.path() / "limited.txt";
    EXPECT_THROW(WriteCp932TextFile(limited.string(), std::u16string(4 << 20, u'a')), IoError);
    ::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    EXPECT_EQ(ReadBytes(limited), std::string(3 << 20, 'a'));
}

}  // namespace
}  // namespace sorina
