/*
 * Checks readings end to end against the MeCab dictionary installed on the machine, and the
 * dictionary search against small folders made on the spot. A line goes through ReadLine, which
 * records byte ranges with their kana, and then through ApplyReadings, so a wrong offset shows up
 * as a wrong string. The search tests need no real dictionary, since a sys.dic header and a few
 * lines of configuration decide which folder is chosen. Load keeps one dictionary for each folder
 * name as long as the process runs, so fixture tests share the unnamed one while each makes a
 * reader of its own.
 */
#include "engine/reading/kanji_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/reading/kanji_text.h"
#include "engine/reading/reading_test_support.h"

namespace sorina::reading {
namespace {

class KanjiReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        READING_NEEDS_MECAB();
        reader_ = std::make_unique<KanjiReader>(Dictionary::Load());
    }
    // ReadLine appends to the LineReading it is given, so each call starts from a fresh one and
    // out, when given, is overwritten rather than added to. No head or skip is passed: the line is
    // read as if it had no neighbours.
    std::string Read(std::string_view line, LineReading* out = nullptr) {
        LineReading r;
        reader_->ReadLine(line, r);
        if (out) *out = r;
        return ApplyReadings(line, r);
    }
    std::unique_ptr<KanjiReader> reader_;
};

TEST_F(KanjiReaderTest, OnlyKanjiWordsChangeAndEveryOtherByteStays) {
    struct Case {
        const char* name;
        const char* line;
        const char* want;
    };
    // 一ドル shows a numeral without a counter: ドル holds no kanji, so CounterReading gives nothing, 一
    // is read alone as いち and ドル keeps its bytes. The empty line never enters ReadLine's loop.
    const Case cases[] = {
        {"written reading, not pronunciation", "今日は大きい", "きょうはおおきい"},
        {"particles, katakana, Latin, digits kept", "ABC 123 のテスト、漢字", "ABC 123 のテスト、かんじ"},
        {"blanks inside and at the end kept", "  漢字  を\t読む 　 ", "  かんじ  を\tよむ 　 "},
        {"no kanji at all", "ひらがなとカタカナだけ", "ひらがなとカタカナだけ"},
        {"numeral pass", "一人で四時間、十個と六百円を一ヶ月",
         "ひとりでよじかん、じゅっことろっぴゃくえんをいっかげつ"},
        {"counter in katakana kept", "一ドル", "いちドル"},
        {"iteration mark", "人々と時々", "ひとびととときどき"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.line), c.want) << c.name;
}

// Digits before a counter are read with it as the numeral pass reads kanji numerals; digits
// without one stay as they were written.
TEST_F(KanjiReaderTest, DigitsWithACounterAreReadAsOneWord) {
    // In 1,500円 the comma joins the run because exactly three digits follow it, and 円 is taken in
    // as the counter of 1500. In 4月1日 the token before 1 ends in 月, which sets after_month and
    // gives ついたち instead of a count of days. In 3.5時間 the point stops 3 from being read and 5 from
    // starting a run, so 時間 is read by itself. 2億 needs no counter, since a large multiplier is
    // enough.
    const struct {
        const char* name;
        const char* line;
        const char* want;
    } cases[] = {
        {"ASCII date", "2025年8月15日", "にせんにじゅうごねんはちがつじゅうごにち"},
        {"full-width date", "２０２５年８月１５日", "にせんにじゅうごねんはちがつじゅうごにち"},
        {"月 after 4, 7 and 9", "4月と7月と9月", "しがつとしちがつとくがつ"},
        {"first of the month", "4月1日", "しがつついたち"},
        {"hours and minutes", "9時45分と10時10分", "くじよんじゅうごふんとじゅうじじゅっぷん"},
        {"sound changes", "6本と3本と1匹", "ろっぽんとさんぼんといっぴき"},
        {"people", "1人と2人と25人", "ひとりとふたりとにじゅうごにん"},
        {"commas between groups", "1,500円", "せんごひゃくえん"},
        {"digits before 万", "3万円と1億2000万円", "さんまんえんといちおくにせんまんえん"},
        {"digits before 億 with no counter after", "2億ドルと15億", "におくドルとじゅうごおく"},
        {"digits before 万 and 兆 at the end", "約2万の人と２兆", "やくにまんのひととにちょう"},
        {"percent", "10％と5%", "じゅっぱーせんととごぱーせんと"},
        {"no counter: digits stay", "番号は123です", "ばんごうは123です"},
        {"a percentage alone on a line", "5%", "ごぱーせんと"},
        {"a percent sign without digits", "% と ％", "% と ％"},
        {"a decimal keeps its digits", "3.5時間", "3.5じかん"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.line), c.want) << c.name;
}

