// Old and variant forms of kanji (國 敎 讀 髙) read as the modern forms the dictionary
// knows. Used for reading only: the text keeps the characters it was written with.
#pragma once

#include <string>
#include <string_view>

namespace sorina::reading {

// The modern form of c, or c itself. Every pair is three bytes in UTF-8 on both sides.
char32_t ModernForm(char32_t c);

// Each old form in text (UTF-8) replaced by its modern form in place; the byte length and
// every offset stay as they were. Returns whether any was replaced.
bool ModernizeInPlace(std::string& text);

}  // namespace sorina::reading
