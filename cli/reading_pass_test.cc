// sorina-tr --read-kanji's pass: the same readings in every encoding, in pieces of any
// size, on any number of threads, and cut as the window cuts.
#include "cli/reading_pass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/stream.h"
#include "cli/test_util.h"
#include "engine/reading/reading_run.h"
#include "engine/reading/reading_test_support.h"
#include "engine/text/eucjp.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

struct Passed {
    std::string out;
    std::optional<Encoding> decided;
    std::uint64_t unread;
    TextPosition first;
};

Passed Pass(std::string_view in, std::optional<Encoding> from, int jobs, std::size_t chunk) {
    Passed p;
    ReadingPass pass(
        from, jobs, reading::Dictionary::Load(), [&](std::string_view b) { p.out += b; },
        [&](Encoding e, bool) { p.decided = e; });
    for (std::size_t i = 0; i < in.size(); i += chunk) pass.Feed(in.substr(i, chunk));
    pass.Finish();
    p.unread = pass.unread();
    p.first = pass.first_unread();
    return p;
}

std::string Encoded(std::u16string_view text, Encoding e) {
    if (e == Encoding::EucJp) return text::EncodeEucJpWithCharRefs(text);
    if (e == Encoding::Iso2022Jp) return text::EncodeIso2022JpWithCharRefs(text);
    return testing::Encode(text, e);
}

const std::u16string kText = u"ABC\n今日は大きい雨。\r\n  漢字を 読む  \n𠮷野家\nかなだけ\n一人で四時間";
const std::u16string kRead = u"ABC\nきょうはおおきいあめ。\r\n  かんじを よむ  \n𠮷のや\nかなだけ\nひとりでよじかん";

TEST(ReadingPass, EveryEncodingGetsTheReadingsInItsOwnBytes) {
    READING_NEEDS_MECAB();
    for (Encoding e : {Encoding::Utf8, Encoding::Cp932, Encoding::EucJp, Encoding::Iso2022Jp, Encoding::Utf16LE,
                       Encoding::Utf16BE}) {
        // 𠮷 is outside code page 932 and JIS X 0208: those get a text without it.
        const bool bmp_only = e == Encoding::Cp932 || e == Encoding::EucJp || e == Encoding::Iso2022Jp;
        std::u16string text = kText, read = kRead;
        if (bmp_only) {
            text.replace(text.find(u"𠮷"), 2, u"字");
            read.replace(read.find(u"𠮷"), 2, u"じ");
        }
        const std::string in = Encoded(text, e);
        const bool named = e == Encoding::Utf16LE || e == Encoding::Utf16BE;
        const Passed p = Pass(in, named ? std::optional(e) : std::nullopt, 1, 5);
        EXPECT_EQ(p.out, Encoded(read, e)) << testing::Name(e);
        EXPECT_EQ(p.decided, e) << testing::Name(e);
    }
}

TEST(ReadingPass, PiecesAndThreadsGiveTheSameBytesInInputOrder) {
    READING_NEEDS_MECAB();
    std::u16string text;
    for (int i = 0; i < 3000; ++i) text += kText + u"\n";
    const std::string in = testing::Encode(text, Encoding::Utf8);
    const Passed one = Pass(in, std::nullopt, 1, 1 << 16);
    EXPECT_EQ(one.unread, 3000u);
    EXPECT_EQ(one.first.line, 3u);
    EXPECT_EQ(one.first.column, 0u);
    for (auto [jobs, chunk] : {std::pair{4, std::size_t{1 << 16}}, std::pair{3, std::size_t{997}}}) {
        const Passed p = Pass(in, std::nullopt, jobs, chunk);
        EXPECT_EQ(p.out, one.out) << jobs << " threads, pieces of " << chunk;
        EXPECT_EQ(p.unread, one.unread);
        EXPECT_EQ(p.first.line, one.first.line) << jobs << " threads";
        EXPECT_EQ(p.first.column, one.first.column) << jobs << " threads";
    }
}

