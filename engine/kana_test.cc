#include "engine/kana.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/known_words.h"
#include "engine/test_support.h"

namespace sorina {
namespace {

using testing::CodePoints;
using testing::Utf8;

// The table written out once more, row by row, independent of the engine's copy.
constexpr std::u16string_view kJapaneseRow =
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽっゃゅょぁぃぅぇぉ";
constexpr std::u16string_view kSorinaRow =
    u"ワミフネトアチルテヨラキヌヘホサヒユセソハシスメオマリクケロヤイツレコタヲモナニウエノカムン"
    u"ダジヅデゾバギブゲボガビグベゴザヂズゼドプペパポピッャュョァィゥェォ";
// The Japanese row in katakana.
constexpr std::u16string_view kJapaneseRowKatakana =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    u"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポッャュョァィゥェォ";
// The ソリナ語 row in hiragana.
constexpr std::u16string_view kSorinaRowHiragana =
    u"わみふねとあちるてよらきぬへほさひゆせそはしすめおまりくけろやいつれこたをもなにうえのかむん"
    u"だじづでぞばぎぶげぼがびぐべござぢずぜどぷぺぱぽぴっゃゅょぁぃぅぇぉ";

std::u16string Map(Direction d, std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) out += d == Direction::JtoA ? MapCharJtoA(c) : MapCharAtoJ(c);
    return out;
}

TEST(KanaTable, WholeRowBothDirections) {
    ASSERT_EQ(kJapaneseRow.size(), 80u);
    ASSERT_EQ(kSorinaRow.size(), 80u);
    EXPECT_EQ(Utf8(Map(Direction::JtoA, kJapaneseRow)), Utf8(kSorinaRow));
    EXPECT_EQ(Utf8(Map(Direction::JtoA, kJapaneseRowKatakana)), Utf8(kSorinaRow));
    EXPECT_EQ(Utf8(Map(Direction::AtoJ, kSorinaRow)), Utf8(kJapaneseRow));
    // In hiragana, the eight small ソリナ語 kana match no row and pass as they came.
    const std::u16string expected = std::u16string(kJapaneseRow.substr(0, 72)) + u"ゃゅょぁぃぅぇぉ";
    EXPECT_EQ(Utf8(Map(Direction::AtoJ, kSorinaRowHiragana)), Utf8(expected));
}

TEST(KanaTable, WordsFromBothDirections) {
    for (const testing::KnownWord& c : testing::kKnownWords)
        EXPECT_EQ(Utf8(Map(c.d, c.in)), Utf8(c.out)) << Utf8(c.in);
}

// Half-width katakana translate like their full-width forms; ｰ is no letter.
TEST(KanaTable, HalfWidth) {
    struct Case {
        Direction d;
        std::u16string_view in, out;
    } cases[] = {
        {Direction::JtoA, u"ｦｧｱﾝｰ", u"ムァワンｰ"},
        {Direction::JtoA, u"ｺﾝﾆﾁﾊ", u"ヨンシヒマ"},
        {Direction::JtoA, u"ｬｭｮｯ", u"ャュョッ"},
        {Direction::AtoJ, u"ﾖﾝｼﾋﾏ", u"こんにちは"},
        {Direction::AtoJ, u"ﾜｯﾝ", u"あっん"},
        // A half-width small kana never matches the small-kana rows.
        {Direction::AtoJ, u"ｬｭｮｧｨｩｪｫ", u"ｬｭｮｧｨｩｪｫ"},
        {Direction::AtoJ, u"ｰ", u"ｰ"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(Map(c.d, c.in)), Utf8(c.out)) << Utf8(c.in);
    EXPECT_EQ(FoldToHiragana(u'ｦ'), u'を');
    EXPECT_EQ(FoldToHiragana(u'ｧ'), u'ぁ');
    EXPECT_EQ(FoldToHiragana(u'ｱ'), u'あ');
    EXPECT_EQ(FoldToHiragana(u'ﾝ'), u'ん');
    EXPECT_EQ(FoldToHiragana(u'ｰ'), u'ｰ');
}

TEST(KanaTable, FoldOnlyTouchesKatakanaLetters) {
    EXPECT_EQ(FoldToHiragana(u'ァ'), u'ぁ');
    EXPECT_EQ(FoldToHiragana(u'カ'), u'か');
    EXPECT_EQ(FoldToHiragana(u'ン'), u'ん');
    for (char16_t c : std::u16string_view(u"ヴヵヶヷヺー・ヽヾあ亜A1\r\n"))
        EXPECT_EQ(FoldToHiragana(c), c) << CodePoints({&c, 1});
}

// Every code unit that is not one of the table's kana, in one of its forms, passes unchanged.
TEST(KanaTable, EverythingElsePassesUnchanged) {
    std::set<char16_t> japanese_forms, sorina_forms;
    constexpr std::u16string_view half_width = u"ｦｧｨｩｪｫｬｭｮｯｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ";
    for (char16_t c : kJapaneseRow) japanese_forms.insert(c);
    for (char16_t c : kJapaneseRowKatakana) japanese_forms.insert(c);
    for (char16_t c : half_width) japanese_forms.insert(c);
    for (char16_t c : kSorinaRow) sorina_forms.insert(c);
    for (char16_t c : kSorinaRowHiragana.substr(0, 72)) sorina_forms.insert(c);
    for (char16_t c : half_width) {
        if (std::u16string_view(u"ｬｭｮｧｨｩｪｫ").find(c) == std::u16string_view::npos) sorina_forms.insert(c);
    }

    int checked = 0;
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
        const auto c = static_cast<char16_t>(u);
        if (!japanese_forms.count(c)) {
            ASSERT_EQ(MapCharJtoA(c), c) << "JtoA changed " << CodePoints({&c, 1});
            ++checked;
        }
        if (!sorina_forms.count(c)) {
            ASSERT_EQ(MapCharAtoJ(c), c) << "AtoJ changed " << CodePoints({&c, 1});
        }
    }
    EXPECT_GT(checked, 65000);
    for (char16_t c : std::u16string_view(u"ゐゑゎヰヱヮヴヵヶヷヸヹヺー・ゝゞヽヾ゛゜漢字Az09 \r\n")) {
        EXPECT_EQ(MapCharJtoA(c), c) << CodePoints({&c, 1});
        EXPECT_EQ(MapCharAtoJ(c), c) << CodePoints({&c, 1});
    }
}

TEST(KanaTable, DirectionsUndoEachOther) {
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
        const auto c = static_cast<char16_t>(u);
        const bool japanese_kana = RowOfJapanese(FoldToHiragana(c)).has_value();
        ASSERT_EQ(MapCharAtoJ(MapCharJtoA(c)), japanese_kana ? FoldToHiragana(c) : c) << CodePoints({&c, 1});
    }
    for (char16_t c : kSorinaRow) EXPECT_EQ(MapCharJtoA(MapCharAtoJ(c)), c) << CodePoints({&c, 1});
    for (char16_t c : kSorinaRowHiragana.substr(0, 72))
        EXPECT_EQ(MapCharJtoA(MapCharAtoJ(c)), c + 0x60) << CodePoints({&c, 1});
}

