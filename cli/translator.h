// Kana-for-kana translation working on encoded bytes, one buffer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/cpu.h"
#include "engine/kana.h"
#include "engine/text/encoding.h"

namespace sorina::cli {

// sorina-tr reads and writes every encoding of the text library: code page 932 and UTF-8 on
// byte loops of their own, EUC-JP into the UTFs by a loop too, the rest of EUC-JP and
// ISO-2022-JP on the general path.
using sorina::BestSimd;
using sorina::Simd;
using text::Encoding;

// Where the next character stands, both counted from 0, the column in code points.
// Kept only where the output can refuse a character, since only that error names it.
struct TextPosition {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// How far one call got.
struct Step {
    enum class Stop {
        kEnd,          // all consumed, or only an incomplete sequence left (not final)
        kBadBytes,     // the next `detail` bytes do not decode
        kUnencodable,  // the next character, code point `detail`, has no form in the output
    };
    std::size_t consumed;
    std::uint8_t* out;
    Stop stop;
    std::uint32_t detail;
};

// One loop over a buffer, with what it needs bound in; ByteTranslator holds the one chosen.
using LoopFunction = Step (*)(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out, TextPosition& pos);

// A half-width kana grows from one byte to two in code page 932 and three in UTF-8.
inline constexpr std::size_t kMaxOutputPerInputByte = 3;
// Room past the worst case: the UTF-8 loop stores four bytes to write three.
inline constexpr std::size_t kOutputSlack = 8;
// ISO-2022-JP output can spend an escape sequence (3) and a pair (2) on a one-byte character.
inline constexpr std::size_t kMaxIso2022JpOutputPerInputByte = 5;
// The longest sequence that can be left unconsumed at the end of a buffer that is not final:
// a kana that a voicing mark may join, with the incomplete character after it (3 + 3 in UTF-8).
inline constexpr std::size_t kMaxIncomplete = 6;

class GeneralPath;
struct RoundTripLosses;

// Translates bytes of one encoding into bytes of another with the engine's mapping.
// Input and output in the same encoding take byte-level paths: a character the mapping
// leaves alone is copied as its own bytes, so nothing but the kana changes.
class ByteTranslator {
public:
    // A simd wider than the processor has is narrowed to what it has: the byte-level paths
    // of one encoding in and out use it.
    ByteTranslator(Direction direction, Encoding from, Encoding to, Simd simd = BestSimd());
    ~ByteTranslator();
    ByteTranslator(const ByteTranslator&) = delete;
    ByteTranslator& operator=(const ByteTranslator&) = delete;

    // Translates in[0, n) into out, which has room for OutputRoom(n) bytes (n *
    // kMaxOutputPerInputByte + kOutputSlack, but for ISO-2022-JP output). Stops before bytes that do not decode and
    // before a character the output cannot carry. When final is false, an incomplete sequence at the end (at most
    // kMaxIncomplete bytes) is left unconsumed; when true it is bad bytes.
    Step Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out, TextPosition& pos) const;

    // What stands for the n bytes at bad that do not decode: those bytes as they are when
    // the output is in the input's encoding, so that nothing but the kana changes; else
    // U+FFFD, or "?" in code page 932, which has no form for it. Writes at most
    // max(n, kOutputSlack) bytes.
    std::uint8_t* WriteUndecodable(const std::uint8_t* bad, std::size_t n, std::uint8_t* out) const;
    // Whether those bytes are kept as they are. A code page 932 lead byte without its trail
    // is not: the translated character after it could pair with it and read as another.
    bool KeepsUndecodable(const std::uint8_t* bad, std::size_t n) const;
    // U+FEFF in the output encoding; nothing in code page 932, EUC-JP and ISO-2022-JP.
    std::uint8_t* WriteByteOrderMark(std::uint8_t* out) const;
    // What the output needs once the input has ended: ISO-2022-JP goes back to ASCII. At
    // most kOutputSlack bytes.
    std::uint8_t* WriteEnd(std::uint8_t* out) const;
    // The room Translate needs for n bytes of input.
    std::size_t OutputRoom(std::size_t n) const;
    // Whether this translator takes the general path (ScalarLoop has no loop for the pair).
    bool general() const { return general_ != nullptr; }
    // Whether it keeps nothing from the bytes before that one made afresh would not: then
    // what follows translates the same on a translator of its own.
    bool AtRest() const;
    // On the general path with code page 932 output, notes in losses the characters whose
    // bytes read back as others; with stop, Translate stops before the first with
    // Step::Stop::kUnencodable.
    void WatchCp932Losses(RoundTripLosses* losses, bool stop) {
        losses_ = losses;
        stop_at_losses_ = stop;
    }

    Encoding from() const { return from_; }
    Encoding to() const { return to_; }

    using Function = LoopFunction;

private:
    Encoding from_;
    Encoding to_;
    Function function_;
    std::unique_ptr<GeneralPath> general_;  // set instead of function_ where ScalarLoop has none
    RoundTripLosses* losses_ = nullptr;
    bool stop_at_losses_ = false;
};

}  // namespace sorina::cli
