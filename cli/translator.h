// Kana-for-kana translation working on encoded bytes, one buffer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/cpu.h"
#include "engine/kana.h"
#include "engine/text/encoding.h"

namespace sorina::cli {

// sorina-tr reads and writes every encoding of the text library: code page 932 and UTF-8 into
// themselves on byte loops of their own, every other pair on the one transcode loop.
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
        kBadBytes,     // the next bad_bytes bytes do not decode
        kUnencodable,  // the next character, unencodable, has no form in the output
    };
    std::size_t consumed;
    std::uint8_t* out;
    Stop stop;
    std::uint32_t bad_bytes = 0;
    char32_t unencodable = 0;

    static Step End(std::size_t consumed, std::uint8_t* out) { return {consumed, out, Stop::kEnd}; }
    static Step BadBytes(std::size_t consumed, std::uint8_t* out, std::uint32_t n) {
        return {consumed, out, Stop::kBadBytes, n};
    }
    static Step Unencodable(std::size_t consumed, std::uint8_t* out, char32_t c) {
        return {consumed, out, Stop::kUnencodable, 0, c};
    }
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

class Transcoder;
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
    // Whether this translator takes the transcode loop (no byte loop of one encoding).
    bool transcodes() const { return transcoder_ != nullptr; }
    // Whether it keeps nothing from the bytes before that one made afresh would not: then
    // what follows translates the same on a translator of its own.
    bool AtRest() const;
    // With code page 932 output from another encoding, notes in losses the characters whose
    // bytes read back as others; with stop, Translate stops before the first with
    // Step::Stop::kUnencodable.
    void WatchCp932Losses(RoundTripLosses* losses, bool stop);

    Encoding from() const { return from_; }
    Encoding to() const { return to_; }

    using Function = LoopFunction;

private:
    Encoding from_;
    Encoding to_;
    Function function_;                       // the byte loop of one encoding, or
    std::unique_ptr<Transcoder> transcoder_;  // the loop between two
};

}  // namespace sorina::cli
