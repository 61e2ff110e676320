// The text facts the kanji reading stands on: which characters are kanji, kana readings in
// hiragana, and how a line is cut into the units handed to the dictionary, the same way in
// the window and in sorina-tr. Lines and units are UTF-8 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/text/utf.h"

namespace sorina::reading {

// A line longer than this, once its trailing white space is left off, is cut into units.
inline constexpr std::size_t kMaxUnitBytes = 8 * 1024;

// Kanji, 々, 〆 and 〇, in the BMP and in the supplementary planes (𠮷).
constexpr bool IsKanji(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3005 || c == 0x3006 || c == 0x3007;
}

// Calls f(c, at, len) for each character of a UTF-8 text, bytes that do not decode as
// U+FFFD; stops when f returns false (f may also return nothing).
template <typename F>
void ForEachChar(std::string_view s, F f) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        const text::Decoded d = text::DecodeUtf8Char(p + i, s.size() - i, true);
        const std::size_t len = d.length;
        const char32_t c = d.ok() ? d.cp : char32_t{text::kReplacement};
        if constexpr (std::is_same_v<decltype(f(c, i, len)), bool>) {
            if (!f(c, i, len)) return;
        } else {
            f(c, i, len);
        }
        i += len;
    }
}

// Whether a UTF-8 text holds a kanji; bytes that do not decode are no kanji.
bool HasKanji(std::string_view utf8);
// The number of kanji in it.
std::size_t CountKanji(std::string_view utf8);

// A reading in katakana (IPAdic's reading field) in hiragana; nullopt unless every
// character is a kana or the prolonged sound mark, as a reading the dictionary lacks is
// written "*" or not at all.
std::optional<std::string> ReadingInHiragana(std::string_view katakana);
// Katakana written in hiragana; every other character as it is.
std::string ToHiragana(std::string_view katakana);

// Where text ends once its trailing white space (ASCII blanks and controls, U+3000) is left off.
std::size_t TrimmedEnd(std::string_view utf8);

// The length of the first unit of a line (no line break). All of it when the line without
// its trailing white space is no longer than kMaxUnitBytes; else up to and including the
// last 。！？、 or space that ends within the first kMaxUnitBytes, or as many whole characters
// as fit when there is none.
std::size_t FirstUnitLength(std::string_view line);

// A line this wide or wider (tabs to multiples of 8, characters beyond ASCII two columns)
// may have been wrapped: a word may run on from its end into the next line.
inline constexpr std::size_t kWrappedColumns = 40;

// The blanks (space, tab, U+3000) a line begins with, in bytes.
std::size_t LeadingBlanks(std::string_view utf8);

// The start of a line that may go on a word the line before ended with: after its leading
// blanks, the kanji and hiragana up to the first other character, at most 4 of them; empty
// when it begins otherwise.
std::string_view WrapHead(std::string_view next_line);

// Whether a unit that ends a line may run on into head: the unit ends in a kanji or a
// hiragana with no blank after it, one of that and head's first is a kanji, and the line
// is kWrappedColumns wide or wider.
bool RunsOn(std::string_view unit, std::string_view head);

// Whether FirstUnitLength of every line that begins with prefix is the one of prefix itself:
// a stream may cut a unit off a line whose end it has not seen yet.
bool FirstUnitSettled(std::string_view prefix);

}  // namespace sorina::reading
