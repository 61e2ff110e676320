// EUC-JP as Japanese Unix text is written: ASCII, JIS X 0208 in two bytes A1-FE A1-FE with
// the NEC rows of code page 932 (row 13, rows 89-92), half-width kana as 8E A1-DF, JIS X 0212
// as 8F and two bytes A1-FE. Characters read as JIS defines them, as glibc's EUC-JP and nkf
// read them (A1 C1 is 〜 U+301C, where code page 932's 81 60 is ～ U+FF5E), the NEC rows as
// code page 932 reads them; Windows' forms of the cells where the two differ are written in
// those cells too, so text from code page 932 keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/utf.h"

namespace sorina::text {

// One character at the start of p[0..n), as DecodeUtf8Char: its status says whether it was
// read, is incomplete (only when not final) or is bad bytes.
Decoded DecodeEucJpChar(const std::uint8_t* p, std::size_t n, bool final);

// Reads EUC-JP (codec shape: see utf.h): the two-byte characters looked up here, the rest
// (half-width kana, JIS X 0212, bad bytes) by DecodeEucJpChar.
class EucJpDecoder {
public:
    static constexpr bool kAsciiIsItself = true;
    EucJpDecoder();
    Decoded Next(const std::uint8_t* p, std::size_t n, bool final) const {
        const std::uint8_t b = p[0];
        if (b < 0x80) return Decoded::Char(b, 1);
        if (n >= 2 && b >= 0xA1 && b != 0xFF && p[1] >= 0xA1 && p[1] != 0xFF) {
            const char16_t c = jis0208_[(b << 8 | p[1]) & 0x7F7F];
            if (c != kNoChar) return Decoded::Char(c, 2);
        }
        return DecodeEucJpChar(p, n, final);
    }

    static constexpr char16_t kNoChar = 0xFFFF;

private:
    const char16_t* jis0208_;  // JIS X 0208 by its two 7-bit bytes, or kNoChar
};

// Writes EUC-JP (codec shape: see utf.h): JIS X 0208 and half-width kana as EucJpEncode
// gives them, else JIS X 0212 in three bytes.
class EucJpEncoder {
public:
    static constexpr bool kAsciiIsItself = true;
    static constexpr bool kCanRefuse = true;
    EucJpEncoder();
    std::uint8_t* Put(char32_t c, std::uint8_t* o) const {
        if (c > 0xFFFF) return nullptr;
        const std::uint16_t form = forms_[c];
        if (form == 0 && c != 0) {
            const std::uint16_t jis = jis0212_[c];
            if (jis == 0) return nullptr;
            *o++ = 0x8F;
            *o++ = static_cast<std::uint8_t>(jis >> 8 | 0x80);
            *o++ = static_cast<std::uint8_t>((jis & 0xFF) | 0x80);
            return o;
        }
        if (form >= 0x100) *o++ = static_cast<std::uint8_t>(form >> 8);
        *o++ = static_cast<std::uint8_t>(form);
        return o;
    }
    std::uint8_t* Finish(std::uint8_t* o) const { return o; }

private:
    const std::uint16_t* forms_;    // each code unit's EucJpEncode form, 0 for none
    const std::uint16_t* jis0212_;  // its JIS X 0212 row and cell where JIS X 0208 has none, else 0
};

// The bytes of a character: below 0x80 one byte, 8E xx for half-width kana, else the two
// bytes as lead << 8 | trail; nullopt when EUC-JP has no such form for it (EucJpEncoder
// writes the three-byte ones of JIS X 0212 too).
std::optional<std::uint16_t> EucJpEncode(char16_t c);

// Bytes that do not decode become U+FFFD, one for each bad sequence DecodeEucJpChar reports.
// bad_bytes, when given, receives how many bytes were replaced.
std::u16string DecodeEucJp(std::string_view bytes, std::size_t* bad_bytes = nullptr);

// Appends the bytes of text; what EUC-JP cannot carry is written as a numeric character
// reference (&#x1F600;), and every CR LF as line_break.
void AppendEucJp(std::u16string_view text, std::string& out, std::string_view line_break = "\r\n");
std::string EncodeEucJpWithCharRefs(std::u16string_view text);

// The index of the first code unit EUC-JP cannot carry (a surrogate pair counts as its
// first unit), if any.
std::optional<std::size_t> FirstUnencodableEucJp(std::u16string_view text);

}  // namespace sorina::text
