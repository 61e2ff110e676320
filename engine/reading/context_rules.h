// Words whose reading the dictionary gets from the words around them no better than by
// chance (今日 こんにち in formal prose, 生物 なまもの of food, 先生方 せんせいがた): a table
// of patterns over the tokens of a unit, each with the reading it gives.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace sorina::reading {

// One token of a unit as the dictionary cut it.
struct Token {
    std::size_t begin = 0, end = 0;  // bytes in the unit
    std::string_view surface;
    std::string_view feature;  // the dictionary's features, comma-separated
    // Or, for a token without a kanji, where they stand in the dictionary, read only when
    // asked: reading every token's from the dictionary's pages cost more than a tenth of
    // the time spent outside MeCab.
    const char* feature_at = nullptr;
    std::string reading;  // in hiragana; empty when the dictionary has none
    bool kanji = false;   // the surface holds a kanji

    std::string_view Features() const { return feature_at != nullptr ? std::string_view(feature_at) : feature; }
};

// A pattern: the word, what must come right before it and right after it, and words of
// which one must stand near it. Each of before and after is a list of places separated by
// spaces, nearest to the word last in before and first in after; a place is alternatives
// separated by |, each a surface, "@" and the start of the features, or "*" for any token.
// nearby lists surfaces (or their starts) of which one stands within kNearTokens tokens.
struct ContextRule {
    std::string_view name;
    std::string_view word;
    std::string_view reading;
    std::string_view before = {};
    std::string_view after = {};
    std::string_view nearby = {};
};

inline constexpr std::size_t kNearTokens = 8;

std::span<const ContextRule> ContextRules();

// The first rule of rules that fires on tokens[i], or nullptr.
const ContextRule* MatchingRule(std::span<const Token> tokens, std::size_t i, std::span<const ContextRule> rules);

// Gives each token the reading of the first rule that fires on it.
void ApplyContextRules(std::span<Token> tokens);

}  // namespace sorina::reading
