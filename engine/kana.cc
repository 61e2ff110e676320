// The two mapping tables, built and checked here once; and bulk mapping: a plain table
// look-up, and an AVX2 path for machines that have it.
//
// Every kana of U+3000..U+30FF maps into the same block, so within it only the low byte changes;
// the AVX2 path looks that byte up with six 16-byte shuffles. Half-width katakana leave the
// block when they map, so a group of 32 characters holding one takes the table path.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORINA_KANA_AVX2 1
#endif
// The browser edition's build: the same look-up in wasm SIMD, chosen when it is compiled.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SORINA_KANA_WASM_SIMD 1
#endif

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/cpu.h"
#include "engine/kana.h"

namespace sorina {

namespace detail {

constexpr MapTable IdentityTable() {
    MapTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char16_t>(i);
    return t;
}

// Every character whose folded form is c: c itself, its katakana form, its half-width forms.
template <typename F>
constexpr void ForEachFoldingTo(char16_t c, F&& f) {
    f(c);
    if (c >= 0x3041 && c <= 0x3093) f(static_cast<char16_t>(c + 0x60));
    for (std::size_t i = 0; i < kHalfWidthToHiragana.size(); ++i)
        if (kHalfWidthToHiragana[i] == c) f(static_cast<char16_t>(0xFF66 + i));
}

constexpr MapTable BuildJtoA() {
    MapTable t = IdentityTable();
    for (const KanaPair& row : kKanaPairs) ForEachFoldingTo(row.japanese, [&](char16_t c) { t[c] = row.sorina; });
    return t;
}

constexpr MapTable BuildAtoJ() {
    MapTable t = IdentityTable();
    for (std::size_t r = 0; r < kKanaPairs.size(); ++r) {
        const KanaPair& row = kKanaPairs[r];
        if (r < kFirstSmallKanaRow)
            ForEachFoldingTo(FoldToHiragana(row.sorina), [&](char16_t c) { t[c] = row.japanese; });
        else
            t[row.sorina] = row.japanese;
    }
    return t;
}

// Built here alone: constant evaluation of two 64K tables costs about a second in every
// file that would build them. Defined constexpr, so the checks below can read them.
#if defined(__wasm__)
// The browser edition carries its wasm in the page as base64, where two tables that are
// almost all c -> c cost 240 KB of gzip, which finds no repeats in them: there they are
// filled in when the module starts, before any other static object, and the constexpr
// copies serve the checks alone.
constexpr MapTable kJtoAChecked = BuildJtoA();
constexpr MapTable kAtoJChecked = BuildAtoJ();

MapTable BuiltAtStart(Direction d) { return d == Direction::JtoA ? BuildJtoA() : BuildAtoJ(); }
__attribute__((init_priority(101))) const MapTable kJtoA = BuiltAtStart(Direction::JtoA);
__attribute__((init_priority(101))) const MapTable kAtoJ = BuiltAtStart(Direction::AtoJ);

// MappingTable for constant expressions.
constexpr const MapTable& ConstTable(Direction d) { return d == Direction::JtoA ? kJtoAChecked : kAtoJChecked; }
#else
constexpr MapTable kJtoA = BuildJtoA();
constexpr MapTable kAtoJ = BuildAtoJ();

// MappingTable for constant expressions.
constexpr const MapTable& ConstTable(Direction d) { return d == Direction::JtoA ? kJtoA : kAtoJ; }
#endif

}  // namespace detail

// What the table promises, checked when the engine is compiled.
namespace detail {

constexpr bool ColumnsHaveRightScripts() {
    for (const KanaPair& row : kKanaPairs)
        if (!IsHiragana(row.japanese) || !IsFullWidthKatakana(row.sorina)) return false;
    return true;
}

constexpr bool NoKeyTwice() {
    for (std::size_t a = 0; a < kKanaPairs.size(); ++a)
        for (std::size_t b = a + 1; b < kKanaPairs.size(); ++b)
            if (kKanaPairs[a].japanese == kKanaPairs[b].japanese || kKanaPairs[a].sorina == kKanaPairs[b].sorina ||
                FoldToHiragana(kKanaPairs[a].sorina) == FoldToHiragana(kKanaPairs[b].sorina))
                return false;
    return true;
}

// あ..ん with を but without ゐ ゑ, then が..ぼ, ぱ..ぽ, っ, ゃゅょ, ぁぃぅぇぉ.
constexpr bool JapaneseColumnInOrder() {
    constexpr char16_t expected[] =
        u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
        u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽっゃゅょぁぃぅぇぉ";
    static_assert(std::size(expected) - 1 == 80);
    for (std::size_t r = 0; r < kKanaPairs.size(); ++r)
        if (kKanaPairs[r].japanese != expected[r]) return false;
    return true;
}

// The ten rows that pair a kana with its own katakana form, and no others.
constexpr bool SelfPairsAreTheTen() {
    constexpr char16_t self[] = u"んっゃゅょぁぃぅぇぉ";
    std::size_t count = 0;
    for (const KanaPair& row : kKanaPairs) {
        if (row.sorina - 0x60 != row.japanese) continue;
        bool listed = false;
        for (std::size_t i = 0; i + 1 < std::size(self); ++i) listed |= self[i] == row.japanese;
        if (!listed) return false;
        ++count;
    }
    return count == std::size(self) - 1;
}

constexpr bool SmallKanaRowsLast() {
    constexpr char16_t small[] = u"ゃゅょぁぃぅぇぉ";
    for (std::size_t i = 0; i + 1 < std::size(small); ++i)
        if (kKanaPairs[kFirstSmallKanaRow + i].japanese != small[i]) return false;
    return true;
}

// Every character the mapping changes, and every character it gives, lies between U+0800
// and U+FFFF: in UTF-8 a changed character keeps its three-byte form. The converter's
// UTF-8 loops rely on it.
constexpr bool MappedOnlyWithinThreeByteForms() {
    for (Direction d : {Direction::JtoA, Direction::AtoJ}) {
        const auto& table = ConstTable(d);
        for (std::size_t c = 0; c < table.size(); ++c)
            if (table[c] != c && (c < 0x800 || table[c] < 0x800)) return false;
    }
    return true;
}

// Each direction is the inverse of the other on the table's own kana.
constexpr bool DirectionsInverse() {
    for (const KanaPair& row : kKanaPairs)
        if (ConstTable(Direction::JtoA)[row.japanese] != row.sorina ||
            ConstTable(Direction::AtoJ)[row.sorina] != row.japanese)
            return false;
    return true;
}

}  // namespace detail

static_assert(kKanaPairs.size() == 80);
static_assert(detail::ColumnsHaveRightScripts());
static_assert(detail::NoKeyTwice());
static_assert(detail::JapaneseColumnInOrder());
static_assert(detail::SelfPairsAreTheTen());
static_assert(detail::SmallKanaRowsLast());
static_assert(detail::DirectionsInverse());
static_assert(detail::MappedOnlyWithinThreeByteForms());

namespace detail {

// A voiced kana is joined in both directions or in neither: each direction's table changes
// exactly the voiced kana kVoiced holds, of all that Unicode composes.
constexpr bool VoicedKanaAlikeInBothDirections() {
    for (int semi = 0; semi < 2; ++semi)
        for (unsigned lo = 0; lo < 0x100; ++lo) {
            const char16_t v = ComposeVoiced(static_cast<char16_t>(0x3000 + lo), semi != 0);
            if (v == 0) continue;
            const bool held = kVoiced[semi][lo] != 0;
            const bool jtoa = ConstTable(Direction::JtoA)[v] != v, atoj = ConstTable(Direction::AtoJ)[v] != v;
            if (jtoa != held || atoj != held) return false;
        }
    return true;
}

}  // namespace detail

static_assert(detail::VoicedKanaAlikeInBothDirections());
static_assert(*VoicedKana(u'ｶ', u'ﾞ') == u'ガ' && *VoicedKana(u'ﾊ', u'ﾟ') == u'パ');
static_assert(*VoicedKana(u'か', u'\u3099') == u'が' && *VoicedKana(u'ホ', u'\u309A') == u'ポ');
static_assert(!VoicedKana(u'ｳ', u'ﾞ') && !VoicedKana(u'う', u'\u3099'), "the table has no ゔ or ヴ");
static_assert(!VoicedKana(u'か', u'ﾞ') && !VoicedKana(u'ｶ', u'\u3099'), "a mark joins a kana of its width");
static_assert(KeepsPairAsWritten(u'ｳ', u'ﾞ') && KeepsPairAsWritten(u'ワ', u'\u3099') &&
              !KeepsPairAsWritten(u'ｱ', u'ﾞ') && !KeepsPairAsWritten(u'か', u'\u3099') &&
              !KeepsPairAsWritten(u'う', u'ﾞ'));

namespace {

void MapScalar(const char16_t* table, const char16_t* in, char16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

bool HasVoicingMark(const char16_t* in, std::size_t n) {
    bool seen = false;
    for (std::size_t i = 0; i < n; ++i) seen |= IsVoicingMark(in[i]);
    return seen;
}

// The vector path works on the low byte of characters in U+3040..U+30FF. A katakana
// (low byte A0..FF) is first folded down by 0x60 onto its hiragana, so one 96-entry table
// covers both scripts: entry v is the low byte that v and its katakana partner map to, or 0
// where the two keep their own forms (ゐ/ヰ, ゔ/ヴ), so the character stays as it came.
using FoldedTable = std::array<std::uint8_t, 96>;  // for low bytes 0x40..0x9F

constexpr bool IsFoldedLetter(unsigned lo) { return lo >= 0xA0; }

constexpr FoldedTable BuildFolded(Direction d) {
    FoldedTable t{};
    for (unsigned v = 0x40; v <= 0x9F; ++v) {
        const char16_t plain = detail::ConstTable(d)[0x3000 + v];
        const char16_t partner = detail::ConstTable(d)[0x3000 + v + 0x60];
        const bool has_partner = IsFoldedLetter(v + 0x60);
        const bool both_kept = plain == 0x3000 + v && (!has_partner || partner == 0x3000 + v + 0x60);
        t[v - 0x40] = both_kept ? 0 : static_cast<std::uint8_t>(plain & 0xFF);
    }
    return t;
}

// What the vector path computes for one character of the block.
constexpr char16_t FoldedLookUp(const FoldedTable& t, char16_t c) {
    const unsigned lo = c & 0xFF;
    const unsigned folded = IsFoldedLetter(lo) ? lo - 0x60 : lo;
    if (folded < 0x40 || folded > 0x9F) return c;
    const std::uint8_t m = t[folded - 0x40];
    return m == 0 ? c : static_cast<char16_t>(0x3000 | m);
}

constexpr bool FoldedTableIsExact(Direction d) {
    const FoldedTable t = BuildFolded(d);
    for (unsigned c = 0x3000; c <= 0x30FF; ++c)
        if (FoldedLookUp(t, static_cast<char16_t>(c)) != detail::ConstTable(d)[c]) return false;
    return true;
}
static_assert(FoldedTableIsExact(Direction::JtoA) && FoldedTableIsExact(Direction::AtoJ));

// The only characters outside U+3000..U+30FF that a mapping changes are half-width katakana.
constexpr bool ChangesOnlyKanaAndHalfWidth(Direction d) {
    for (unsigned c = 0; c < 0x10000; ++c) {
        const bool kana = c >= 0x3000 && c <= 0x30FF;
        const bool half = c >= 0xFF66 && c <= 0xFF9D;
        if (!kana && !half && detail::ConstTable(d)[c] != c) return false;
    }
    return true;
}
static_assert(ChangesOnlyKanaAndHalfWidth(Direction::JtoA) && ChangesOnlyKanaAndHalfWidth(Direction::AtoJ));

#ifdef SORINA_KANA_AVX2
// Six 16-entry shuffle tables, one per high nibble 4..9, stored as differences: the shuffles
// run with a falling index and add up, so a byte with high nibble k collects tables 4..k.
using ShuffleTables = std::array<std::array<std::uint8_t, 16>, 6>;

constexpr ShuffleTables BuildShuffles(Direction d) {
    const FoldedTable t = BuildFolded(d);
    ShuffleTables s{};
    for (unsigned h = 0; h < 6; ++h)
        for (unsigned l = 0; l < 16; ++l)
            s[h][l] = static_cast<std::uint8_t>(t[h * 16 + l] - (h > 0 ? t[(h - 1) * 16 + l] : 0));
    return s;
}

constexpr ShuffleTables kShuffleJtoA = BuildShuffles(Direction::JtoA);
constexpr ShuffleTables kShuffleAtoJ = BuildShuffles(Direction::AtoJ);

// Outputs at least this long are written past the cache: a plain store would first read
// every destination line, and a text this long does not stay in the cache anyway.
constexpr std::size_t kStreamFrom = 1 << 15;

template <bool kStream>
__attribute__((target("avx2"))) bool MapAvx2(Direction d, const char16_t* in, char16_t* out, std::size_t n) {
    const char16_t* table = MappingTable(d).data();
    const ShuffleTables& shuffles = d == Direction::JtoA ? kShuffleJtoA : kShuffleAtoJ;
    __m256i lut[6];
    for (int h = 0; h < 6; ++h)
        lut[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles[h].data())));

