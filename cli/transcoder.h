// The converter's one loop between two encodings: decode a character, map it, encode it, over
// the text library's codecs. Only code page 932 and UTF-8 into themselves take byte loops of
// their own (scalar_loops.h and the lanes). ISO-2022-JP is stateful both ways (its escape
// sequences switch character sets), so a transcoder keeps its codecs from buffer to buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/translator.h"
#include "engine/kana.h"

namespace sorina::cli {

// Characters written to code page 932 whose bytes read back as another (〜 U+301C is written
// as 81 60, which reads as ～ U+FF5E): how many, and the first. The transcoder into code page
// 932 notes them as its encoder writes them.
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
// The character code page 932 reads back from the bytes it writes for c.
char32_t Cp932ReadBack(char32_t c);

class Transcoder {
public:
    virtual ~Transcoder() = default;

    // As ByteTranslator::Translate. A voicing mark after a kana rewrites the kana's output
    // when it joins it (looking back from the rare mark rather than ahead from every kana);
    // a kana that ends a buffer that is not the last waits for the next. Into code page 932
    // with a watch set, characters that would read back as others are noted in it; with
    // stop, Translate stops before the first with Step::Stop::kUnencodable, which
    // Cp932KeepsChar tells from a character that has no form at all. Safe on several threads
    // at once for codecs without state (all but ISO-2022-JP's).
    virtual Step Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out,
                           TextPosition& pos) = 0;
    // Writes c (which the output can carry) in the output's current state.
    virtual std::uint8_t* WriteChar(char32_t c, std::uint8_t* out) = 0;
    // The output ends: ISO-2022-JP goes back to ASCII. At most 3 bytes.
    virtual std::uint8_t* WriteEnd(std::uint8_t* out) = 0;
    // Whether both sides stand in ASCII, as a transcoder made afresh does.
    virtual bool AtRest() const = 0;

    void WatchCp932Losses(RoundTripLosses* losses, bool stop) {
        losses_ = losses;
        stop_at_losses_ = stop;
    }

protected:
    RoundTripLosses* losses_ = nullptr;
    bool stop_at_losses_ = false;
};

// The transcoder of one direction and pair of encodings.
std::unique_ptr<Transcoder> MakeTranscoder(Direction direction, Encoding from, Encoding to);

}  // namespace sorina::cli
