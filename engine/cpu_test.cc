#include "engine/cpu.h"

#include <gtest/gtest.h>

namespace sorina {
namespace {

// The program's own probe finds what the compiler's finds on this processor.
TEST(BestSimd, AgreesWithTheCompilersProbe) {
#if defined(__x86_64__) || defined(__i386__)
    const Simd expected = __builtin_cpu_supports("avx2")   ? Simd::kAvx2
                          : __builtin_cpu_supports("sse2") ? Simd::kSse2
                                                           : Simd::kNone;
    EXPECT_EQ(static_cast<int>(BestSimd()), static_cast<int>(expected));
#else
    EXPECT_EQ(static_cast<int>(BestSimd()), static_cast<int>(Simd::kNone));
#endif
}

}  // namespace
}  // namespace sorina
