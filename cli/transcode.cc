#include "cli/transcode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/textfile.h"

namespace sorina::cli {
namespace {

// The UTF-8 loop writes a changed character as three bytes (MappedOnlyWithinThreeByteForms).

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

struct Utf8Decoder {
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        return DecodeUtf8At(p, n, final);
    }
};

// A lead byte followed by a byte it does not pair with is bad alone; the second byte is
// read again as a character of its own.
struct Cp932Decoder {
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        const Cp932Tables& t = Cp932();
        const char16_t s = t.single[p[0]];
        if (s == Cp932Tables::kNoChar) return {0, -1};
        if (s != Cp932Tables::kLead) return {s, 1};
        if (n < 2) return {0, final ? -1 : 0};
        const char16_t c = t.pair[p[0] << 8 | p[1]];
        if (c == Cp932Tables::kNoChar) return {0, -1};
        return {c, 2};
    }
};

template <bool kBigEndian>
struct Utf16Decoder {
    static std::uint32_t Unit(const std::uint8_t* p) {
        return kBigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    }
    static Decoded Decode(const std::uint8_t* p, std::size_t n, bool final) {
        if (n < 2) return {0, final ? -1 : 0};
        const std::uint32_t u = Unit(p);
        if (u < 0xD800 || u > 0xDFFF) return {u, 2};
        if (u >= 0xDC00) return {0, -2};
        if (n < 4) return {0, final ? -2 : 0};
        const std::uint32_t v = Unit(p + 2);
        if (v < 0xDC00 || v > 0xDFFF) return {0, -2};
        return {0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), 4};
    }
};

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