// In ISO-2022-JP a word read may begin in ASCII and hold escapes (8 ESC $ B 月): its kana
// are written in JIS X 0208 all the same, and what follows stays in the set it was in.
TEST(ReadingPass, AWordAcrossIso2022JpSetsIsReadAndTheSetAfterItKept) {
    READING_NEEDS_MECAB();
    const struct {
        const char* name;
        std::string in;
        std::u16string want;
    } cases[] = {
        {"ASCII digits before counters", text::EncodeIso2022JpWithCharRefs(u"2025年8月15日に。\n"),
         u"にせんにじゅうごねんはちがつじゅうごにちに。\n"},
        {"percentages in ASCII", text::EncodeIso2022JpWithCharRefs(u"10％と5% です\n"),
         u"じゅっぱーせんととごぱーせんと です\n"},
        {"a percentage in JIS X 0201 Roman, ‾ after it", "\x1B(J5% ~\x1B(B\n", u"ごぱーせんと ‾\n"},
        {"half-width kana after a month", "8\x1B$B7n\x1B(I6\x1B(B\n", u"はちがつｶ\n"},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
            const Passed p = Pass(c.in, Encoding::Iso2022Jp, 1, chunk);
            std::size_t bad = 0;
            EXPECT_EQ(text::DecodeIso2022Jp(p.out, &bad), c.want) << c.name;
            EXPECT_EQ(bad, 0u) << c.name;
            EXPECT_EQ(p.unread, 0u) << c.name;
        }
    }
}

// Words split by a hard wrap are read whole as the window reads them, in every encoding and
// wherever the jobs are cut.
TEST(ReadingPass, AWrappedWordIsReadAsTheWindowReadsIt) {
    READING_NEEDS_MECAB();
    const std::u16string paragraph =
        u"       このオプションが指定された場合と、オプションを全て処理した後に標準入\n"
        u"       力から読み込まれます。このオプションを使うと、対話的シェルを起動す\n"
        u"       るときに引き数を設定できます。\n";
    std::u16string text;
    for (int i = 0; i < 3000; ++i) text += paragraph;  // about 20 jobs
    reading::KanjiReader reader(reading::Dictionary::Load());
    std::size_t unread = 0;
    const std::u16string read = reading::ReadKanji(text, reader, unread);
    ASSERT_NE(read.find(u"ひょうじゅんにゅうりょく\n       からよみこま"), std::u16string::npos);
    for (Encoding e : {Encoding::Utf8, Encoding::Cp932, Encoding::Utf16LE}) {
        const std::string in = testing::Encode(text, e), want = testing::Encode(read, e);
        const bool named = e == Encoding::Utf16LE;
        for (auto [jobs, chunk] : {std::pair{1, std::size_t{1 << 16}}, std::pair{3, std::size_t{997}}}) {
            const Passed p = Pass(in, named ? std::optional(e) : std::nullopt, jobs, chunk);
            EXPECT_TRUE(p.out == want) << testing::Name(e) << ", " << jobs << " threads";
        }
    }
}

// A line too long to hold is read unit by unit as it streams, cut where the window cuts it.
TEST(ReadingPass, ALongLineIsCutAsTheWindowCutsIt) {
    READING_NEEDS_MECAB();
    std::u16string text;
    while (text.size() < 2 * ReadingPass::kLongLine / 3) text += u"漢字を読む、東京の天気 ";
    text += u"\n最後の行";
    reading::KanjiReader reader(reading::Dictionary::Load());
    std::size_t unread = 0;
    const std::string want = testing::Encode(reading::ReadKanji(text, reader, unread), Encoding::Utf8);
    const Passed p = Pass(testing::Encode(text, Encoding::Utf8), std::nullopt, 2, 1 << 16);
    EXPECT_EQ(p.out, want);
}

// The mark goes on as it is, and the first line's columns count from the character after it.
TEST(ReadingPass, AByteOrderMarkIsNoCharacterOfTheLine) {
    READING_NEEDS_MECAB();
    for (std::size_t chunk : {std::size_t{1}, std::size_t{64}}) {
        const Passed p = Pass("\xEF\xBB\xBF今日は𠮷\n", std::nullopt, 1, chunk);
        EXPECT_EQ(p.out, "\xEF\xBB\xBFきょうは𠮷\n") << chunk;
        EXPECT_EQ(p.unread, 1u);
        EXPECT_EQ(p.first.line, 0u);
        EXPECT_EQ(p.first.column, 3u) << chunk;
    }
    const Passed named = Pass(testing::Encode(u"\uFEFF今日は𠮷", Encoding::Utf16LE), Encoding::Utf16LE, 1, 3);
    EXPECT_EQ(named.out, testing::Encode(u"\uFEFFきょうは𠮷", Encoding::Utf16LE));
    EXPECT_EQ(named.first.column, 3u);
}

