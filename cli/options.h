// The command line of sorina-tr.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/kana.h"
#include "cli/translator.h"

namespace sorina::cli {

struct CliOptions {
    bool help = false;
    bool version = false;
    std::optional<Direction> direction;  // set unless help or version
    std::optional<Encoding> from;        // empty: detect
    std::optional<Encoding> to;          // empty: the input's
    bool strict = false;
    std::optional<std::string> output;   // empty: standard output
    std::vector<std::string> inputs;     // "-" is standard input; never empty
};

// A command line that cannot be run; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// args leaves out the program name. Throws UsageError.
CliOptions ParseArguments(std::span<const std::string_view> args);

std::string HelpText();

}  // namespace sorina::cli
