#include "cli/threaded_feed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/stream.h"

namespace sorina::cli {
namespace {

// What a run gives: the output up to its end or its first error, the warnings, the error.
struct Outcome {
    std::string out;
    std::vector<std::string> warnings;
    std::string error;
    std::uint64_t taken = 0;  // bytes the pieces took
};

// Feeds in buffers of chunk bytes (all at once for 0) to the translator alone, on one
// thread, or through a feed that cuts them into pieces of piece bytes on four threads.
Outcome Translate(std::string_view in, StreamOptions options, std::size_t chunk, std::size_t piece) {
    Outcome r;
    options.threads = piece == 0 ? 1 : 4;
    StreamTranslator t(options, "in.txt", [&](const std::string& w) { r.warnings.push_back(w); });
    ThreadedFeed feed(t, options, "in.txt", piece);
    OutputBuffer out;
    if (chunk == 0) chunk = in.size() + 1;
    try {
        for (std::size_t i = 0; i < in.size(); i += chunk) {
            if (piece == 0)
                t.Feed(in.substr(i, chunk), out);
            else
                feed.Feed(in.substr(i, chunk), out);
        }
        t.Finish(out);
    } catch (const CliError& e) {
        r.error = e.what();
    }
    r.out = out.Text();
    r.taken = feed.taken_bytes();
    return r;
}

// Bits of text in each encoding: first what decodes and writes in every other encoding and
// leaves both sides in ASCII at a line's end, then the rest: voicing marks of both kinds
// (which a cut after a line break puts first in a piece), characters that some outputs
// cannot carry or read back as others, bad bytes, and for ISO-2022-JP sets left open over a
// line break, escapes that are not ISO-2022-JP's and half an escape.
struct Pool {
    Encoding encoding;
    std::vector<std::string> clean, hostile;
};

const Pool kPools[] = {
    {Encoding::Utf8,
     {"a", " ", "\n", "\n", "\r\n", "\xE3\x81\x8B", "\xE3\x82\xAB", "\xE6\x97\xA5", "\xE3\x81\x8B\xE3\x82\x99", "0"},
     {"\xE3\x82\x99", "\xE3\x82\x9A", "\xEF\xBD\xB3\xEF\xBE\x9E", "\xEF\xBE\x9E", "\xEF\xBD\xB6", "\xE3\x80\x9C",
      "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\x80", "\xE3\x81", "\xFF", "\x1B"}},
    {Encoding::Cp932,
     {"a", " ", "\n", "\n", "\r\n", "\x82\xA9", "\x83\x4A", "\x93\xFA", "\x82\xA9\x81\x4A", "0"},
     {"\x81\x4A", "\xB3\xDE", "\xDE", "\xB6", "\x87\x40", "\x81\x60", "\x82", "\x80", "\xFD", "\x5C"}},
    {Encoding::EucJp,
     {"a", " ", "\n", "\n", "\r\n", "\xA4\xAB", "\xA5\xAB", "\xC6\xFC", "\xA4\xAB\xA1\xAB", "0"},
     {"\xA1\xAB", "\x8E\xB3\x8E\xDE", "\x8E\xDE", "\x8E\xB6", "\xA1\xC1", "\x8F\xA2\xED", "\x8F\xB0\xA1", "\xA4",
      "\xFF", "\x8E"}},
    {Encoding::Iso2022Jp,
     {"a", " ", "\n", "\n", "\r\n", "\x1B$B\x24\x2B\x1B(B", "\x1B$B\x25\x2B\x46\x7C\x1B(B", "0"},
     {"\x1B$B\x24\x2B", "\x1B$B\x21\x2B", "\x1B(I\x33\x5E", "\x1B(I\x36", "\x1B(J\x5C", "\x1B(B", "\x1B$@\x21\x41",
      "\x1B(Z", "\x1B", "\x80", "\x1B$B\x24"}},
};

// Cut into pieces at line breaks on several threads, each pair of encodings gives what one
// thread gives, byte for byte: the output, the warnings in their order with their offsets
// and positions, and with --strict the same first error.
TEST(ThreadedPairs, PiecesGiveWhatOneThreadGives) {
    std::mt19937 rng(20);
    const Encoding outputs[] = {Encoding::Utf8, Encoding::Cp932, Encoding::EucJp, Encoding::Iso2022Jp,
                                Encoding::Utf16LE};
    for (const Pool& pool : kPools) {
        for (const bool hostile : {false, true}) {
            std::vector<std::string> bits = pool.clean;
            if (hostile) bits.insert(bits.end(), pool.hostile.begin(), pool.hostile.end());
            std::uniform_int_distribution<std::size_t> pick(0, bits.size() - 1);
            std::string in;
            while (in.size() < 4000) in += bits[pick(rng)];
            for (const Encoding to : outputs)
                for (const Direction d : {Direction::JtoA, Direction::AtoJ})
                    for (const bool strict : {false, true})
                        for (const std::size_t chunk : {0, 331}) {
                            const StreamOptions options{d, pool.encoding, to, strict};
                            const Outcome one = Translate(in, options, chunk, 0);
                            for (const std::size_t piece : {1, 16, 200}) {
                                const Outcome many = Translate(in, options, chunk, piece);
                                const std::string what =
                                    std::string(EncodingName(pool.encoding)) + " to " +
                                    std::string(EncodingName(to)) + (d == Direction::JtoA ? " JtoA" : " AtoJ") +
                                    (hostile ? " hostile" : " clean") + (strict ? " strict" : "") + ", buffers of " +
                                    std::to_string(chunk) + ", pieces of " + std::to_string(piece);
                                ASSERT_EQ(many.error, one.error) << what;
                                ASSERT_EQ(many.out, one.out) << what;
                                ASSERT_EQ(many.warnings, one.warnings) << what;
                                // Else the comparison above would only have met the one thread again.
                                const bool own_threads = (pool.encoding == Encoding::Cp932 ||
                                                          pool.encoding == Encoding::Utf8) &&
                                                         (to == pool.encoding || to == Encoding::Utf8 ||
                                                          to == Encoding::Utf16LE);
                                if (!hostile && !own_threads && (chunk == 0 || piece < 100)) {
                                    EXPECT_GT(many.taken, 0u) << what;
                                }
                            }
                        }
        }
    }
}

// The messages of a piece the main translator takes back name the input's offsets and lines,
// counted over the pieces taken before it: a bad byte and a character the output cannot
// carry, far down the input.
TEST(ThreadedPairs, MessagesAfterPiecesNameTheInputsPositions) {
    std::string lines;
    for (int i = 0; i < 500; ++i) lines += "\xA4\xAB\xA4\xAB abc\n";  // かか abc, in EUC-JP
    struct Case {
        const char* name;
        std::string in;
        Encoding from, to;
        bool strict;
        std::string message;
    } cases[] = {
        {"bad byte", lines + "x\xFF\n" + lines, Encoding::EucJp, Encoding::Utf8, false,
         "warning: in.txt: byte offset " + std::to_string(lines.size() + 1) +
             ": FF does not decode as EUC-JP; written as U+FFFD"},
        {"bad byte, strict", lines + "x\xFF\n" + lines, Encoding::EucJp, Encoding::Utf8, true,
         "in.txt: byte offset " + std::to_string(lines.size() + 1) + ": FF does not decode as EUC-JP"},
        {"character code page 932 lacks", lines + "ab\x8F\xB0\xA1\n" + lines, Encoding::EucJp, Encoding::Cp932, true,
         "in.txt:501:3: U+4E02 cannot be written in code page 932"},
    };
    for (const Case& c : cases) {
        const StreamOptions options{Direction::JtoA, c.from, c.to, c.strict};
        const Outcome one = Translate(c.in, options, 0, 0);
        const Outcome many = Translate(c.in, options, 0, 64);
        const std::string told = one.error.empty() ? (one.warnings.empty() ? "" : one.warnings[0]) : one.error;
        EXPECT_EQ(told, c.message) << c.name;
        EXPECT_EQ(many.error, one.error) << c.name;
        EXPECT_EQ(many.warnings, one.warnings) << c.name;
        EXPECT_EQ(many.out, one.out) << c.name;
        EXPECT_GT(many.taken, 0u) << c.name;
    }
}

}  // namespace
}  // namespace sorina::cli
