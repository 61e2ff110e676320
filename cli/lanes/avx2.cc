// The lanes on 32-byte vectors; built with -mavx2 (see CMakeLists.txt) and run only where
// the processor has AVX2.
#include "cli/lanes/lanes.h"

#if defined(SORINA_CLI_X86_LANES)
#include <immintrin.h>

#include "cli/lanes/fast_lane.h"

namespace sorina::cli::lanes {
namespace {

struct Avx2 {
    using Vec = __m256i;
    // Two 32-byte vectors make the 64-byte block; Mask shifts the second one's bits up by 64 / 2 =
    // 32.
    static constexpr int kVecs = 2;
    static Vec Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vec Set1(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static Vec Add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    // AVX2 compares signed bytes for greater-than, so the operands are swapped. InRange relies on
    // the signed order: for 81 to 9F, byte 9F becomes -98, below the limit of -97, and A0 becomes
    // -97, which is not.
    static Vec Lt(Vec a, Vec b) { return _mm256_cmpgt_epi8(b, a); }
    static Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec Zero() { return _mm256_setzero_si256(); }
    // Byte 31 sets the sign bit of the int; left signed, it would fill the upper half with ones
    // when Mask widens it to 64 bits.
    static std::uint32_t Bits(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
};

}  // namespace

namespace avx2 {
std::size_t Cp932(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const Cp932ByteTables& tables) {
    return FastLanes<Avx2>::Cp932(in, n, out, tables);
}
std::size_t Utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const std::uint32_t* kana_forms) {
    return FastLanes<Avx2>::Utf8(in, n, out, kana_forms);
}
}  // namespace avx2

}  // namespace sorina::cli::lanes
#endif