struct Cp932Encoder {
    static std::uint8_t* Encode(std::uint32_t cp, std::uint8_t* o) {
        if (cp > 0xFFFF) return nullptr;
        const std::uint16_t code = Cp932().encode[cp];
        if (code == Cp932Tables::kUnmapped) return nullptr;
        if (code >= 0x100) *o++ = static_cast<std::uint8_t>(code >> 8);
        *o++ = static_cast<std::uint8_t>(code);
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

// Any pair of encodings, one character at a time: decode, map, encode.
template <typename Decoder, typename Encoder, bool kTrackPosition>
Step TranslateGeneric(const std::uint8_t* in, std::size_t n,
                      bool final, std::uint8_t* o, TextPosition& pos, const char16_t* map) {
    std::size_t i = 0;
    while (i < n) {
        const Decoded d = Decoder::Decode(in + i, n - i, final);
        if (d.len == 0) break;
        if (d.len < 0) return {i, o, Step::Stop::kBadBytes, static_cast<std::uint32_t>(-d.len)};
        const std::uint32_t cp = d.cp < 0x10000 ? map[d.cp] : d.cp;
        std::uint8_t* next = Encoder::Encode(cp, o);
        if (next == nullptr) return {i, o, Step::Stop::kUnencodable, cp};
        o = next;
        i += static_cast<std::size_t>(d.len);
        if constexpr (kTrackPosition) {
            if (cp == '\n') {
                ++pos.line;
                pos.column = 0;
            } else {
                ++pos.column;
            }
        }
    }
    return {i, o, Step::Stop::kEnd, 0};
}

// Code page 932 in and out, per byte: ASCII and other single bytes through one table,
// byte pairs through another, each giving the output's byte form directly.
struct Cp932ByteTables {
    enum Kind : std::uint8_t { kSingle, kLead, kBad };
    std::array<Kind, 0x100> kind;
    // Output form: below 0x100 one byte, else two (high byte first).
    std::array<std::uint16_t, 0x100> single;
    // Indexed by lead << 8 | trail; 0 for a pair that does not decode.
    std::array<std::uint16_t, 0x10000> pair;
    // The same, answering with the two bytes as they lie in memory; 0 where the output is
    // not two bytes. Indexed by the code rather than the stored bytes, so that the pairs of
    // one lead share a few cache lines.
    std::array<std::uint16_t, 0x10000> pair_as_stored;
    // Ranges of plain leads: every trail from 40 to 7E and 80 to FC makes a pair that
    // decodes and that the mapping leaves alone (the kanji rows). The fast lane checks their
    // trails by range and looks up only the other pairs. An empty range has hi < lo.
    static constexpr int kPlainRanges = 3;
    std::array<std::uint8_t, kPlainRanges> plain_lo;
    std::array<std::uint8_t, kPlainRanges> plain_hi;
};

constexpr bool IsCp932TrailRange(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::uint16_t Cp932FormOf(char16_t mapped) {
    const std::uint16_t code = Cp932().encode[mapped];
    // The mapping only ever gives kana of the table, which code page 932 all has.
    if (code == Cp932Tables::kUnmapped) throw std::logic_error("mapped kana missing in code page 932");
    return code;
}

std::unique_ptr<Cp932ByteTables> BuildCp932ByteTables(Direction direction) {
    const Cp932Tables& cp = Cp932();
    const auto& map = MappingTable(direction);
    auto t = std::make_unique<Cp932ByteTables>();
    t->pair.fill(0);
    for (unsigned b = 0; b < 0x100; ++b) {
        const char16_t s = cp.single[b];
        t->single[b] = static_cast<std::uint16_t>(b);
        if (s == Cp932Tables::kLead) {
            t->kind[b] = Cp932ByteTables::kLead;
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const unsigned code = b << 8 | trail;
                const char16_t c = cp.pair[code];
                if (c == Cp932Tables::kNoChar) continue;
                t->pair[code] = map[c] == c ? static_cast<std::uint16_t>(code) : Cp932FormOf(map[c]);
            }
        } else if (s == Cp932Tables::kNoChar) {
            t->kind[b] = Cp932ByteTables::kBad;
        } else {
            t->kind[b] = Cp932ByteTables::kSingle;
            if (map[s] != s) t->single[b] = Cp932FormOf(map[s]);
        }
    }
    for (unsigned code = 0; code < 0x10000; ++code) {
        const std::uint16_t form = t->pair[code];
        const std::uint8_t out[2] = {static_cast<std::uint8_t>(form >> 8), static_cast<std::uint8_t>(form)};
        std::uint16_t value;
        std::memcpy(&value, out, 2);
        // The fast lane writes every pair as two bytes.
        t->pair_as_stored[code] = form >= 0x100 ? value : 0;
    }
    std::array<bool, 0x100> plain{};
    for (unsigned b = 0; b < 0x100; ++b) {
        if (t->kind[b] != Cp932ByteTables::kLead) continue;
        plain[b] = true;
        for (unsigned trail = 0; trail < 0x100; ++trail)
            if (IsCp932TrailRange(trail) && t->pair[b << 8 | trail] != (b << 8 | trail)) plain[b] = false;
    }
    // The longest runs of plain leads become the ranges.
    t->plain_lo.fill(1);
    t->plain_hi.fill(0);
    std::array<bool, 0x100> taken{};
    for (int r = 0; r < Cp932ByteTables::kPlainRanges; ++r) {
        unsigned best_lo = 0, best_len = 0;
        for (unsigned b = 0; b < 0x100;) {
            if (!plain[b] || taken[b]) {
                ++b;
                continue;
            }
            unsigned e = b;
            while (e < 0x100 && plain[e] && !taken[e]) ++e;
            if (e - b > best_len) {
                best_lo = b;
                best_len = e - b;
            }
            b = e;
        }
        if (best_len == 0) break;
        for (unsigned b = best_lo; b < best_lo + best_len; ++b) taken[b] = true;
        t->plain_lo[r] = static_cast<std::uint8_t>(best_lo);
        t->plain_hi[r] = static_cast<std::uint8_t>(best_lo + best_len - 1);
    }
    return t;
}

template <Direction kDirection>
const Cp932ByteTables& Cp932BytesOf() {
    static const auto tables = BuildCp932ByteTables(kDirection);
    return *tables;
}

// Built on first use, for one direction only: a run needs one.
const Cp932ByteTables& Cp932BytesFor(Direction direction) {
    return direction == Direction::JtoA ? Cp932BytesOf<Direction::JtoA>() : Cp932BytesOf<Direction::AtoJ>();
}

inline std::uint8_t* PutCp932(std::uint16_t form, std::uint8_t* o) {
    if (form >= 0x100) {
        o[0] = static_cast<std::uint8_t>(form >> 8);
        o[1] = static_cast<std::uint8_t>(form);
        return o + 2;
    }
    *o = static_cast<std::uint8_t>(form);
    return o + 1;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

Step TranslateCp932Bytes(const std::uint8_t* in, std::size_t n, bool final,
                         std::uint8_t* o, TextPosition&, const Cp932ByteTables& t) {
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII go eight at a time; code page 932 leaves every ASCII byte alone.
        if (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, in + i, 8);
            if ((w & kHighBits) == 0) {
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
                continue;
            }
        }
        const std::uint8_t b = in[i];
        switch (t.kind[b]) {
            case Cp932ByteTables::kSingle:
                o = PutCp932(t.single[b], o);
                ++i;
                break;
            case Cp932ByteTables::kLead: {
                if (i + 1 >= n) {
                    if (final) return {i, o, Step::Stop::kBadBytes, 1};
                    return {i, o, Step::Stop::kEnd, 0};
                }
                const std::uint16_t form = t.pair[b << 8 | in[i + 1]];
                if (form == 0) return {i, o, Step::Stop::kBadBytes, 1};
                o = PutCp932(form, o);
                i += 2;
                break;
            }
            case Cp932ByteTables::kBad:
                return {i, o, Step::Stop::kBadBytes, 1};
        }
    }
    return {i, o, Step::Stop::kEnd, 0};
}

// UTF-8 in and out: every kana is a three-byte sequence, looked up by its code point;
// every other character is checked and copied as it stands.
Step TranslateUtf8Bytes(const std::uint8_t* in, std::size_t n, bool final,
                        std::uint8_t* o, TextPosition&, const char16_t* map) {
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            if (n - i >= 8) {
                std::uint64_t w;
                std::memcpy(&w, in + i, 8);
                if ((w & kHighBits) == 0) {
                    std::memcpy(o, &w, 8);
                    o += 8;
                    i += 8;
                    continue;
                }
            }
            *o++ = b;
            ++i;
            continue;
        }
        if ((b & 0xF0) == 0xE0 && n - i >= 3) {
            const std::uint8_t b1 = in[i + 1], b2 = in[i + 2];
            const bool valid = IsContinuation(b1) && IsContinuation(b2) &&
                               (b != 0xE0 || b1 >= 0xA0) && (b != 0xED || b1 < 0xA0);
            if (valid) {
                const unsigned cp = (b & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
                // Written from the table's answer whether or not it changed: the same bytes
                // for a character left alone, and no branch that kana and kanji would mix up.
                const unsigned m = map[cp];
                o[0] = static_cast<std::uint8_t>(0xE0 | m >> 12);
                o[1] = static_cast<std::uint8_t>(0x80 | ((m >> 6) & 0x3F));
                o[2] = static_cast<std::uint8_t>(0x80 | (m & 0x3F));
                o += 3;
                i += 3;
                continue;
            }
        }
        const Decoded d = DecodeUtf8At(in + i, n - i, final);
        if (d.len == 0) break;
        if (d.len < 0) return {i, o, Step::Stop::kBadBytes, static_cast<std::uint32_t>(-d.len)};
        std::memcpy(o, in + i, static_cast<std::size_t>(d.len));
        o += d.len;
        i += static_cast<std::size_t>(d.len);
    }
    return {i, o, Step::Stop::kEnd, 0};
}


