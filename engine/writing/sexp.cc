/*
 * Reads the text of one S-expression into a tree of Sexp nodes by recursive descent, then finds
 * entries in it by key. ParseSexp starts Parse on the outermost expression, and a single offset,
 * at, passes by reference through Parse and SkipRest, which on success leave it just past what
 * they read. SkipRest takes over when a list's first symbol is in skipped, so the remainder builds
 * no nodes. A failure at any level returns false through the whole recursion, and ParseSexp drops
 * the half-built tree.
 */
#include "engine/writing/sexp.h"

#include <algorithm>

namespace sorina::writing {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads through the rest of a list whose "(" is depth levels down, to after its ")".
bool SkipRest(std::string_view text, std::size_t& at, int depth) {
    for (int open = 1; at < text.size();) {
        const char c = text[at++];
        if (c == '"') {
            while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
            // An escape on the last byte moves at one past the end, hence >= and not ==.
            if (at >= text.size()) return false;
            ++at;
        } else if (c == '(') {
            // Keeps Parse's limit on lists: with depth 1, open may reach 64, which puts the
            // innermost list at level 64.
            if (depth + ++open > 65) return false;
        } else if (c == ')' && --open == 0) {
            return true;
        }
    }
    return false;
}

bool Parse(std::string_view text, std::size_t& at, Sexp& out, int depth, std::span<const std::string_view> skipped) {
    // The helper's answers nest a few levels; a deeper one is not an answer.
    if (depth > 64) return false;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at == text.size()) return false;
    const char c = text[at];
    if (c == '(') {
        ++at;
        out.kind = Sexp::Kind::kList;
        out.items.reserve(4);  // most lists are pairs, (key . value), as three items
        for (bool first = true;; first = false) {
            while (at < text.size() && IsSpace(text[at])) ++at;
            if (at == text.size()) return false;
            if (text[at] == ')') {
                ++at;
                return true;
            }
            // The reference holds during the recursion, which adds only to item's own items, not
            // to out.items.
            Sexp& item = out.items.emplace_back();
            if (!Parse(text, at, item, depth + 1, skipped)) return false;
            if (first && item.kind == Sexp::Kind::kSymbol &&
                std::find(skipped.begin(), skipped.end(), item.text) != skipped.end())
                return SkipRest(text, at, depth);
        }
    }
    if (c == ')') return false;
    if (c == '"') {
        ++at;
        out.kind = Sexp::Kind::kString;
        while (at < text.size() && text[at] != '"') {
            if (text[at] == '\\') {
                if (++at == text.size()) return false;
                const char e = text[at];
                out.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                out.text += text[at];
            }
            ++at;
        }
        if (at == text.size()) return false;
        ++at;
        return true;
    }
    // c is no space, parenthesis or quote here, so at least one byte is taken and the list loop
    // advances. Numbers and the dot become symbols too.
    const std::size_t begin = at;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '(' && text[at] != ')' && text[at] != '"') ++at;
    out.kind = Sexp::Kind::kSymbol;
    out.text.assign(text, begin, at - begin);
    return true;
}

}  // namespace

// Looks at direct elements only and returns the first match, a pointer into items that lasts only
// while the tree is unchanged.
const Sexp* Sexp::Find(std::string_view key) const {
    if (kind != Kind::kList) return nullptr;
    for (const Sexp& item : items)
        if (item.kind == Kind::kList && !item.items.empty() && item.items[0].IsSymbol(key)) return &item;
    return nullptr;
}

// The dot is checked as well as the size, since (segment (x) (y)) also has three items.
const Sexp* Sexp::Value(std::string_view key) const {
    const Sexp* pair = Find(key);
    if (pair == nullptr || pair->items.size() != 3 || !pair->items[1].IsSymbol(".")) return nullptr;
    return &pair->items[2];
}

std::optional<Sexp> ParseSexp(std::string_view text, std::span<const std::string_view> skipped) {
    std::size_t at = 0;
    Sexp out;
    if (!Parse(text, at, out, 0, skipped)) return std::nullopt;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at != text.size()) return std::nullopt;
    return out;
}

}  // namespace sorina::writing
