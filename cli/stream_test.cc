#include "cli/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/test_util.h"

namespace sorina::cli {
namespace {

using namespace sorina::cli::testing;

// The same bytes in pieces of any size give the same output: sequences split between two
// pieces, mid-pair in code page 932 and mid-character in UTF-8, are put back together.
TEST(StreamTranslator, PiecesOfAnySizeGiveTheSameOutput) {
    std::mt19937 rng(1);
    // The emoji is added after the filter so that the UTF-8 cases hold a four-byte sequence to
    // split. Cases that involve code page 932 filter the text again, as U+1F600 cannot be written
    // there and would end the run with an error.
    const std::u16string text = Cp932Safe(RandomText(rng, 3000)) + u"😀";
    // The bad-byte cases end in an incomplete sequence, which can be judged only once the input is
    // over. The UTF-16 one holds a byte-order mark, U+3042, the pair D83D DE00, a line break and a
    // lone D800, so a cut can fall inside a unit or between the halves of a pair.
    struct Case {
        const char* name;
        std::string bytes;
        StreamOptions options;
    } cases[] = {
        {"cp932", Encode(Cp932Safe(text), Encoding::Cp932), {Direction::JtoA, std::nullopt, std::nullopt, false}},
        {"utf-8", Encode(text, Encoding::Utf8), {Direction::AtoJ, std::nullopt, std::nullopt, false}},
        {"utf-8 to cp932",
         Encode(Cp932Safe(text), Encoding::Utf8),
         {Direction::JtoA, Encoding::Utf8, Encoding::Cp932, false}},
        {"utf-8 with bad bytes",
         Encode(text, Encoding::Utf8) + "\xE3\x81" + "abc\xF0\x9F",
         {Direction::JtoA, Encoding::Utf8, std::nullopt, false}},
        {"cp932 with bad bytes",
         "\x82\xA0\x80\x82" + Encode(Cp932Safe(text), Encoding::Cp932) + "\x82",
         {Direction::JtoA, Encoding::Cp932, std::nullopt, false}},
        {"utf-16le",
         std::string("\xFF\xFE\x42\x30\x3D\xD8\x00\xDE\x0D\x00\x0A\x00\x00\xD8", 14),
         {Direction::JtoA, std::nullopt, std::nullopt, false}},
    };
    for (const Case& c : cases) {
        const StreamResult whole = Stream(c.bytes, c.options);
        // Odd sizes move the cut through every alignment. With 3, the UTF-16 input arrives as FF
        // FE 42, then 30 3D D8: U+3042 is split after its first byte and D83D ends a chunk without
        // its second half.
        for (std::size_t chunk : {1, 2, 3, 4, 5, 7, 63, 64, 65, 67, 1000}) {
            const StreamResult pieces = Stream(c.bytes, c.options, chunk);
            EXPECT_EQ(pieces.out, whole.out) << c.name << ", pieces of " << chunk;
            // Equal warnings mean that offsets count from the start of the input, not of the
            // chunk, and that a sequence cut in two is not reported as bad.
            EXPECT_EQ(pieces.warnings, whole.warnings) << c.name << ", pieces of " << chunk;
        }
    }
}

// Cut into pieces on several threads, a buffer gives what one thread gives: the same bytes,
// warnings with the same offsets in the same order, and with --strict the same first error.
// The text is made of short pieces so that cuts fall before every kind of character: kana,
// voicing marks of both kinds, bad bytes, pairs and sequences, and between the bytes of a
// bad run.
TEST(StreamTranslator, PiecesOnThreadsGiveWhatOneThreadGives) {
    const std::vector<std::string> utf8 = {"a",
                                           "\n",
                                           " ",
                                           "\xE3\x81\x8B",
                                           "\xEF\xBD\xB6",
                                           "\xE3\x82\x99",
                                           "\xE3\x82\x9A",
                                           "\xEF\xBE\x9E",
                                           "\xEF\xBE\x9F",
                                           "\xE6\x97\xA5",
                                           "\xF0\x9F\x98\x80",
                                           "\x80",
                                           "\xE3\x81",
                                           "\xFF",
                                           "\xC0\xAF",
                                           "\xED\xA0\x80"};
    const std::vector<std::string> cp932 = {"a",    "\n",       " ",        "0",    "\x82\xA9", "\xB6", "\xDE",
                                            "\xDF", "\x93\xFA", "\x81\x40", "\x80", "\x82",     "\xFD", "\x85\x40"};
    std::mt19937 rng(7);
    for (const Encoding e : {Encoding::Utf8, Encoding::Cp932}) {
        const std::vector<std::string>& pool = e == Encoding::Utf8 ? utf8 : cp932;
        const std::size_t bad = e == Encoding::Utf8 ? 5 : 4;  // the last of the pool do not decode
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        for (int round = 0; round < 4; ++round) {
            std::string in;
            // Mostly text that decodes, and in one round nothing else.
            while (in.size() < 3000) {
                const std::size_t k = pick(rng);
                if (round == 0 && k >= pool.size() - bad) continue;
                in += pool[k];
            }
            // Into its own encoding, and into others.
            const Encoding other = e == Encoding::Utf8 ? Encoding::Cp932 : Encoding::Utf8;
            for (const Encoding to : {e, other, Encoding::Utf16LE})
            for (const Direction d : {Direction::JtoA, Direction::AtoJ})
                for (const bool strict : {false, true})
                    for (const std::size_t chunk : {0, 257}) {
                        StreamOptions options{d, e, to, strict};
                        auto run = [&](const StreamOptions& o) {
                            std::string error;
                            StreamResult r;
                            try {
                                r = Stream(in, o, chunk);
                            } catch (const CliError& err) {
                                error = err.what();
                            }
                            return std::pair(r, error);
                        };
                        const auto [one, one_error] = run(options);
                        if (round == 0 && (to == e || to == Encoding::Utf8)) {
                            ASSERT_EQ(one.out, EngineTranslate(in, d, e, to)) << Name(e) << " to " << Name(to);
                        }
                        for (const int threads : {2, 4})
                            for (const std::size_t piece : {1, 2, 3, 5, 64}) {
                                options.threads = threads;
                                options.piece_bytes = piece;
                                const auto [many, many_error] = run(options);
                                const std::string what = std::string(Name(e)) + " to " + Name(to) + " " + Name(d) + " round " +
                                                         std::to_string(round) + (strict ? " strict" : "") + " chunk " +
                                                         std::to_string(chunk) + ", " + std::to_string(threads) +
                                                         " threads, pieces of " + std::to_string(piece);
                                ASSERT_EQ(many_error, one_error) << what;
                                ASSERT_EQ(many.out, one.out) << what;
                                ASSERT_EQ(many.warnings, one.warnings) << what;
                            }
                    }
        }
    }
}

// The input's ends that steps of a drain, or a last buffer given with the end, can cut:
// each row repeats its unit so that the cuts fall at every offset within it.
struct Edge {
    const char* name;
    std::string bytes;
    StreamOptions options;
};

// The input of c fed in one go: what the cuts of the tests below are held to.
struct FedOnce {
    StreamResult result;
    std::optional<Encoding> encoding;
};

FedOnce FeedOnce(const Edge& c) {
    FedOnce once;
    StreamTranslator t(c.options, "in.txt", [&](const std::string& w) { once.result.warnings.push_back(w); });
    OutputBuffer out;
    t.Feed(c.bytes, out);
    t.Finish(out);
    once.result.out = out.Text();
    once.encoding = t.input_encoding();
    return once;
}

std::vector<Edge> Edges() {
    const auto times = [](std::string_view unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += unit;
        return s;
    };
    const StreamOptions detect{Direction::JtoA, std::nullopt, std::nullopt, false};
    return {
        // か and a combining voicing mark, joined to が: cut between the two, or in the mark.
        {"utf-8 kana and a combining mark", times("a\xE3\x81\x8B\xE3\x82\x99\r\n", 40), detect},
        {"utf-8 half-width kana and its mark", times("\xEF\xBD\xB6\xEF\xBE\x9E\xE3\x81\x82", 40), detect},
        {"utf-8 four-byte characters", times("\xF0\x9F\x98\x80\xE3\x81\x82", 40), detect},
        {"utf-8 with a bad byte", times("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xFF", 20),
         {Direction::JtoA, Encoding::Utf8, std::nullopt, false}},
        {"cp932 pairs and half-width kana", times("\x82\xA9\xB6\xDE\r\n\x88\x9F", 40), detect},
        {"utf-16le line breaks and a surrogate pair",
         "\xFF\xFE" + times(std::string("\x4B\x30\x99\x30\x0D\x00\x0A\x00\x3D\xD8\x00\xDE", 12), 30), detect},
        {"iso-2022-jp escapes", times("a\x1B$B\x24\x2B\x1B(B\r\n", 40), detect},
        {"euc-jp into utf-8",
         times("\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xCA\xB8\xBE\xCF\xA4\xC7\xA4\xB9\xA1\xA3\n", 20),
         {Direction::JtoA, std::nullopt, Encoding::Utf8, false}},
        {"utf-8 into cp932 with a loss", times("\xE3\x81\x8B\xE3\x80\x9C\n", 40),
         {Direction::JtoA, Encoding::Utf8, Encoding::Cp932, false}},
    };
}

// A drain takes the output in steps while a long stretch is translated; what it takes,
// in order, is the output of one go, and the warnings are the same.
TEST(StreamTranslator, OutputDrainedInStepsIsTheOutputOfOneGo) {
    for (const Edge& e : Edges()) {
        const StreamResult whole = Stream(e.bytes, e.options);
        ASSERT_FALSE(whole.out.empty()) << e.name;
        for (const std::size_t step : {1, 2, 3, 5, 7, 64}) {
            for (const bool at_once : {true, false}) {
                std::vector<std::string> warnings;
                StreamTranslator t(e.options, "in.txt", [&](const std::string& w) { warnings.push_back(w); });
                std::string drained;
                std::size_t drains = 0;
                t.SetDrain(step, [&](OutputBuffer& o) {
                    drained += o.Text();
                    o.Clear();
                    ++drains;
                });
                OutputBuffer out;
                // All at once as a short file comes, or in two feeds and the end.
                if (at_once) {
                    t.Finish(out, e.bytes);
                } else {
                    t.Feed(e.bytes.substr(0, e.bytes.size() / 3), out);
                    t.Feed(e.bytes.substr(e.bytes.size() / 3), out);
                    t.Finish(out);
                }
                const std::string where = std::string(e.name) + ", steps of " + std::to_string(step) +
                                          (at_once ? ", at once" : ", in feeds");
                EXPECT_EQ(drained + out.Text(), whole.out) << where;
                EXPECT_EQ(warnings, whole.warnings) << where;
                // Once a step and once at the end of each stretch, but a step's bytes that
                // complete a character come from the next.
                EXPECT_GE(drains + 3, e.bytes.size() / step) << where;
            }
        }
    }
}

// The input's last bytes given with its end give what feeding them first gives: the
// encoding judged, the output and the warnings, wherever the last feed begins. A window of
// exactly the detection's size is judged as a longer input's first window.
TEST(StreamTranslator, LastBytesGivenWithTheEndGiveWhatFeedingThemGives) {
    const StreamOptions detect{Direction::JtoA, std::nullopt, std::nullopt, false};
    const std::size_t window = StreamTranslator::kDetectionWindow;
    // ASCII, then a window that is UTF-8 of window_bytes, then after.
    const auto utf8_window = [](std::size_t window_bytes, std::string_view after) {
        std::string s = "ab\xE3\x81\x82";
        s.resize(2 + window_bytes, 'c');
        return s.append(after);
    };
    std::vector<Edge> cases = Edges();
    cases.push_back({"empty", "", detect});
    cases.push_back({"ascii only", "abc\r\n", detect});
    cases.push_back({"the first bytes of a byte-order mark", "\xEF\xBB", detect});
    cases.push_back({"a byte-order mark alone", "\xEF\xBB\xBF", detect});
    cases.push_back({"a sequence cut off at the end", "\xE3\x81\x82\xE3\x81", detect});
    cases.push_back({"an html page by its meta", "<html><head><meta charset=\"euc-jp\"></head>\xC9\xBD\xBC\xA8", detect});
    cases.push_back({"a window a byte short, a sequence cut off at its end", utf8_window(window - 3, "\xE3\x81"), detect});
    cases.push_back({"a window of the full size, a sequence cut off at its end", utf8_window(window - 2, "\xE3\x81"), detect});
    cases.push_back({"a window of the full size, then code page 932", utf8_window(window, "\x82\xA0"), detect});
    for (const Edge& c : cases) {
        const FedOnce once = FeedOnce(c);
        const StreamResult& fed = once.result;
        const std::optional<Encoding>& fed_encoding = once.encoding;
        for (const std::size_t begin : {std::size_t{0}, std::size_t{1}, std::size_t{3}, c.bytes.size() / 2, c.bytes.size()}) {
            if (begin > c.bytes.size()) continue;
            std::vector<std::string> warnings;
            StreamTranslator t(c.options, "in.txt", [&](const std::string& w) { warnings.push_back(w); });
            OutputBuffer out;
            t.Feed(c.bytes.substr(0, begin), out);
            t.Finish(out, std::string_view(c.bytes).substr(begin));
            const std::string where = std::string(c.name) + ", the last bytes from " + std::to_string(begin);
            EXPECT_EQ(t.input_encoding(), fed_encoding) << where;
            // Not printed: the long rows' outputs are a megabyte.
            EXPECT_TRUE(out.Text() == fed.out) << where << ": the output differs";
            EXPECT_EQ(warnings, fed.warnings) << where;
        }
    }
}

// An input read again from where the translator asks (a file) gives what feeding it once
// gives: the encoding, the output and the warnings, in pieces of any size. A window that is
// UTF-8 by its count is not held; one whose count does not decide is fed whole; one that the
// count cannot decide (an escape first, an HTML head) is held as it comes.
TEST(StreamTranslator, InputReadAgainGivesWhatFeedingItOnceGives) {
    const StreamOptions detect{Direction::JtoA, std::nullopt, std::nullopt, false};
    const std::size_t window = StreamTranslator::kDetectionWindow;
    std::string utf8_long = "ab";
    while (utf8_long.size() < window + 4000) utf8_long += "\xE3\x81\x8B\xE3\x82\x99 x\xCE\xBC\r\n";
    struct Row {
        Edge edge;
        bool whole;  // the window is fed whole after its count
    };
    std::vector<Row> rows;
    for (const Edge& e : Edges()) {
        // Counted where the window begins with a byte above 7F, not an escape.
        std::size_t first = 0;
        while (first < e.bytes.size() && static_cast<unsigned char>(e.bytes[first]) < 0x80 && e.bytes[first] != '\x1B')
            ++first;
        const bool counted = !e.options.from && !e.bytes.starts_with("\xFF\xFE") && first < e.bytes.size() &&
                             e.bytes[first] != '\x1B';
        rows.push_back({e, counted && text::GuessEncoding(e.bytes) != Encoding::Utf8});
    }
    rows.push_back({{"utf-8 past the window, code page 932 after it", utf8_long + "\x82\xA0", detect}, false});
    rows.push_back({{"utf-8 with a stray byte", "ab\xE3\x81\x82\xFF" + utf8_long.substr(2, 5000), detect}, false});
    rows.push_back({{"code page 932 past the window", [] {
                         std::string s;
                         while (s.size() < (1 << 20) + 100) s += "\x82\xA0\x82\xA2 x\r\n";
                         return s;
                     }(),
                     detect},
                    true});
    rows.push_back({{"an html page by its meta", "<html><head><meta charset=\"utf-8\"></head>\xE3\x81\x82", detect}, false});
    // A window of exactly the detection's size is judged as the start of more.
    std::string exact = "ab" + utf8_long.substr(2, window);
    while (static_cast<unsigned char>(exact.back()) >= 0x80) exact.pop_back();
    exact.resize(2 + window - 2, 'z');
    rows.push_back({{"a window of the full size, a sequence cut off at its end", exact + "\xE3\x81", detect}, false});
    rows.push_back({{"a byte-order mark", "\xEF\xBB\xBF\xE3\x81\x82\xE3\x81\x84", detect}, false});
    rows.push_back({{"ascii only", "abc\r\n", detect}, false});
    rows.push_back({{"empty", "", detect}, false});
    for (const Row& row : rows) {
        const Edge& c = row.edge;
        const FedOnce fed_once = FeedOnce(c);
        const StreamResult& once = fed_once.result;
        const std::optional<Encoding>& once_encoding = fed_once.encoding;
        const bool long_row = c.bytes.size() > 100000;
        for (const std::size_t step : long_row ? std::vector<std::size_t>{3, 4096, 1 << 17}
                                               : std::vector<std::size_t>{1, 2, 3, 5, 64}) {
            std::vector<std::string> warnings;
            StreamTranslator t(c.options, "in.txt", [&](const std::string& w) { warnings.push_back(w); });
            t.AllowRewind();
            OutputBuffer out;
            bool fed_whole = false;
            // The last piece comes with the end.
            for (std::size_t at = 0;;) {
                const bool end = at + step >= c.bytes.size();
                if (end) {
                    t.Finish(out, std::string_view(c.bytes).substr(std::min(at, c.bytes.size())));
                } else {
                    t.Feed(std::string_view(c.bytes).substr(at, step), out);
                    at += step;
                }
                if (const std::optional<StreamTranslator::Rewind> rewind = t.TakeRewind()) {
                    at = rewind->offset;
                    if (rewind->whole) {
                        fed_whole = true;
                        t.Finish(out, std::string_view(c.bytes).substr(at));
                        break;
                    }
                } else if (end) {
                    break;
                }
            }
            const std::string where = std::string(c.name) + ", pieces of " + std::to_string(step);
            EXPECT_EQ(t.input_encoding(), once_encoding) << where;
            EXPECT_TRUE(out.Text() == once.out) << where << ": the output differs";
            EXPECT_EQ(warnings, once.warnings) << where;
            EXPECT_EQ(fed_whole, row.whole) << where;
        }
    }
}

TEST(StreamTranslator, DetectsTheEncodingAsTheWindowDoes) {
    const StreamOptions to_sorina{Direction::JtoA, std::nullopt, std::nullopt, false};
    struct Case {
        const char* name;
        std::string in;
        std::optional<Encoding> encoding;
        std::string out;
    } cases[] = {
        {"utf-8", "\xE3\x81\x82", Encoding::Utf8, "\xE3\x83\xAF"},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBF\xE3\x81\x82", Encoding::Utf8, "\xEF\xBB\xBF\xE3\x83\xAF"},
        {"utf-8 byte-order mark alone", "\xEF\xBB\xBF", Encoding::Utf8, "\xEF\xBB\xBF"},
        {"cp932", "\x82\xA0", Encoding::Cp932, "\x83\x8F"},
        {"cp932 after ascii", "abc\r\n\x82\xA0", Encoding::Cp932, "abc\r\n\x83\x8F"},
        {"cp932 that starts like a byte-order mark", "\xEF\x40", Encoding::Cp932, ""},
        {"utf-16le", std::string("\xFF\xFE\x42\x30", 4), Encoding::Utf16LE, std::string("\xFF\xFE\xEF\x30", 4)},
        {"utf-16be", std::string("\xFE\xFF\x30\x42", 4), Encoding::Utf16BE, std::string("\xFE\xFF\x30\xEF", 4)},
        {"iso-2022-jp after ascii", "ab\x1B$B\x24\x22\x1B(B", Encoding::Iso2022Jp, "ab\x1B$B\x25\x6F\x1B(B"},
        // これは日本語の文章です。
        {"euc-jp", "\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xCA\xB8\xBE\xCF\xA4\xC7\xA4\xB9\xA1\xA3",
         Encoding::EucJp, ""},
        // 表示 in EUC-JP, which the rule takes for code page 932; the page's <meta> says.
        {"html page by its meta, after its ascii", "<html><head><meta charset=\"euc-jp\"></head>\xC9\xBD\xBC\xA8",
         Encoding::EucJp, ""},
        {"ascii only", "abc\r\n", std::nullopt, "abc\r\n"},
        {"empty", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        StreamTranslator t(to_sorina, "in", [](const std::string&) {});
        OutputBuffer out;
        t.Feed(c.in, out);
        t.Finish(out);
        EXPECT_EQ(t.input_encoding(), c.encoding) << c.name;
        if (!c.out.empty()) {
            EXPECT_EQ(out.Text(), c.out) << c.name;
        }
    }
}

// On an input within the detection window, the result is the engine's file reading rule.
TEST(StreamTranslator, DetectionAgreesWithTheEngine) {
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        const std::u16string text = Cp932Safe(RandomText(rng, 200));
        std::string in = Encode(text, round % 2 ? Encoding::Utf8 : Encoding::Cp932);
        // Damages one byte in every third round. As the encoding alternates, both are hit: round 0
        // is code page 932, round 3 is UTF-8.
        if (round % 3 == 0) in[rng() % in.size()] = static_cast<char>(rng());
        const Encoding expected = text::DetectEncoding(in).encoding;
        StreamTranslator t({Direction::JtoA, std::nullopt, std::nullopt, false}, "in", [](const std::string&) {});
        OutputBuffer out;
        t.Feed(in, out);
        t.Finish(out);
        // No encoding is an acceptable answer only for input that is ASCII throughout, whatever
        // the engine's rule names for it.
        if (t.input_encoding())
            EXPECT_EQ(*t.input_encoding(), expected) << "round " << round;
        else
            EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](char b) { return (b & 0x80) == 0; }));
    }
}

