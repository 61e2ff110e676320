#include "engine/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace sorina {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Asked of the processor itself, on first use: __builtin_cpu_supports would link the
// compiler's probe of every feature, run at the start of every run (cpuid, which a virtual
// machine traps, some twenty times), even of `sorina-tr --version`.
Simd Probe() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (d & bit_SSE2) == 0) return Simd::kNone;
    // AVX2 needs the system to keep the vector registers' upper halves (XCR0 bits 1 and 2).
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return Simd::kSse2;
    unsigned xcr0 = 0, high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    if ((xcr0 & 6) != 6) return Simd::kSse2;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0 || (b & bit_AVX2) == 0) return Simd::kSse2;
    return Simd::kAvx2;
}

}  // namespace
#endif

Simd BestSimd() {
#if defined(__x86_64__) || defined(__i386__)
    static const Simd best = Probe();
    return best;
#else
    return Simd::kNone;
#endif
}

}  // namespace sorina
