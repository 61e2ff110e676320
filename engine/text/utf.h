// UTF-8 and UTF-16, one character at a time for the byte loops, and whole buffers built on
// the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace sorina::text {

inline constexpr char16_t kReplacement = 0xFFFD;

// What a decoder read at the start of its bytes.
enum class DecodeStatus : std::uint8_t {
    kChar,        // the character cp, in length bytes
    kSetChange,   // an escape sequence of length bytes that changes the character set, no character
    kIncomplete,  // the bytes end inside a sequence that more bytes could complete (only when not final)
    kBad,         // the next length bytes do not decode
};

struct Decoded {
    char32_t cp;
    std::uint8_t length;
    DecodeStatus status;

    static constexpr Decoded Char(char32_t c, unsigned n) { return {c, static_cast<std::uint8_t>(n), DecodeStatus::kChar}; }
    static constexpr Decoded SetChange(unsigned n) { return {0, static_cast<std::uint8_t>(n), DecodeStatus::kSetChange}; }
    static constexpr Decoded Incomplete() { return {0, 0, DecodeStatus::kIncomplete}; }
    static constexpr Decoded Bad(unsigned n) { return {0, static_cast<std::uint8_t>(n), DecodeStatus::kBad}; }
    // Incomplete when final is false, else the n bytes are bad.
    static constexpr Decoded CutOff(bool final, unsigned n = 1) { return final ? Bad(n) : Incomplete(); }
    constexpr bool ok() const { return status == DecodeStatus::kChar; }
};

constexpr bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A sequence that breaks off is bad in its first byte alone, and decoding goes on from the
// next: one replacement a byte. Overlong forms, surrogates and code points past U+10FFFF
// do not decode.
inline Decoded DecodeUtf8Char(const std::uint8_t* p, std::size_t n, bool final) {
    const std::uint8_t b = p[0];
    if (b < 0x80) return Decoded::Char(b, 1);
    int need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return Decoded::Bad(1);
    }
    for (int k = 1; k <= need; ++k) {
        if (static_cast<std::size_t>(k) >= n) return Decoded::CutOff(final);
        const std::uint8_t c = p[k];
        if (k == 1 ? (c < lo || c > hi) : !IsContinuation(c)) return Decoded::Bad(1);
        cp = cp << 6 | (c & 0x3F);
    }
    return Decoded::Char(cp, static_cast<unsigned>(need + 1));
}

// Writes cp (at most U+10FFFF, no surrogate) and returns the end.
inline std::uint8_t* EncodeUtf8Char(char32_t cp, std::uint8_t* o) {
    if (cp < 0x80) {
        *o++ = static_cast<std::uint8_t>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<std::uint8_t>(0xC0 | cp >> 6);
        *o++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<std::uint8_t>(0xE0 | cp >> 12);
        *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<std::uint8_t>(0xF0 | cp >> 18);
        *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    }
    return o;
}

template <bool kBigEndian>
constexpr char32_t Utf16Unit(const std::uint8_t* p) {
    return kBigEndian ? static_cast<char32_t>(p[0] << 8 | p[1]) : static_cast<char32_t>(p[1] << 8 | p[0]);
}

// A lone surrogate, or a high one followed by no low one, is two bad bytes.
template <bool kBigEndian>
inline Decoded DecodeUtf16Char(const std::uint8_t* p, std::size_t n, bool final) {
    if (n < 2) return Decoded::CutOff(final);
    const char32_t u = Utf16Unit<kBigEndian>(p);
    if (!IsHighSurrogate(u) && !IsLowSurrogate(u)) return Decoded::Char(u, 2);
    if (IsLowSurrogate(u)) return Decoded::Bad(2);
    if (n < 4) return Decoded::CutOff(final, 2);
    const char32_t v = Utf16Unit<kBigEndian>(p + 2);
    if (!IsLowSurrogate(v)) return Decoded::Bad(2);
    return Decoded::Char(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), 4);
}

template <bool kBigEndian>
inline std::uint8_t* EncodeUtf16Unit(char32_t u, std::uint8_t* o) {
    const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u);
    *o++ = kBigEndian ? hi : lo;
    *o++ = kBigEndian ? lo : hi;
    return o;
}