// The vector path against the per-character mapping: every code unit, kana-dense random text
// with the odd half-width kana, odd lengths and offsets, and mapping in place.
TEST(KanaTable, BulkMappingMatchesEveryCharacter) {
    std::u16string all(0x10000, u'\0');
    for (std::uint32_t u = 0; u < 0x10000; ++u) all[u] = static_cast<char16_t>(u);
    std::u16string random;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    constexpr std::u16string_view pool = u"あかさたなはまやらわんがぱっゃァカヴー・、。漢字ABC\r\n（）！ｶｰﾝ";
    for (int i = 0; i < 200'000; ++i) {
        const std::uint32_t r = next() >> 8;
        random += r % 4 == 0 ? static_cast<char16_t>(0x3000 + r % 0x100) : pool[r % pool.size()];
    }
    for (Direction d : {Direction::JtoA, Direction::AtoJ}) {
        for (const std::u16string* text : {&all, &random}) {
            for (std::size_t offset : {0u, 1u, 7u, 31u}) {
                const std::u16string_view in = std::u16string_view(*text).substr(offset);
                std::u16string expected(in.size(), u'\0'), got(in.size(), u'\0');
                for (std::size_t i = 0; i < in.size(); ++i)
                    expected[i] = d == Direction::JtoA ? MapCharJtoA(in[i]) : MapCharAtoJ(in[i]);
                MapChars(d, in.data(), got.data(), in.size());
                std::size_t bad = 0;
                while (bad < in.size() && got[bad] == expected[bad]) ++bad;
                ASSERT_EQ(bad, in.size()) << "first difference at " << bad << ": "
                                          << CodePoints(in.substr(bad, 1)) << "gave " << CodePoints({&got[bad], 1});
                std::u16string in_place(in);
                MapChars(d, in_place.data(), in_place.data(), in_place.size());
                ASSERT_TRUE(in_place == expected);
            }
        }
    }
}

TEST(KanaTable, BulkMappingEqualsPerCharacter) {
    std::u16string text = u"こんにちは、ｶﾀｶﾅ and ABC\r\nヴァイオリン";
    text += kSorinaRow;
    for (Direction d : {Direction::JtoA, Direction::AtoJ}) {
        std::u16string out(text.size(), u'\0');
        MapChars(d, text.data(), out.data(), text.size());
        EXPECT_EQ(Utf8(out), Utf8(Map(d, text)));
        EXPECT_EQ(out.size(), text.size());
    }
}

}  // namespace
}  // namespace sorina
