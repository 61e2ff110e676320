/*
 * Checks the text helpers by calling them on literal strings: which characters are kanji, how
 * katakana becomes hiragana, where trailing blanks end and how a long line is cut. Byte escapes
 * stand for malformed or cut-short UTF-8. The cutting tests build lines around kMaxUnitBytes, so
 * the lengths they expect follow from its value of 8192.
 */
#include "engine/reading/kanji_text.h"

#include <gtest/gtest.h>

#include <string>

namespace sorina::reading {
namespace {

TEST(KanjiText, KanjiAreTheIdeographsAndTheirMarks) {
    for (char32_t c : {U'漢', U'一', U'々', U'〇', U'〆', U'髙', U'𠮷', U'㐂', U'﨑'})
        EXPECT_TRUE(IsKanji(c)) << std::hex << static_cast<unsigned>(c);
    // ヶ is in the katakana range, so it is no kanji although it is written in counters such as ヶ月.
    for (char32_t c : {U'あ', U'ア', U'ー', U'ヶ', U'a', U'１', U'。', U'・', U'〜'})
        EXPECT_FALSE(IsKanji(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_TRUE(HasKanji("abc𠮷"));
    EXPECT_FALSE(HasKanji("かなカナ abc \xFF"));
    EXPECT_EQ(CountKanji("今日は𠮷と髙"), 4u);
}

// HasKanji passes kana and bytes below E3 without decoding them: bytes that do not decode
// are no kanji, and do not hide one after them.
TEST(KanjiText, HasKanjiFindsAKanjiAfterAnyBytes) {
    // The cut-short kana matters most: E3 81 is followed by the first byte of 漢, not a
    // continuation byte, so skipping three bytes blindly would step into the kanji and miss it.
    const struct {
        const char* name;
        const char* text;
        bool want;
    } cases[] = {
        {"kana only", "ひらがなとカタカナー", false},
        {"marks of E3 80", "、。「」〜", false},
        {"々 after kana", "ときどき々", true},
        {"〆 and 〇", "〆〇", true},
        {"U+3400, the first of E3 90", "\xE3\x90\x80", true},
        {"a kanji after a stray byte", "\xC3\xE4\xB8\x80", true},
        {"a kanji after a kana cut short", "\xE3\x81漢", true},
        {"a kanji cut short", "かな\xE4\xB8", false},
        {"a kana cut short at the end", "\xE3\x81", false},
        {"outside the BMP", "abc𠮷", true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasKanji(c.text), c.want) << c.name;
}

TEST(KanjiText, ReadingsAreKanaOnlyAndComeOutInHiragana) {
    EXPECT_EQ(ReadingInHiragana("キョウ"), "きょう");
    EXPECT_EQ(ReadingInHiragana("オオキイ"), "おおきい");
    // ヴ is U+30F4, and 0x60 less is U+3094, ゔ; ー lies outside the shifted range and stays as it is
    // in the next case.
    EXPECT_EQ(ReadingInHiragana("ヴァイオリン"), "ゔぁいおりん");
    EXPECT_EQ(ReadingInHiragana("ラーメン"), "らーめん");
    EXPECT_EQ(ReadingInHiragana("*"), std::nullopt);
    EXPECT_EQ(ReadingInHiragana(""), std::nullopt);
    EXPECT_EQ(ReadingInHiragana("ABC"), std::nullopt);
    // One character that is not kana refuses the whole reading; the き already written is dropped
    // with it.
    EXPECT_EQ(ReadingInHiragana("キ漢"), std::nullopt);
    EXPECT_EQ(ToHiragana("アイウ・ヽ"), "あいう・ヽ");
}

TEST(KanjiText, TrailingWhiteSpaceIsLeftOff) {
    EXPECT_EQ(TrimmedEnd("漢字 \t\r"), std::string("漢字").size());
    EXPECT_EQ(TrimmedEnd("漢字　 "), std::string("漢字").size());
    EXPECT_EQ(TrimmedEnd(" \t"), 0u);
    // Blanks at the start and inside are kept, since the scan goes backwards and stops at the
    // first character that is not blank.
    EXPECT_EQ(TrimmedEnd(" 漢 字"), std::string(" 漢 字").size());
}

std::string Repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(KanjiText, LongLinesAreCutAfterTheLastClauseEndWithinTheLimit) {
    struct Case {
        const char* name;
        std::string line;
        std::size_t first;
    };
    // 8192 / 3 is 2730 characters; one more would end at byte 8193, past the limit.
    const std::string kanji = Repeat("漢", kMaxUnitBytes / 3);  // 8190 bytes
    const Case cases[] = {
        {"short line whole", "今日は。明日は、", std::string("今日は。明日は、").size()},
        {"at the limit whole", Repeat("a", kMaxUnitBytes), kMaxUnitBytes},
        {"trailing blanks do not count", Repeat("a", kMaxUnitBytes) + "   \r", kMaxUnitBytes + 4},
        {"after the last 。", Repeat("あ。", 1000) + Repeat("い", 2000), 1000 * 6},
        {"after a space", Repeat("a", 5000) + " " + Repeat("b", 5000), 5001},
        {"after 、 not past the limit", Repeat("x", 8000) + "、" + Repeat("y", 3000), 8003},
        {"、 ending past the limit does not count", Repeat("x", 8190) + "、" + Repeat("y", 100), 8190},
        {"no clause end: whole characters that fit", kanji + "字字", 8190},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstUnitLength(c.line), c.first) << c.name;
}

TEST(KanjiText, AStreamCanCutAUnitOnceItsPrefixIsLongerThanTheLimit) {
    // The line is 4500 bytes of 漢字。 and then 7-byte groups; the last space within the limit ends
    // at 4500 + 527 * 7 = 8189. The prefixes of 100 and 8192 bytes are not settled, so only the
    // longer ones are compared.
    const std::string line = Repeat("漢字。", 500) + Repeat("かな ", 2000) + "end";
    for (std::size_t n : {std::size_t{100}, kMaxUnitBytes, kMaxUnitBytes + 3, std::size_t{9000}, line.size()}) {
        const std::string_view prefix = std::string_view(line).substr(0, n);
        if (FirstUnitSettled(prefix)) {
            EXPECT_EQ(FirstUnitLength(prefix), FirstUnitLength(line)) << n;
        }
    }
    // The blanks leave it open: if the line ends here it is one whole unit, but a letter after
    // them would force a cut.
    EXPECT_FALSE(FirstUnitSettled(Repeat("a", kMaxUnitBytes) + "      "));
    EXPECT_TRUE(FirstUnitSettled(Repeat("a", kMaxUnitBytes + 1)));
}

}  // namespace
}  // namespace sorina::reading
