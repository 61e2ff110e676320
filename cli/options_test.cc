#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorina::cli {
namespace {

CliOptions Parse(std::vector<std::string_view> args) { return ParseArguments(args); }

TEST(ParseArguments, AcceptsTheDocumentedForms) {
    CliOptions o = Parse({"--to-sorina"});
    EXPECT_EQ(o.direction, Direction::JtoA);
    EXPECT_FALSE(o.from);
    EXPECT_FALSE(o.to);
    EXPECT_FALSE(o.output);
    EXPECT_EQ(o.inputs, std::vector<std::string>{"-"});

    o = Parse({"--to-japanese", "--from", "cp932", "--to=utf-8", "-o", "out.txt", "--strict", "a", "-", "b"});
    EXPECT_EQ(o.direction, Direction::AtoJ);
    EXPECT_EQ(o.from, Encoding::Cp932);
    EXPECT_EQ(o.to, Encoding::Utf8);
    EXPECT_EQ(o.output, "out.txt");
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "-", "b"}));

    o = Parse({"--from=utf-8", "--from=auto", "-oout", "--to-sorina", "--", "--strict"});
    EXPECT_FALSE(o.from);
    EXPECT_EQ(o.output, "out");
    EXPECT_FALSE(o.strict);
    EXPECT_EQ(o.inputs, std::vector<std::string>{"--strict"});

    EXPECT_TRUE(Parse({"--help", "a.txt"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_TRUE(Parse({"-h"}).help);
}

TEST(ParseArguments, RejectsWhatCannotRun) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view message;
    } cases[] = {
        {{}, "choose a direction: --to-sorina or --to-japanese"},
        {{"a.txt"}, "choose a direction: --to-sorina or --to-japanese"},
        {{"--to-sorina", "--to-japanese"}, "choose one of --to-sorina and --to-japanese"},
        {{"--to-sorina", "--from", "sjis"}, "invalid value 'sjis' for --from (auto, cp932 or utf-8)"},
        {{"--to-sorina", "--to", "auto"}, "invalid value 'auto' for --to (cp932 or utf-8)"},
        {{"--to-sorina", "--from"}, "option --from needs a value"},
        {{"--to-sorina", "-o"}, "option -o needs a value"},
        {{"--to-sorina", "-o", "a", "-o", "b"}, "only one output file can be given"},
        {{"--to-sorina", "--output="}, "the output file name is empty"},
        {{"--to-sorina", "--strict=yes"}, "option --strict takes no value"},
        {{"--to-sorina", "-x"}, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string_view(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace sorina::cli