// Past the window, bytes that prove UTF-8 wrong are bad bytes, and the warning says why.
TEST(StreamTranslator, BytesAfterTheWindowThatAreNotUtf8AreReported) {
    // The window opens at offset 10, the first byte that is not ASCII, and spans 1048576 bytes, up
    // to offset 1048586. The bad bytes start at 1048589, so detection settles on UTF-8 without
    // seeing them.
    const std::string in =
        std::string(10, 'a') + "\xE3\x81\x82" + std::string(StreamTranslator::kDetectionWindow, 'b') + "\x82\xA0";
    const auto r = Stream(in, {Direction::JtoA, std::nullopt, std::nullopt, false}, 4096);
    // 82 and A0 are reported one by one, hence two warnings. The check is fatal because the lines
    // below index into the list.
    ASSERT_EQ(r.warnings.size(), 2u);
    const std::string offset = std::to_string(in.size() - 2);
    EXPECT_NE(r.warnings[0].find("byte offset " + offset + ": 82 does not decode as UTF-8"), std::string::npos)
        << r.warnings[0];
    EXPECT_NE(r.warnings[0].find("--from cp932"), std::string::npos) << r.warnings[0];
    // Kept as they came, since the output is the input's encoding.
    EXPECT_EQ(r.out.size(), in.size());
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\x82\xA0");
}

