/*
 * On x86, tests CPU features at the first call and keeps the answer in a static.
 */
#include "engine/cpu.h"

namespace sorina {

Simd BestSimd() {
#if defined(__x86_64__) || defined(__i386__)
    // AVX2 comes first because processors with it also report SSE2.
    static const Simd best = __builtin_cpu_supports("avx2")   ? Simd::kAvx2
                             : __builtin_cpu_supports("sse2") ? Simd::kSse2
                                                              : Simd::kNone;
    return best;
#else
    return Simd::kNone;
#endif
}

}  // namespace sorina
