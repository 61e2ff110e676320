// The converter's streaming core: the same input in any split into buffers, one byte at a
// time too, gives the same output, warnings and error (exit code and message), with or
// without vector instructions, on one thread or cut into pieces on several, and what it
// writes is the engine's translation of the input.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/stream.h"
#include "engine/kana.h"
#include "engine/text/cp932.h"
#include "engine/text/utf.h"
#include "fuzz/check.h"

namespace sorina::fuzz {
namespace {

using cli::Encoding;

struct Outcome {
    std::string output;
    std::vector<std::string> warnings;
    std::optional<int> exit_code;
    std::string error;
    std::optional<Encoding> input_encoding;
    std::uint64_t replaced = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome Translate(const cli::StreamOptions& options, std::string_view bytes, const std::vector<std::size_t>& cuts) {
    Outcome o;
    cli::StreamTranslator t(options, "in", [&](const std::string& w) { o.warnings.push_back(w); });
    cli::OutputBuffer out;
    try {
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            t.Feed(bytes.substr(from, cut - from), out);
            o.output += out.Text();
            out.Clear();
            from = cut;
        }
        t.Feed(bytes.substr(from), out);
        t.Finish(out);
    } catch (const cli::CliError& e) {
        o.exit_code = e.exit_code();
        o.error = e.what();
    }
    o.output += out.Text();
    o.input_encoding = t.input_encoding();
    o.replaced = t.replaced_count();
    return o;
}

std::optional<Encoding> EncodingOf(std::uint8_t v) {
    switch (v % 6) {
        case 1: return Encoding::Cp932;
        case 2: return Encoding::Utf8;
        case 3: return Encoding::Utf16LE;
        case 4: return Encoding::Utf16BE;
        default: return std::nullopt;
    }
}

bool StartsWithMark(std::string_view b) {
    return b.starts_with("\xEF\xBB\xBF") || b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
}

}  // namespace
}  // namespace sorina::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorina;
    using namespace sorina::fuzz;
    Input in(data, size);
    const std::uint8_t a = in.Byte(), b = in.Byte();
    cli::StreamOptions options;
    options.direction = a & 1 ? Direction::AtoJ : Direction::JtoA;
    options.strict = a & 2;
    options.from = EncodingOf(a >> 2);
    options.to = EncodingOf(b);
    const std::size_t splits = (b >> 4) % 12;
    std::vector<std::uint8_t> steps;
    for (std::size_t i = 0; i < splits; ++i) steps.push_back(in.Byte());
    const std::string_view bytes = in.Rest();

    // Split points from the control bytes: small steps, including empty buffers.
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    for (std::uint8_t s : steps) {
        at = std::min(bytes.size(), at + s % 16);
        cuts.push_back(at);
    }

    const Outcome whole = Translate(options, bytes, {});
    const Outcome split = Translate(options, bytes, cuts);
    if (!(split == whole))
        std::fprintf(stderr, "split output %s\nwhole output %s\nerrors '%s' / '%s'\n", Hex(split.output).c_str(),
                     Hex(whole.output).c_str(), split.error.c_str(), whole.error.c_str());
    FUZZ_CHECK(split == whole);
    // And cut at every byte, so that a buffer ends between any two: the error, its exit code
    // and message included, is still the one of the whole input.
    std::vector<std::size_t> every(bytes.size() > 1 ? bytes.size() - 1 : 0);
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i + 1;
    const Outcome bytewise = Translate(options, bytes, every);
    if (!(bytewise == whole))
        std::fprintf(stderr, "fed byte by byte: exit %d '%s'\nwhole: exit %d '%s'\n", bytewise.exit_code.value_or(0),
                     bytewise.error.c_str(), whole.exit_code.value_or(0), whole.error.c_str());
    FUZZ_CHECK(bytewise == whole);
    cli::StreamOptions scalar = options;
    scalar.simd = cli::Simd::kNone;
    FUZZ_CHECK(Translate(scalar, bytes, cuts) == whole);
    // Cut into small pieces on threads, a buffer gives what one thread gives.
    cli::StreamOptions threads = options;
    threads.threads = 3;
    threads.piece_bytes = 1 + b % 16;
    FUZZ_CHECK(Translate(threads, bytes, cuts) == whole);

    // Without a byte-order mark or an error, the output is the engine's: decode, map (voicing
    // marks joined), encode. Into another
    // encoding what does not decode is U+FFFD, or "?" in code page 932; into the same one the
    // bytes are kept as they came (but for a lone lead byte), so only the kana change.
    if (!whole.exit_code && !StartsWithMark(bytes) && whole.input_encoding &&
        (whole.input_encoding == Encoding::Cp932 || whole.input_encoding == Encoding::Utf8)) {
        const Encoding from = *whole.input_encoding;
        const Encoding to = options.to.value_or(from);
        auto decode = [](std::string_view b, Encoding e) {
            return e == Encoding::Cp932 ? text::DecodeCp932(b) : text::DecodeUtf8(b);
        };
        if (to == Encoding::Cp932 || to == Encoding::Utf8) {
            const std::u16string read = decode(bytes, from);
            FUZZ_CHECK(static_cast<std::uint64_t>(std::count(read.begin(), read.end(), text::kReplacement)) >=
                       whole.replaced);
            std::u16string text = MapText(options.direction, read);
            // The length is kept but for the marks that joined the kana before them.
            std::size_t joined = 0;
            for (std::size_t i = 1; i < read.size(); ++i) joined += VoicedKana(read[i - 1], read[i]).has_value();
            FUZZ_CHECK(text.size() == read.size() - joined);
            const bool unchanged = text == read;
            bool lead_replaced = false;
            if (from == to && to == Encoding::Cp932) {
                // A lead byte without its trail is written as "?" all the same: kept, it could
                // pair with the translated character after it. Neither "?" nor U+FFFD joins a mark.
                const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
                std::u16string as_written = read;
                std::size_t at = 0;
                for (std::size_t i = 0; i < read.size(); ++i) {
                    const bool lead = text::IsCp932Lead(b[at]);
                    if (read[i] == text::kReplacement && lead) as_written[i] = u'?', lead_replaced = true;
                    at += lead && read[i] != text::kReplacement ? 2 : 1;
                }
                FUZZ_CHECK(at == bytes.size());
                if (lead_replaced) text = MapText(options.direction, as_written);
            }
            if (from != to) {
                if (to == Encoding::Cp932) std::replace(text.begin(), text.end(), text::kReplacement, u'?');
                const std::string expected =
                    to == Encoding::Utf8 ? text::EncodeUtf8(text) : text::EncodeCp932WithCharRefs(text);
                if (whole.output != expected)
                    std::fprintf(stderr, "output %s\nengine %s\n", Hex(whole.output).c_str(), Hex(expected).c_str());
                FUZZ_CHECK(whole.output == expected);
            } else {
                // A character code page 932 has twice keeps the form it came in, so the text
                // is compared; without kana the bytes are the input's.
                const std::u16string out_text = decode(whole.output, to);
                if (out_text != text) {
                    std::size_t i = 0;
                    while (i < out_text.size() && i < text.size() && out_text[i] == text[i]) ++i;
                    std::fprintf(stderr, "output %s\ncharacter %zu reads as U+%04X, the engine's is U+%04X\n",
                                 Hex(whole.output).c_str(), i, i < out_text.size() ? unsigned(out_text[i]) : 0u,
                                 i < text.size() ? unsigned(text[i]) : 0u);
                }
                FUZZ_CHECK(out_text == text);
                if (unchanged && !lead_replaced) FUZZ_CHECK(whole.output == bytes);
            }
        }
    }
    return 0;
}
