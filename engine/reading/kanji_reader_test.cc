/*
 * Runs KanjiReader against the installed MeCab and dictionary and compares whole lines. The
 * fixture makes a new reader for each test over the dictionary that is loaded once for the
 * process. Its Read helper puts the readings back into the line with ApplyReadings, so one
 * comparison checks both the kana and the byte offsets. Where that is not enough, tests look at
 * the LineReading itself, for the kanji left unread and for offsets in a line of several units.
 */
#include "engine/reading/kanji_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/reading/kanji_text.h"
#include "engine/reading/reading_test_support.h"

namespace sorina::reading {
namespace {

class KanjiReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before Load, which throws ReadingError when MeCab or its dictionary
        // cannot be loaded.
        READING_NEEDS_MECAB();
        reader_ = std::make_unique<KanjiReader>(Dictionary::Load());
    }
    std::string Read(std::string_view line, LineReading* out = nullptr) {
        // ReadLine appends, so the line is read into an empty object; assigning that to out
        // replaces whatever the caller's object held.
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

TEST_F(KanjiReaderTest, KanjiTheDictionaryLacksAreCountedWhereTheyStand) {
    LineReading r;
    const std::string line = "𠮷野家と髙島屋";
    const std::string got = Read(line, &r);
    EXPECT_NE(got.find("𠮷"), std::string::npos) << got;
    EXPECT_NE(got.find("髙"), std::string::npos) << got;
    ASSERT_FALSE(r.unread.empty());
    EXPECT_EQ(r.unread.front(), 0u);
    // A kanji takes three or four bytes in UTF-8, so four bytes from its offset hold all of it; at
    // the end of the line substr gives what is left.
    for (std::size_t at : r.unread) EXPECT_TRUE(HasKanji(line.substr(at, 4))) << at;
    // Readings hold kana only, so a kanji still in got must be one that unread lists, once each.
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
    ASSERT_EQ(mprotect(mem + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    const struct {
        std::string_view text, read;
    } cases[] = {{"漢字を読む  ", "かんじをよむ  "}, {"abc ", "abc "}, {"東京\t", "とうきょう\t"}, {"漢字", "かんじ"}};
    for (const auto& c : cases) {
        // The last byte of the text is the last readable one: 漢字を読む with two spaces is 17 bytes
        // and starts at page - 17. No terminating zero is copied either.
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
    while (line.size() < 3 * kMaxUnitBytes) {
        // 18 bytes a sentence: the loop ends at 1366 sentences, 24588 bytes, and the first cut
        // falls after 455 of them, at byte 8190.
        line += "漢字を読む。";
        want += "かんじをよむ。";
    }
    LineReading r;
    EXPECT_EQ(Read(line, &r), want);
    ASSERT_FALSE(r.readings.empty());
    // Offsets counted within a unit would stay below this bound; the last sentence starts at byte
    // 24570 of the line.
    EXPECT_GT(r.readings.back().begin, 2 * kMaxUnitBytes);
}

// The folder the reader opens holds the installed dictionary, not a folder of another one.
TEST(Dictionary, OpensTheFolderOfMecabIpadicUtf8) {
    READING_NEEDS_MECAB();
    const std::string folder(Dictionary::Folder());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/sys.dic")) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/dicrc")) << folder;
}

}  // namespace
}  // namespace sorina::reading