    const __m256i low_mask = _mm256_set1_epi16(0x00FF);
    const __m256i kana_block = _mm256_set1_epi8(0x30);
    const __m256i all_ones = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i half_start = _mm256_set1_epi8(0x66);
    const __m256i half_span = _mm256_set1_epi8(0x9D - 0x66);
    const __m256i katakana_start = _mm256_set1_epi8(static_cast<char>(0xA0));
    const __m256i fold = _mm256_set1_epi8(0x60);
    const __m256i first_nibble = _mm256_set1_epi8(0x40);
    const __m256i step = _mm256_set1_epi8(0x10);
    const __m256i zero = _mm256_setzero_si256();
    // Voicing marks seen: U+3099/309A are the low bytes that give 9A once one is added and
    // bit 0 is cleared, in the kana block; U+FF9E/FF9F those that give 9E, in the FFxx block.
    const __m256i low_bit = _mm256_set1_epi8(1);
    const __m256i combining_marks = _mm256_set1_epi8(static_cast<char>(0x9A));
    const __m256i half_marks = _mm256_set1_epi8(static_cast<char>(0x9E));
    __m256i marks = zero;
    bool seen = false;

    std::size_t i = 0;
    if constexpr (kStream) {
        // Streaming stores need a 32-byte aligned destination.
        const auto address = reinterpret_cast<std::uintptr_t>(out);
        if (address % sizeof(char16_t) != 0) return MapAvx2<false>(d, in, out, n);
        i = (32 - address % 32) % 32 / sizeof(char16_t);
        seen = HasVoicingMark(in, i);
        MapScalar(table, in, out, i);
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));

