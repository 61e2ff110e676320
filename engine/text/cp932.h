// Code page 932, Shift_JIS as Windows writes it, with the byte forms of glibc iconv's "CP932".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorina::text {

// Bytes 81-9F and E0-FC begin a two-byte character.
constexpr bool IsCp932Lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The character of a lead and a trail byte, if they make one.
std::optional<char16_t> Cp932Pair(std::uint8_t lead, std::uint8_t trail);
// The bytes of a character: below 0x100 one byte, else lead << 8 | trail; nullopt when code
// page 932 has no form for it.
std::optional<std::uint16_t> Cp932Encode(char16_t c);

// False when c's code page 932 bytes decode to another character (〜 U+301C comes back as
// ～ U+FF5E); true for the rest, those it cannot carry at all included.
bool Cp932RoundTrips(char16_t c);

// Bytes that do not decode become U+FFFD; a lead byte whose trail does not pair with it is
// bad alone, and the trail is read again as a character of its own.
std::u16string DecodeCp932(std::string_view bytes);

// The index of the first code unit code page 932 cannot carry (a surrogate pair counts as
// its first unit), if any.
std::optional<std::size_t> FirstUnencodableCp932(std::u16string_view text);

// The index of the first code unit that code page 932 cannot carry or whose bytes read back
// as another character, if any: where a text stops being kept as it is.
std::optional<std::size_t> FirstCp932Loss(std::u16string_view text);

// How a character whose bytes read back as another (Cp932RoundTrips false) is written.
enum class Cp932Changed {
    kCharRef,  // as a numeric character reference, so that a page keeps the character
    kBytes,    // as the bytes Windows and iconv give it (〜 U+301C as 81 60)
};

// Appends the bytes of text to out; what code page 932 cannot carry is written as a numeric
// character reference (&#x1F600;), and every CR LF as line_break. The pages are written
// with the default, which keeps every character.
void AppendCp932(std::u16string_view text, std::string& out, std::string_view line_break = "\r\n",
                 Cp932Changed changed = Cp932Changed::kCharRef);
// The whole text in one string, by default with the bytes Windows gives (as sorina-tr writes).
std::string EncodeCp932WithCharRefs(std::u16string_view text, Cp932Changed changed = Cp932Changed::kBytes);

}  // namespace sorina::text