// A word a hard wrap split between two lines of a paragraph is read whole on the first line;
// its part on the next reads as nothing, and the line break and the next line's blanks stay.
TEST_F(KanjiReaderTest, AWordSplitByAHardWrapIsReadWhole) {
    const std::string wide = "この説明は画面の幅を超えるまで続く長い文です、";  // 44 columns
    // The reader itself supplies the prefix's kana, so the cases spell out just the word at the
    // break.
    const std::string wide_read = Read(wide);
    const struct {
        const char* name;
        std::string line, next, want_line, want_next;  // want empty: each line read on its own
    } cases[] = {
        {"kanji and kanji", wide + "標準入", "力から読む", wide_read + "ひょうじゅんにゅうりょく", "からよむ"},
        {"kanji and its okurigana, the next line indented", wide + "読", "\t\t み込まれます", wide_read + "よみこま",
         "\t\t れます"},
        {"hiragana and kanji", wide + "取り", "  扱いに注意する", wide_read + "とりあつかい", "  にちゅういする"},
        {"a word that ends at the break", wide + "漢字", "を読む", wide_read + "かんじ", "をよむ"},
        {"a short line is no wrap", "標準入", "力から読む", "", ""},
        {"a blank at the end is no wrap", wide + "標準入 ", "力から読む", "", ""},
        {"katakana after the break", wide + "標準入", "カから読む", "", ""},
        {"a sentence's end before the break", wide + "標準。", "入力を読む", "", ""},
    };
    for (const auto& c : cases) {
        LineReading first, second;
        // The first line must be read before the second, whose skip is the count returned here.
        // For 標準入 and 力から読む, 力 is taken from the head, so taken is 3; the second call then records
        // an empty reading over bytes 0 to 3 and reads on from から.
        const std::size_t taken = reader_->ReadLine(c.line, first, WrapHead(c.next));
        reader_->ReadLine(c.next, second, {}, taken);
        // An empty want stands for the line read without its neighbour, so these cases check that
        // offering a head changes nothing.
        EXPECT_EQ(ApplyReadings(c.line, first), c.want_line.empty() ? Read(c.line) : c.want_line) << c.name;
        EXPECT_EQ(ApplyReadings(c.next, second), c.want_next.empty() ? Read(c.next) : c.want_next) << c.name;
        // A count above zero here would make the next line lose the start of its own text.
        if (c.want_line.empty()) {
            EXPECT_EQ(taken, 0u) << c.name;
        }
    }
}

// Old and variant forms are read as their modern forms; the text around the readings keeps
// its own characters, and a word the dictionary knows in its old form is read as it is.
TEST_F(KanjiReaderTest, OldFormsAreReadAsModernOnes) {
    // Readings are found in the modernized copy but applied to the original line. That works
    // because a modern form takes as many bytes as the old one, so 犇 can stay as written and the
    // offsets after it still fit.
    const struct {
        const char* name;
        const char* line;
        const char* want;
    } cases[] = {
        {"old forms", "國語の敎科書を讀んだ", "こくごのきょうかしょをよんだ"},
        {"variant of 高", "髙橋さん", "たかはしさん"},
        {"an unknown kanji beside one stays", "犇と學校", "犇とがっこう"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.line), c.want) << c.name;
}

// The corrections of data/reading/user.csv, compiled with the build and loaded over IPAdic.
TEST_F(KanjiReaderTest, TheCorrectionsOverrideWrongEntries) {
    if (Dictionary::UserDictionaryFile().empty()) GTEST_SKIP() << "built without mecab-dict-index";
    // Corrections are loaded only when the header of the opened sys.dic equals IPAdic's. Stopping
    // here tells a dictionary opened without them apart from a wrong entry in them.
    ASSERT_TRUE(Dictionary::Load()->corrected()) << Dictionary::UserDictionaryFile();
    const struct {
        const char* name;
        const char* line;
        const char* want;
    } cases[] = {
        {"預ける", "お金を預けた", "おかねをあずけた"},
        {"預ける, plain form", "荷物を預ける", "にもつをあずける"},
        {"負", "負の値", "ふのあたい"},
        {"檸檬", "檸檬", "れもん"},
        {"各行", "各行", "かくぎょう"},
        {"前置, missing", "記号が前置された名前", "きごうがぜんちされたなまえ"},
        {"後置, missing", "後置部分", "こうちぶぶん"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.line), c.want) << c.name;
}