        // The low and high bytes of all 32 characters, each in one register (in an order that
        // the unpacking below undoes).
        const __m256i lo = _mm256_packus_epi16(_mm256_and_si256(a, low_mask), _mm256_and_si256(b, low_mask));
        const __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));

        // A half-width katakana (FF66..FF9D) leaves the block when it maps: the table path.
        // Most groups hold no character of the FFxx block at all.
        const __m256i in_block = _mm256_cmpeq_epi8(hi, kana_block);
        marks = _mm256_or_si256(
            marks,
            _mm256_and_si256(in_block, _mm256_cmpeq_epi8(_mm256_andnot_si256(low_bit, _mm256_add_epi8(lo, low_bit)),
                                                         combining_marks)));
        const __m256i wide = _mm256_cmpeq_epi8(hi, all_ones);
        if (!_mm256_testz_si256(wide, wide)) {
            marks = _mm256_or_si256(
                marks, _mm256_and_si256(wide, _mm256_cmpeq_epi8(_mm256_andnot_si256(low_bit, lo), half_marks)));
            const __m256i half_lo = _mm256_sub_epi8(lo, half_start);
            const __m256i half =
                _mm256_and_si256(wide, _mm256_cmpeq_epi8(_mm256_min_epu8(half_lo, half_span), half_lo));
            if (!_mm256_testz_si256(half, half)) {
                MapScalar(table, in + i, out + i, 32);
                continue;
            }
        }

        // Folded bytes 40..9F become indexes 00..5F; bytes below 0x40 become negative, and
        // signed saturation keeps them so: every shuffle gives them zero.
        const __m256i katakana = _mm256_cmpeq_epi8(_mm256_max_epu8(lo, katakana_start), lo);
        __m256i index = _mm256_sub_epi8(_mm256_sub_epi8(lo, first_nibble), _mm256_and_si256(katakana, fold));
        __m256i mapped = _mm256_shuffle_epi8(lut[0], index);
