// sorina-tr: translates files and pipes between Japanese and ソリナ語 with the engine's mapping.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "options.h"
#include "stream.h"

namespace {

using namespace sorina::cli;

// Large enough that system calls cost nothing next to the translation, small enough to
// stay in the cache with the output it gives.
constexpr std::size_t kChunkSize = 1 << 16;

void Message(const std::string& text) { std::fprintf(stderr, "sorina-tr: %s\n", text.c_str()); }

int Translate(const CliOptions& cli) {
    const StreamOptions options{*cli.direction, cli.from, cli.to, cli.strict};
    Output output(cli.output.value_or(""));
    auto buffer = std::make_unique<char[]>(kChunkSize);
    OutputBuffer out;
    for (const std::string& path : cli.inputs) {
        InputFile input(path);
        StreamTranslator translator(options, input.name(), Message);
        while (const std::size_t n = input.Read(buffer.get(), kChunkSize)) {
            translator.Feed({buffer.get(), n}, out);
            output.Write(out.View());
            out.Clear();
        }
        translator.Finish(out);
        output.Write(out.View());
        out.Clear();
    }
    output.Commit();
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    CliOptions cli;
    try {
        cli = ParseArguments(args);
    } catch (const UsageError& e) {
        Message(e.what());
        std::fputs("Try 'sorina-tr --help' for more information.\n", stderr);
        return kExitUsage;
    }
    if (cli.help) {
        std::fputs(HelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitIo;
    }
    if (cli.version) {
        std::fputs("sorina-tr " SORINA_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitIo;
    }
    try {
        return Translate(cli);
    } catch (const CliError& e) {
        Message(e.what());
        return e.exit_code();
    } catch (const std::bad_alloc&) {
        Message("out of memory");
        return kExitIo;
    } catch (const std::exception& e) {
        // The code page 932 tables come from the system's converter; without it nothing runs.
        Message(e.what());
        return kExitIo;
    }
}