// An HTML file is read as its <meta> declares, as without the mode, fed in any pieces.
TEST(ReadingPass, AnHtmlFileIsReadByItsMeta) {
    READING_NEEDS_MECAB();
    const std::string page = "<html><head><meta charset=\"euc-jp\"></head>\xC9\xBD\xBC\xA8\n";  // 表示
    for (std::size_t chunk : {1, 5, 100}) EXPECT_EQ(Pass(page, std::nullopt, 1, chunk).decided, Encoding::EucJp) << chunk;
}

TEST(ReadingPass, BytesThatDoNotDecodeStayAsTheyWere) {
    READING_NEEDS_MECAB();
    const std::string in = "\x8a\xbf\x8e\x9a\x80\x82\xa0\n";  // 漢字, a bad byte, あ in code page 932
    const Passed p = Pass(in, Encoding::Cp932, 1, 3);
    EXPECT_EQ(p.out, "\x82\xa9\x82\xf1\x82\xb6\x80\x82\xa0\n");  // かんじ
    // A pair that makes no character is bad in its first byte alone, as the converter reads
    // it: 29 is bad, 21 3B is ゛, 33 before ESC bad; no kanji (3B 33) to read.
    const std::string iso = "\x1B$B\x29\x21\x3B\x33\x1B(B\n";
    EXPECT_EQ(Pass(iso, Encoding::Iso2022Jp, 1, 3).out, iso);
}

// sorina-tr on a file holding input, with args: its exit code and what it wrote to stderr.
std::pair<int, std::string> RunTr(const std::string& args, std::string_view input) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sorina-rk-msg-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "in.txt", std::ios::binary) << input; }
    const std::string cmd =
        "cd " + dir.string() + " && " + std::string(SORINA_TR_PATH) + " " + args + " in.txt > out 2> err";
    const int status = std::system(cmd.c_str());
    std::ifstream err(dir / "err");
    std::stringstream e;
    e << err.rdbuf();
    std::filesystem::remove_all(dir);
    return {WEXITSTATUS(status), e.str()};
}

// The messages but the count of kanji left unread, which only the mode gives.
std::string WithoutUnread(const std::string& err) {
    std::string out;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("kanji left unread") == std::string::npos) out += line + "\n";
    return out;
}