TEST_F(KanjiReaderTest, KanjiTheDictionaryLacksAreCountedWhereTheyStand) {
    LineReading r;
    const std::string line = "𠮷野家と犇";
    const std::string got = Read(line, &r);
    EXPECT_NE(got.find("𠮷"), std::string::npos) << got;
    EXPECT_NE(got.find("犇"), std::string::npos) << got;
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(r.unread.empty());
    EXPECT_EQ(r.unread.front(), 0u);
    // Four bytes are the longest UTF-8 character, as 𠮷 is at offset 0. 犇 takes three, and at
    // offset 13 of this 16-byte line substr simply stops at the end.
    for (std::size_t at : r.unread) EXPECT_TRUE(HasKanji(line.substr(at, 4))) << at;
    // Each kanji still in the output must have one entry in unread, so none is left behind
    // silently or noted twice.
    EXPECT_EQ(CountKanji(got), r.unread.size()) << got;
}

// A unit that ends in blanks and stands at the very end of readable memory: MeCab reads past
// the end of such a unit when it is handed the bytes in place, and the guard page after it
// then stops the test. The reader must hand MeCab a copy of its own.
TEST_F(KanjiReaderTest, AUnitEndingInBlanksIsReadWithoutTouchingTheBytesAfterIt) {
    const long page = sysconf(_SC_PAGESIZE);
    auto* mem = static_cast<char*>(
        mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    // The second page loses all access, so reading a single byte past the first one ends the
    // process.
    ASSERT_EQ(mprotect(mem + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    const struct {
        std::string_view text, read;
    } cases[] = {{"漢字を読む  ", "かんじをよむ  "}, {"abc ", "abc "}, {"東京\t", "とうきょう\t"}, {"漢字", "かんじ"}};
    for (const auto& c : cases) {
        // The text is placed so that its last byte is the last of the first page: with pages of
        // 4096 bytes, "abc " starts at 4092. No NUL follows it, so the length in the view is all
        // that marks its end.
        char* at = mem + page - c.text.size();
        std::memcpy(at, c.text.data(), c.text.size());
        LineReading unit, line;
        reader_->ReadUnit({at, c.text.size()}, 0, unit);
        EXPECT_EQ(ApplyReadings({at, c.text.size()}, unit), c.read) << c.text << " as a unit";
        reader_->ReadLine({at, c.text.size()}, line);
        EXPECT_EQ(ApplyReadings({at, c.text.size()}, line), c.read) << c.text << " as a line";
    }
    munmap(mem, static_cast<std::size_t>(2 * page));
}

TEST_F(KanjiReaderTest, ALongLineIsReadUnitByUnitWithOffsetsInTheLine) {
    std::string line, want;
    // Each round adds 18 bytes, six characters of three bytes each.
    while (line.size() < 3 * kMaxUnitBytes) {
        line += "漢字を読む。";
        want += "かんじをよむ。";
    }
    LineReading r;
    EXPECT_EQ(Read(line, &r), want);
    ASSERT_FALSE(r.readings.empty());
    // The last 読む starts 9 bytes before the end of the line. An offset counted from its own unit,
    // without base added, would fall far short of this.
    EXPECT_GT(r.readings.back().begin, 2 * kMaxUnitBytes);
}

// The folder the reader opens holds the installed dictionary, not a folder of another one.
TEST(Dictionary, OpensTheFolderOfMecabIpadicUtf8) {
    READING_NEEDS_MECAB();
    const std::string folder(Dictionary::Folder());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/sys.dic")) << folder;
    // The search looks at sys.dic but not at dicrc, so this checks something the choice of the
    // folder did not.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/dicrc")) << folder;
}

// A scratch folder with dictionary folders whose sys.dic holds only a header naming its
// character set, and MeCab configuration files.
class DictionarySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders.
        root_ = std::filesystem::temp_directory_path() / ("sorina-dicsearch-" + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string Dic(const std::string& name, const std::string& charset) {
        const std::filesystem::path dir = root_ / name;
        std::filesystem::create_directories(dir);
        // SysDicHeader wants all 72 bytes, 40 before the character set and 32 for it, and treats a
        // shorter file as unreadable. Replacing zeros one for one keeps that length: "utf-8" fills
        // bytes 40 to 44, and the zero at 45 ends the name.
        std::string header(72, '\0');
        header.replace(40, charset.size(), charset);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a search opens it.
        std::ofstream(dir / "sys.dic", std::ios::binary) << header;
        return dir.string();
    }
    std::string Rc(const std::string& name, const std::string& text) {
        const std::filesystem::path path = root_ / name;
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path root_;
};

TEST_F(DictionarySearchTest, FindsTheFolderAsMecabDoes) {
    // "UTF8" is accepted because the name is lowered first and both utf-8 and utf8 pass.
    const std::string utf8 = Dic("utf8", "utf-8"), naist = Dic("naist", "UTF8"), euc = Dic("euc", "euc-jp");
    const std::string none = (root_ / "none").string();
    const std::string rc_utf8 = Rc("rc1", "; comment\ndicdir = " + utf8 + "\nuserdic = x\n");
    const std::string rc_euc = Rc("rc2", "dicdir=" + euc + "\n");
    const std::string rc_empty = Rc("rc3", "; dicdir = " + utf8 + "\n");
    // For rc4 in root_, $(rcpath) becomes root_ itself, which gives the same string that Dic
    // returned for naist.
    const std::string rc_rel = Rc("rc4", "dicdir = $(rcpath)/naist\n");
    const struct {
        const char* name;
        DictionarySearch search;
        std::string want;
    } cases[] = {
        {"the configuration's dicdir", {{rc_utf8}, {naist}}, utf8},
        {"the first configuration found is the one read", {{none + "/rc", rc_utf8, rc_rel}, {}}, utf8},
        {"$(rcpath) is the configuration's folder", {{rc_rel}, {utf8}}, naist},
        {"a dicdir in EUC-JP is passed over for the next folder", {{rc_euc}, {none, naist}}, naist},
        {"a configuration without dicdir", {{rc_empty}, {naist}}, naist},
        {"no configuration at all", {{none + "/rc"}, {utf8}}, utf8},
        {"only NAIST-jdic in Debian's folder", {{}, {naist, utf8}}, naist},
        {"nothing usable", {{rc_euc}, {none, euc}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FindDictionaryFolder(c.search), c.want) << c.name;

    std::string tried;
    // Both places are noted in tried, joined by "; ": the configuration's folder first, then the
    // listed one.
    EXPECT_EQ(FindDictionaryFolder({{rc_euc}, {none}}, &tried), "");
    EXPECT_NE(tried.find(euc + " is a dictionary in euc-jp, not UTF-8"), std::string::npos) << tried;
    EXPECT_NE(tried.find(none + "/sys.dic not found"), std::string::npos) << tried;
}

TEST_F(DictionarySearchTest, ANamedFolderThatIsNoDictionaryIsRefusedWithTheReason) {
    // Without MeCab in the build, Load throws a message of its own that gives neither of these
    // reasons.
    READING_NEEDS_MECAB();
    const std::string euc = Dic("euc", "euc-jp");
    const struct {
        std::string folder, says;
    } cases[] = {
        {(root_ / "none").string(), "/none/sys.dic not found"},
        {euc, "is a dictionary in euc-jp, not UTF-8"},
    };
    // A named folder is checked before MeCab is loaded and is never replaced by a search, so the
    // exception carries the folder's own fault.
    for (const auto& c : cases) {
        try {
            Dictionary::Load(c.folder);
            ADD_FAILURE() << "loaded " << c.folder;
        } catch (const ReadingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A named folder is read, and the corrections, compiled for IPAdic, go only with IPAdic.
TEST(Dictionary, ANamedFolderIsTheOneRead) {
    READING_NEEDS_MECAB();
    const std::string folder(Dictionary::Folder());
    ASSERT_FALSE(folder.empty());
    // The added "/." names the same files by another key, so Load opens the folder anew instead of
    // returning the dictionary kept under the empty name.
    const std::shared_ptr<Dictionary> d = Dictionary::Load(folder + "/.");
    EXPECT_EQ(d->folder(), folder + "/.");
    // Load compares headers, not paths, so IPAdic is still recognised under this spelling and gets
    // the corrections whenever their file exists.
    EXPECT_EQ(d->corrected(), !Dictionary::UserDictionaryFile().empty());
    KanjiReader reader(d);
    LineReading r;
    reader.ReadLine("漢字", r);
    EXPECT_EQ(ApplyReadings("漢字", r), "かんじ");
}

}  // namespace
}  // namespace sorina::reading
