// The code page 932 tables for builds without glibc iconv, from the generated copy of
// iconv's (the build puts cp932_generated.inc on the include path).
#include <algorithm>
#include <iterator>
#include <memory>

#include "engine/text/cp932.h"
#include "engine/text/cp932_tables.h"

namespace sorina::text::internal {

namespace {
#include "cp932_generated.inc"
// One row for each lead byte: 31 for 81-9F and 29 for E0-FC, 60 in all. The row counter below
// relies on this count to stay inside the array.
static_assert(std::size(kGeneratedPairs) == (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
}  // namespace

std::unique_ptr<Cp932Tables> BuildCp932FromEmbedded() {
    auto t = std::make_unique<Cp932Tables>();
    std::copy(std::begin(kGeneratedSingle), std::end(kGeneratedSingle), t->single.begin());
    t->pair.fill(Cp932Tables::kNoChar);
    std::size_t row = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsCp932Lead(static_cast<std::uint8_t>(lead))) continue;
        // Rows are packed without the gap at A0-DF, so lead 81 reads row 0 and E0 reads row 31.
        // Column 0 is trail 40; slots no row covers keep kNoChar.
        std::copy(std::begin(kGeneratedPairs[row]), std::end(kGeneratedPairs[row]),
                  t->pair.begin() + (lead << 8 | 0x40));
        ++row;
    }
    // The order matters: this refills encode from single and pair, so the exceptions must come
    // after it, and MarkChanged must see the final encode.
    EncodeFromDecode(*t);
    for (const auto& [c, bytes] : kGeneratedEncodeExceptions) t->encode[c] = bytes;
    MarkChanged(*t);
    return t;
}

std::unique_ptr<Jis0212Table> BuildJis0212FromEmbedded() {
    auto t = std::make_unique<Jis0212Table>();
    t->chars.fill(Cp932Tables::kNoChar);
    for (unsigned row = 0x21; row <= 0x7E; ++row)
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell)
            t->chars[Jis0212Table::Index(static_cast<std::uint16_t>(row << 8 | cell))] =
                kGeneratedJis0212[row - 0x21][cell - 0x21];
    return t;
}

}  // namespace sorina::text::internal
