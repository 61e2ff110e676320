// The vector lanes for input and output in one encoding (code page 932 or UTF-8). Text whose
// characters all keep their byte length is copied as it stands, 64 bytes at a time, and only
// the characters that can be kana are looked up and rewritten in place. Each lane stops at
// the first block it cannot take; the scalar byte loop then takes a stretch of its own.
// One build of the lanes per instruction set, in sse2.cc and avx2.cc, on x86 only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/cp932_bytes.h"
#include "engine/kana.h"

#if defined(__x86_64__) || defined(__i386__)
#define SORINA_CLI_X86_LANES 1
#endif

namespace sorina::cli::lanes {

// The three bytes a three-byte UTF-8 character led by E3 or EF becomes, as they lie in
// memory, indexed by bit 3 of the lead (set for EF) and the low six bits of the other two
// bytes. Built on first use. The fourth byte is 0, but kVoicingMarkFlag for the voicing
// marks: a block that holds one goes to the scalar loop, which joins it with its kana.
const std::uint32_t* Utf8KanaForms(Direction direction);
inline constexpr std::uint8_t kVoicingMarkFlag = 1;

// Each runs blocks from in[0], a character boundary, and returns the boundary where it
// stopped; the output up to there is written.
using Cp932Lane = std::size_t (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                  const Cp932ByteTables& tables);
using Utf8Lane = std::size_t (*)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                 const std::uint32_t* kana_forms);

#if defined(SORINA_CLI_X86_LANES)
namespace sse2 {
std::size_t Cp932(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const Cp932ByteTables& tables);
std::size_t Utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const std::uint32_t* kana_forms);
}  // namespace sse2
// Only for processors that have AVX2.
namespace avx2 {
std::size_t Cp932(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const Cp932ByteTables& tables);
std::size_t Utf8(const std::uint8_t* in, std::size_t n, std::uint8_t* out, const std::uint32_t* kana_forms);
}  // namespace avx2
#endif

}  // namespace sorina::cli::lanes
