/*
 * Checks how arguments become CliOptions, which command lines are refused and with what words, how
 * encoding names are read and listed, and which encoding the output gets. Most tests are tables of
 * cases run through a loop, so a new rule is usually a new row. Accepted lines are compared field
 * by field; refused ones must throw UsageError with the exact message. The listing is checked
 * twice, as fixed text and then by feeding its names back through EncodingFromName, so a new
 * encoding or alias has to be added to the expected text here as well.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorina::cli {
namespace {

// Takes a vector so that a test can pass a braced list, which then converts to the span
// ParseArguments wants. The views are not copies: whatever they point at must live until the call
// returns, which string literals do.
CliOptions Parse(std::vector<std::string_view> args) { return ParseArguments(args); }

TEST(ParseArguments, AcceptsTheDocumentedForms) {
    CliOptions o = Parse({"--to-sorina"});
    EXPECT_EQ(o.direction, Direction::JtoA);
    EXPECT_FALSE(o.from);
    EXPECT_FALSE(o.to);
    EXPECT_FALSE(o.output);
    // With no file named, inputs holds "-" alone, which keeps the rule that it is never empty.
    EXPECT_EQ(o.inputs, std::vector<std::string>{"-"});

    // Mixes a value in the next argument with one joined by "=", and puts a "-" between two files:
    // it must keep its place in the order rather than be dropped or moved to the end.
    o = Parse({"--to-japanese", "--from", "cp932", "--to=utf-8", "-o", "out.txt", "--strict", "a", "-", "b"});
    EXPECT_EQ(o.direction, Direction::AtoJ);
    EXPECT_EQ(o.from, Encoding::Cp932);
    EXPECT_EQ(o.to, Encoding::Utf8);
    EXPECT_EQ(o.output, "out.txt");
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "-", "b"}));

    // The last --from wins, and auto takes back the utf-8 before it, leaving from empty. After
    // "--" even "--strict" is a file name, so the flag must stay false.
    o = Parse({"--from=utf-8", "--from=auto", "-oout", "--to-sorina", "--", "--strict"});
    EXPECT_FALSE(o.from);
    EXPECT_EQ(o.output, "out");
    EXPECT_FALSE(o.strict);
    EXPECT_EQ(o.inputs, std::vector<std::string>{"--strict"});

    o = Parse({"--to-sorina", "--read-kanji", "--dictionary", "/opt/dic dir", "a"});
    EXPECT_EQ(o.dictionary, "/opt/dic dir");
    EXPECT_EQ(Parse({"--to-sorina", "--read-kanji", "--dictionary=naist"}).dictionary, "naist");
    // An empty dictionary means that none was given. It can't be asked for with "--dictionary=",
    // which the test of refused lines expects to fail.
    EXPECT_EQ(Parse({"--to-sorina", "--read-kanji"}).dictionary, "");
    EXPECT_EQ(Parse({"--to-japanese", "--write-kanji", "--jobs", "3"}).jobs, 3);
    // 32 is the most that --write-kanji accepts; the row with 33 among the refused lines checks
    // the other side of the limit.
    EXPECT_EQ(Parse({"--to-japanese", "--write-kanji", "-j32"}).jobs, 32);

    // Help and version stand without a direction, even with a file on the line, where "a.txt"
    // alone would be refused.
    EXPECT_TRUE(Parse({"--help", "a.txt"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_TRUE(Parse({"-h"}).help);
}

TEST(ParseArguments, RejectsWhatCannotRun) {
    struct Case {
        std::vector<std::string_view> args;
        // The whole text of what(), not a part of it. Messages repeat the option as it was typed,
        // so -t and --to have rows of their own, and auto is listed among the values for --from
        // but not for --to.
        std::string_view message;
    } cases[] = {
        {{}, "choose a direction: --to-sorina or --to-japanese"},
        {{"a.txt"}, "choose a direction: --to-sorina or --to-japanese"},
        {{"--to-sorina", "--to-japanese"}, "choose one of --to-sorina and --to-japanese"},
        {{"--to-sorina", "--from", "latin1"},
         "invalid value 'latin1' for --from (auto, utf-8, cp932, euc-jp, iso-2022-jp, utf-16le, utf-16be; "
         "--list-encodings lists the other names)"},
        {{"--to-sorina", "--to", "auto"},
         "invalid value 'auto' for --to (utf-8, cp932, euc-jp, iso-2022-jp, utf-16le, utf-16be; "
         "--list-encodings lists the other names)"},
        {{"--to-sorina", "-t", "shift_jis2"},
         "invalid value 'shift_jis2' for -t (utf-8, cp932, euc-jp, "
         "iso-2022-jp, utf-16le, utf-16be; --list-encodings lists the other names)"},
        {{"--to-sorina", "-f", ""},
         "invalid value '' for -f (auto, utf-8, cp932, euc-jp, iso-2022-jp, utf-16le, "
         "utf-16be; --list-encodings lists the other names)"},
        {{"--to-sorina", "-t"}, "option -t needs a value"},
        {{"--to-sorina", "-f"}, "option -f needs a value"},
        {{"--list-encodings=all"}, "option --list-encodings takes no value"},
        {{"--to-sorina", "--from"}, "option --from needs a value"},
        {{"--to-sorina", "-o"}, "option -o needs a value"},
        {{"--to-sorina", "-o", "a", "-o", "b"}, "only one output file can be given"},
        {{"--to-sorina", "--output="}, "the output file name is empty"},
        {{"--to-sorina", "--strict=yes"}, "option --strict takes no value"},
        {{"--to-sorina", "-x"}, "unknown option '-x'"},
        {{"--to-sorina", "--dictionary", "/d"}, "--dictionary is for --read-kanji"},
        {{"--to-sorina", "--read-kanji", "--dictionary="}, "the dictionary folder name is empty"},
        {{"--to-sorina", "--read-kanji", "--dictionary"}, "option --dictionary needs a value"},
        {{"--to-japanese", "--jobs", "2"}, "--jobs is for --read-kanji or --write-kanji"},
        {{"--to-japanese", "--write-kanji", "-j", "33"}, "--write-kanji runs at most 32 converters side by side (--jobs)"},
    };
    // A line that is wrongly accepted is recorded without ending the loop, so one run shows all
    // such rows. Only UsageError is caught: another exception type leaves the loop and fails the
    // test.
    for (const Case& c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string_view(e.what()), c.message);
        }
    }
}

// Every name and alias, in the cases people type, through each form of both options.
TEST(ParseArguments, ReadsEncodingNamesInAnyCase) {
    struct Case {
        std::string_view name;
        Encoding encoding;
    } cases[] = {
        {"utf-8", Encoding::Utf8},
        {"UTF-8", Encoding::Utf8},
        {"utf8", Encoding::Utf8},
        {"Utf8", Encoding::Utf8},
        {"cp932", Encoding::Cp932},
        {"CP932", Encoding::Cp932},
        {"sjis", Encoding::Cp932},
        {"SJIS", Encoding::Cp932},
        {"shift_jis", Encoding::Cp932},
        {"Shift_JIS", Encoding::Cp932},
        {"shift-jis", Encoding::Cp932},
        {"windows-31j", Encoding::Cp932},
        {"Windows-31J", Encoding::Cp932},
        {"ms932", Encoding::Cp932},
        {"euc-jp", Encoding::EucJp},
        {"EUC-JP", Encoding::EucJp},
        {"eucjp", Encoding::EucJp},
        {"eucJP", Encoding::EucJp},
        {"iso-2022-jp", Encoding::Iso2022Jp},
        {"ISO-2022-JP", Encoding::Iso2022Jp},
        {"iso2022jp", Encoding::Iso2022Jp},
        {"jis", Encoding::Iso2022Jp},
        {"JIS", Encoding::Iso2022Jp},
        {"utf-16le", Encoding::Utf16LE},
        {"UTF-16LE", Encoding::Utf16LE},
        {"utf16le", Encoding::Utf16LE},
        {"utf-16be", Encoding::Utf16BE},
        {"UTF-16BE", Encoding::Utf16BE},
        {"utf16be", Encoding::Utf16BE},
    };
    for (const Case& c : cases) {
        const std::string n(c.name);
        // The joined arguments are kept in named strings because the lists below hold only views
        // of them; a temporary built inside the list would be gone before Parse reads it.
        const std::string joined_from = "--from=" + n, short_from = "-f" + n;
        const std::string joined_to = "--to=" + n, short_to = "-t" + n;
        // Four spellings of the same request: long and short options, each with the value apart
        // and joined. For "jis" the last one is "-fjis" and "-tjis".
        for (const auto& args : std::vector<std::vector<std::string_view>>{
                 {"--to-sorina", "--from", c.name, "--to", c.name},
                 {"--to-sorina", joined_from, joined_to},
                 {"--to-sorina", "-f", c.name, "-t", c.name},
                 {"--to-sorina", short_from, short_to},
             }) {
            const CliOptions o = Parse(args);
            // args[1] is the first argument after the direction, so a failure tells which of the
            // four forms broke.
            EXPECT_EQ(o.from, c.encoding) << args[1] << " " << c.name;
            EXPECT_EQ(o.to, c.encoding) << args[1] << " " << c.name;
            // Inputs still at its default shows that the value was consumed by its option and not
            // also taken as a file.
            EXPECT_EQ(o.inputs, std::vector<std::string>{"-"}) << args[1] << " " << c.name;
        }
    }
    // auto is read in any case too, and clears the encoding given before it.
    EXPECT_FALSE(Parse({"--to-sorina", "-f", "utf8", "-f", "AUTO"}).from);
    // -t after a given encoding is the last one given, as --to is.
    EXPECT_EQ(Parse({"--to-sorina", "-t", "jis", "--to", "sjis"}).to, Encoding::Cp932);
    // A file named like a short option's value is still a file after --.
    EXPECT_EQ(Parse({"--to-sorina", "--", "-tjis"}).inputs, std::vector<std::string>{"-tjis"});
}

TEST(ParseArguments, ListEncodingsNeedsNoDirection) {
    const CliOptions o = Parse({"--list-encodings"});
    EXPECT_TRUE(o.list_encodings);
    EXPECT_FALSE(o.direction);
    EXPECT_FALSE(Parse({"--to-sorina"}).list_encodings);
}

// Each line names one encoding and then its other names, each of which reads back as it.
TEST(ListEncodingsText, NamesEveryEncodingOnceWithItsAliases) {
    const std::string text = ListEncodingsText();
    // Fixes the order of the encodings, the order of names within a line and the line feed after
    // the last line, which the walk below relies on.
    EXPECT_EQ(text,
              "utf-8 utf8\n"
              "cp932 sjis shift_jis shift-jis windows-31j ms932\n"
              "euc-jp eucjp\n"
              "iso-2022-jp iso2022jp jis\n"
              "utf-16le utf16le\n"
              "utf-16be utf16be\n");
    // Steps from line to line by the line feeds. The first line, "utf-8 utf8", has its line feed
    // at 10, so the next one starts at 11.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const std::optional<Encoding> first = EncodingFromName(line.substr(0, line.find(' ')));
        // Stops the test here, because an empty first would compare equal to the empty result of
        // an unknown alias and the checks below would pass for nothing.
        ASSERT_TRUE(first) << line;
        std::size_t w = 0;
        while (w < line.size()) {
            // The last name has no space after it, so find gives npos and min turns that into the
            // line's end. In "utf-8 utf8" w goes 0, 6, 11, and 11 is past the length of 10, which
            // ends the loop.
            const std::size_t sp = std::min(line.find(' ', w), line.size());
            EXPECT_EQ(EncodingFromName(line.substr(w, sp - w)), first) << line;
            w = sp + 1;
        }
        start = end + 1;
    }
}

// UTF-8 on a terminal of a UTF-8 locale when --to is not given; the input's encoding
// everywhere else.
TEST(OutputEncoding, IsUtf8OnlyOnAUtf8TerminalWithoutTo) {
    struct Case {
        std::optional<Encoding> to;
        bool terminal;
        std::string_view codeset;
        // Empty stands for keeping the input's encoding, not for an error.
        std::optional<Encoding> expected;
    } cases[] = {
        {std::nullopt, true, "UTF-8", Encoding::Utf8},         {std::nullopt, true, "utf8", Encoding::Utf8},
        {std::nullopt, false, "UTF-8", std::nullopt},          {std::nullopt, true, "ANSI_X3.4-1968", std::nullopt},
        {std::nullopt, true, "EUC-JP", std::nullopt},          {std::nullopt, true, "", std::nullopt},
        {Encoding::Cp932, true, "UTF-8", Encoding::Cp932},     {Encoding::EucJp, false, "UTF-8", Encoding::EucJp},
        {Encoding::Utf16LE, true, "UTF-8", Encoding::Utf16LE},
    };
    // The rows with --to set expect that encoding back whatever the terminal and the locale are;
    // the others get UTF-8 only when both conditions hold, with "utf8" counting as the same
    // character set as "UTF-8" and an empty name as not UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(OutputEncoding(c.to, c.terminal, c.codeset), c.expected)
            << c.codeset << (c.terminal ? " terminal" : " file") << (c.to ? " with --to" : "");
}

}  // namespace
}  // namespace sorina::cli
