// The path of EUC-JP and ISO-2022-JP, in or out: decode a character, map it, encode it. No
// byte loop knows these encodings; ISO-2022-JP is stateful both ways (its escape sequences
// switch character sets), so the path is an object that keeps its sets from buffer to buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/translator.h"
#include "engine/kana.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"

namespace sorina::cli {

// Characters written to code page 932 whose bytes read back as another (〜 U+301C is written
// as 81 60, which reads as ～ U+FF5E): how many, and the first.
struct RoundTripLosses {
    std::uint64_t count = 0;
    TextPosition first;  // where the first stood
    char32_t first_char = 0;

    void Note(char32_t c, const TextPosition& at) {
        if (count++ == 0) {
            first = at;
            first_char = c;
        }
    }
};

// Whether c, written in code page 932, reads back as itself (or cannot be written at all,
// which is another error).
bool Cp932KeepsChar(char32_t c);

class GeneralPath {
public:
    GeneralPath(Direction direction, Encoding from, Encoding to);

    // As ByteTranslator::Translate. When the output is code page 932, characters that would
    // read back as others are noted in losses; with stop_at_losses, the path stops before the
    // first with Step::Stop::kUnencodable and detail that character, which Cp932KeepsChar
    // tells from one that has no form at all.
    Step Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out, TextPosition& pos,
                   RoundTripLosses* losses, bool stop_at_losses);
    // Writes c (which the output can carry) in the output's current state.
    std::uint8_t* WriteChar(char32_t c, std::uint8_t* out);
    // The output ends: ISO-2022-JP goes back to ASCII. At most 3 bytes.
    std::uint8_t* WriteEnd(std::uint8_t* out);
    // Whether both sides stand in ASCII, as a path made afresh does.
    bool AtRest() const {
        return in_mode_ == text::Iso2022JpDecoder::Mode::Ascii && iso_out_.mode() == text::Iso2022JpDecoder::Mode::Ascii;
    }

private:
    // The next character of in[0, n), as text::DecodeUtf8Char reports one; ISO-2022-JP reads
    // it in the set mode holds, and an escape sequence changes mode.
    text::Decoded Decode(const std::uint8_t* in, std::size_t n, bool final, text::Iso2022JpDecoder::Mode& mode);
    // nullptr when the output has no form for c.
    std::uint8_t* Encode(char32_t c, std::uint8_t* out);

    const char16_t* map_;
    Encoding from_;
    Encoding to_;
    text::Iso2022JpDecoder::Mode in_mode_ = text::Iso2022JpDecoder::Mode::Ascii;
    text::Iso2022JpEncoder iso_out_;
    std::string scratch_;
};

}  // namespace sorina::cli
