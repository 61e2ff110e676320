// The byte tables of code page 932 in and out: each byte or pair straight to the bytes the
// output has for its mapping, built per direction from the code page and the engine's mapping.
#pragma once

#include <cstdint>

#include "engine/kana.h"

namespace sorina::cli {

// Plain arrays, no member functions: the vector lanes read them from code built for another
// instruction set, which must not emit any function of its own that others could link to.
struct Cp932ByteTables {
    // kVoiceable: a half-width kana that a half-width voicing mark after it (DE, DF) joins or
    // keeps as written.
    enum Kind : std::uint8_t { kSingle, kLead, kBad, kVoiceable };
    Kind kind[0x100];
    // Output form: below 0x100 one byte, else two (high byte first).
    std::uint16_t single[0x100];
    // The form of a voiceable byte followed by DE (row 0) or DF (row 1): the mapping of the
    // voiced kana they spell, kKeptAsWritten where that kana is not in the table (ｳﾞ), or 0
    // where they spell none.
    static constexpr std::uint16_t kKeptAsWritten = 0xFFFF;
    std::uint16_t voiced[2][0x100];
    // Indexed by lead << 8 | trail; 0 for a pair that does not decode.
    std::uint16_t pair[0x10000];
    // The same, answering with the two bytes as they lie in memory; 0 where the output is
    // not two bytes. Indexed by the code rather than the stored bytes, so that the pairs of
    // one lead share a few cache lines.
    std::uint16_t pair_as_stored[0x10000];
    // Ranges of plain leads: every trail from 40 to 7E and 80 to FC makes a pair that
    // decodes and that the mapping leaves alone (the kanji rows). The fast lane checks their
    // trails by range and looks up only the other pairs. An empty range has hi < lo.
    static constexpr int kPlainRanges = 3;
    std::uint8_t plain_lo[kPlainRanges];
    std::uint8_t plain_hi[kPlainRanges];
};

// Built on first use, for one direction only: a run needs one.
const Cp932ByteTables& Cp932BytesFor(Direction direction);

}  // namespace sorina::cli
