/*
 * Checks ParseSexp and the lookups on literal input: a nested answer with escaped strings and
 * dotted pairs, lists read through because their key is in kSkipped, and text that must give
 * nullopt. ASSERT stands where later lines would dereference or index the result, EXPECT where the
 * test can go on. The depth cases build balanced parentheses, so that nesting alone decides them.
 */
#include "engine/writing/sexp.h"

#include <gtest/gtest.h>

#include <string>

namespace sorina::writing {
namespace {

TEST(Sexp, ReadsTheHelpersAnswer) {
    const auto s = ParseSexp(
        R"x(((emacs-event-id . 2)(emacs-session-id . 1)(output . ((preedit . ((cursor . 3)(segment ((annotation . highlight)(value . "政府は")(value-length . 3)(key . "せいふは"))((value . "\"引用\"\\")(key . "いんよう")))))))))x");
    ASSERT_TRUE(s);
    ASSERT_NE(s->Value("emacs-session-id"), nullptr);
    EXPECT_EQ(s->Value("emacs-session-id")->text, "1");
    // Find and not Value, because segment's elements follow its key without a dot.
    const Sexp* segments = s->Value("output")->Value("preedit")->Find("segment");
    ASSERT_NE(segments, nullptr);
    // The key symbol itself and the two segments after it.
    ASSERT_EQ(segments->items.size(), 3u);
    EXPECT_EQ(segments->items[1].Value("value")->text, "政府は");
    EXPECT_EQ(segments->items[1].Value("key")->text, "せいふは");
    EXPECT_EQ(segments->items[2].Value("value")->text, "\"引用\"\\");
    EXPECT_EQ(s->Value("missing"), nullptr);
}

// A skipped list keeps its key alone, what follows it is still read, and it is held to the
// same rules as the rest: closed strings, balanced lists, the depth limit.
TEST(Sexp, ReadsThroughSkippedListsUnderTheSameRules) {
    static constexpr std::string_view kSkipped[] = {"candidates"};
    // The string holds a parenthesis and an escaped quote, neither of which may count towards the
    // list's end.
    const auto s = ParseSexp(R"x(((candidates . ((value . "(\")") (x (y)))) (after . "z")))x", kSkipped);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->items.size(), 2u);
    ASSERT_EQ(s->items[0].items.size(), 1u);
    EXPECT_TRUE(s->items[0].items[0].IsSymbol("candidates"));
    // Cut down to its key, the list no longer has the three items Value needs.
    EXPECT_EQ(s->Value("candidates"), nullptr);
    ASSERT_NE(s->Value("after"), nullptr);
    EXPECT_EQ(s->Value("after")->text, "z");
    // Only a list's first element names it: a value of that name is kept.
    const auto v = ParseSexp(R"x(((key . candidates)))x", kSkipped);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->Value("key")->IsSymbol("candidates"));
    // Each row fails inside the skipped list, thus in SkipRest and not in Parse.
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"string_left_open", R"x(((candidates . "x)))x"},
        {"escape_at_the_end", R"x(((candidates . "x\)x"},
        {"list_left_open", "((candidates (a)"},
        {"too_deep", "((candidates " + std::string(70, '(') + std::string(72, ')')},
    };
    for (const auto& row : bad) EXPECT_FALSE(ParseSexp(row.text, kSkipped)) << row.name;
    // The candidates list is at level 1, so 60 more reach level 61; in too_deep the 64th would
    // reach 65 and is refused.
    std::string deep_enough = "((candidates " + std::string(60, '(') + std::string(62, ')');
    EXPECT_TRUE(ParseSexp(deep_enough, kSkipped));
}

TEST(Sexp, RefusesWhatIsNotOneExpression) {
    for (const char* bad : {"", "(", "(a . \"b)", ")", "(a) (b)", "((a . b)", "\"x\\"}) {
        EXPECT_FALSE(ParseSexp(bad)) << bad;
    }
    // The 66th parenthesis would open a list at level 65, one past the limit.
    std::string deep(100, '(');
    deep += std::string(100, ')');
    EXPECT_FALSE(ParseSexp(deep));
}

}  // namespace
}  // namespace sorina::writing
