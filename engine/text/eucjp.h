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

// One character at the start of p[0..n): as DecodeUtf8Char, len > 0 bytes read, 0 when more
// bytes could complete it (only when not final), < 0 when the next -len bytes do not decode.
Decoded DecodeEucJpChar(const std::uint8_t* p, std::size_t n, bool final);

// The bytes of a character: below 0x80 one byte, 8E xx for half-width kana, else the two
// bytes as lead << 8 | trail; nullopt when EUC-JP has no such form for it (EucJp0212Encode
// gives the three-byte ones).
std::optional<std::uint16_t> EucJpEncode(char16_t c);

// The two bytes after 8F of a character JIS X 0208 lacks and JIS X 0212 has (© U+00A9 is
// 8F A2 ED), if any.
std::optional<std::uint16_t> EucJp0212Encode(char16_t c);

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
