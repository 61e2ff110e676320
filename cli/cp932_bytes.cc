/*
 * Works out, for one mapping direction, what each code page 932 byte or byte pair becomes on
 * output. The builder decodes every single byte and every pair under a lead byte, maps the
 * character and encodes the result back. Two later passes read the finished pair forms: one lays
 * them out in memory order, the other looks for leads whose pairs all stay unchanged. The first
 * request for a direction builds its tables, and later ones share them.
 */
#include "cli/cp932_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/text/cp932.h"

namespace sorina::cli {
namespace {

constexpr bool IsCp932TrailRange(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::uint16_t Cp932FormOf(char16_t mapped) {
    const std::optional<std::uint16_t> code = text::Cp932Encode(mapped);
    // The mapping only ever gives kana of the table, which code page 932 all has.
    if (!code) throw std::logic_error("mapped kana missing in code page 932");
    return *code;
}

std::unique_ptr<Cp932ByteTables> BuildCp932ByteTables(Direction direction) {
    const text::Cp932Decoder decoder;
    const auto& map = MappingTable(direction);
    // Value-initialized, so the voiced rows stay 0 for lead and bad bytes, which the loop never
    // fills.
    auto t = std::make_unique<Cp932ByteTables>();
    std::fill(std::begin(t->pair), std::end(t->pair), 0);
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        // A byte alone: a character, bad, or a lead byte that waits for its trail.
        const text::Decoded one = decoder.Next(&byte, 1, false);
        t->single[b] = static_cast<std::uint16_t>(b);
        if (one.status == text::DecodeStatus::kIncomplete) {
            t->kind[b] = Cp932ByteTables::kLead;
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const unsigned code = b << 8 | trail;
                const std::uint8_t two[2] = {byte, static_cast<std::uint8_t>(trail)};
                const text::Decoded pair = decoder.Next(two, 2, true);
                if (!pair.ok()) continue;
                const auto c = static_cast<char16_t>(pair.cp);
                // An unmapped character keeps its own code instead of being encoded again: code
                // page 932 has some characters twice (≒ is both 81E0 and 8790), and encoding could
                // return the other one.
                t->pair[code] = map[c] == c ? static_cast<std::uint16_t>(code) : Cp932FormOf(map[c]);
            }
        } else if (!one.ok()) {
            t->kind[b] = Cp932ByteTables::kBad;
        } else {
            const auto s = static_cast<char16_t>(one.cp);
            t->kind[b] = Cp932ByteTables::kSingle;
            if (map[s] != s) t->single[b] = Cp932FormOf(map[s]);
            for (int semi = 0; semi < 2; ++semi) {
                const char16_t mark = semi ? u'\uFF9F' : u'\uFF9E';
                const std::optional<char16_t> v = VoicedKana(s, mark);
                const bool kept = KeepsPairAsWritten(s, mark);
                t->voiced[semi][b] = v ? Cp932FormOf(map[*v]) : kept ? Cp932ByteTables::kKeptAsWritten : 0;
                // Either mark is enough, so a byte can be voiceable while one of its rows holds 0.
                if (v || kept) t->kind[b] = Cp932ByteTables::kVoiceable;
            }
        }
    }
    for (unsigned code = 0; code < 0x10000; ++code) {
        const std::uint16_t form = t->pair[code];
        // High byte first on any host: form 0x8341 gives the bytes 83 41, and storing the copied
        // value writes them in that order.
        const std::uint8_t out[2] = {static_cast<std::uint8_t>(form >> 8), static_cast<std::uint8_t>(form)};
        std::uint16_t value;
        std::memcpy(&value, out, 2);
        // The fast lane writes every pair as two bytes.
        t->pair_as_stored[code] = form >= 0x100 ? value : 0;
    }
    std::array<bool, 0x100> plain{};
    for (unsigned b = 0; b < 0x100; ++b) {
        if (t->kind[b] != Cp932ByteTables::kLead) continue;
        plain[b] = true;
        // One changed or undecodable pair (form 0) within the trail range disqualifies the lead.
        for (unsigned trail = 0; trail < 0x100; ++trail)
            if (IsCp932TrailRange(trail) && t->pair[b << 8 | trail] != (b << 8 | trail)) plain[b] = false;
    }
    // The longest runs of plain leads become the ranges.
    std::fill(std::begin(t->plain_lo), std::end(t->plain_lo), 1);
    std::fill(std::begin(t->plain_hi), std::end(t->plain_hi), 0);
    std::array<bool, 0x100> taken{};
    for (int r = 0; r < Cp932ByteTables::kPlainRanges; ++r) {
        unsigned best_lo = 0, best_len = 0;
        for (unsigned b = 0; b < 0x100;) {
            if (!plain[b] || taken[b]) {
                ++b;
                continue;
            }
            unsigned e = b;
            while (e < 0x100 && plain[e] && !taken[e]) ++e;
            // Strictly longer, so of equal runs the lowest one wins.
            if (e - b > best_len) {
                best_lo = b;
                best_len = e - b;
            }
            b = e;
        }
        // Slots not reached keep lo 1 and hi 0, which no byte matches.
        if (best_len == 0) break;
        for (unsigned b = best_lo; b < best_lo + best_len; ++b) taken[b] = true;
        t->plain_lo[r] = static_cast<std::uint8_t>(best_lo);
        // The upper end is inclusive: a run of 3 from 0x90 gives 0x90 to 0x92.
        t->plain_hi[r] = static_cast<std::uint8_t>(best_lo + best_len - 1);
    }
    return t;
}

template <Direction kDirection>
const Cp932ByteTables& Cp932BytesOf() {
    // One static per template instance; its initialization is thread-safe and is tried again if
    // the builder throws.
    static const auto tables = BuildCp932ByteTables(kDirection);
    return *tables;
}

}  // namespace

const Cp932ByteTables& Cp932BytesFor(Direction direction) {
    return direction == Direction::JtoA ? Cp932BytesOf<Direction::JtoA>() : Cp932BytesOf<Direction::AtoJ>();
}

}  // namespace sorina::cli
