// A decoded line written as Japanese: its runs of hiragana, cut at everything else and at
// kMaxRun characters, go through the numeral pass and the converter; every other character
// stays as it was.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/writing/converter.h"

namespace sorina::writing {

// A run of kana to convert, or text that stays (kana empty in the words it becomes).
struct LinePiece {
    std::string_view text;
    bool kana;
};

// A character a run may begin with: hiragana.
constexpr bool IsRunStart(char32_t c) { return c >= 0x3041 && c <= 0x3096; }
// A character a run holds: hiragana, and ー ゝ ゞ after them.
constexpr bool InRun(char32_t c) { return IsRunStart(c) || c == 0x309D || c == 0x309E || c == 0x30FC; }

// The line (UTF-8, no line break) cut into kana runs and what lies between them; a run is
// hiragana with ー ゝ ゞ after them, at most kMaxRun characters, a long one cut after a
// particle where one is near the limit.
std::vector<LinePiece> CutLine(std::string_view line);

// One run through the numeral pass and the converter: the words, their kana together the run.
std::vector<Word> WriteRun(std::string_view run, Converter& converter);
// Several runs so, given to the converter together. after_amount: for each run, whether the
// text right before it ends with a number in digits (0.5％), which makes a に at its start
// the particle.
std::vector<std::vector<Word>> WriteRuns(std::span<const std::string_view> runs, Converter& converter,
                                         std::span<const char> after_amount = {});

// Whether text (UTF-8) ends with a number: a digit, then at most two characters that are no
// hiragana (3％, 2.5倍, 5万円).
bool EndsWithAmount(std::string_view text);

// The whole line: the words in order, their written texts together the written line.
std::vector<Word> WriteLine(std::string_view line, Converter& converter);

// The written text alone.
std::string WrittenText(const std::vector<Word>& words);

// A converted word as ruby over its kana, the kana it shares with its reading at either end
// (送り仮名, particles) left outside: 政府は せいふは <ruby>政府<rt>せいふ</rt></ruby>は. The
// text is escaped for HTML; a word with no kana, or written as its kana, is the text alone.
std::string RubyHtml(const Word& word);

}  // namespace sorina::writing
