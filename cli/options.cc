#include "cli/options.h"

namespace sorina::cli {
namespace {

void ParseEncoding(std::string_view option, std::string_view value, bool allow_auto,
                   std::optional<Encoding>& out) {
    if (value == "cp932") {
        out = Encoding::Cp932;
    } else if (value == "utf-8") {
        out = Encoding::Utf8;
    } else if (allow_auto && value == "auto") {
        out.reset();
    } else {
        throw UsageError("invalid value '" + std::string(value) + "' for " + std::string(option) +
                         (allow_auto ? " (auto, cp932 or utf-8)" : " (cp932 or utf-8)"));
    }
}

}  // namespace

CliOptions ParseArguments(std::span<const std::string_view> args) {
    CliOptions o;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (options_end || a == "-" || !a.starts_with("-")) {
            o.inputs.emplace_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        // --name=value or --name value; -oOUT or -o OUT.
        std::string_view name = a;
        std::optional<std::string_view> inline_value;
        if (a.starts_with("--")) {
            if (const auto eq = a.find('='); eq != std::string_view::npos) {
                name = a.substr(0, eq);
                inline_value = a.substr(eq + 1);
            }
        } else if (a.starts_with("-o") && a.size() > 2) {
            name = "-o";
            inline_value = a.substr(2);
        }
        auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw UsageError("option " + std::string(name) + " needs a value");
            return args[++i];
        };
        auto flag = [&]() {
            if (inline_value) throw UsageError("option " + std::string(name) + " takes no value");
        };
        if (name == "--to-sorina" || name == "--to-japanese") {
            flag();
            const Direction d = name == "--to-sorina" ? Direction::JtoA : Direction::AtoJ;
            if (o.direction && *o.direction != d)
                throw UsageError("choose one of --to-sorina and --to-japanese");
            o.direction = d;
        } else if (name == "--from") {
            ParseEncoding(name, value(), true, o.from);
        } else if (name == "--to") {
            ParseEncoding(name, value(), false, o.to);
        } else if (name == "-o" || name == "--output") {
            const std::string_view path = value();
            if (path.empty()) throw UsageError("the output file name is empty");
            if (o.output) throw UsageError("only one output file can be given");
            o.output = std::string(path);
        } else if (name == "--strict") {
            flag();
            o.strict = true;
        } else if (name == "--help" || name == "-h") {
            flag();
            o.help = true;
        } else if (name == "--version") {
            flag();
            o.version = true;
        } else {
            throw UsageError("unknown option '" + std::string(a) + "'");
        }
    }
    if (o.help || o.version) return o;
    if (!o.direction) throw UsageError("choose a direction: --to-sorina or --to-japanese");
    if (o.inputs.empty()) o.inputs.emplace_back("-");
    return o;
}

std::string HelpText() {
    return R"(Usage: sorina-tr --to-sorina | --to-japanese [--from auto|cp932|utf-8]
                 [--to cp932|utf-8] [--strict] [-o OUT] [FILE]...
Translates text between Japanese and ソリナ語, kana for kana, as the window does.
Every character that is not a kana of the table passes unchanged, line breaks
included, so the output has as many characters as the input.

  --to-sorina       Japanese to ソリナ語
  --to-japanese     ソリナ語 to Japanese
  --from ENCODING   encoding of the input: auto (the default), cp932 or utf-8
  --to ENCODING     encoding of the output: cp932 or utf-8; the input's by default
  -o, --output OUT  write to OUT instead of standard output. A file OUT is
                    replaced by a new file once the whole run succeeds, and a
                    failed run leaves it as it was; the new file keeps the old
                    one's mode, but not its hard links, nor its owner unless the
                    user may give it. A device, a pipe, or a descriptor such as
                    /dev/stdout or /dev/fd/N is written as the run goes.
  --strict          stop with an error at bytes that do not decode
  -h, --help        show this help and exit
  --version         show the version and exit

With no FILE, or where FILE is -, standard input is read. Each FILE is
translated on its own, and the translations are written one after another.
Without -o, a shell redirect (> OUT, >> OUT) writes into OUT in place, as the
run goes; an input that is the very file being written is refused.

Detection (--from auto), as the window's file commands detect:
  a UTF-8 or UTF-16 byte-order mark names the encoding; otherwise the input is
  UTF-8 if it is valid UTF-8 with some character that is not ASCII, and code
  page 932 if not. The input is streamed, so this is judged on the first MiB
  from the first byte that is not ASCII; bytes after that which are not valid
  UTF-8 are reported as bytes that do not decode, and the warning says so.
  A byte-order mark is kept when the output is UTF-8 or UTF-16 and dropped
  in code page 932. UTF-16 input is written as UTF-16 unless --to is given.

Bytes that do not decode are kept as they are when the output is in the
input's encoding, and written as U+FFFD ("?" in code page 932, which has no
U+FFFD) when it is not; a code page 932 lead byte without its second byte is
always written as "?", since the translated character after it could pair with
it. A warning on standard error names their byte offset, counted from 0. With
--strict they are an error instead.

Exit status:
  0  success, warnings or not
  1  an input could not be read, the output could not be written, or an
     input is the file being written
  2  the command line is not valid
  3  bytes that do not decode, with --strict
  4  a character that the output encoding cannot carry (its line and column,
     both counted from 1, the column in characters, are given)
)";
}

}  // namespace sorina::cli
