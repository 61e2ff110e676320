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
    for (const testing::KnownWord& c : testing::kKnownWords) EXPECT_EQ(Utf8(Map(c.d, c.in)), Utf8(c.out)) << Utf8(c.in);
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
                ASSERT_EQ(bad, in.size()) << "first difference at " << bad << ": " << CodePoints(in.substr(bad, 1))
                                          << "gave " << CodePoints({&got[bad], 1});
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

// The 25 voiced and semi-voiced kana of the table, each written as a kana and a mark in
// every form that joins, against the rows written out above.
TEST(VoicingMarks, EveryVoicedKanaOfTheTableInEveryJoiningForm) {
    const std::u16string japanese_voiced(kJapaneseRow.substr(46, 25));
    const std::u16string sorina_voiced(kSorinaRow.substr(46, 25));
    struct Case {
        Direction d;
        std::u16string_view in;
        std::u16string out;
    } cases[] = {
        {Direction::JtoA, u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", sorina_voiced},
        {Direction::JtoA,
         u"か\u3099き\u3099く\u3099け\u3099こ\u3099さ\u3099し\u3099す\u3099せ\u3099そ\u3099"
         u"た\u3099ち\u3099つ\u3099て\u3099と\u3099は\u3099ひ\u3099ふ\u3099へ\u3099ほ\u3099"
         u"は\u309Aひ\u309Aふ\u309Aへ\u309Aほ\u309A",
         sorina_voiced},
        {Direction::JtoA,
         u"カ\u3099キ\u3099ク\u3099ケ\u3099コ\u3099サ\u3099シ\u3099ス\u3099セ\u3099ソ\u3099"
         u"タ\u3099チ\u3099ツ\u3099テ\u3099ト\u3099ハ\u3099ヒ\u3099フ\u3099ヘ\u3099ホ\u3099"
         u"ハ\u309Aヒ\u309Aフ\u309Aヘ\u309Aホ\u309A",
         sorina_voiced},
        {Direction::AtoJ, u"ﾀﾞｼﾞﾂﾞﾃﾞｿﾞﾊﾞｷﾞﾌﾞｹﾞﾎﾞｶﾞﾋﾞｸﾞﾍﾞｺﾞｻﾞﾁﾞｽﾞｾﾞﾄﾞﾌﾟﾍﾟﾊﾟﾎﾟﾋﾟ", japanese_voiced},
        {Direction::AtoJ,
         u"タ\u3099シ\u3099ツ\u3099テ\u3099ソ\u3099ハ\u3099キ\u3099フ\u3099ケ\u3099ホ\u3099"
         u"カ\u3099ヒ\u3099ク\u3099ヘ\u3099コ\u3099サ\u3099チ\u3099ス\u3099セ\u3099ト\u3099"
         u"フ\u309Aヘ\u309Aハ\u309Aホ\u309Aヒ\u309A",
         japanese_voiced},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(MapText(c.d, c.in)), Utf8(c.out)) << Utf8(c.in);
        EXPECT_EQ(MapText(c.d, c.in).size(), c.in.size() / 2);
    }
}

TEST(VoicingMarks, WordsFromBothDirections) {
    for (const testing::KnownWord& c : testing::kWordsWithMarks)
        EXPECT_EQ(Utf8(MapText(c.d, c.in)), Utf8(c.out)) << Utf8(c.in);
    // Without marks, the same as one character at a time.
    for (const testing::KnownWord& c : testing::kKnownWords) EXPECT_EQ(Utf8(MapText(c.d, c.in)), Utf8(c.out));
}

// Ciphered voiced kana read back as the full-width voiced kana.
TEST(VoicingMarks, CipheredTextDecodesToTheFullWidthVoicedKana) {
    const std::u16string_view in = u"ｶﾞｯｺｳﾊﾟﾝ、が\u3099ぱ\u309Aト\u3099";
    EXPECT_EQ(Utf8(MapText(Direction::AtoJ, MapText(Direction::JtoA, in))), Utf8(u"がっこうぱん、が\u3099ぱ\u309Aど"));
}

// The run maps in slices: a mark in the first character of a slice joins the kana that ended
// the last one, and a later slice still sees the source it came from. Every cut, on a text
// long enough for the vector scan.
TEST(VoicingMarks, MappedInTwoPiecesAsWhole) {
    std::u16string text;
    for (int k = 0; k < 3; ++k) text += u"漢字ｶﾞｯｺｳ、か\u3099ﾊﾟﾝ ｱﾞﾞ\u3099は\u309A";
    for (Direction d : {Direction::JtoA, Direction::AtoJ}) {
        const std::u16string whole = MapText(d, text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            std::u16string out(text.size(), u'\0');
            std::size_t written = MapCharsJoiningMarks(d, text, 0, cut, out.data(), 0);
            written = MapCharsJoiningMarks(d, text, cut, text.size(), out.data(), written);
            out.resize(written);
            ASSERT_EQ(Utf8(out), Utf8(whole)) << "cut at " << cut;
        }
    }
}

// The scan finds a mark wherever it stands among the groups of eight and sixteen it reads,
// and no neighbour of a mark (゛ U+309B, ﾝ U+FF9D, ヘ U+30D8) passes for one.
TEST(VoicingMarks, ScanFindsEachMarkAtEveryOffset) {
    for (char16_t mark : {u'\u3099', u'\u309A', u'\uFF9E', u'\uFF9F'})
        for (std::size_t at = 0; at < 40; ++at) {
            std::u16string text(40, u'゛');
            for (std::size_t i = 0; i < text.size(); i += 3) text[i] = i % 2 ? u'ﾝ' : u'\u3098';
            EXPECT_EQ(FindVoicingMark(text.data(), text.size()), text.size());
            text[at] = mark;
            EXPECT_EQ(FindVoicingMark(text.data(), text.size()), at) << CodePoints({&mark, 1}) << " at " << at;
        }
}

// The vector mapping notes the marks it meets in its registers (the kana block, the FFxx
// block, groups holding half-width kana, the aligned start and the tail of a long text): a
// pair anywhere in short and long texts, on two backgrounds, is joined.
TEST(VoicingMarks, JoinedWhereverThePairStandsInALongText) {
    struct Pair {
        std::u16string_view in;
        char16_t out;
    } pairs[] = {{u"ｶﾞ", u'ダ'}, {u"ﾊﾟ", u'プ'}, {u"か\u3099", u'ダ'}, {u"は\u309A", u'プ'}};
    for (std::u16string_view background : {u"漢字かな", u"漢ｱ"})
        for (std::size_t n : {100, 40000})
            for (const Pair& p : pairs)
                for (std::size_t at = 0; at < n - 2; at += at < 70 || at > n - 70 ? 1 : 997) {
                    std::u16string text;
                    while (text.size() < n) text += background;
                    text.resize(n);
                    text.replace(at, 2, p.in);
                    std::u16string expected = Map(Direction::JtoA, text);
                    expected.replace(at, 2, 1, p.out);
                    ASSERT_TRUE(MapText(Direction::JtoA, text) == expected)
                        << Utf8(p.in) << " at " << at << " of " << n << " on " << Utf8(background);
                }
}

}  // namespace
}  // namespace sorina
