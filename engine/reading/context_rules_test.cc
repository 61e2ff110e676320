/*
 * Tests the context rules on sentences written as short token strings, without needing the
 * dictionary. A builder turns such a string into tokens with byte positions and the index of the
 * marked word. The first test asks which rule fires there, and ends by checking that the table has
 * no rule left unshown; the second runs the pass that writes readings and checks that the
 * neighbours keep theirs.
 */
#include "engine/reading/context_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/reading/kanji_text.h"

namespace sorina::reading {
namespace {

// Tokens written "surface/features" and separated by spaces, as MeCab cuts the sentence;
// "_" stands for a blank MeCab skips. The word the rule is asked about is marked with "*".
struct Built {
    // Their surfaces and features are views into store, so a Built may be moved, but a copy's
    // tokens would still point into the original's strings.
    std::vector<Token> tokens;
    std::vector<std::string> store;
    std::size_t word = 0;
};

// Tokens need exactly one space between them, as an empty part would have no front() to read.
// Without a * the word is token 0.
Built Build(std::string_view tokens) {
    Built b;
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < tokens.size();) {
        std::size_t sp = tokens.find(' ', at);
        if (sp == std::string_view::npos) sp = tokens.size();
        parts.push_back(tokens.substr(at, sp - at));
        at = sp + 1;
    }
    // At most two strings per part, reserved ahead: growth would move the strings and leave the
    // views of earlier tokens dangling.
    b.store.reserve(parts.size() * 2);
    std::size_t offset = 0;
    for (std::string_view p : parts) {
        if (p == "_") {
            // A blank takes a byte but gives no token: in 会議 _ を the first ends at 6 and the
            // second begins at 7, so they are not adjacent.
            ++offset;
            continue;
        }
        if (p.front() == '*') {
            // The index this token will have once pushed; blanks are not counted.
            b.word = b.tokens.size();
            p.remove_prefix(1);
        }
        const std::size_t slash = p.find('/');
        b.store.emplace_back(p.substr(0, slash));
        const std::string& surface = b.store.back();
        b.store.emplace_back(slash == std::string_view::npos ? "名詞,一般" : p.substr(slash + 1));
        Token t;
        t.begin = offset;
        t.end = offset + surface.size();
        t.surface = surface;
        t.feature = b.store.back();
        t.kanji = HasKanji(surface);
        offset = t.end;
        b.tokens.push_back(t);
    }
    return b;
}

TEST(ContextRules, EachFiresWhereItMustAndNotWhereItMustNot) {
    // The sentences with nullptr are near misses: 人気 が ない 歌手 has the right tokens after the word
    // but nothing from the rule's nearby list.
    const struct {
        const char* tokens;
        const char* rule;  // nullptr: none fires
    } cases[] = {
        {"*今日/名詞,副詞可能 の/助詞 日本 社会", "今日 of the present age"},
        {"*今日/名詞,副詞可能 の/助詞 天気", nullptr},
        {"*今日/名詞,副詞可能 で/助詞 は/助詞", "今日では"},
        {"*今日/名詞,副詞可能 は/助詞 寒い", nullptr},
        {"*今日/名詞,副詞可能 に/助詞 至る/動詞", "今日に至る"},
        {"*今日/名詞,副詞可能 に/助詞 会う/動詞", nullptr},
        {"会議/名詞,サ変接続 を/助詞 *行っ/動詞 た/助動詞", "行う after a noun of activity and を"},
        {"公園/名詞,一般 に/助詞 *行っ/動詞 た/助動詞", nullptr},
        {"会議/名詞,サ変接続 _ を/助詞 *行っ/動詞", nullptr},
        {"*生物 は/助詞 早め に/助詞 召し上がり/動詞", "生物 of food"},
        {"海 の/助詞 *生物", nullptr},
        {"一/名詞,数 枚/名詞,接尾,助数詞 *上手", "一枚上手"},
        {"料理 が/助詞 *上手", nullptr},
        {"あの/連体詞 *方/名詞,非自立", "方 of a person after あの"},
        {"この/連体詞 *方/名詞,非自立 が/助詞", nullptr},
        {"先生 *方/名詞,接尾,一般", "方 after people"},
        {"読み/動詞 *方/名詞,接尾,特殊", nullptr},
        {"三/名詞,数 時/名詞,接尾,助数詞 *十分", "十分 as minutes after a time"},
        {"車 で/助詞 *十分", "十分 as minutes after a means of going"},
        {"*十分/名詞,形容動詞語幹 ほど/助詞", "十分 as minutes before a span"},
        {"時間 は/助詞 *十分/名詞,形容動詞語幹 に/助詞 ある/動詞", nullptr},
        {"*市場 で/助詞 魚 を/助詞 買っ/動詞 た/助動詞", "市場 of a market place"},
        {"*市場 の/助詞 動向 を/助詞 分析/名詞,サ変接続", nullptr},
        {"*人気 の/助詞 ない/形容詞 道", "人気 of people about"},
        {"*人気 が/助詞 ない/形容詞 公園", "人気 of people about, empty"},
        {"*人気 が/助詞 ない/形容詞 歌手", nullptr},
        {"*人気 が/助詞 ある/動詞", nullptr},
        {"*一行 ずつ/助詞 読む/動詞", "一行 of text, counted"},
        {"*一行 を/助詞 空け/動詞 て/助詞", "一行 of text"},
        {"*一行 は/助詞 無事 に/助詞 着い/動詞 た/助動詞", nullptr},
        {"*何/名詞,代名詞 人/名詞,接尾,助数詞", "何 before a counter"},
        {"*何/名詞,代名詞 曜日", "何 before 曜日 and counters"},
        {"*何/名詞,代名詞 を/助詞 食べ/動詞", nullptr},
        {"来月/名詞,副詞可能 の/助詞 *一日", "一日 of the month"},
        {"*一日 に/助詞 三/名詞,数 回/名詞,接尾,助数詞", nullptr},
        {"一日中/名詞,副詞可能 *雨/名詞,接尾,一般", "雨 after a span of the day"},
        {"暴風/名詞,一般 *雨/名詞,接尾,一般", nullptr},
        {"負 の/助詞 *値", "値 of a quantity"},
        {"*値/名詞,一般 を/助詞 返す/動詞", "値 returned or given"},
        {"*値/名詞,一般 が/助詞 上がっ/動詞 た/助動詞", nullptr},
        {"の/助詞 *間/名詞,非自立 で/助詞", "間 after の"},
        {"一/名詞,数 週/名詞,接尾,助数詞 *間/名詞,接尾", nullptr},
    };
    std::set<std::string_view> fired;
    for (const auto& c : cases) {
        const Built b = Build(c.tokens);
        const ContextRule* r = MatchingRule(b.tokens, b.word, ContextRules());
        if (c.rule == nullptr) {
            EXPECT_EQ(r, nullptr) << c.tokens << ": " << (r ? r->name : "");
        } else {
            // ASSERT rather than EXPECT, since the next line reads through r.
            ASSERT_NE(r, nullptr) << c.tokens;
            EXPECT_EQ(r->name, c.rule) << c.tokens;
            fired.insert(r->name);
        }
    }
    // No rule of the table goes without a sentence that shows it.
    for (const ContextRule& r : ContextRules()) EXPECT_TRUE(fired.count(r.name)) << r.name;
}

TEST(ContextRules, TheReadingOfTheRuleReplacesTheDictionarysAndOnlyOnItsWord) {
    Built b = Build("会議/名詞,サ変接続 を/助詞 *行っ/動詞 た/助動詞");
    // The same reading on each token beforehand shows which ones the pass wrote to: just 行っ, at
    // index 2.
    for (Token& t : b.tokens) t.reading = "x";
    ApplyContextRules(b.tokens);
    const std::vector<std::string> want = {"x", "x", "おこなっ", "x"};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(b.tokens[i].reading, want[i]) << i;
}

}  // namespace
}  // namespace sorina::reading