// The three bytes a three-byte UTF-8 character led by E3 or EF becomes, as they lie in memory,
// indexed by bit 3 of the lead (set for EF) and the low six bits of the other two bytes.
template <Direction kDirection>
const std::array<std::uint32_t, 0x2000>& Utf8Kana() {
    static const auto table = [] {
        std::array<std::uint32_t, 0x2000> t{};
        for (unsigned i = 0; i < t.size(); ++i) {
            const unsigned cp = (i & 0x1000 ? 0xF000u : 0x3000u) | (i & 0xFFF);
            std::uint8_t bytes[4] = {};
            Utf8Encoder::Encode(MappingTable(kDirection)[cp], bytes);
            std::memcpy(&t[i], bytes, 4);
        }
        return t;
    }();
    return table;
}

// The fast lane for input and output in one encoding. Text whose characters all keep their
// byte length (no half-width kana in code page 932, nothing but one- to three-byte forms in
// UTF-8, nothing bad) is copied as it stands, 64 bytes at a time, and only the characters
// that can be kana are looked up and rewritten in place, at the same offset. A block that
// does not fit goes to the loops above, which then take a stretch of their own.

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

// How far ahead of the block the input is copied to the output; the rewrites of a block
// reach past its end, so the copy must already be there.
constexpr std::size_t kCopyAhead = 1024;

