/*
 * Runs the kanji reading with a real dictionary, first on bare text through ReadKanji, then as a
 * whole run against a fake window, whose log, titles and page are checked along with the globals
 * strResult and lngPercent. The long-line tests hold ReadKanji, which converts a line in steps of
 * 1024 code units, to what one reading of the whole line gives. They also check that progress
 * never goes back and ends at the full length.
 */
#include "engine/reading/reading_run.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/kana.h"
#include "engine/reading/reading_test_support.h"
#include "engine/test_support.h"
#include "engine/text/cp932.h"

namespace sorina::reading {
namespace {

using sorina::testing::FakeClock;
using sorina::testing::FakeWindow;
using sorina::testing::TempDir;
using sorina::testing::Utf16;
using sorina::testing::Utf8;

class ReadingRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp before reader_ is set. GoogleTest then leaves out the test
        // body, so no test dereferences the null pointer.
        READING_NEEDS_MECAB();
        reader_ = std::make_unique<KanjiReader>(Dictionary::Load());
    }
    TempDir dir_;
    std::unique_ptr<KanjiReader> reader_;
};

TEST_F(ReadingRunTest, ReadsEachLineAndKeepsLineBreaks) {
    std::size_t unread = 0;
    EXPECT_EQ(Utf8(ReadKanji(u"今日は\r\n大きい 𠮷\n\n漢字", *reader_, unread)), "きょうは\r\nおおきい 𠮷\n\nかんじ");
    EXPECT_EQ(unread, 1u);
    // A lone surrogate stays as it was.
    const std::u16string odd = std::u16string(u"漢字") + char16_t{0xD800} + u"字";
    // 漢字 becomes the three characters かんじ, so the surrogate sits at index 3. Only the UTF-8 copy
    // given to the reader holds a replacement character; the output takes this unit from the
    // source.
    EXPECT_EQ(ReadKanji(odd, *reader_, unread).substr(3, 1), std::u16string(1, char16_t{0xD800}));
}

TEST_F(ReadingRunTest, CiphersTheReadingAndShowsTheSourceAsTyped) {
    FakeWindow window(dir_.path());
    window.source = u"今日は雨\r\n𠮷";
    FakeClock clock({0, 65});
    const std::size_t unread = TranslateJtoAReadingKanji(window, *reader_, clock);
    EXPECT_EQ(unread, 1u);
    std::u16string want;
    for (char16_t c : std::u16string_view(u"きょうはあめ\r\n")) want += MapCharJtoA(c);
    want += u"𠮷";
    EXPECT_EQ(Utf8(strResult), Utf8(want));
    const std::string page = sorina::testing::ReadBytes(window.PagePath());
    // The page must hold the typed kanji, not the kana that went into the mapping.
    EXPECT_NE(page.find(sorina::text::EncodeCp932WithCharRefs(u"今日は雨")), std::string::npos);
    EXPECT_EQ(window.log.front(), "lock Honyaku");
    EXPECT_EQ(window.log.back(), "unlock Source");
    EXPECT_EQ(window.titles.back(), u"ソリナ語日本語　相互翻訳ツール");
    EXPECT_EQ(lngPercent, 100);
}

TEST_F(ReadingRunTest, ProgressIsToldAfterEveryUnitOfALongLine) {
    std::u16string text;
    for (int i = 0; i < 4000; ++i) text += u"漢字を読む。";  // one line of about nine units
    std::vector<std::size_t> told;
    std::size_t unread = 0;
    ReadKanji(text, *reader_, unread, [&](std::size_t consumed) { told.push_back(consumed); });
    ASSERT_GE(told.size(), 9u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // The last unit and the end of the line both report the full length, so the last two entries
    // are equal. The third from the end must still be short of it, or progress would have jumped
    // to the end early.
    EXPECT_LT(told[told.size() - 3], text.size());
    EXPECT_EQ(told.back(), text.size());
}

// The window turns a long line into UTF-8 a step at a time; its units must still be the
// ones of the whole line: clause cuts, whole-character cuts between surrogate pairs, a run of
// blanks longer than a unit before more text, and blanks that end the line.
TEST_F(ReadingRunTest, ALongLineIsCutAsTheWholeLineIs) {
    std::u16string line;
    for (int i = 0; i < 2000; ++i) line += u"漢字を読む。";
    // Each round is three code units. The stretch starts at unit 12000, so the conversion step
    // ending at 13312 falls between the halves of a pair and has to run on to 13313.
    for (int i = 0; i < 3000; ++i) line += u"𠮷漢";  // no clause ends at all
    line += std::u16string(5000, u' ') + u"東京、";
    for (int i = 0; i < 1500; ++i) line += u"大阪";
    line += std::u16string(3000, u'\u3000') + u"\r";
    const std::string utf8 = Utf8(line);
    LineReading whole;
    reader_->ReadLine(utf8, whole);
    std::size_t unread = 0;
    std::vector<std::size_t> told;
    // The second copy shows that nothing carries over from one line to the next.
    const std::u16string text = line + u"\n" + line;
    const std::u16string got = ReadKanji(text, *reader_, unread, [&](std::size_t c) { told.push_back(c); });
    const std::string want = ApplyReadings(utf8, whole);
    EXPECT_EQ(Utf8(got), want + "\n" + want);
    EXPECT_EQ(unread, 2 * whole.unread.size());
    EXPECT_EQ(unread, 2u * 3000u);
    EXPECT_GT(told.size(), 20u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
}

TEST_F(ReadingRunTest, TheTitleShowsTheShareReadInOrder) {
    FakeWindow window(dir_.path());
    for (int i = 0; i < 300; ++i) window.source += u"漢字を読む。\r\n";
    TranslateJtoAReadingKanji(window, *reader_);
    ASSERT_GT(window.titles.size(), 50u);
    int last = -1;
    for (std::size_t i = 0; i + 1 < window.titles.size(); ++i) {
        const std::u16string& t = window.titles[i];
        ASSERT_TRUE(t.starts_with(kProgressTitlePrefix)) << Utf8(t);
        const int p = std::stoi(Utf8(t.substr(kProgressTitlePrefix.size())));
        // One source line is 8 of 2400 code units, a third of a percent, so several progress calls
        // share a figure; the strict comparison demands that a repeated figure sets no new title.
        EXPECT_GT(p, last);
        last = p;
    }
    EXPECT_EQ(last, 100);
}

}  // namespace
}  // namespace sorina::reading
