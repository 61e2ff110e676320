/*
 * Corrects the readings of words that depend on their neighbours. A static table pairs a word with
 * patterns for the tokens before, after and near it; one predicate tests a pattern at one
 * position, and both the search for a rule and the pass over a unit go through it. The first rule
 * in table order wins in both. Patterns look at surfaces, features and byte positions but not at
 * readings, so a reading replaced on one token cannot change what fires on the next.
 */
#include "engine/reading/context_rules.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sorina::reading {
namespace {

// Order counts among rows of the same word, since the first that fires gives the reading. The word
// must equal a token's whole surface, so 行う stands here as 行っ. ApplyContextRules passes over
// tokens without a kanji, so a word in kana alone would get no reading there.
constexpr ContextRule kRules[] = {
    {"今日 of the present age", "今日", "こんにち", "", "の 社会|日本|世界|時代|文明|国際|科学"},
    {"今日では", "今日", "こんにち", "", "で は"},
    {"今日に至る", "今日", "こんにち", "", "に 至る|至っ|至り|至ら|至れ"},
    {"行う after a noun of activity and を", "行っ", "おこなっ", "@名詞,サ変接続 を"},
    {"生物 of food", "生物", "なまもの", "", "", "召し上がり|召し上がっ|早め|冷蔵|傷み|腐|食べ|持ち込み|鮮度|刺身"},
    {"一枚上手", "上手", "うわて", "枚"},
    {"方 of a person after あの", "方", "かた", "あの|どの"},
    {"方 after people", "方", "がた",
     "先生|先輩|皆様|皆さん|あなた|貴方|奥様|お客様|親御さん|議員|委員|役員|教員|社員|職員|選手"},
    {"十分 as minutes after a time", "十分", "じゅっぷん", "時"},
    {"十分 as minutes after a means of going", "十分", "じゅっぷん", "で|歩い|て"},
    {"十分 as minutes before a span", "十分", "じゅっぷん", "",
     "ほど|くらい|ぐらい|程度|後|前|間|以内|おき|遅れ|遅刻|待っ|待た|かかる|かかっ|かかり|経っ|たっ"},
    {"市場 of a market place", "市場", "いちば", "", "",
     "魚|野菜|果物|買っ|買う|買い|売っ|売る|新鮮|露店|屋台|値切|朝市"},
    {"人気 of people about", "人気", "ひとけ", "", "の ない|無い|なく|無く|なかっ|無かっ"},
    {"人気 of people about, empty", "人気", "ひとけ", "", "が ない|無い|なく|無く|なかっ|無かっ",
     "夜|道|通り|公園|路地|静|寂し|場所|駅|森|街|廊下|部屋|建物|家|校舎|辺り"},
    {"一行 of text, counted", "一行", "いちぎょう", "", "ずつ|ごと|目|おき"},
    {"一行 of text", "一行", "いちぎょう", "", "",
     "文字|書い|書く|書き|読|コード|ファイル|テキスト|入力|出力|空け|表示|追加|削除|コメント|改行"},
    {"何 before a counter", "何", "なん", "", "@名詞,接尾,助数詞"},
    {"何 before 曜日 and counters", "何", "なん", "",
     "曜日|時|時間|人|回|度|歳|年|月|日|本|枚|個|階|分|秒|番|冊|匹|杯|週|週間|ヶ月|か月|カ月|百|千|万|十|倍"},
    {"一日 of the month", "一日", "ついたち", "来月|今月|先月|翌月|前月|再来月|毎月 の"},
    {"雨 after a span of the day", "雨", "あめ", "一日中|一晩中|夜中|日中|年中|朝から"},
    {"値 of a quantity", "値", "あたい",
     "負|正|初期|最大|最小|絶対|平均|戻り|測定|変数|関数|引数|数|配列|要素|設定|入力|出力|返り の"},
    {"値 returned or given", "値", "あたい", "", "を 返す|返し|返さ|代入|設定|指定"},
    {"間 after の", "間", "あいだ", "の"},
};

// Empty parts are dropped, so an empty pattern gives an empty list, which Fires takes as no
// condition, and Matches can call front() on each part. The parts are views into s.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        const std::size_t at = s.find(sep);
        std::string_view part = s.substr(0, at);
        if (!part.empty()) out.push_back(part);
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    return out;
}

