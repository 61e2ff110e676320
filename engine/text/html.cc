/*
 * Lower-cases ASCII text and steps through a start tag's attributes, the caller's index being the
 * only state carried from one call to the next.
 */
#include "engine/text/html.h"

namespace sorina::text {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool NextHtmlAttribute(std::string_view text, std::size_t& at, HtmlAttribute& attribute) {
    const std::size_t n = text.size();
    while (at < n && (IsHtmlSpace(text[at]) || text[at] == '/')) ++at;
    if (at >= n || text[at] == '>') return false;
    // The first character is taken unchecked, so the index moves on whatever it is: `=a=b` gives
    // the name "=a" and the value "b".
    const std::size_t name_from = at++;
    while (at < n && text[at] != '=' && !IsHtmlSpace(text[at]) && text[at] != '/' && text[at] != '>') ++at;
    attribute.name = AsciiLower(text.substr(name_from, at - name_from));
    // Cleared here because the returns for an attribute without a value leave it as it stands.
    attribute.value = {};
    while (at < n && IsHtmlSpace(text[at])) ++at;
    if (at >= n || text[at] != '=') return true;
    ++at;
    while (at < n && IsHtmlSpace(text[at])) ++at;
    if (at >= n) return true;
    if (text[at] == '"' || text[at] == '\'') {
        const char quote = text[at++];
        const std::size_t value_from = at;
        while (at < n && text[at] != quote) ++at;
        attribute.value = text.substr(value_from, at - value_from);
        if (at < n) ++at;  // what follows a closing quote starts the next attribute, even without a space
        return true;
    }
    // Only white space or ">" ends an unquoted value, so a "/" stays in it: `href=/a/` gives
    // "/a/".
    const std::size_t value_from = at;
    while (at < n && !IsHtmlSpace(text[at]) && text[at] != '>') ++at;
    attribute.value = text.substr(value_from, at - value_from);
    return true;
}

}  // namespace sorina::text
