// The command line of sorina-tr.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/translator.h"
#include "engine/kana.h"

namespace sorina::cli {

struct CliOptions {
    bool help = false;
    bool version = false;
    bool list_encodings = false;
    std::optional<Direction> direction;  // set unless help or version
    std::optional<Encoding> from;        // empty: detect
    std::optional<Encoding> to;          // empty: the input's
    bool strict = false;
    bool read_kanji = false;            // --read-kanji: kanji words read as kana first
    bool write_kanji = false;           // --write-kanji: decoded kana written as Japanese by Mozc
    int jobs = 0;                       // --jobs: the threads that read kanji; 0: the cores, at most 8
    std::string dictionary;             // --dictionary: MeCab's dictionary folder; empty: found as MeCab does
    std::optional<std::string> output;  // empty: standard output
    std::vector<std::string> inputs;    // "-" is standard input; never empty
};

// A command line that cannot be run; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any of the command-line names of text::kEncodingNames, in any case.
std::optional<Encoding> EncodingFromName(std::string_view name);
// One line per encoding: its name, then its other names.
std::string ListEncodingsText();

// Whether a locale's character set (nl_langinfo(CODESET)) is UTF-8.
bool IsUtf8Codeset(std::string_view codeset);
// The output's encoding given --to (or not), whether the output is a terminal and the
// locale's character set; empty: the input's.
std::optional<Encoding> OutputEncoding(std::optional<Encoding> to, bool terminal, std::string_view codeset);

// args leaves out the program name. Throws UsageError.
CliOptions ParseArguments(std::span<const std::string_view> args);

std::string HelpText();

}  // namespace sorina::cli