bool Matches(const Token& t, std::string_view place) {
    for (std::string_view alt : Split(place, '|')) {
        if (alt == "*") return true;
        // @ compares the start of the features, so @名詞,サ変接続 fits whatever fields follow; a plain
        // alternative must be the whole surface.
        if (alt.front() == '@' ? t.Features().starts_with(alt.substr(1)) : t.surface == alt) return true;
    }
    return false;
}

// Consecutive tokens only: the pattern does not reach over a token the dictionary skipped
// (a blank), which MeCab leaves as a gap between tokens.
bool Adjacent(const Token& a, const Token& b) { return a.end == b.begin; }

bool Fires(std::span<const Token> tokens, std::size_t i, const ContextRule& r) {
    if (tokens[i].surface != r.word) return false;
    const std::vector<std::string_view> before = Split(r.before, ' ');
    if (before.size() > i) return false;
    for (std::size_t k = 0; k < before.size(); ++k) {
        // Places fall on the tokens just before i in reading order: with two places and i = 5 they
        // are tokens 3 and 4. The adjacency test of the last place ties it to the word itself.
        const std::size_t at = i - before.size() + k;
        if (!Adjacent(tokens[at], tokens[at + 1]) || !Matches(tokens[at], before[k])) return false;
    }
    const std::vector<std::string_view> after = Split(r.after, ' ');
    for (std::size_t k = 0; k < after.size(); ++k) {
        const std::size_t at = i + 1 + k;
        if (at >= tokens.size() || !Adjacent(tokens[at - 1], tokens[at]) || !Matches(tokens[at], after[k]))
            return false;
    }
    if (!r.nearby.empty()) {
        const std::vector<std::string_view> near = Split(r.nearby, '|');
        // The comparison keeps i - kNearTokens from wrapping below zero. In a long unit i = 3
        // gives tokens 0 to 11, the word itself left out. Gaps between tokens do not matter here.
        const std::size_t from = i > kNearTokens ? i - kNearTokens : 0;
        const std::size_t to = std::min(tokens.size(), i + kNearTokens + 1);
        bool found = false;
        for (std::size_t k = from; k < to && !found; ++k) {
            if (k == i) continue;
            for (std::string_view w : near) found |= tokens[k].surface.starts_with(w);
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

std::span<const ContextRule> ContextRules() { return kRules; }

const ContextRule* MatchingRule(std::span<const Token> tokens, std::size_t i, std::span<const ContextRule> rules) {
    for (const ContextRule& r : rules)
        if (Fires(tokens, i, r)) return &r;
    return nullptr;
}

void ApplyContextRules(std::span<Token> tokens) {
    // The words of the table, so that a token that is none of them costs one look-up.
    static const std::unordered_map<std::string_view, std::vector<const ContextRule*>> by_word = [] {
        std::unordered_map<std::string_view, std::vector<const ContextRule*>> m;
        // Rows are appended in table order, so the first to fire is the one MatchingRule would
        // return. Keys and pointers refer to kRules, which lives as long as the program.
        for (const ContextRule& r : kRules) m[r.word].push_back(&r);
        return m;
    }();
    // The first three bytes of the words, as numbers, so that most tokens are passed without
    // hashing.
    auto start = [](std::string_view w) {
        return std::uint32_t{static_cast<std::uint8_t>(w[0])} << 16 | std::uint32_t{static_cast<std::uint8_t>(w[1])} << 8 |
               static_cast<std::uint8_t>(w[2]);
    };
    static const std::vector<std::uint32_t> starts = [&] {
        std::vector<std::uint32_t> v;
        for (const ContextRule& r : kRules)
            if (std::find(v.begin(), v.end(), start(r.word)) == v.end()) v.push_back(start(r.word));
        return v;
    }();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view surface = tokens[i].surface;
        // The length test must come before start, which reads three bytes unchecked. 一行 and 一日
        // share one start, so a hit here still needs the look-up by whole word.
        if (!tokens[i].kanji || surface.size() < 3 ||
            std::find(starts.begin(), starts.end(), start(surface)) == starts.end())
            continue;
        const auto it = by_word.find(surface);
        if (it == by_word.end()) continue;
        for (const ContextRule* r : it->second) {
            if (Fires(tokens, i, *r)) {
                tokens[i].reading = std::string(r->reading);
                break;
            }
        }
    }
}

}  // namespace sorina::reading
