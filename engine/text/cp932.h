// Code page 932, Shift_JIS as Windows writes it, with the byte forms of glibc iconv's "CP932".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/utf.h"

namespace sorina::text {

// Bytes 81-9F and E0-FC begin a two-byte character.
constexpr bool IsCp932Lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Reads code page 932 (codec shape: see utf.h). A lead byte followed by a byte it does not
// pair with is bad alone, so the second byte is read again as a character of its own.
class Cp932Decoder {
public:
    static constexpr bool kAsciiIsItself = true;
    Cp932Decoder();
    Decoded Next(const std::uint8_t* p, std::size_t n, bool final) const {
        const char16_t s = single_[p[0]];
        if (s == kNoChar) return Decoded::Bad(1);
        if (s != kLead) return Decoded::Char(s, 1);
        if (n < 2) return Decoded::CutOff(final);
        const char16_t c = pair_[p[0] << 8 | p[1]];
        if (c == kNoChar) return Decoded::Bad(1);
        return Decoded::Char(c, 2);
    }

    static constexpr char16_t kNoChar = 0xFFFF;
    static constexpr char16_t kLead = 0xFFFE;

private:
    const char16_t* single_;  // each byte's character, kLead or kNoChar
    const char16_t* pair_;    // (lead << 8 | trail) to its character or kNoChar
};

// Writes code page 932 with the bytes Windows and iconv give each character (codec shape:
// see utf.h); the characters whose bytes read back as others are written so too, and
// ReadsBackAsAnother tells them, for the watch over them.
class Cp932Encoder {
public:
    static constexpr bool kAsciiIsItself = true;
    static constexpr bool kCanRefuse = true;
    Cp932Encoder();
    std::uint8_t* Put(char32_t c, std::uint8_t* o) const {
        if (c > 0xFFFF) return nullptr;
        const std::uint16_t form = encode_[c];
        if (form == kUnmapped) return nullptr;
        if (form >= 0x100) *o++ = static_cast<std::uint8_t>(form >> 8);
        *o++ = static_cast<std::uint8_t>(form);
        return o;
    }
    std::uint8_t* Finish(std::uint8_t* o) const { return o; }
    // Whether c's bytes decode to another character (〜 U+301C comes back as ～ U+FF5E).
    bool ReadsBackAsAnother(char32_t c) const { return c <= 0xFFFF && changed_[c]; }
    // The character c's bytes read back as (c itself when it round-trips or has no form).
    char32_t ReadBack(char32_t c) const;

    static constexpr std::uint16_t kUnmapped = 0xFFFF;

private:
    const std::uint16_t* encode_;
    const bool* changed_;
};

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
// character reference (&#x1F600;), a character whose bytes read back as another as changed
// says, and every CR LF as line_break. The pages are written with kCharRef, which keeps every
// character.
void AppendCp932(std::u16string_view text, std::string& out, std::string_view line_break, Cp932Changed changed);
// The whole text in one string, CR LF kept; by default with the bytes Windows gives, as
// sorina-tr writes.
std::string EncodeCp932WithCharRefs(std::u16string_view text, Cp932Changed changed = Cp932Changed::kBytes);

}  // namespace sorina::text
