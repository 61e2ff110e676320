// The encodings text comes in, their byte-order marks, and the rule that tells which one a
// text is written in. The window's file commands, sorina-tr and the web page decoder all
// decide by these functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorina::text {

enum class Encoding { Cp932, EucJp, Utf8, Utf16LE, Utf16BE };

// "code page 932", "EUC-JP", "UTF-8", "UTF-16LE", "UTF-16BE": for messages.
std::string_view EncodingName(Encoding e);

struct ByteOrderMark {
    Encoding encoding;
    std::size_t size;  // in bytes
};

// The mark bytes start with: EF BB BF (UTF-8), FF FE (UTF-16LE) or FE FF (UTF-16BE).
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes);

// Whether bytes, too short to hold a whole mark, could still grow into one.
bool CouldBecomeByteOrderMark(std::string_view bytes);

// The rule for text without a mark: UTF-8 when it holds a byte above 7F and every sequence
// in it is valid UTF-8, else code page 932. With complete false the bytes are the start of a
// longer text: a sequence cut off at their end counts as valid. A streamed text is judged
// by its first stretch, a whole buffer by all of it; both by this one rule.
Encoding GuessEncoding(std::string_view bytes, bool complete = true);

struct Detected {
    Encoding encoding;
    std::size_t mark_size;  // the byte-order mark's bytes to skip; 0 when there is none
};

// A whole text: its byte-order mark, else GuessEncoding.
Detected DetectEncoding(std::string_view bytes);

// The text of bytes read as detected, its mark (detected.mark_size bytes) left out: bad
// bytes become U+FFFD. EUC-JP is not decoded here (std::invalid_argument).
std::u16string DecodeText(std::string_view bytes, Detected detected);

}  // namespace sorina::text
