/*
 * Turns the command line into a checked CliOptions and produces the texts that the informational
 * options print. The arguments are walked once from left to right, each option taking its value
 * from its own argument or from the next one. Rules that span several options are checked after
 * the walk, so the order in which they were typed does not matter. Encoding names are looked up in
 * one table, which also serves the name listing, the error message for a bad encoding and the test
 * of the terminal's character set. Anything invalid leaves as a UsageError, which main reports
 * before any input is opened.
 */
#include "cli/options.h"

#include <algorithm>

#include "engine/messages.h"
#include "engine/text/html.h"
#include "engine/writing/mozc_converter.h"

namespace sorina::cli {
namespace {

// The four-iterator form of std::equal also compares the lengths, so a name that is only the
// beginning of another does not match it: "utf" is not "utf-8".
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return text::AsciiLower(x) == text::AsciiLower(y); });
}

}  // namespace

// Goes through the table in order and returns the first match. Unused name slots are empty, and
// skipping them matters: without the test, an empty value as in "--from=" would match such a slot
// and quietly select an encoding.
std::optional<Encoding> EncodingFromName(std::string_view name) {
    for (const text::EncodingNames& e : text::kEncodingNames)
        for (std::string_view n : e.command_line)
            if (!n.empty() && SameName(n, name)) return e.encoding;
    return std::nullopt;
}

// One line per encoding, its names separated by single spaces.
std::string ListEncodingsText() {
    std::string s;
    for (const text::EncodingNames& e : text::kEncodingNames) {
        // Tracks whether a name has been written on this line rather than whether the slot is the
        // first, so an empty slot at any place leaves no stray space.
        bool first = true;
        for (std::string_view n : e.command_line) {
            if (n.empty()) continue;
            s += first ? "" : " ";
            s += n;
            first = false;
        }
        s += '\n';
    }
    return s;
}

// An unknown or empty codeset gives nullopt, which compares unequal to Encoding::Utf8, so the
// answer is then false.
bool IsUtf8Codeset(std::string_view codeset) { return EncodingFromName(codeset) == Encoding::Utf8; }

// An empty result means that the output keeps the input's encoding, which may only be known once
// the input has been examined. An explicit choice wins even on a terminal: "--to cp932" stays
// cp932 where the locale is UTF-8.
std::optional<Encoding> OutputEncoding(std::optional<Encoding> to, bool terminal, std::string_view codeset) {
    if (to) return to;
    // A terminal shows what the locale says it shows; anywhere else the bytes keep the
    // input's encoding, as a filter should.
    if (terminal && IsUtf8Codeset(codeset)) return Encoding::Utf8;
    return std::nullopt;
}

namespace {

// Writes out only when the value is accepted. "auto" is stored as an empty optional, so a later
// "--from auto" undoes an earlier "--from cp932". Where allow_auto is false, "auto" gets no
// special treatment and is looked up like any other name.
void ParseEncoding(std::string_view option, std::string_view value, bool allow_auto, std::optional<Encoding>& out) {
    if (allow_auto && SameName(value, "auto")) {
        out.reset();
    } else if (const std::optional<Encoding> e = EncodingFromName(value)) {
        out = *e;
    } else {
        // Starting with "auto" or with nothing lets the loop decide on the comma by whether names
        // is still empty. Only the first name of each encoding is shown.
        std::string names = allow_auto ? "auto" : "";
        for (const text::EncodingNames& e : text::kEncodingNames)
            names += (names.empty() ? "" : ", ") + std::string(e.command_line[0]);
        throw UsageError(Fill("invalid value '%1' for %2 (%3; --list-encodings lists the other names)",
                              {value, option, names}));
    }
}

}  // namespace

