// JIS X 0208 row and cell against the Shift_JIS bytes code page 932 writes them as: EUC-JP
// and ISO-2022-JP look their characters up in the code page 932 tables through these.
#pragma once

#include <cstdint>
#include <optional>

namespace sorina::text::internal {

// jis is the two 7-bit bytes 21-7E (row + 0x20) << 8 | (cell + 0x20).
constexpr std::uint16_t JisToSjis(std::uint16_t jis) {
    const unsigned j1 = jis >> 8, j2 = jis & 0xFF;
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

// The row and cell of a pair with lead 81-9F or E0-EF; nullopt for any other.
constexpr std::optional<std::uint16_t> SjisToJis(std::uint16_t sjis) {
    const unsigned s1 = sjis >> 8, s2 = sjis & 0xFF;
    if (!((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF))) return std::nullopt;
    if (s2 < 0x40 || s2 > 0xFC || s2 == 0x7F) return std::nullopt;
    const unsigned base = s1 >= 0xE0 ? 0xB0 : 0x70;
    unsigned j1, j2;
    if (s2 >= 0x9F) {
        j1 = (s1 - base) * 2;
        j2 = s2 - 0x7E;
    } else {
        j1 = (s1 - base) * 2 - 1;
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
    return static_cast<std::uint16_t>(j1 << 8 | j2);
}

static_assert(JisToSjis(0x2422) == 0x82A0);  // あ
static_assert(SjisToJis(0x82A0) == 0x2422);
static_assert(JisToSjis(0x7E7E) == 0xEFFC);
static_assert(SjisToJis(0x889F) == 0x3021);  // 亜

}  // namespace sorina::text::internal