#pragma GCC unroll 6
        for (int h = 1; h < 6; ++h) {
            index = _mm256_subs_epi8(index, step);
            mapped = _mm256_add_epi8(mapped, _mm256_shuffle_epi8(lut[h], index));
        }
        const __m256i take = _mm256_andnot_si256(_mm256_cmpeq_epi8(mapped, zero), in_block);
        const __m256i new_lo = _mm256_blendv_epi8(lo, mapped, take);

        // Low and high bytes back together, undoing the packing.
        const __m256i oa = _mm256_unpacklo_epi8(new_lo, hi);
        const __m256i ob = _mm256_unpackhi_epi8(new_lo, hi);
        if constexpr (kStream) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), oa);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i + 16), ob);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), oa);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), ob);
        }
    }
    if constexpr (kStream) _mm_sfence();
    seen = seen || HasVoicingMark(in + i, n - i);
    MapScalar(table, in + i, out + i, n - i);
    return seen || !_mm256_testz_si256(marks, marks);
}

#endif  // SORINA_KANA_AVX2

#ifdef SORINA_KANA_WASM_SIMD
// Sixteen characters at a time, as the AVX2 path does. A wasm shuffle gives 0 for an index
// outside 0..15, so the folded table's six 16-byte pieces are looked up directly, each with
// the index lowered by 16 more, and the results put together.
constexpr FoldedTable kFoldedJtoA = BuildFolded(Direction::JtoA);
constexpr FoldedTable kFoldedAtoJ = BuildFolded(Direction::AtoJ);

