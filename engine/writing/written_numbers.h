// The numeral pass backwards: readings of numbers with their counters, as the kanji reading
// mode writes them (さんぜんにん, じゅうにがつ, せんごひゃくえん), found in a run of kana and
// written in digits (3000人, 12月, 1500円) before the converter sees the run, which guesses
// numbers badly (やくさんぜんにん 約三前任).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorina::writing {

// A number with its counter in a run: bytes [begin, end) of it, written as written. A span
// that is not sure (a lone digit whose reading may also begin a word: さんさつよんだ, but
// にかいぎ; or whose reading fits two counters: にかい 2回 or 2階) is left in kana for the
// converter, and taken only where the converter writes it as a number: kanji (三) then one of
// counters (冊), written digits (3) then that counter.
struct NumberSpan {
    std::size_t begin, end;
    std::string written;
    bool sure = true;
    std::string kanji, digits;
    std::vector<std::string> counters;
    // A sure count the converter may be given as digits with its counter's kana (6にん), which
    // leaves it the words after the counter as it reads them (6人いた, not 6人板): where the
    // counter's kana begin in the span; 0 where it is given only as written.
    std::size_t counter_at = 0;
    bool operator==(const NumberSpan&) const = default;
};

// Digits in groups of 万 and 億 as news write them: 1500, 3万, 12万3000, 1億2000万.
std::string WrittenNumber(std::uint64_t value);

// The numbers with counters in a run of hiragana (UTF-8), in order, none overlapping. A lone
// digit whose reading with its counter is also a common word (はっけん 発見, いっさい 一切,
// ごかい 誤解, にほん 日本) is left to the converter, as is a reading that runs on from a word
// before it (おかあさんにんき is no 3人).
std::vector<NumberSpan> FindNumbers(std::string_view run);

// The ways a converter writes a counter: か国 as か国, ヶ国, カ国 or ケ国; most have one.
std::vector<std::string_view> CounterForms(std::string_view surface);


}  // namespace sorina::writing