// Kept as they are in the input's encoding, replaced in another.
TEST(StreamTranslator, BadBytesAreWarnedByOffsetAndKeptOrReplaced) {
    struct Case {
        std::string in;
        Encoding from;
        std::optional<Encoding> to;
        std::string out;
        std::vector<std::string> warnings;
    } cases[] = {
        {"ab\xE3\x81z\xFF",
         Encoding::Utf8,
         std::nullopt,
         "ab\xE3\x81z\xFF",
         {"warning: in.txt: byte offset 2: E3 does not decode as UTF-8; kept as it was",
          "warning: in.txt: byte offset 3: 81 does not decode as UTF-8; kept as it was",
          "warning: in.txt: byte offset 5: FF does not decode as UTF-8; kept as it was"}},
        {"ab\xE3\x81z\xFF",
         Encoding::Utf8,
         Encoding::Cp932,
         "ab??z?",
         {R"(warning: in.txt: byte offset 2: E3 does not decode as UTF-8; written as "?")",
          R"(warning: in.txt: byte offset 3: 81 does not decode as UTF-8; written as "?")",
          R"(warning: in.txt: byte offset 5: FF does not decode as UTF-8; written as "?")"}},
        {"\x82\xA0\x80\x20",
         Encoding::Cp932,
         Encoding::Cp932,
         "\x83\x8F\x80 ",
         {"warning: in.txt: byte offset 2: 80 does not decode as code page 932; kept as it was"}},
        // Kept, the lead would pair with the first byte of the translated ｮ and read as ＜.
        {"\x81\xAE",
         Encoding::Cp932,
         Encoding::Cp932,
         "?\x83\x87",
         {R"(warning: in.txt: byte offset 0: 81 does not decode as code page 932; written as "?")"}},
        {"\x82\xA0\x82\x20",
         Encoding::Cp932,
         Encoding::Utf8,
         "ワ\xEF\xBF\xBD ",
         {"warning: in.txt: byte offset 2: 82 does not decode as code page 932; written as U+FFFD"}},
    };
    for (const Case& c : cases) {
        const auto r = Stream(c.in, {Direction::JtoA, c.from, c.to, false});
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.warnings, c.warnings) << c.in;
    }
}