// How much the careful loop takes on when a block does not fit, before blocks are tried again.
constexpr std::size_t kCarefulStretch = 256;

template <typename Lane, typename Careful>
Step WithFastLane(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o, Lane&& lane,
                  Careful&& careful) {
    std::size_t i = 0;
    while (true) {
        const std::size_t fast = lane(in + i, n - i, o);
        i += fast;
        o += fast;
        const std::size_t end = std::min(n, i + kCarefulStretch);
        const Step step = careful(in + i, end - i, end == n && final, o);
        i += step.consumed;
        o = step.out;
        if (step.stop != Step::Stop::kEnd || end == n) return {i, o, step.stop, step.detail};
    }
}

#if defined(__SSE2__)
#define SORINA_X86 1

namespace sse2 {
using Vec = __m128i;
constexpr int kVecs = 4;
inline Vec Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline Vec Set1(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline Vec Add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec Lt(Vec a, Vec b) { return _mm_cmplt_epi8(a, b); }
inline Vec Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
inline Vec Zero() { return _mm_setzero_si128(); }
inline std::uint32_t Bits(Vec v) { return static_cast<std::uint16_t>(_mm_movemask_epi8(v)); }
#include "cli/fast_lane.inc"
}  // namespace sse2

// The same loops on 32-byte vectors, for processors that have them (chosen at run time).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using Vec = __m256i;
constexpr int kVecs = 2;
inline Vec Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline Vec Set1(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline Vec Add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline Vec Lt(Vec a, Vec b) { return _mm256_cmpgt_epi8(b, a); }
inline Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
inline Vec Zero() { return _mm256_setzero_si256(); }
inline std::uint32_t Bits(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
#include "cli/fast_lane.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
}  // namespace

std::string_view EncodingName(Encoding e) {
    switch (e) {
        case Encoding::Cp932: return "code page 932";
        case Encoding::Utf8: return "UTF-8";
        case Encoding::Utf16LE: return "UTF-16LE";
        case Encoding::Utf16BE: return "UTF-16BE";
    }
    return "?";
}

namespace {

// The chosen loop, with what it needs bound in; one per (direction, from, to).
template <Direction kDirection>
struct Loops {
    static const char16_t* Map() { return MappingTable(kDirection).data(); }

    // The careful loops alone, without the blocks.
    static Step Cp932Careful(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o,
                             TextPosition& pos) {
        return TranslateCp932Bytes(in, n, final, o, pos, Cp932BytesFor(kDirection));
    }
    static Step Utf8Careful(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* o,
                            TextPosition& pos) {
        return TranslateUtf8Bytes(in, n, final, o, pos, Map());
    }
    static ByteTranslator::Function Same(Encoding e, Simd simd) {
        const bool cp932 = e == Encoding::Cp932;
        switch (simd) {
#if defined(SORINA_X86)
            case Simd::kAvx2: return cp932 ? &avx2::Cp932Same<kDirection> : &avx2::Utf8Same<kDirection>;
            case Simd::kSse2: return cp932 ? &sse2::Cp932Same<kDirection> : &sse2::Utf8Same<kDirection>;
#endif
            default: return cp932 ? &Cp932Careful : &Utf8Careful;
        }
    }
    template <typename Decoder, typename Encoder, bool kTrack>
    static Step Generic(const std::uint8_t* in, std::size_t n, bool final,
                        std::uint8_t* o, TextPosition& pos) {
        return TranslateGeneric<Decoder, Encoder, kTrack>(in, n, final, o, pos, Map());
    }
    template <typename Decoder>
    static ByteTranslator::Function To(Encoding to) {
        switch (to) {
            // Only an output that can refuse a character needs to know where it stands.
            case Encoding::Cp932: return &Generic<Decoder, Cp932Encoder, true>;
            case Encoding::Utf8: return &Generic<Decoder, Utf8Encoder, false>;
            case Encoding::Utf16LE: return &Generic<Decoder, Utf16Encoder<false>, false>;
            case Encoding::Utf16BE: return &Generic<Decoder, Utf16Encoder<true>, false>;
        }
        return nullptr;
    }
    static ByteTranslator::Function Choose(Encoding from, Encoding to, Simd simd) {
        if (from == to && (from == Encoding::Cp932 || from == Encoding::Utf8)) return Same(from, simd);
        switch (from) {
            case Encoding::Cp932: return To<Cp932Decoder>(to);
            case Encoding::Utf8: return To<Utf8Decoder>(to);
            case Encoding::Utf16LE: return To<Utf16Decoder<false>>(to);
            case Encoding::Utf16BE: return To<Utf16Decoder<true>>(to);
        }
        return nullptr;
    }
};

}  // namespace

Simd BestSimd() {
#if defined(SORINA_X86)
    static const Simd best = __builtin_cpu_supports("avx2") ? Simd::kAvx2 : Simd::kSse2;
    return best;
#else
    return Simd::kNone;
#endif
}

ByteTranslator::ByteTranslator(Direction direction, Encoding from, Encoding to, Simd simd)
    : from_(from),
      to_(to),
      function_(direction == Direction::JtoA ? Loops<Direction::JtoA>::Choose(from, to, std::min(simd, BestSimd()))
                                             : Loops<Direction::AtoJ>::Choose(from, to, std::min(simd, BestSimd()))) {
    // Build the tables now rather than in the middle of the first buffer.
    if (from == Encoding::Cp932 || to == Encoding::Cp932) Cp932();
    if (from == Encoding::Cp932 && to == Encoding::Cp932) Cp932BytesFor(direction);
}

Step ByteTranslator::Translate(const std::uint8_t* in, std::size_t n, bool final, std::uint8_t* out,
                               TextPosition& pos) const {
    return function_(in, n, final, out, pos);
}

bool ByteTranslator::KeepsUndecodable(const std::uint8_t* bad, std::size_t n) const {
    if (from_ != to_) return false;
    return from_ != Encoding::Cp932 || n != 1 || Cp932().single[bad[0]] != Cp932Tables::kLead;
}

std::uint8_t* ByteTranslator::WriteUndecodable(const std::uint8_t* bad, std::size_t n, std::uint8_t* out) const {
    if (KeepsUndecodable(bad, n)) {
        std::memcpy(out, bad, n);
        return out + n;
    }
    switch (to_) {
        case Encoding::Cp932: *out++ = '?'; return out;
        case Encoding::Utf8: return Utf8Encoder::Encode(kReplacement, out);
        case Encoding::Utf16LE: return Utf16Encoder<false>::Encode(kReplacement, out);
        case Encoding::Utf16BE: return Utf16Encoder<true>::Encode(kReplacement, out);
    }
    return out;
}

std::uint8_t* ByteTranslator::WriteByteOrderMark(std::uint8_t* out) const {
    switch (to_) {
        case Encoding::Cp932: return out;
        case Encoding::Utf8: return Utf8Encoder::Encode(0xFEFF, out);
        case Encoding::Utf16LE: return Utf16Encoder<false>::Encode(0xFEFF, out);
        case Encoding::Utf16BE: return Utf16Encoder<true>::Encode(0xFEFF, out);
    }
    return out;
}

bool IsValidUtf8Prefix(std::string_view bytes, bool final) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        const Decoded d = DecodeUtf8At(p + i, n - i, final);
        if (d.len < 0) return false;
        if (d.len == 0) return true;
        i += static_cast<std::size_t>(d.len);
    }
    return true;
}

}  // namespace sorina::cli