// Expects the arguments without the program's name, as main passes them. File names and paths are
// copied into strings, so the result does not depend on the views in args.
CliOptions ParseArguments(std::span<const std::string_view> args) {
    CliOptions o;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // A lone "-" has to be tested before the prefix, or it would be taken for an option. After
        // "--" even "--strict" is a file name. An empty argument does not start with "-" and so
        // counts as an input too.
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
        // Unset and empty differ: "--output=" carries an empty value, which is refused below,
        // while "--output" takes the next argument.
        std::optional<std::string_view> inline_value;
        if (a.starts_with("--")) {
            // Splits at the first "=", so the value may contain more of them: "--output=a=b" names
            // the file "a=b".
            if (const auto eq = a.find('='); eq != std::string_view::npos) {
                name = a.substr(0, eq);
                inline_value = a.substr(eq + 1);
            }
        } else if (a.size() > 2 &&
                   (a.starts_with("-o") || a.starts_with("-f") || a.starts_with("-t") || a.starts_with("-j"))) {
            // "-fcp932" becomes "-f" with the value "cp932". An equals sign is not dropped here:
            // "-o=x" names the file "=x". Other short options are left whole, so "-hx" ends up as
            // unknown.
            name = a.substr(0, 2);
            inline_value = a.substr(2);
        }
        // Call it once per option at most, since it moves i past the argument it takes. The next
        // argument is taken whatever it looks like: "-o --strict" writes to a file called
        // "--strict".
        auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw UsageError(Fill("option %1 needs a value", {name}));
            return args[++i];
        };
        // Each option without a value calls this first, so that "--strict=no" is an error instead
        // of turning strict on.
        auto flag = [&]() {
            if (inline_value) throw UsageError(Fill("option %1 takes no value", {name}));
        };
        if (name == "--to-sorina" || name == "--to-japanese") {
            flag();
            const Direction d = name == "--to-sorina" ? Direction::JtoA : Direction::AtoJ;
            // Repeating the same direction is harmless; only two different ones conflict.
            if (o.direction && *o.direction != d) throw UsageError(_("choose one of --to-sorina and --to-japanese"));
            o.direction = d;
        } else if (name == "--from" || name == "-f") {
            ParseEncoding(name, value(), true, o.from);
        } else if (name == "--to" || name == "-t") {
            ParseEncoding(name, value(), false, o.to);
        } else if (name == "--list-encodings") {
            flag();
            o.list_encodings = true;
        } else if (name == "-o" || name == "--output") {
            const std::string_view path = value();
            if (path.empty()) throw UsageError(_("the output file name is empty"));
            // Unlike --from and --to, where the last one given wins, a second output is refused
            // even if it names the same file.
            if (o.output) throw UsageError(_("only one output file can be given"));
            o.output = std::string(path);
        } else if (name == "--read-kanji") {
            flag();
            o.read_kanji = true;
        } else if (name == "--write-kanji") {
            flag();
            o.write_kanji = true;
        } else if (name == "--jobs" || name == "-j") {
            const std::string_view v = value();
            int n = 0;
            for (char c : v) {
                // Testing n before it is multiplied keeps it at 10009 or less, so a long run of
                // digits cannot overflow. "99999" goes 9, 99, 999, 9999 and then becomes -1 at the
                // fifth digit; "300" passes the loop and is refused by the range check.
                if (c < '0' || c > '9' || n > 1000) {
                    n = -1;
                    break;
                }
                n = n * 10 + (c - '0');
            }
            // An empty value leaves n at 0. Zero must be refused because jobs == 0 stands for "not
            // given", both in the checks below and in ReadingJobs.
            if (v.empty() || n < 1 || n > 256)
                throw UsageError(Fill("invalid value '%1' for %2 (a number of threads from 1 to 256)", {v, name}));
            o.jobs = n;
        } else if (name == "--dictionary") {
            const std::string_view dir = value();
            // An empty dictionary stands for "not given" in the check after the loop, so an empty
            // name cannot be let through as a value.
            if (dir.empty()) throw UsageError(_("the dictionary folder name is empty"));
            o.dictionary = std::string(dir);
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
            throw UsageError(Fill("unknown option '%1'", {a}));
        }
    }
    // Lets "--help" work without a direction. The loop has already run to its end, so an unknown
    // option beside it is still an error. The inputs may be empty in this result.
    if (o.help || o.version || o.list_encodings) return o;
    // The checks below, and Translate after them, dereference direction without testing it again.
    if (!o.direction) throw UsageError(_("choose a direction: --to-sorina or --to-japanese"));
    if (o.read_kanji && *o.direction != Direction::JtoA)
        throw UsageError(_("--read-kanji reads Japanese text: it goes with --to-sorina"));
    if (o.write_kanji && *o.direction != Direction::AtoJ)
        throw UsageError(_("--write-kanji writes the decoded text as Japanese: it goes with --to-japanese"));
    if (o.jobs != 0 && !o.read_kanji && !o.write_kanji) throw UsageError(_("--jobs is for --read-kanji or --write-kanji"));
    // Each converter is a Mozc server of its own.
    if (o.write_kanji && o.jobs > writing::kMaxPrivateHomes)
        throw UsageError(Fill("--write-kanji runs at most %1 converters side by side (--jobs)",
                              {std::to_string(writing::kMaxPrivateHomes)}));
    if (!o.dictionary.empty() && !o.read_kanji) throw UsageError(_("--dictionary is for --read-kanji"));
    // Added last, so that Translate has at least one input to go through.
    if (o.inputs.empty()) o.inputs.emplace_back("-");
    return o;
}

