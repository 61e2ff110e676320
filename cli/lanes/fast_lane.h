// The block loops of the lanes, written once over a struct of vector operations and built
// once per instruction set (sse2.cc, avx2.cc, each with its own target flags). The struct
// provides, as static members:
//   Vec, kVecs (vectors in 64 bytes), Load, Set1, Add, Or, Lt (signed), Eq, Bits (the
//   movemask), Zero.
// Include this only in those files. Everything here has internal linkage there, and uses no
// inline function of another header (std:: included): code built for AVX2 must not leave a
// shared copy of a function that the linker could hand to code that runs without it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cli/cp932_bytes.h"

namespace sorina::cli::lanes {
namespace {

template <typename V>
struct FastLanes {
    using Vec = typename V::Vec;
    static constexpr int kVecs = V::kVecs;

    static constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;
    // How far ahead of the block the input is copied to the output; the rewrites of a block
    // reach past its end, so the copy must already be there.
    static constexpr std::size_t kCopyAhead = 1024;

    static constexpr std::size_t Min(std::size_t a, std::size_t b) { return a < b ? a : b; }
    static constexpr bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

    struct Block64 {
        Vec v[kVecs];
    };

    static Block64 Load64(const std::uint8_t* p) {
        Block64 b;
#pragma GCC unroll 4
        for (int k = 0; k < kVecs; ++k) b.v[k] = V::Load(p + 64 / kVecs * k);
        return b;
    }

    template <typename F>
    static std::uint64_t Mask(const Block64& b, const F& f) {
        std::uint64_t m = 0;
#pragma GCC unroll 4
        for (int k = 0; k < kVecs; ++k) m |= static_cast<std::uint64_t>(V::Bits(f(b.v[k]))) << (64 / kVecs * k);
        return m;
    }

    // Bytes from lo to hi, as a byte mask.
    static Vec InRange(Vec x, std::uint8_t lo, std::uint8_t hi) {
        return V::Lt(V::Add(x, V::Set1(static_cast<std::uint8_t>(0x80 - lo))),
                     V::Set1(static_cast<std::uint8_t>(hi - lo - 127)));
    }

    static Vec Is(Vec x, std::uint8_t value) { return V::Eq(x, V::Set1(value)); }

    // The byte classes, as functions for Mask.
    struct High {
        Vec operator()(Vec x) const { return x; }
    };
    struct Cp932Leads {
        Vec operator()(Vec x) const { return V::Or(InRange(x, 0x81, 0x9F), InRange(x, 0xE0, 0xFC)); }
    };
    struct Cp932Trails {
        Vec operator()(Vec x) const { return V::Or(InRange(x, 0x40, 0x7E), InRange(x, 0x80, 0xFC)); }
    };
    struct Utf8Rare {
        Vec operator()(Vec x) const {
            return V::Or(V::Or(InRange(x, 0xC0, 0xC1), Is(x, 0xE0)), V::Or(Is(x, 0xED), InRange(x, 0xF0, 0xFF)));
        }
    };
    struct Utf8Continuations {
        Vec operator()(Vec x) const { return InRange(x, 0x80, 0xBF); }
    };
    struct Utf8Leads2 {
        Vec operator()(Vec x) const { return InRange(x, 0xC2, 0xDF); }
    };
    struct Utf8Leads3 {
        Vec operator()(Vec x) const { return InRange(x, 0xE1, 0xEF); }
    };
    // Kana are U+3041 to U+30FA (E3 ..) and the half-width forms (EF ..).
    struct Utf8KanaLeads {
        Vec operator()(Vec x) const { return V::Or(Is(x, 0xE3), Is(x, 0xEF)); }
    };

    // Bytes in one of the ranges of plain leads.
    struct PlainLeads {
        Vec shift[Cp932ByteTables::kPlainRanges];
        Vec limit[Cp932ByteTables::kPlainRanges];
        explicit PlainLeads(const Cp932ByteTables& t) {
            for (int r = 0; r < Cp932ByteTables::kPlainRanges; ++r) {
                shift[r] = V::Set1(static_cast<std::uint8_t>(0x80 - t.plain_lo[r]));
                limit[r] = V::Set1(static_cast<std::uint8_t>(t.plain_hi[r] - t.plain_lo[r] - 127));
            }
        }
        Vec operator()(Vec x) const {
            Vec m = V::Zero();
            for (int r = 0; r < Cp932ByteTables::kPlainRanges; ++r) m = V::Or(m, V::Lt(V::Add(x, shift[r]), limit[r]));
            return m;
        }
    };

    // The code of a pair, lead << 8 | trail, from its two bytes as they lie in memory.
    static std::uint16_t ToCode(std::uint16_t stored) {
        if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(stored);
        return stored;
    }