template <bool kBigEndian>
inline std::uint8_t* EncodeUtf16Char(char32_t cp, std::uint8_t* o) {
    if (cp < 0x10000) return EncodeUtf16Unit<kBigEndian>(cp, o);
    cp -= 0x10000;
    o = EncodeUtf16Unit<kBigEndian>(0xD800 + (cp >> 10), o);
    return EncodeUtf16Unit<kBigEndian>(0xDC00 + (cp & 0x3FF), o);
}

// The codecs share one shape, so that one loop runs over any pair of them.
// A decoder: Next(p, n, final) reads the character at p[0..n), n >= 1; a copy of it is a copy
// of its state (the character set ISO-2022-JP's escapes chose). kAsciiIsItself: every byte
// below 80 is that ASCII character, whatever came before it.
// An encoder: Put(c, o) writes c and returns the end, or nullptr, and nothing written, when
// the encoding has no form for c (at most kMaxPutBytes bytes); Finish(o) ends the text.
inline constexpr std::size_t kMaxPutBytes = 5;

struct Utf8Decoder {
    static constexpr bool kAsciiIsItself = true;
    Decoded Next(const std::uint8_t* p, std::size_t n, bool final) const { return DecodeUtf8Char(p, n, final); }
};

template <bool kBigEndian>
struct Utf16Decoder {
    static constexpr bool kAsciiIsItself = false;
    Decoded Next(const std::uint8_t* p, std::size_t n, bool final) const {
        return DecodeUtf16Char<kBigEndian>(p, n, final);
    }
};

struct Utf8Encoder {
    static constexpr bool kAsciiIsItself = true;
    static constexpr bool kCanRefuse = false;
    std::uint8_t* Put(char32_t c, std::uint8_t* o) const { return EncodeUtf8Char(c, o); }
    std::uint8_t* Finish(std::uint8_t* o) const { return o; }
};

template <bool kBigEndian>
struct Utf16Encoder {
    static constexpr bool kAsciiIsItself = false;
    static constexpr bool kCanRefuse = false;
    std::uint8_t* Put(char32_t c, std::uint8_t* o) const { return EncodeUtf16Char<kBigEndian>(c, o); }
    std::uint8_t* Finish(std::uint8_t* o) const { return o; }
};

// Appends the text of bytes to out by decoder: each bad sequence becomes one U+FFFD, a set
// change nothing. Stops before an incomplete sequence (only when not final) and returns how
// many bytes it read; bad_bytes, when given, grows by the bytes replaced. Every decoder reads
// at least one byte a code unit, so out grows by at most bytes.size().
template <typename Decoder>
std::size_t DecodeInto(Decoder& decoder, std::string_view bytes, bool final, std::u16string& out,
                       std::size_t* bad_bytes = nullptr) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    char16_t* o = out.data() + start;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t bad = 0;
    std::size_t i = 0;
    while (i < n) {
        if (Decoder::kAsciiIsItself && p[i] < 0x80) {
            *o++ = p[i++];
            continue;
        }
        const Decoded d = decoder.Next(p + i, n - i, final);
        if (d.status == DecodeStatus::kIncomplete) break;
        i += d.length;
        if (d.status == DecodeStatus::kBad) {
            *o++ = kReplacement;
            bad += d.length;
        } else if (d.status == DecodeStatus::kChar) {
            // A four-byte sequence makes two code units.
            if (d.cp >= 0x10000) {
                *o++ = static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10));
                *o++ = static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
            } else {
                *o++ = static_cast<char16_t>(d.cp);
            }
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (bad_bytes) *bad_bytes += bad;
    return i;
}

// The code point at text[i] and how many code units it takes; a lone surrogate is itself.
inline std::pair<char32_t, std::size_t> CodePointAt(std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        return {0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
    return {c, 1};
}

// Whole buffers. Bytes that do not decode become U+FFFD, one a byte.
std::u16string DecodeUtf8(std::string_view bytes);
// Lone surrogates become U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
// Code units as they stand, lone surrogates included; half a code unit at the end is U+FFFD.
std::u16string DecodeUtf16(std::string_view bytes, bool big_endian);
// Whether every sequence decodes; with complete false, one cut off at the end counts as valid.
bool IsValidUtf8(std::string_view bytes, bool complete = true);

}  // namespace sorina::text
