/*
 * Runs the translations against a fake window and clock and checks what a run leaves behind, along
 * with the percentage and elapsed-time helpers. A test fills window.source, starts a run, then
 * reads back the window's titles, log, pump and beep counts, the page's bytes, and the globals
 * strResult and lngPercent. Those globals outlive a test, so the fixture resets them. Events run
 * by elapsed time, so tests that need them in the middle of a run slow the titles down and act
 * from on_pump.
 */
#include "engine/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/test_support.h"

namespace sorina {
namespace {

using namespace sorina::testing;

class RunTest : public ::testing::Test {
protected:
    // An empty text never touches lngPercent, so without this reset a 100 left by an earlier test
    // in the same process would still be there.
    void SetUp() override {
        strResult.clear();
        lngPercent = 0;
    }
    // Must stay declared before window: members are initialized in declaration order, and window's
    // initializer reads dir.path().
    TempDir dir;
    FakeWindow window{dir.path()};
    FakeClock clock{{At(2026, 12, 22, 10, 0, 0)}};
};

// The title in its long form, as a window that is not minimized shows it.
std::u16string Percent(int p) { return std::u16string(kProgressTitlePrefix) + Utf16(std::to_string(p)) + u"%"; }

// Eighths land exactly on a half: 1/8 gives 12.5, plus 0.5 is 13. 1/200 is 0.5 percent and rounds
// up to 1, while 1/201 is just under and stays 0.
TEST(PercentAt, DivisionFirstHalfUp) {
    struct Case {
        std::int64_t i, n;
        std::int32_t p;
    } cases[] = {
        {1, 8, 13},
        {3, 8, 38},
        {5, 8, 63},
        {7, 8, 88},
        {8, 8, 100},
        {1, 3, 33},
        {2, 3, 67},
        {1, 200, 1},
        {1, 201, 0},
        {1, 1, 100},
        {2147483647, 2147483647, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentAt(c.i, c.n), c.p) << c.i << "/" << c.n;
}

TEST_F(RunTest, TitlesFollowThePercentage) {
    struct Case {
        std::size_t n;
        std::vector<int> shown;
    } cases[] = {
        {8, {13, 25, 38, 50, 63, 75, 88, 100}},
        {3, {33, 67, 100}},
        {1, {100}},
    };
    for (const Case& c : cases) {
        // The cases share one window, whose titles would otherwise pile up from run to run.
        window.titles.clear();
        window.source = std::u16string(c.n, u'あ');
        TranslateJtoA(window, clock);
        std::vector<std::u16string> expected;
        for (int p : c.shown) expected.push_back(Percent(p));
        // Translate sets only progress titles; the plain one comes back with the writing of the
        // result page, so it is last.
        expected.emplace_back(kPlainTitle);
        ASSERT_EQ(window.titles.size(), expected.size()) << c.n;
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(Utf8(window.titles[k]), Utf8(expected[k])) << c.n << " chars, title " << k;
        EXPECT_EQ(lngPercent, 100);
    }
}

// Each title appears once, in the order a step per character would show them.
TEST_F(RunTest, LongTextShowsEveryPercentOnce) {
    const std::int64_t n = 200'001;
    window.source = std::u16string(static_cast<std::size_t>(n), u'か');
    TranslateAtoJ(window, clock);
    std::vector<std::u16string> expected;
    for (std::int64_t i = 1; i <= n; ++i) {
        // The formula is written out, one step per character, rather than taken from PercentAt, so
        // the slices are checked against an independent count. Here characters 1 to 1000 show 0%
        // and character 1001 is the first at 1%.
        const auto p = static_cast<int>(std::floor(static_cast<double>(i) / static_cast<double>(n) * 100.0 + 0.5));
        if (expected.empty() || expected.back() != Percent(p)) expected.push_back(Percent(p));
    }
    expected.emplace_back(kPlainTitle);
    ASSERT_EQ(window.titles.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(Utf8(window.titles[k]), Utf8(expected[k]));
    // However fast the run, the step that reaches the last character runs the events whether or
    // not they are due.
    EXPECT_GE(window.pumps, 1);
    // か is the ソリナ語 kana of わ.
    EXPECT_TRUE(strResult == std::u16string(static_cast<std::size_t>(n), u'わ'));
}

TEST_F(RunTest, LocksAroundTheRunInOrder) {
    window.source = u"あい";
    bool page_written_before_unlock = false;
    // Honyaku is the first control to be unlocked, so this looks at the page and strResult at the
    // earliest moment input is possible again.
    window.on_enabled = [&](Lockable control, bool enabled) {
        if (enabled && control == Lockable::Honyaku)
            page_written_before_unlock = std::filesystem::exists(window.PagePath()) && strResult == u"ワミ";
    };
    TranslateJtoA(window, clock);
    const std::vector<std::string> head(window.log.begin(), window.log.begin() + 3);
    const std::vector<std::string> tail(window.log.end() - 3, window.log.end());
    EXPECT_EQ(head, (std::vector<std::string>{"lock Honyaku", "lock PrintTo", "lock Source"}));
    EXPECT_EQ(tail, (std::vector<std::string>{"unlock Honyaku", "unlock PrintTo", "unlock Source"}));
    EXPECT_EQ(window.log[window.log.size() - 4], "beep");
    EXPECT_TRUE(page_written_before_unlock);
    EXPECT_EQ(window.beeps, 1);
}

TEST_F(RunTest, EmptyTextChangesNoTitleAndWritesAnEmptyPage) {
    // A longer earlier result must be cut to nothing, since the run reuses its storage.
    strResult = u"earlier";
    window.source = u"";
    TranslateJtoA(window, clock);
    EXPECT_EQ(strResult, u"");
    ASSERT_EQ(window.titles.size(), 1u);
    EXPECT_EQ(window.titles[0], kPlainTitle);
    // With no characters the slice loop is never entered: no percentage is computed, which would
    // divide by zero, and no final event run takes place.
    EXPECT_EQ(window.pumps, 0);
    EXPECT_EQ(lngPercent, 0);
    const std::string page = ReadBytes(window.PagePath());
    EXPECT_NE(page.find(IconvCp932(u"<TD></TD>")), std::string::npos);
    EXPECT_NE(page.find(IconvCp932(u"文字数：<B>0</B>文字")), std::string::npos);
}

TEST_F(RunTest, LineBreaksCountAsTwo) {
    window.source = u"あ\r\nい";
    TranslateJtoA(window, clock);
    EXPECT_EQ(strResult, u"ワ\r\nミ");
    EXPECT_NE(ReadBytes(window.PagePath()).find(IconvCp932(u"<B>4</B>")), std::string::npos);
}

// A kana and its voicing mark come out as the one voiced kana, also where the run's slices
// cut between them; the page still counts the source's characters, and the titles follow
// the source as for any text.
TEST_F(RunTest, VoicingMarksJoinAcrossSlicesAndThePageCountsTheSource) {
    // The second and fourth units end in a mark that cannot join: ｱ has no voiced form, and カ has
    // already taken the mark before. Such a mark stays as a character of its own, so four
    // characters become three and three become two.
    struct Case {
        Direction d;
        std::u16string_view unit, expected;
    } cases[] = {
        {Direction::JtoA, u"ｶﾞｯｺｳ", u"ダッヨフ"},
        {Direction::JtoA, u"は\u309Aｱﾞ", u"プワﾞ"},
        {Direction::AtoJ, u"ﾀﾞｯﾖﾌ", u"がっこう"},
        {Direction::AtoJ, u"カ\u3099ﾞ", u"だﾞ"},
    };
    for (const Case& c : cases)
        for (std::size_t lead = 0; lead < 3; ++lead) {
            // 1,000 characters and more: a hundred slices of about ten, cut at every parity.
            std::u16string source(lead, u'a'), expected(lead, u'a');
            while (source.size() < 1000) {
                source += c.unit;
                expected += c.expected;
            }
            window.titles.clear();
            window.source = source;
            Translate(c.d, window, clock);
            ASSERT_EQ(Utf8(strResult), Utf8(expected)) << Utf8(c.unit) << " after " << lead;
            const std::string count = std::to_string(source.size());
            EXPECT_NE(ReadBytes(window.PagePath()).find(IconvCp932(u"文字数：<B>" + Utf16(count) + u"</B>文字")),
                      std::string::npos)
                << count;
            // From 1,000 characters on, the first one is still at 0%, so 0 to 100 give 101 titles
            // and the plain one makes 102; index 100 is therefore 100%.
            ASSERT_EQ(window.titles.size(), 102u);
            EXPECT_EQ(window.titles[100], Percent(100));
        }
}

TEST_F(RunTest, MinimizedWindowShowsTheShortTitle) {
    EXPECT_EQ(Utf8(ProgressTitle(13, true)), "処理中・・・　13%");
    EXPECT_EQ(Utf8(ProgressTitle(13, false)), "ソリナ語日本語　相互翻訳ツール　13%");

    // Minimized at the first chance events get to run: every later title takes the short form.
    window.source = std::u16string(400'000, u'あ');
    // At half a millisecond a title, the 101 titles take about 50 ms, so the 16 ms event interval
    // runs out well before the end.
    window.title_delay = std::chrono::microseconds(500);
    window.on_pump = [&] { window.minimized = true; };
    TranslateJtoA(window, clock);
    std::size_t first_pump = 0;
    while (window.log[first_pump] != "pump") ++first_pump;
    // Counts the titles logged before the first pump, which is also the index in window.titles of
    // the first one set after it.
    std::size_t titles_before = 0;
    for (std::size_t k = 0; k < first_pump; ++k) titles_before += window.log[k] == "title";
    // At least two progress titles must follow the pump, since a pump at the very last step is not
    // followed by a new progress title.
    ASSERT_LT(titles_before + 1, window.titles.size() - 1) << "the run ended before events ran";
    for (std::size_t k = 0; k < titles_before; ++k)
        EXPECT_TRUE(window.titles[k].starts_with(kProgressTitlePrefix)) << k;
    // The title right after the pump is the same percentage, now in the short form.
    EXPECT_EQ(window.titles[titles_before].substr(kMinimizedTitlePrefix.size()),
              window.titles[titles_before - 1].substr(kProgressTitlePrefix.size()));
    // Stops short of the last entry, the plain title, which has no short form.
    for (std::size_t k = titles_before; k + 1 < window.titles.size(); ++k)
        EXPECT_TRUE(window.titles[k].starts_with(kMinimizedTitlePrefix)) << k;
    EXPECT_EQ(window.titles.back(), kPlainTitle);
}

TEST(FormatElapsed, HoursMinutesSeconds) {
    struct Case {
        LocalSeconds start, end;
        const char* text;
    } cases[] = {
        {At(2026, 1, 1, 9, 0, 0), At(2026, 1, 1, 9, 0, 0), "0時間0分0"},
        {At(2026, 1, 1, 9, 0, 0), At(2026, 1, 1, 9, 1, 5), "0時間1分5"},
        {At(2026, 1, 1, 9, 0, 0), At(2026, 1, 1, 10, 2, 5), "1時間2分5"},
        {At(2026, 12, 31, 23, 59, 50), At(2027, 1, 1, 0, 1, 5), "0時間1分15"},
        {At(2026, 1, 1, 9, 0, 0), At(2026, 1, 2, 10, 0, 0), "1時間0分0"},  // whole days not shown
    };
    // The fourth case crosses midnight: 75 seconds, shown as 1 minute 15. The last spans 25 hours,
    // and 90000 % 86400 leaves 3600 seconds, one hour.
    for (const Case& c : cases) EXPECT_EQ(Utf8(FormatElapsed(c.start, c.end)), c.text);
}

TEST_F(RunTest, ElapsedTimeReachesThePage) {
    // Translate reads the clock once at the start and once after the mapping, before the page is
    // written. The two times are 125 seconds apart, hence 2 minutes 5.
    FakeClock midnight{{At(2026, 12, 22, 23, 59, 0), At(2026, 12, 23, 0, 1, 5)}};
    window.source = u"か";
    TranslateJtoA(window, midnight);
    EXPECT_NE(ReadBytes(window.PagePath()).find(IconvCp932(u"<B>0時間2分5</B>秒")), std::string::npos);
}

// A page that cannot be written: strResult holds the new result, the title keeps the last
// progress, no beep, and the input stays locked.
TEST_F(RunTest, FailedWriteLeavesTitleAndLocks) {
    // A plain file stands where the window expects its directory, so no page can be created
    // beneath it.
    WriteBytes(dir.path() / "file", "x");
    FakeWindow blocked(dir.path() / "file");
    blocked.source = u"あいう";
    EXPECT_THROW(TranslateJtoA(blocked, clock), IoError);
    EXPECT_EQ(strResult, u"ワミフ");
    EXPECT_EQ(Utf8(blocked.titles.back()), Utf8(Percent(100)));
    EXPECT_EQ(blocked.beeps, 0);
    for (const std::string& entry : blocked.log) EXPECT_FALSE(entry.starts_with("unlock")) << entry;
}

TEST_F(RunTest, AbandonedRunWritesNoPage) {
    window.source = std::u16string(300'000, u'あ');
    window.title_delay = std::chrono::microseconds(500);
    // The exception passes from the event run through Translate to the caller. Even if no events
    // came due earlier, the last step runs them before the page is written, so the run cannot get
    // as far as the page.
    window.on_pump = [] { throw ProgramClosing(); };
    EXPECT_THROW(TranslateJtoA(window, clock), ProgramClosing);
    EXPECT_FALSE(std::filesystem::exists(window.PagePath()));
    EXPECT_EQ(window.beeps, 0);
}

}  // namespace
}  // namespace sorina