    // carry: the first byte of this block is the trail of a pair begun in the last one.
    static bool Cp932Block(const std::uint8_t* in, std::uint8_t* o, std::uint64_t& carry, const Cp932ByteTables& t,
                           const PlainLeads& plain_leads) {
        const Block64 b = Load64(in);
        const std::uint64_t high = Mask(b, High{});
        if ((high | carry) == 0) return true;
        // A trail byte can look like a lead, so which bytes lead follows from runs of
        // would-be leads: each run alternates lead, trail, lead, ... from its start.
        const std::uint64_t c = Mask(b, Cp932Leads{}) & ~carry;
        const std::uint64_t starts = c & ~(c << 1);
        const std::uint64_t runs_from_even = c & ~(c + (starts & kEvenBits));
        const std::uint64_t leads = (runs_from_even & kEvenBits) | (c & ~runs_from_even & ~kEvenBits);
        const std::uint64_t trails = leads << 1 | carry;
        if ((high & ~leads & ~trails) != 0) return false;  // a half-width kana or a bad byte
        // A plain pair stays as it is once its trail is in range; the trails are the bytes
        // of the block read one on.
        const std::uint64_t plain = Mask(b, plain_leads) & leads;
        const std::uint64_t trail_ok = Mask(Load64(in + 1), Cp932Trails{});
        if ((plain & ~trail_ok) != 0) return false;
        // The fewest steps a pair: the code is the two bytes read at once, swapped; a pair that
        // does not decode gives 0, which the least form shows afterwards.
        std::uint16_t least = 0xFFFF;
        for (std::uint64_t m = leads & ~plain; m != 0; m &= m - 1) {
            const std::size_t p = static_cast<std::size_t>(__builtin_ctzll(m));
            std::uint16_t bytes;
            std::memcpy(&bytes, in + p, 2);
            const std::uint16_t form = t.pair_as_stored[ToCode(bytes)];
            least = form < least ? form : least;
            std::memcpy(o + p, &form, 2);
        }
        if (least == 0) return false;
        carry = leads >> 63;
        return true;
    }

    // carry: the bytes at the start of this block that must continue a sequence begun before.
    static bool Utf8Block(const std::uint8_t* in, std::uint8_t* o, std::uint64_t& carry, const std::uint32_t* utf8) {
        const Block64 b = Load64(in);
        const std::uint64_t high = Mask(b, High{});
        if ((high | carry) == 0) return true;
        // Four-byte forms and the leads whose second byte has a narrower range (E0, ED) are
        // rare in Japanese text; they, and bad bytes, go to the scalar loop.
        const std::uint64_t rare = Mask(b, Utf8Rare{});
        if (rare != 0) return false;
        const std::uint64_t cont = Mask(b, Utf8Continuations{});
        const std::uint64_t lead2 = Mask(b, Utf8Leads2{});
        const std::uint64_t lead3 = Mask(b, Utf8Leads3{});
        if ((carry | lead2 << 1 | lead3 << 1 | lead3 << 2) != cont) return false;
        const std::uint64_t kana = Mask(b, Utf8KanaLeads{});
        // The fourth bytes of the forms, which only a voicing mark sets.
        std::uint32_t marks = 0;
        for (std::uint64_t m = kana; m != 0; m &= m - 1) {
            const std::size_t p = static_cast<std::size_t>(__builtin_ctzll(m));
            // One load and one store: the fourth byte is the input's, which is the output's
            // too until its own rewrite, later in this loop or in the next block.
            std::uint32_t word;
            std::memcpy(&word, in + p, 4);
            const std::uint32_t entry = utf8[(word & 0x08u) << 9 | (word >> 2 & 0xFC0u) | (word >> 16 & 0x3Fu)];
            marks |= entry;
            const std::uint32_t form = entry | (word & 0xFF000000u);
            std::memcpy(o + p, &form, 4);
        }
        // A mark joins the kana before it in the scalar loop, which rewrites this block.
        if ((marks & 0xFF000000u) != 0) return false;
        carry = lead2 >> 63 | lead3 >> 63 | lead3 >> 62;
        return true;
    }

    // The last character a block began is left to the scalar loop, since only the next
    // block would have checked its trail bytes; in UTF-8 so is the last one before the
    // stop, which a voicing mark at the stop would join. Out of line: inlined into Cp932 below, with
    // the vectors of the plain leads built there, the code page 932 blocks ran some 3% slower.
    template <bool kUtf8, typename Block>
    [[gnu::noinline]] static std::size_t Run(const std::uint8_t* in, std::size_t n, std::uint8_t* o,
                                             const Block& block) {
        // A pair begun at byte 63 reads byte 64; a UTF-8 sequence begun there, bytes 64 to 66.
        constexpr std::size_t kLookahead = kUtf8 ? 3 : 1;
        std::size_t i = 0, copied = 0;
        std::uint64_t carry = 0;
        while (i + 64 + kLookahead <= n) {
            if (copied < i + 64 + kLookahead) {
                const std::size_t to = Min(n, copied + kCopyAhead);
                std::memcpy(o + copied, in + copied, to - copied);
                copied = to;
            }
            if (!block(in + i, o + i, carry)) break;
            i += 64;
        }
        // A half-width kana never passes a code page 932 block, so a mark there needs nothing.
        if constexpr (!kUtf8) return carry == 0 ? i : i - 1;  // the lead of the pair that crosses
        if (i == 0) return 0;
        std::size_t start = i - 1;
        while (IsContinuation(in[start])) --start;
        return start;
    }

    struct Cp932Blocks {
        const Cp932ByteTables& t;
        PlainLeads plain_leads;
        bool operator()(const std::uint8_t* in, std::uint8_t* o, std::uint64_t& carry) const {
            return Cp932Block(in, o, carry, t, plain_leads);
        }
    };

    struct Utf8Blocks {
        const std::uint32_t* utf8;
        bool operator()(const std::uint8_t* in, std::uint8_t* o, std::uint64_t& carry) const {
            return Utf8Block(in, o, carry, utf8);
        }
    };

    static std::size_t Cp932(const std::uint8_t* in, std::size_t n, std::uint8_t* o, const Cp932ByteTables& t) {
        return Run<false>(in, n, o, Cp932Blocks{t, PlainLeads(t)});
    }
    static std::size_t Utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* o, const std::uint32_t* kana_forms) {
        return Run<true>(in, n, o, Utf8Blocks{kana_forms});
    }
};

}  // namespace
}  // namespace sorina::cli::lanes
