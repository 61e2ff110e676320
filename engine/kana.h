// The kana pair table of ソリナ語 and the per-character mappings built on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorina {

struct KanaPair {
    char16_t japanese;  // always hiragana
    char16_t sorina;    // always full-width katakana
};

// The order is the order in which the Japanese to ソリナ語 direction tries its rows.
inline constexpr std::array<KanaPair, 80> kKanaPairs{{
    {u'あ', u'ワ'}, {u'い', u'ミ'}, {u'う', u'フ'}, {u'え', u'ネ'}, {u'お', u'ト'}, {u'か', u'ア'}, {u'き', u'チ'},
    {u'く', u'ル'}, {u'け', u'テ'}, {u'こ', u'ヨ'}, {u'さ', u'ラ'}, {u'し', u'キ'}, {u'す', u'ヌ'}, {u'せ', u'ヘ'},
    {u'そ', u'ホ'}, {u'た', u'サ'}, {u'ち', u'ヒ'}, {u'つ', u'ユ'}, {u'て', u'セ'}, {u'と', u'ソ'}, {u'な', u'ハ'},
    {u'に', u'シ'}, {u'ぬ', u'ス'}, {u'ね', u'メ'}, {u'の', u'オ'}, {u'は', u'マ'}, {u'ひ', u'リ'}, {u'ふ', u'ク'},
    {u'へ', u'ケ'}, {u'ほ', u'ロ'}, {u'ま', u'ヤ'}, {u'み', u'イ'}, {u'む', u'ツ'}, {u'め', u'レ'}, {u'も', u'コ'},
    {u'や', u'タ'}, {u'ゆ', u'ヲ'}, {u'よ', u'モ'}, {u'ら', u'ナ'}, {u'り', u'ニ'}, {u'る', u'ウ'}, {u'れ', u'エ'},
    {u'ろ', u'ノ'}, {u'わ', u'カ'}, {u'を', u'ム'}, {u'ん', u'ン'}, {u'が', u'ダ'}, {u'ぎ', u'ジ'}, {u'ぐ', u'ヅ'},
    {u'げ', u'デ'}, {u'ご', u'ゾ'}, {u'ざ', u'バ'}, {u'じ', u'ギ'}, {u'ず', u'ブ'}, {u'ぜ', u'ゲ'}, {u'ぞ', u'ボ'},
    {u'だ', u'ガ'}, {u'ぢ', u'ビ'}, {u'づ', u'グ'}, {u'で', u'ベ'}, {u'ど', u'ゴ'}, {u'ば', u'ザ'}, {u'び', u'ヂ'},
    {u'ぶ', u'ズ'}, {u'べ', u'ゼ'}, {u'ぼ', u'ド'}, {u'ぱ', u'プ'}, {u'ぴ', u'ペ'}, {u'ぷ', u'パ'}, {u'ぺ', u'ポ'},
    {u'ぽ', u'ピ'}, {u'っ', u'ッ'}, {u'ゃ', u'ャ'}, {u'ゅ', u'ュ'}, {u'ょ', u'ョ'}, {u'ぁ', u'ァ'}, {u'ぃ', u'ィ'},
    {u'ぅ', u'ゥ'}, {u'ぇ', u'ェ'}, {u'ぉ', u'ォ'},
}};

// Rows from this index on (the small kana ゃ to ぉ) match only their exact
// full-width ソリナ語 form in the direction to Japanese.
inline constexpr std::size_t kFirstSmallKanaRow = 72;

namespace detail {

constexpr bool IsHiragana(char16_t c) { return c >= 0x3041 && c <= 0x3096; }
constexpr bool IsFullWidthKatakana(char16_t c) { return c >= 0x30A1 && c <= 0x30FA; }

// Half-width katakana U+FF66..U+FF9D as hiragana; 0 for the prolonged sound mark U+FF70.
inline constexpr std::array<char16_t, 0xFF9D - 0xFF66 + 1> kHalfWidthToHiragana{{
    u'を', u'ぁ', u'ぃ', u'ぅ', u'ぇ', u'ぉ', u'ゃ', u'ゅ', u'ょ', u'っ', 0,     u'あ', u'い', u'う',
    u'え', u'お', u'か', u'き', u'く', u'け', u'こ', u'さ', u'し', u'す', u'せ', u'そ', u'た', u'ち',
    u'つ', u'て', u'と', u'な', u'に', u'ぬ', u'ね', u'の', u'は', u'ひ', u'ふ', u'へ', u'ほ', u'ま',
    u'み', u'む', u'め', u'も', u'や', u'ゆ', u'よ', u'ら', u'り', u'る', u'れ', u'ろ', u'わ', u'ん',
}};

}  // namespace detail