std::string HelpText() {
    // A message for each paragraph, so that a change to one leaves the others translated.
    std::string text;
    // The numbers in these paragraphs are plain text: the 8 threads for reading kanji repeat
    // kMaxReadingJobs in main.cc and have to be changed along with it.
    text += _(R"(Usage: sorina-tr --to-sorina | --to-japanese [-f|--from ENCODING]
                 [-t|--to ENCODING] [--strict] [-o OUT] [FILE]...
       sorina-tr --to-sorina --read-kanji [-j|--jobs N] [--dictionary DIR] [...] [FILE]...
       sorina-tr --to-japanese --write-kanji [-j|--jobs N] [...] [FILE]...
       sorina-tr --list-encodings
Translates text between Japanese and ソリナ語, kana for kana, as the window does.
Every character that is not a kana of the table passes unchanged, line breaks
included. A kana and the voicing mark after it (ｶﾞ, or か and U+3099) are
translated as the one voiced kana, so the output is shorter by the marks.

  --to-sorina       Japanese to ソリナ語
  --to-japanese     ソリナ語 to Japanese
  -f, --from ENCODING
                    encoding of the input: auto (the default) or an encoding
  -t, --to ENCODING encoding of the output; by default UTF-8 on a terminal whose
                    locale is UTF-8, else the input's (a file or a pipe gets the
                    input's bytes back in their own encoding)
  --read-kanji      with --to-sorina: read every kanji word as its kana first
                    (MeCab with the IPAdic dictionary), so that the whole text
                    is ciphered; everything else passes as without it. Kanji
                    the dictionary does not know stay, and a warning gives
                    their count and where the first stood
  --write-kanji     with --to-japanese: write the decoded kana as Japanese, in
                    kanji and kana, with the converter Mozc (Debian packages
                    mozc-server and emacs-mozc-bin; not as root). Homophones
                    are its guesses; everything but kana passes unchanged
  -j, --jobs N      threads that read kanji (default: the cores, at most 8),
                    or with --write-kanji converters side by side (default:
                    the cores, at most 4); the output keeps the input's order
  --dictionary DIR  with --read-kanji: MeCab's dictionary folder (UTF-8);
                    by default the dicdir of MeCab's configuration, then
                    /var/lib/mecab/dic/debian
  --list-encodings  show the encodings and the other names they go by, and exit
  -o, --output OUT  write to OUT instead of standard output. A file OUT is
                    replaced by a new file once the whole run succeeds, and a
                    failed run leaves it as it was; the new file keeps the old
                    one's mode, but not its hard links, nor its owner unless the
                    user may give it. A device, a pipe, or a descriptor such as
                    /dev/stdout or /dev/fd/N is written as the run goes.
  --strict          stop with an error at bytes that do not decode, and at a
                    character that code page 932 output would read back as
                    another, whichever comes first in the input
  -h, --help        show this help and exit
  --version         show the version and exit
)");
    // The blank lines between paragraphs are added outside the messages, so no translation has to
    // carry them.
    text += "\n";
    // Written out by hand, unlike ListEncodingsText, which follows the table: a new encoding or
    // name has to be added here as well.
    text += _(R"(Encodings, named in any case: utf-8 (utf8), cp932 (sjis, shift_jis,
windows-31j: code page 932, Shift_JIS as Windows writes it), euc-jp (eucjp),
iso-2022-jp (jis), utf-16le, utf-16be.
)");
    text += "\n";
    // Describes what Translate does: it catches InputError for each input and goes on, then
    // returns before the output's Commit if one failed. Other errors leave its loop at once.
    text += _(R"(With no FILE, or where FILE is -, standard input is read. Each FILE is
translated on its own, and the translations are written one after another.
Without -o, a shell redirect (> OUT, >> OUT) writes into OUT in place, as the
run goes; an input that is the very file being written is refused.
An input that cannot be read, or is refused, is told and the other inputs are
still translated; the run then ends with exit status 1, and a file OUT of -o
is left as it was. An error of the translation or of the output ends the run
at once. Messages show control characters and bytes that are not UTF-8 in file
names as \xHH, byte by byte, and a backslash as \\.
)");
    text += "\n";
    text += _(R"(Detection (--from auto), as the window's file commands detect:
  a UTF-8 or UTF-16 byte-order mark names the encoding; otherwise escape
  sequences in 7-bit text make it ISO-2022-JP; valid UTF-8 (a stray bad
  sequence among many good ones tolerated) makes it UTF-8; else EUC-JP or code
  page 932, whichever reads the bytes validly and more like Japanese text. The
  input is streamed, so this is judged on the first MiB from the first byte
  that is not ASCII; bytes after that which do not decode are reported as such,
  and the warning says so. A byte-order mark is kept when the output is UTF-8
  or UTF-16 and dropped in the other encodings. On a terminal the output is
  UTF-8 (see --to); elsewhere UTF-16 input is written as UTF-16 unless --to is
  given.
)");
    text += "\n";
    text += _(R"(Bytes that do not decode are kept as they are when the output is in the
input's encoding (but in ISO-2022-JP, whose bytes mean what the escape
sequences before them say), and written as U+FFFD where the output has it
("?" in code page 932, EUC-JP and ISO-2022-JP) when it is not; a code page 932
or EUC-JP lead byte without its second byte is always written as "?", since
the translated character after it could pair with it. A warning on standard
error names their byte offset, counted from 0. With --strict they are an error
instead.
)");
    text += "\n";
    text += _(R"(Some characters are written in code page 932 as Windows writes them, with
bytes that read back as another character: 〜 (U+301C) as ～ (U+FF5E), − (U+2212),
‖ (U+2016), ¢, £, ¬ and — (U+2014) among them. Converting to code page 932
from another encoding, a warning says how many an input had and where the
first stood (line and column, counted as below); with --strict the first is
an error (exit status 4).
)");
    text += "\n";
    // These numbers repeat the kExit constants that main returns and CliError carries, so the two
    // have to be kept in step.
    text += _(R"(Exit status:
  0  success, warnings or not
  1  an input could not be read, the output could not be written, or an
     input is the file being written (the other inputs are still translated)
  2  the command line is not valid
  3  bytes that do not decode, with --strict
  4  a character that the output encoding cannot carry, or with --strict one
     that code page 932 output would read back as another (its line and
     column, both counted from 1, the column in characters, are given)
  5  --read-kanji cannot load MeCab or its dictionary, or --write-kanji cannot
     start Mozc (not installed, run as root, or it does not answer)
)");
    return text;
}

}  // namespace sorina::cli
