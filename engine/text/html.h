// The few pieces of HTML's tokenizing that the program reads pages with: white space, ASCII
// case, and a start tag's attributes as browsers read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorina::text {

inline bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLower(std::string_view s);

struct HtmlAttribute {
    std::string name;        // in lower case
    std::string_view value;  // as written, without its quotes; empty when it has none
};

// The next attribute of a start tag from `at` (after the tag's name or an attribute), which
// ends after it: a name, its first character possibly "=", then "=" and a value quoted or
// not. False when none is left, `at` then at the tag's ">" or the text's end.
bool NextHtmlAttribute(std::string_view text, std::size_t& at, HtmlAttribute& attribute);

}  // namespace sorina::text
