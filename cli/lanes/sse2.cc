// The lanes on 16-byte vectors; built with -msse2 (see CMakeLists.txt).
#include "cli/lanes/lanes.h"

#if defined(SORINA_CLI_X86_LANES)
#include <immintrin.h>

#include "cli/lanes/fast_lane.h"

namespace sorina::cli::lanes {
namespace {

struct Sse2 {
    using Vec = __m128i;
    // Four vectors of 16 bytes make up the 64-byte block.
    static constexpr int kVecs = 4;
    // The unaligned load takes any address, so a block may start at whatever character boundary
    // the last one ended on.
    static Vec Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vec Set1(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static Vec Add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    // The comparison is signed: bytes from 0x80 up count as negative, so 0xE3 (-29) is less than
    // zero and 0x41 is not.
    static Vec Lt(Vec a, Vec b) { return _mm_cmplt_epi8(a, b); }
    static Vec Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec Zero() { return _mm_setzero_si128(); }
    // Bit i is the top bit of byte i; the upper 16 bits are zero.
    static std::uint32_t Bits(Vec v) { return static_cast<std::uint16_t>(_mm_movemask_epi8(v)); }
};

}  // namespace

namespace sse2 {
std::size_t Cp932(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const Cp932ByteTables& tables) {
    return FastLanes<Sse2>::Cp932(in, n, out, tables);
}
std::size_t Utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const std::uint32_t* kana_forms) {
    return FastLanes<Sse2>::Utf8(in, n, out, kana_forms);
}
}  // namespace sse2

}  // namespace sorina::cli::lanes
#endif
