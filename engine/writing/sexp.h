// The S-expressions mozc_emacs_helper answers with, read into a tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorina::writing {

struct Sexp {
    enum class Kind { kList, kSymbol, kString };
    Kind kind = Kind::kList;
    std::string text;         // a symbol's name or a string's value
    std::vector<Sexp> items;  // a list's elements; a dotted pair keeps "." as a symbol

    bool IsSymbol(std::string_view name) const { return kind == Kind::kSymbol && text == name; }
    // In an association list, the element (key . value) or (key value...): the list itself.
    const Sexp* Find(std::string_view key) const;
    // The value of (key . value); nullptr when there is none.
    const Sexp* Value(std::string_view key) const;
};

// nullopt when text is not one whole expression.
std::optional<Sexp> ParseSexp(std::string_view text);

}  // namespace sorina::writing
