// ISO-2022-JP (JIS), the 7-bit form of mail and old news: escape sequences switch between
// ASCII (ESC ( B), JIS X 0201 Roman (ESC ( J: 5C is ¥, 7E is ‾), half-width kana
// (ESC ( I, bytes 21-5F) and JIS X 0208 in pairs of bytes 21-7E (ESC $ @, ESC $ B).
// JIS X 0208 maps as EUC-JP maps it, as JIS defines it (1-33 is 〜 U+301C). Control bytes (below 21) are read as
// themselves in any state, as mail with a line break inside a kanji run is still read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/utf.h"

namespace sorina::text {

// Decodes a stream (codec shape: see utf.h), character by character with Next or fed in
// pieces of any size with Feed. Bytes that do not decode (a byte above 7F, an escape
// sequence not listed above, a pair that makes no character) are bad in their first byte
// alone; an escape sequence reads as DecodeStatus::kSetChange.
class Iso2022JpDecoder {
public:
    static constexpr bool kAsciiIsItself = false;
    enum class Mode : std::uint8_t { Ascii, Roman, HalfWidthKana, Jis0208 };

    Iso2022JpDecoder();
    // ASCII and JIS X 0208 pairs here, escapes and the other sets by Other.
    Decoded Next(const std::uint8_t* p, std::size_t n, bool final) {
        const std::uint8_t b = p[0];
        if (b >= 0x21 && b < 0x7F) {
            if (mode_ == Mode::Ascii) return Decoded::Char(b, 1);
            if (mode_ == Mode::Jis0208 && n >= 2 && p[1] >= 0x21 && p[1] <= 0x7E) {
                const char16_t c = jis0208_[b << 8 | p[1]];
                if (c != kNoChar) return Decoded::Char(c, 2);
            }
        }
        return Other(p, n, final);
    }

    // Appends the text of bytes to out, each bad byte as U+FFFD; a character or an escape
    // sequence cut off at the end is kept until the next Feed. With final true the stream
    // ends here: what was kept back is bad, and the decoder starts again in ASCII. Returns
    // the bytes replaced.
    std::size_t Feed(std::string_view bytes, bool final, std::u16string& out);

    // The bytes kept back from the last Feed (at most 3).
    std::size_t Pending() const { return pending_.size(); }
    Mode mode() const { return mode_; }
    void set_mode(Mode mode) { mode_ = mode; }

    static constexpr char16_t kNoChar = 0xFFFF;

private:
    Decoded Other(const std::uint8_t* p, std::size_t n, bool final);

    const char16_t* jis0208_;  // JIS X 0208 by its two 7-bit bytes, or kNoChar
    Mode mode_ = Mode::Ascii;
    std::string pending_;
};

// Encodes text (codec shape: see utf.h): writes an escape sequence only when the next
// character needs another set, goes back to ASCII before every CR and LF, as mail readers
// expect a line to end, and Finish goes back to ASCII, as every ISO-2022-JP text must end.
class Iso2022JpEncoder {
public:
    static constexpr bool kAsciiIsItself = false;
    static constexpr bool kCanRefuse = true;
    using Mode = Iso2022JpDecoder::Mode;

    Iso2022JpEncoder();
    std::uint8_t* Put(char32_t c, std::uint8_t* o) {
        if (c > 0xFFFF) return nullptr;
        const std::uint32_t form = forms_[c];
        if (form == kNoForm) return nullptr;
        const auto mode = static_cast<Mode>(form >> 16);
        // A line ends in ASCII. Other control bytes read the same in every set, as the
        // decoder takes them.
        if (c == '\r' || c == '\n') o = Finish(o);
        if (mode != mode_ && !(c < 0x21 && mode_ != Mode::Jis0208)) {
            mode_ = mode;
            o = PutEscape(mode, o);
        }
        if (mode == Mode::Jis0208) *o++ = static_cast<std::uint8_t>(form >> 8);
        *o++ = static_cast<std::uint8_t>(form);
        return o;
    }
    std::uint8_t* Finish(std::uint8_t* o) {
        if (mode_ == Mode::Ascii) return o;
        mode_ = Mode::Ascii;
        return PutEscape(Mode::Ascii, o);
    }
    // Appends text; what it cannot carry is written as a numeric character reference
    // (&#x1F600;), and every CR LF as line_break.
    void Append(std::u16string_view text, std::string& out, std::string_view line_break = "\r\n");
    // Ends the text in ASCII.
    void Finish(std::string& out);
    // The set the last character was written in.
    Iso2022JpDecoder::Mode mode() const { return mode_; }
    void set_mode(Iso2022JpDecoder::Mode mode) { mode_ = mode; }

    // Each code unit's set << 16 | its byte or pair of bytes, or kNoForm.
    static constexpr std::uint32_t kNoForm = 0xFFFFFFFF;

    // ESC ( B, ESC ( J, ESC ( I or ESC $ B.
    static std::uint8_t* PutEscape(Mode mode, std::uint8_t* o) {
        constexpr std::uint8_t kFinal[] = {'B', 'J', 'I', 'B'};
        o[0] = 0x1B;
        o[1] = mode == Mode::Jis0208 ? '$' : '(';
        o[2] = kFinal[static_cast<int>(mode)];
        return o + 3;
    }

private:
    const std::uint32_t* forms_;
    Mode mode_ = Mode::Ascii;
};

// Whole buffers, on the decoder and the encoder above.
std::u16string DecodeIso2022Jp(std::string_view bytes, std::size_t* bad_bytes = nullptr);
std::string EncodeIso2022JpWithCharRefs(std::u16string_view text, std::string_view line_break = "\r\n");

// Whether ISO-2022-JP can carry c.
bool IsIso2022JpEncodable(char16_t c);
// The index of the first code unit ISO-2022-JP cannot carry, if any.
std::optional<std::size_t> FirstUnencodableIso2022Jp(std::u16string_view text);

// Whether bytes look like ISO-2022-JP: all 7-bit, with at least one of its escape sequences.
bool LooksLikeIso2022Jp(std::string_view bytes);

}  // namespace sorina::text