bool MapWasmSimd(Direction d, const char16_t* in, char16_t* out, std::size_t n) {
    const char16_t* table = MappingTable(d).data();
    const FoldedTable& folded = d == Direction::JtoA ? kFoldedJtoA : kFoldedAtoJ;
    v128_t lut[6];
    for (int h = 0; h < 6; ++h) lut[h] = wasm_v128_load(folded.data() + 16 * h);

    // Written as constants, clang puts each one where it is used, inside the loop, and the
    // browser builds it anew there each time; made from a value clang cannot see through,
    // they are made once, before the loop.
    static volatile std::uint8_t opaque_zero = 0;
    const v128_t opaque = wasm_u8x16_splat(opaque_zero);
    const auto splat = [&](std::uint8_t v) { return wasm_v128_xor(wasm_u8x16_splat(v), opaque); };
    const v128_t low_mask = wasm_v128_xor(wasm_i16x8_splat(0x00FF), opaque);
    const v128_t kana_block = splat(0x30);
    const v128_t all_ones = splat(0xFF);
    const v128_t half_start = splat(0x66);
    const v128_t half_span = splat(0x9D - 0x66);
    const v128_t katakana_start = splat(0xA0);
    const v128_t first_nibble = splat(0x40);
    const v128_t step = splat(0x10);
    const v128_t zero = opaque;
    // Voicing marks seen, found as the AVX2 path finds them.
    const v128_t low_bit = splat(1);
    const v128_t combining_marks = splat(0x9A);
    const v128_t half_marks = splat(0x9E);
    v128_t marks = zero;

    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const v128_t a = wasm_v128_load(in + i);
        const v128_t b = wasm_v128_load(in + i + 8);
        const v128_t lo = wasm_u8x16_narrow_i16x8(wasm_v128_and(a, low_mask), wasm_v128_and(b, low_mask));
        const v128_t hi = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(a, 8), wasm_u16x8_shr(b, 8));

        const v128_t in_block = wasm_i8x16_eq(hi, kana_block);
        marks = wasm_v128_or(
            marks, wasm_v128_and(in_block, wasm_i8x16_eq(wasm_v128_andnot(wasm_i8x16_add(lo, low_bit), low_bit),
                                                         combining_marks)));
        const v128_t wide = wasm_i8x16_eq(hi, all_ones);
        if (wasm_v128_any_true(wide)) {
            marks = wasm_v128_or(marks, wasm_v128_and(wide, wasm_i8x16_eq(wasm_v128_andnot(lo, low_bit), half_marks)));
            const v128_t half = wasm_v128_and(wide, wasm_u8x16_le(wasm_i8x16_sub(lo, half_start), half_span));
            if (wasm_v128_any_true(half)) {
                MapScalar(table, in + i, out + i, 16);
                continue;
            }
        }

        // Folded bytes 40..9F become indexes 00..5F: the lesser of lo - 40 and lo - A0, one of
        // which wraps around. Bytes below 0x40 get indexes 60..9F, which no piece holds.
        v128_t index = wasm_u8x16_min(wasm_i8x16_sub(lo, first_nibble), wasm_i8x16_sub(lo, katakana_start));
        v128_t mapped = wasm_i8x16_swizzle(lut[0], index);
        for (int h = 1; h < 6; ++h) {
            index = wasm_i8x16_sub(index, step);
            mapped = wasm_v128_or(mapped, wasm_i8x16_swizzle(lut[h], index));
        }
        const v128_t take = wasm_v128_andnot(in_block, wasm_i8x16_eq(mapped, zero));
        const v128_t new_lo = wasm_v128_bitselect(mapped, lo, take);

        wasm_v128_store(out + i, wasm_i8x16_shuffle(new_lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
        wasm_v128_store(out + i + 8,
                        wasm_i8x16_shuffle(new_lo, hi, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    }
    const bool seen = HasVoicingMark(in + i, n - i);
    MapScalar(table, in + i, out + i, n - i);
    return seen || wasm_v128_any_true(marks);
}
#endif  // SORINA_KANA_WASM_SIMD

}  // namespace

bool MapCharsSeeingMarks(Direction d, const char16_t* in, char16_t* out, std::size_t n);

std::size_t FindVoicingMark(const char16_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time; x86-64 always has SSE2. With bit 0 cleared, U+FF9E and U+FF9F alone
    // give FF9E, and U+3099 and U+309A alone give 309A once one is added.
    const __m128i low_bit = _mm_set1_epi16(1);
    const __m128i half_marks = _mm_set1_epi16(static_cast<short>(0xFF9E));
    const __m128i combining_marks = _mm_set1_epi16(0x309A);
    auto marks = [&](const char16_t* q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_or_si128(_mm_cmpeq_epi16(_mm_andnot_si128(low_bit, v), half_marks),
                            _mm_cmpeq_epi16(_mm_andnot_si128(low_bit, _mm_add_epi16(v, low_bit)), combining_marks));
    };
    for (; i + 16 <= n; i += 16) {
        const int hit = _mm_movemask_epi8(_mm_or_si128(marks(p + i), marks(p + i + 8)));
        if (hit == 0) continue;
        const int first = _mm_movemask_epi8(marks(p + i));
        return i + (first != 0 ? __builtin_ctz(first) : 16 + __builtin_ctz(_mm_movemask_epi8(marks(p + i + 8)))) / 2;
    }
#endif
    for (; i < n; ++i)
        if (IsVoicingMark(p[i])) return i;
    return n;
}

std::size_t MapCharsJoiningMarks(Direction d, std::u16string_view source, std::size_t from, std::size_t to,
                                 char16_t* out, std::size_t written) {
    const char16_t* in = source.data();
    if (!MapCharsSeeingMarks(d, in + from, out + written, to - from)) return written + (to - from);
    std::size_t mark = from + FindVoicingMark(in + from, to - from);
    // From the first mark on, the mapping of source[s] lies at out[written + s - from] and is
    // moved down to w, over the marks absorbed so far.
    const char16_t* table = MappingTable(d).data();
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(written) - static_cast<std::ptrdiff_t>(from);
    std::size_t w = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark) + shift);
    while (mark < to) {
        // source[mark - 1] is no mark once it can join, so its mapping is the last written.
        const std::optional<char16_t> voiced = mark > 0 ? VoicedKana(in[mark - 1], in[mark]) : std::nullopt;
        std::size_t next = mark + 1;
        if (voiced) {
            out[w - 1] = table[*voiced];
        } else {
            if (mark > 0 && KeepsPairAsWritten(in[mark - 1], in[mark])) out[w - 1] = in[mark - 1];
            out[w++] = out[static_cast<std::ptrdiff_t>(mark) + shift];
        }
        const std::size_t end = next + FindVoicingMark(in + next, to - next);
        const std::size_t run = end - next;
        if (static_cast<std::size_t>(static_cast<std::ptrdiff_t>(next) + shift) != w)
            std::memmove(out + w, out + static_cast<std::ptrdiff_t>(next) + shift, run * sizeof(char16_t));
        w += run;
        mark = end;
    }
    return w;
}

std::u16string MapText(Direction d, std::u16string_view text) {
    std::u16string out(text.size(), u'\0');
    out.resize(MapCharsJoiningMarks(d, text, 0, text.size(), out.data(), 0));
    return out;
}

// Maps as MapChars does, and tells whether in[0, n) holds a voicing mark: the vector path
// sees marks in the registers it maps, so text without marks is read once.
bool MapCharsSeeingMarks(Direction d, const char16_t* in, char16_t* out, std::size_t n) {
#ifdef SORINA_KANA_AVX2
    static const bool avx2 = BestSimd() == Simd::kAvx2;
    if (avx2 && n >= kStreamFrom) return MapAvx2<true>(d, in, out, n);
    if (avx2) return MapAvx2<false>(d, in, out, n);
#endif
#ifdef SORINA_KANA_WASM_SIMD
    return MapWasmSimd(d, in, out, n);
#endif
    const bool seen = FindVoicingMark(in, n) != n;
    MapScalar(MappingTable(d).data(), in, out, n);
    return seen;
}

void MapChars(Direction d, const char16_t* in, char16_t* out, std::size_t n) { MapCharsSeeingMarks(d, in, out, n); }

}  // namespace sorina
