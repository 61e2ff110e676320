#include "engine/writing/sexp.h"

#include <gtest/gtest.h>

namespace sorina::writing {
namespace {

TEST(Sexp, ReadsTheHelpersAnswer) {
    const auto s = ParseSexp(
        R"x(((emacs-event-id . 2)(emacs-session-id . 1)(output . ((preedit . ((cursor . 3)(segment ((annotation . highlight)(value . "政府は")(value-length . 3)(key . "せいふは"))((value . "\"引用\"\\")(key . "いんよう")))))))))x");
    ASSERT_TRUE(s);
    ASSERT_NE(s->Value("emacs-session-id"), nullptr);
    EXPECT_EQ(s->Value("emacs-session-id")->text, "1");
    const Sexp* segments = s->Value("output")->Value("preedit")->Find("segment");
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->items.size(), 3u);
    EXPECT_EQ(segments->items[1].Value("value")->text, "政府は");
    EXPECT_EQ(segments->items[1].Value("key")->text, "せいふは");
    EXPECT_EQ(segments->items[2].Value("value")->text, "\"引用\"\\");
    EXPECT_EQ(s->Value("missing"), nullptr);
}

TEST(Sexp, RefusesWhatIsNotOneExpression) {
    for (const char* bad : {"", "(", "(a . \"b)", ")", "(a) (b)", "((a . b)", "\"x\\"}) {
        EXPECT_FALSE(ParseSexp(bad)) << bad;
    }
    std::string deep(100, '(');
    deep += std::string(100, ')');
    EXPECT_FALSE(ParseSexp(deep));
}

}  // namespace
}  // namespace sorina::writing
