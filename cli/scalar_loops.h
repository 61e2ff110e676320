// The loops that go one character at a time (or eight ASCII bytes at a time): every pair of
// encodings by decode, map, encode, and the byte loops of code page 932 and UTF-8 in and out.
// They need no vector instructions; the lanes fall back on them for what their blocks refuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kana.h"
#include "cli/cp932_bytes.h"
#include "cli/translator.h"

namespace sorina::cli {

// A decoded character: len > 0 bytes read; 0 incomplete; < 0 that many bad bytes.
struct Decoded {
    std::uint32_t cp;
    int len;
};

constexpr bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// One UTF-8 character. A sequence that breaks off is bad in its first byte alone, and
// decoding goes on from the next: one U+FFFD a byte, as the window's file reading gives.
inline Decoded DecodeUtf8At(const std::uint8_t* p, std::size_t n, bool final) {
    const std::uint8_t b = p[0];
    if (b < 0x80) return {b, 1};
    int need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    std::uint32_t cp;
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
        return {0, -1};
    }
    for (int k = 1; k <= need; ++k) {
        if (static_cast<std::size_t>(k) >= n) return {0, final ? -1 : 0};
        const std::uint8_t c = p[k];
        if (k == 1 ? (c < lo || c > hi) : !IsContinuation(c)) return {0, -1};
        cp = cp << 6 | (c & 0x3F);
    }
    return {cp, need + 1};
}

// Each encoder writes cp and returns the end, or nullptr when the output has no form for it.
struct Utf8Encoder {
    static std::uint8_t* Encode(std::uint32_t cp, std::uint8_t* o) {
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
};

template <bool kBigEndian>
struct Utf16Encoder {
    static std::uint8_t* Unit(std::uint32_t u, std::uint8_t* o) {
        const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u);
        *o++ = kBigEndian ? hi : lo;
        *o++ = kBigEndian ? lo : hi;
        return o;
    }
    static std::uint8_t* Encode(std::uint32_t cp, std::uint8_t* o) {
        if (cp < 0x10000) return Unit(cp, o);
        cp -= 0x10000;
        o = Unit(0xD800 + (cp >> 10), o);
        return Unit(0xDC00 + (cp & 0x3FF), o);
    }
};

// Code page 932 in and out, per byte: ASCII and other single bytes through one table,
// byte pairs through another, each giving the output's byte form directly.
Step TranslateCp932Bytes(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o,
                         const Cp932ByteTables& t);

// UTF-8 in and out: every kana is a three-byte sequence, looked up by its code point;
// every other character is checked and copied as it stands.
Step TranslateUtf8Bytes(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, const char16_t* map);

// The loop without vector instructions for one direction and pair of encodings: the byte
// loop above when both are code page 932 or both UTF-8, else decode, map, encode.
LoopFunction ScalarLoop(Direction direction, Encoding from, Encoding to);

}  // namespace sorina::cli
