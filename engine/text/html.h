// The few pieces of HTML's tokenizing that the program reads pages with: white space, ASCII
// case, a start tag's attributes as browsers read them; and the labels pages name their
// encodings by (the Encoding Standard's, exactly those browsers follow) with the prescan of
// a page's <meta> declaration, read by the web page decoder, and by the file command and
// sorina-tr for a file that is HTML.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/encoding.h"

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

// How a page in each encoding of the Encoding Standard is read: by the text library, by the
// platform's converter of that name (ICU's), or as x-user-defined.
enum class Reader { Library, Platform, UserDefined };

struct PageEncoding {
    std::string_view labels;  // the standard's labels, lower case, one blank between them
    Reader reader;
    Encoding library;           // for Reader::Library
    std::string_view platform;  // for Reader::Platform
};

// The encoding a label (lower case, without surrounding blanks) names, if the table has it.
const PageEncoding* PageEncodingOf(std::string_view label);

// A label as pages write it, its blanks taken off and in lower case.
std::string NormalisedLabel(std::string_view label);
// Whether text holds word (in lower case) at `at`, in any case.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word);
// The charset parameter of a Content-Type value's parameters (after its ";"), lower-cased.
std::optional<std::string> CharsetOfContentTypeValue(std::string_view parameters);

// How far into a page a <meta> charset declaration is looked for.
inline constexpr std::size_t kMetaScanBytes = 4096;

// The label, lower-cased, that the first <meta charset> or <meta http-equiv="Content-Type">
// in the first kMetaScanBytes of page declares and `known` accepts (by default: the table
// has it), as browsers prescan a page: comments and other tags' attribute values are skipped,
// a UTF-16 label means UTF-8 and x-user-defined windows-1252.
std::optional<std::string> CharsetOfMeta(std::string_view page,
                                         const std::function<bool(std::string_view)>& known = {});

// Whether bytes begin, after blanks, as an HTML document does: "<!DOCTYPE html", "<html",
// "<head" or "<meta" in any case, or a comment.
bool LooksLikeHtml(std::string_view bytes);

}  // namespace sorina::text
