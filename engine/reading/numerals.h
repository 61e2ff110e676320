// Kanji numerals and the counters after them, read as one word with their sound changes:
// 一人 ひとり, 四時間 よじかん, 十個 じゅっこ, 六百 ろっぴゃく, 一ヶ月 いっかげつ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorina::reading {

// 〇 零 一 to 九 and 十 百 千 万 億 兆.
bool IsKanjiNumeral(char32_t c);

// The value of 万 億 兆 (10^4, 10^8, 10^12); 0 for any other character.
std::uint64_t LargeMultiplier(char32_t c);

// The value of an ASCII or full-width digit (0 to 9, ０ to ９), or -1.
constexpr int DigitValue(char32_t c) {
    return c >= U'0' && c <= U'9'       ? static_cast<int>(c - U'0')
           : c >= 0xFF10 && c <= 0xFF19 ? static_cast<int>(c - 0xFF10)
                                        : -1;
}

// The value a run of kanji numerals (UTF-8) writes: 六百 600, 三万五千 35000, 二〇二四 2024.
// nullopt when it is not one number: two bare digits (二三, "two or three"), a multiplier
// out of order (百千), or a value of 10^16 or more.
std::optional<std::uint64_t> KanjiNumberValue(std::string_view numerals);

// As KanjiNumberValue, and numbers in digits too (ASCII or full-width, commas between groups
// ignored), alone or before 万 億 兆 or after them: 2025 2025, 1,500 1500, 3万 30000,
// 1億2000万 120000000. nullopt for digits mixed with kanji digits, or beyond 10^16.
std::optional<std::uint64_t> NumberValue(std::string_view number);

// What comes before the counter, for the readings that depend on it.
struct CounterContext {
    std::string_view surface;  // the counter as written (人, 時間, ヶ月); empty: no counter
    std::string_view reading;  // its reading in hiragana, used for counters without rules
    bool after_month = false;  // a month comes right before: 一日 is ついたち
};

// The reading in hiragana of value followed by the counter.
std::string NumberReading(std::uint64_t value, const CounterContext& counter = {});

}  // namespace sorina::reading
