// The S-expressions mozc_emacs_helper answers with, read into a tree.
#pragma once

#include <optional>
#include <span>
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

// nullopt when text is not one whole expression. A list whose first element is a symbol
// named in skipped is read through but kept as that symbol alone: the helper's answers carry
// candidate lists that are longer than the rest and seldom needed.
std::optional<Sexp> ParseSexp(std::string_view text, std::span<const std::string_view> skipped = {});

}  // namespace sorina::writing