// Readings are longer or shorter than their kanji, yet the messages about the rest of the
// input point where it stands in the input, as they do without the mode.
TEST(ReadingPass, MessagesTellPositionsInTheInput) {
    READING_NEEDS_MECAB();
    std::string big;  // more than the detection window and several jobs, every line read
    while (big.size() < StreamTranslator::kDetectionWindow + 100'000) big += "今日は大きい雨。一人で四時間\n";
    std::string line;  // one line longer than the pass holds, cut into units and jobs
    std::uint64_t chars = 0;
    while (line.size() < ReadingPass::kLongLine + 300'000) {
        line += "漢字を読む、";
        chars += 6;
    }
    const struct {
        const char* name;
        std::string args;
        int jobs;
        std::string input;
        int code;
        std::string says;
    } cases[] = {
        {"bad byte", "--from utf-8", 1, "大きい雨\n今日は\xFF\n", 0, "byte offset 22: FF does not decode"},
        {"bad iso-2022-jp pair", "--from iso-2022-jp --to utf-8", 1, "\x1B$B\x29\x21\x3B\x33\x1B(B\n", 0,
         "byte offset 3: 29 does not decode"},
        {"read-back loss", "--from utf-8 --to cp932", 1, "大きい雨\n今日は〜\n", 0, "the first at 2:4: U+301C"},
        {"read-back loss, strict", "--from utf-8 --to cp932 --strict", 1, "大きい雨\n今日は〜\n", 4,
         "in.txt:2:4: U+301C would read back"},
        {"cannot be written", "--to cp932", 1, "今日は𠮷\n", 4, "in.txt:1:4: U+20BB7 cannot be written"},
        {"guessed from the first bytes, on threads", "--to cp932", 4, big + "漢字\xFF〜\n", 0,
         "byte offset " + std::to_string(big.size() + 6) + ": FF does not decode as UTF-8 (the input was taken"},
        {"after a byte-order mark", "--to cp932", 1, "\xEF\xBB\xBF今日𠮷\n", 4, "in.txt:1:3: U+20BB7"},
        {"a long line", "--to cp932", 3, line + "〜\n", 0, "the first at 1:" + std::to_string(chars + 1) + ":"},
    };
    for (const auto& c : cases) {
        const auto [plain_code, plain_err] = RunTr("--to-sorina " + c.args, c.input);
        const auto [code, err] =
            RunTr("--to-sorina --read-kanji --jobs " + std::to_string(c.jobs) + " " + c.args, c.input);
        EXPECT_EQ(code, c.code) << c.name << "\n" << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << "\n" << err;
        EXPECT_EQ(WithoutUnread(err), plain_err) << c.name;
    }
}

// The program itself: without the mode MeCab is never loaded.
TEST(ReadingPass, SorinaTrLoadsMecabOnlyForTheMode) {
    READING_NEEDS_MECAB();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sorina-rk-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "in.txt") << "今日は\n"; }
    auto run = [&](const std::string& args) {
        const std::string cmd = "LD_DEBUG=files " + std::string(SORINA_TR_PATH) + " " + args + " < " +
                                (dir / "in.txt").string() + " > " + (dir / "out").string() + " 2> " +
                                (dir / "err").string();
        const int status = std::system(cmd.c_str());
        std::ifstream out(dir / "out"), err(dir / "err");
        std::stringstream o, e;
        o << out.rdbuf();
        e << err.rdbuf();
        return std::tuple{WEXITSTATUS(status), o.str(), e.str()};
    };
    auto [off_code, off_out, off_err] = run("--to-sorina");
    EXPECT_EQ(off_code, 0);
    EXPECT_EQ(off_out, "今日マ\n");
    EXPECT_EQ(off_err.find("libmecab"), std::string::npos);
    auto [on_code, on_out, on_err] = run("--to-sorina --read-kanji");
    EXPECT_EQ(on_code, 0);
    EXPECT_EQ(on_out, "チョフマ\n");
    EXPECT_NE(on_err.find("libmecab"), std::string::npos);
    auto [bad_code, bad_out, bad_err] = run("--to-japanese --read-kanji");
    EXPECT_EQ(bad_code, 2);
    EXPECT_NE(bad_err.find("--read-kanji reads Japanese text"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The dictionary: named with --dictionary, else MeCab's configuration's dicdir (MECABRC),
// else Debian's folder; a folder that cannot be read is named in the message.
TEST(ReadingPass, SorinaTrFindsTheDictionaryAsMecabDoes) {
    READING_NEEDS_MECAB();
    const std::string folder = reading::Dictionary::Folder();
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sorina-rkdic-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "copy");
    std::filesystem::create_directories(dir / "broken");
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::create_symlink(std::filesystem::canonical(e.path()), dir / "copy" / e.path().filename());
    {
        std::string header(72, '\0');
        header.replace(40, 5, "utf-8");
        std::ofstream(dir / "broken" / "sys.dic", std::ios::binary) << header;
    }
    { std::ofstream(dir / "in.txt") << "今日は\n"; }
    auto rc = [&](const std::string& name, const std::string& dicdir) {
        std::ofstream(dir / name) << "dicdir = " << dicdir << "\n";
        return "MECABRC=" + (dir / name).string() + " ";
    };
    const struct {
        const char* name;
        std::string env, args;
        int code;
        std::string out, says;
    } cases[] = {
        {"a named folder", "", "--dictionary " + (dir / "copy").string(), 0, "チョフマ\n", ""},
        {"a named folder without a dictionary", "", "--dictionary " + (dir / "none").string(), 5, "",
         "none/sys.dic not found"},
        {"the configuration's dicdir is opened", rc("rc1", (dir / "broken").string()), "", 5, "",
         "MeCab cannot open " + (dir / "broken").string()},
        {"a configuration naming no dictionary: Debian's folder", rc("rc2", (dir / "none").string()), "", 0,
         "チョフマ\n", ""},
    };
    for (const auto& c : cases) {
        const std::string cmd = c.env + std::string(SORINA_TR_PATH) + " --to-sorina --read-kanji " + c.args + " < " +
                                (dir / "in.txt").string() + " > " + (dir / "out").string() + " 2> " +
                                (dir / "err").string();
        const int status = std::system(cmd.c_str());
        std::ifstream out(dir / "out"), err(dir / "err");
        std::stringstream o, e;
        o << out.rdbuf();
        e << err.rdbuf();
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name << "\n" << e.str();
        EXPECT_EQ(o.str(), c.out) << c.name;
        EXPECT_NE(e.str().find(c.says), std::string::npos) << c.name << "\n" << e.str();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sorina::cli