// Full-width katakana ァ..ン and half-width katakana letters become hiragana;
// everything else comes back unchanged. Used only to find a row.
constexpr char16_t FoldToHiragana(char16_t c) {
    if (c >= 0x30A1 && c <= 0x30F3) return static_cast<char16_t>(c - 0x60);
    if (c >= 0xFF66 && c <= 0xFF9D) {
        const char16_t h = detail::kHalfWidthToHiragana[c - 0xFF66];
        return h != 0 ? h : c;
    }
    return c;
}

// The two 64K look-up tables, built at compile time in engine/kana.cc (in the browser
// edition when its module starts) and checked there.
namespace detail {
using MapTable = std::array<char16_t, 0x10000>;
extern const MapTable kJtoA;
extern const MapTable kAtoJ;
}  // namespace detail

// Japanese to ソリナ語: a kana of the table, in hiragana, katakana or half-width
// form, gives its ソリナ語 kana; any other character comes back as it came.
inline char16_t MapCharJtoA(char16_t c) { return detail::kJtoA[c]; }

// ソリナ語 to Japanese: a ソリナ語 kana in either script gives its hiragana;
// the small kana only in their full-width katakana form.
inline char16_t MapCharAtoJ(char16_t c) { return detail::kAtoJ[c]; }

// The whole 64K look-up table of one direction, for loops over long texts. Every character
// the mapping changes, and every character it gives, lies between U+0800 and U+FFFF: in
// UTF-8 a changed character keeps its three-byte form (MappedOnlyWithinThreeByteForms,
// checked in engine/kana.cc).
enum class Direction { AtoJ, JtoA };
inline const std::array<char16_t, 0x10000>& MappingTable(Direction d) {
    return d == Direction::JtoA ? detail::kJtoA : detail::kAtoJ;
}

// Maps n characters from in to out (which may be the same buffer), with vector
// instructions where the machine has them.
void MapChars(Direction d, const char16_t* in, char16_t* out, std::size_t n);

// The row whose Japanese kana is c, if any.
constexpr std::optional<std::size_t> RowOfJapanese(char16_t c) {
    for (std::size_t r = 0; r < kKanaPairs.size(); ++r)
        if (kKanaPairs[r].japanese == c) return r;
    return std::nullopt;
}

// Voicing marks: a kana followed by one is taken as the one voiced kana it spells (ｶﾞ is ガ,
// か followed by U+3099 is が), as macOS file names and some input methods write them. Each
// mark joins a kana of its own width: the half-width marks U+FF9E/U+FF9F a half-width kana,
// the combining marks U+3099/U+309A a full-width one. Only a voiced kana that the table
// holds is joined; a pair that spells one it lacks (ｳﾞ, for the table has no ヴ) stays as it
// came, its kana unmapped; any other mark stays as it came.
constexpr bool IsVoicingMark(char16_t c) { return c == 0x3099 || c == 0x309A || c == 0xFF9E || c == 0xFF9F; }