TEST(StreamTranslator, WarningsStopAfterTenAndAreCounted) {
    // Of 25 bad bytes, the first 10 (kMaxWarnings) are shown and the other 15 go into one closing
    // line, which makes 11 messages.
    const auto r = Stream(std::string(25, '\xFF'), {Direction::JtoA, Encoding::Utf8, std::nullopt, false});
    ASSERT_EQ(r.warnings.size(), 11u);
    EXPECT_EQ(r.warnings.back(), "warning: in.txt: 15 more byte sequences that do not decode were replaced");
}

TEST(StreamTranslator, ErrorsNameTheirPlace) {
    struct Case {
        const char* name;
        std::string in;
        StreamOptions options;
        int exit_code;
        std::string message;
    } cases[] = {
        {"strict",
         "abc\x82\xA0\x80",
         {Direction::JtoA, std::nullopt, std::nullopt, true},
         kExitUndecodable,
         "in.txt: byte offset 5: 80 does not decode as code page 932"},
        {"strict utf-8",
         "abc\xE3\x81",
         {Direction::JtoA, Encoding::Utf8, std::nullopt, true},
         kExitUndecodable,
         "in.txt: byte offset 3: E3 does not decode as UTF-8"},
        {"unencodable",
         "あい\r\nう\xF0\x9F\x98\x80",
         {Direction::JtoA, std::nullopt, Encoding::Cp932, false},
         kExitUnencodable,
         "in.txt:2:2: U+1F600 cannot be written in code page 932"},
        {"unencodable after ascii",
         "ab\ncd\xE2\x82\xAC",
         {Direction::JtoA, std::nullopt, Encoding::Cp932, false},
         kExitUnencodable,
         "in.txt:2:3: U+20AC cannot be written in code page 932"},
        // The first error in the input wins, wherever the buffers end.
        {"strict, bytes that break off before a character that reads back as another",
         "ab\xE3\x81\xE3\x80\x9C\n",
         {Direction::JtoA, Encoding::Utf8, Encoding::Cp932, true},
         kExitUndecodable,
         "in.txt: byte offset 2: E3 does not decode as UTF-8"},
        {"strict, a lone surrogate before a character that reads back as another",
         std::string("a\0\x3D\xD8\x1C\x30", 6),
         {Direction::JtoA, Encoding::Utf16LE, Encoding::Cp932, true},
         kExitUndecodable,
         "in.txt: byte offset 2: 3D D8 does not decode as UTF-16LE"},
        {"strict, a character that reads back as another before bad bytes",
         "\xE3\x81\x8B\xE3\x80\x9C\xE3\x81",
         {Direction::JtoA, Encoding::Utf8, Encoding::Cp932, true},
         kExitUnencodable,
         "in.txt:1:2: U+301C would read back from code page 932 as U+FF5E"},
    };
    for (const Case& c : cases)
        for (std::size_t chunk : {0, 1, 2, 3, 4, 5}) {
            try {
                Stream(c.in, c.options, chunk);
                ADD_FAILURE() << c.name << ", pieces of " << chunk << ": no error";
            } catch (const CliError& e) {
                EXPECT_EQ(e.exit_code(), c.exit_code) << c.name << ", pieces of " << chunk;
                EXPECT_EQ(std::string(e.what()), c.message) << c.name << ", pieces of " << chunk;
            }
        }
}

}  // namespace
}  // namespace sorina::cli
