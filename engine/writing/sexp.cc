#include "engine/writing/sexp.h"

namespace sorina::writing {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool Parse(std::string_view text, std::size_t& at, Sexp& out, int depth) {
    // The helper's answers nest a few levels; a deeper one is not an answer.
    if (depth > 64) return false;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at == text.size()) return false;
    const char c = text[at];
    if (c == '(') {
        ++at;
        out.kind = Sexp::Kind::kList;
        for (;;) {
            while (at < text.size() && IsSpace(text[at])) ++at;
            if (at == text.size()) return false;
            if (text[at] == ')') {
                ++at;
                return true;
            }
            Sexp item;
            if (!Parse(text, at, item, depth + 1)) return false;
            out.items.push_back(std::move(item));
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
    out.kind = Sexp::Kind::kSymbol;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '(' && text[at] != ')' && text[at] != '"')
        out.text += text[at++];
    return true;
}

}  // namespace

const Sexp* Sexp::Find(std::string_view key) const {
    if (kind != Kind::kList) return nullptr;
    for (const Sexp& item : items)
        if (item.kind == Kind::kList && !item.items.empty() && item.items[0].IsSymbol(key)) return &item;
    return nullptr;
}

const Sexp* Sexp::Value(std::string_view key) const {
    const Sexp* pair = Find(key);
    if (pair == nullptr || pair->items.size() != 3 || !pair->items[1].IsSymbol(".")) return nullptr;
    return &pair->items[2];
}

std::optional<Sexp> ParseSexp(std::string_view text) {
    std::size_t at = 0;
    Sexp out;
    if (!Parse(text, at, out, 0)) return std::nullopt;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at != text.size()) return std::nullopt;
    return out;
}

}  // namespace sorina::writing
