// The raw code page 932 tables behind the look-ups and codecs of cp932.h, with sentinels in
// place of std::optional. Private to the text library: the others read them through the
// codecs, and the converter's byte tables through Cp932Encode and Cp932Pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorina::text::internal {

// Built once at first use from glibc iconv's "CP932", or, where there is no glibc, from the
// tables generated from it when the program was built.
struct Cp932Tables {
    // Bytes of a BMP code unit: below 0x100 one byte, else lead << 8 | trail;
    // kUnmapped when code page 932 has no form for it.
    static constexpr std::uint16_t kUnmapped = 0xFFFF;
    std::array<std::uint16_t, 0x10000> encode;
    // A single byte's character, or kNoChar; lead bytes have kLead.
    static constexpr char16_t kNoChar = 0xFFFF;
    static constexpr char16_t kLead = 0xFFFE;
    std::array<char16_t, 0x100> single;
    // (lead << 8 | trail) to its character, or kNoChar.
    std::array<char16_t, 0x10000> pair;
    // Code units whose bytes decode to another character (U+301C reads back as U+FF5E).
    std::array<bool, 0x10000> changed;
};

const Cp932Tables& Cp932();

// JIS X 0212, the supplementary kanji EUC-JP writes as 8F and two bytes: each row and cell
// (the two 7-bit bytes 21-7E, as (row + 0x20) << 8 | (cell + 0x20), less 0x2121) to its
// character as glibc iconv's "EUC-JP" reads it (where it reads nothing, as "EUC-JP-MS"
// does, its private-use area aside), or Cp932Tables::kNoChar.
struct Jis0212Table {
    static constexpr std::size_t kSize = 94 * 0x100;
    std::array<char16_t, kSize> chars;
    static constexpr std::size_t Index(std::uint16_t jis) { return jis - 0x2121u; }
};
const Jis0212Table& Jis0212();
std::unique_ptr<Jis0212Table> BuildJis0212FromIconv();
std::unique_ptr<Jis0212Table> BuildJis0212FromEmbedded();

// JIS X 0208 as EUC-JP and ISO-2022-JP read it, indexed by the two 7-bit bytes 21-7E as
// (row + 0x20) << 8 | (cell + 0x20): code page 932's character (its NEC rows included), but
// in the six cells where Windows chose other characters than JIS the JIS ones, as glibc's
// EUC-JP and ISO-2022-JP read them (〜 U+301C, ‖ U+2016, − U+2212, ¢ £ ¬); kNoChar where
// none.
struct Jis0208Table {
    std::array<char16_t, 0x8000> chars;
};
const Jis0208Table& Jis0208();

// The tables read from glibc iconv (engine/text/cp932_iconv.cc).
std::unique_ptr<Cp932Tables> BuildCp932FromIconv();
// The tables from what engine/text/cp932_generate wrote (engine/text/cp932_embedded.cc).
std::unique_ptr<Cp932Tables> BuildCp932FromEmbedded();

// Fills `encode` from `single` and `pair` alone: each character gets the first bytes, in byte
// order, that decode to it. The generated tables list only where iconv's own choice differs.
inline void EncodeFromDecode(Cp932Tables& t) {
    t.encode.fill(Cp932Tables::kUnmapped);
    for (std::uint32_t b = 0; b < 0x100; ++b) {
        const char16_t c = t.single[b];
        if (c != Cp932Tables::kNoChar && c != Cp932Tables::kLead && t.encode[c] == Cp932Tables::kUnmapped)
            t.encode[c] = static_cast<std::uint16_t>(b);
    }
    for (std::uint32_t p = 0x100; p < 0x10000; ++p) {
        const char16_t c = t.pair[p];
        if (c != Cp932Tables::kNoChar && t.encode[c] == Cp932Tables::kUnmapped)
            t.encode[c] = static_cast<std::uint16_t>(p);
    }
}

// Fills `changed` from the other three tables.
inline void MarkChanged(Cp932Tables& t) {
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const std::uint16_t e = t.encode[c];
        t.changed[c] = e != Cp932Tables::kUnmapped && (e < 0x100 ? t.single[e] : t.pair[e]) != c;
    }
}

}  // namespace sorina::text::internal