namespace detail {

constexpr bool IsSemiVoicedMark(char16_t mark) { return mark == 0x309A || mark == 0xFF9F; }

// What Unicode composes of a full-width kana and the voiced or semi-voiced mark, or 0.
constexpr char16_t ComposeVoiced(char16_t kana, bool semi) {
    constexpr std::u16string_view voiced = u"かきくけこさしすせそたちつてとはひふへほ";
    constexpr std::u16string_view semi_voiced = u"はひふへほ";
    const bool katakana = kana >= 0x30A1 && kana <= 0x30FA;
    const char16_t h = katakana ? static_cast<char16_t>(kana - 0x60) : kana;
    if (semi) return semi_voiced.find(h) != std::u16string_view::npos ? static_cast<char16_t>(kana + 2) : 0;
    if (voiced.find(h) != std::u16string_view::npos) return static_cast<char16_t>(kana + 1);
    switch (kana) {
        case u'う': return u'ゔ';
        case u'ウ': return u'ヴ';
        case u'ゝ': return u'ゞ';
        case u'ヽ': return u'ヾ';
        case u'ワ': return u'ヷ';
        case u'ヰ': return u'ヸ';
        case u'ヱ': return u'ヹ';
        case u'ヲ': return u'ヺ';
        default: return 0;
    }
}

constexpr bool InJapaneseColumn(char16_t c) {
    for (const KanaPair& row : kKanaPairs)
        if (row.japanese == c) return true;
    return false;
}

// Per mark (voiced, semi-voiced) and low byte of a full-width kana U+30xx: the voiced kana
// the table holds, or 0. Both directions hold the same voiced kana (checked in kana.cc).
using VoicedTable = std::array<std::array<char16_t, 0x100>, 2>;
constexpr VoicedTable BuildVoiced() {
    VoicedTable t{};
    for (int semi = 0; semi < 2; ++semi)
        for (unsigned lo = 0; lo < 0x100; ++lo) {
            const char16_t v = ComposeVoiced(static_cast<char16_t>(0x3000 + lo), semi != 0);
            if (v != 0 && InJapaneseColumn(FoldToHiragana(v))) t[semi][lo] = v;
        }
    return t;
}
inline constexpr VoicedTable kVoiced = BuildVoiced();

// A half-width katakana letter as its full-width katakana, or 0.
constexpr char16_t HalfToFullKatakana(char16_t c) {
    if (c < 0xFF66 || c > 0xFF9D) return 0;
    const char16_t h = kHalfWidthToHiragana[c - 0xFF66];
    return h != 0 ? static_cast<char16_t>(h + 0x60) : 0;
}

// The full-width kana that `kana` is when `mark` may join it, or 0.
constexpr char16_t FullWidthBase(char16_t kana, char16_t mark) {
    if (mark == 0xFF9E || mark == 0xFF9F) return HalfToFullKatakana(kana);
    if ((mark == 0x3099 || mark == 0x309A) && kana >= 0x3041 && kana <= 0x30FA) return kana;
    return 0;
}

}  // namespace detail

// The voiced kana that `kana` followed by `mark` spells, in full-width form (ｶﾞ gives ガ,
// は followed by U+309A gives ぱ), when the table holds it.
constexpr std::optional<char16_t> VoicedKana(char16_t kana, char16_t mark) {
    const char16_t base = detail::FullWidthBase(kana, mark);
    if (base == 0) return std::nullopt;
    const char16_t v = detail::kVoiced[detail::IsSemiVoicedMark(mark)][base & 0xFF];
    if (v == 0) return std::nullopt;
    return v;
}

// Whether `kana` followed by `mark` spells a voiced kana that the table does not hold (ゔ,
// ヷ, ヴ of ｳﾞ): the pair then passes through as written, as that kana written whole does,
// rather than its kana mapped and the mark left to voice another.
constexpr bool KeepsPairAsWritten(char16_t kana, char16_t mark) {
    const char16_t base = detail::FullWidthBase(kana, mark);
    return base != 0 && detail::ComposeVoiced(base, detail::IsSemiVoicedMark(mark)) != 0 &&
           detail::kVoiced[detail::IsSemiVoicedMark(mark)][base & 0xFF] == 0;
}

// Whether some voicing mark after c would join it or keep it as written.
constexpr bool TakesVoicingMark(char16_t c) {
    const char16_t base = c >= 0xFF66 ? detail::HalfToFullKatakana(c) : c >= 0x3041 && c <= 0x30FA ? c : 0;
    return base != 0 && (detail::ComposeVoiced(base, false) | detail::ComposeVoiced(base, true)) != 0;
}

// The position of the first voicing mark in p[0, n), or n; a fast scan, as marks are rare.
std::size_t FindVoicingMark(const char16_t* p, std::size_t n);

// Maps source[from, to) in direction d, joining voicing marks, into out + written, where out
// already holds the mapping of source[0, from) in its first `written` characters; returns
// the count written. A mark at source[from] joins source[from - 1], whose mapping is the
// last written. Text without marks costs MapChars and one scan.
std::size_t MapCharsJoiningMarks(Direction d, std::u16string_view source, std::size_t from, std::size_t to,
                                 char16_t* out, std::size_t written);

// The whole text mapped with its marks joined.
std::u16string MapText(Direction d, std::u16string_view text);

}  // namespace sorina
