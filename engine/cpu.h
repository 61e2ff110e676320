// The vector instructions this processor offers, probed once for the whole program.
#pragma once

namespace sorina {

// What the byte and character loops may use: none (plain loops), SSE2 or AVX2. Off x86
// there is only kNone.
enum class Simd { kNone, kSse2, kAvx2 };

// The widest this processor has.
Simd BestSimd();

}  // namespace sorina
