/*
 * Runs WritingPass on short texts in several encodings and compares the bytes it emits with the
 * bytes expected. The tests with one converter go through a helper that feeds the pieces, finishes
 * the pass and returns output and warnings. The others give a pass several fake converters, whose
 * counters, delays or exceptions show how lines are shared out, grouped and put back in order, and
 * how a failure comes out. Brackets in the output show where a converted run began and ended.
 */
#include "cli/writing_pass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/text/cp932.h"
#include "engine/text/utf.h"

namespace sorina::cli {
namespace {

using text::Encoding;

// Writes each run in brackets; a run of き as 𠮷, which code page 932 has no form for.
class BracketConverter final : public writing::Converter {
public:
    int calls = 0;
    std::vector<writing::Word> Convert(std::string_view run) override {
        ++calls;
        // 𠮷 is U+20BB7, so in UTF-16 it is the surrogate pair D842 DFB7: four bytes where き had
        // two. The line may therefore grow when it is written.
        if (run == "き") return {{"𠮷", "き"}};
        return {{"[" + std::string(run) + "]", std::string(run)}};
    }
};

struct Passed {
    std::string out;
    std::vector<std::string> warnings;
};

Passed Through(BracketConverter& c, Encoding e, const std::vector<std::string>& feeds, int* emitted_before_finish = nullptr) {
    Passed r;
    WritingPass pass(c, [e] { return e; }, [&](std::string_view b) { r.out += b; },
                     [&](const std::string& w) { r.warnings.push_back(w); });
    for (const std::string& f : feeds) pass.Feed(f);
    // Taken before Finish, so it counts only the bytes of lines whose line feed has come; a last
    // line without one is not in it yet.
    if (emitted_before_finish) *emitted_before_finish = static_cast<int>(r.out.size());
    pass.Finish();
    return r;
}

std::string Utf16Le(std::string_view utf8) {
    const std::u16string u = text::DecodeUtf8(utf8);
    std::string out;
    // Low byte first: か, U+304B, becomes 4B 30.
    for (char16_t c : u) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return out;
}

TEST(WritingPass, HandsOnEachLineOnceItsBreakHasCome) {
    BracketConverter c;
    int before = 0;
    // The first break is split between feeds, and so is the run えお, which must still reach the
    // converter whole: [えお], not [え][お].
    const Passed r = Through(c, Encoding::Utf8, {"あい、う\r", "\nえ", "お"}, &before);
    EXPECT_EQ(r.out, "[あい]、[う]\r\n[えお]");
    EXPECT_EQ(before, static_cast<int>(std::string("[あい]、[う]\r\n").size()));
}

TEST(WritingPass, KeepsEveryOtherByteInEachEncoding) {
    struct Row {
        const char* name;
        Encoding e;
        std::string in, out;
    };
    const Row rows[] = {
        {"utf8_bad_byte", Encoding::Utf8, "A\xff" "か\n", "A\xff[か]\n"},
        {"cp932", Encoding::Cp932, text::EncodeCp932WithCharRefs(u"カナかな\r\n"),
         text::EncodeCp932WithCharRefs(u"カナ[かな]\r\n")},
        {"cp932_lone_lead", Encoding::Cp932, std::string("\x82") + "x\n", std::string("\x82") + "x\n"},
        {"cp932_unencodable_stays_kana", Encoding::Cp932, text::EncodeCp932WithCharRefs(u"き\n"),
         text::EncodeCp932WithCharRefs(u"き\n")},
        {"utf16le", Encoding::Utf16LE, Utf16Le("か\nA\n"), Utf16Le("[か]\nA\n")},
        {"utf16le_unencodable_fits", Encoding::Utf16LE, Utf16Le("き\n"), Utf16Le("𠮷\n")},
        {"iso2022jp_left_as_is", Encoding::Iso2022Jp, "\x1b$B$+\x1b(B\n", "\x1b$B$+\x1b(B\n"},
    };
    for (const Row& row : rows) {
        BracketConverter c;
        // Only the output is compared here; warnings are left to the test for ISO-2022-JP.
        EXPECT_EQ(Through(c, row.e, {row.in}).out, row.out) << row.name;
    }
}

TEST(WritingPass, AUtf16LineFeedSplitAcrossFeedsIsOneBreak) {
    BracketConverter c;
    const std::string in = Utf16Le("か\nき\n");
    std::vector<std::string> bytes;
    for (char b : in) bytes.emplace_back(1, b);
    EXPECT_EQ(Through(c, Encoding::Utf16LE, bytes).out, Utf16Le("[か]\n𠮷\n"));
    // 0A as the high byte of a character is no line feed: 上 is U+4E0A.
    BracketConverter d;
    // 上か and the line feed arrive as 0A 4E 4B 30 0A 00. The first 0A is followed by 4E, so only a
    // whole unit 0A 00 may end the line.
    EXPECT_EQ(Through(d, Encoding::Utf16LE, {Utf16Le("上か\n")}).out, Utf16Le("上[か]\n"));
}

TEST(WritingPass, SaysOnceThatIso2022JpIsNotWritten) {
    BracketConverter c;
    const Passed r = Through(c, Encoding::Iso2022Jp, {"a\nb\n"});
    EXPECT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(c.calls, 0);
}


// Several converters: the lines come back in their order, whichever converter took each,
// with their line feeds; lines of different lengths take different times.
TEST(WritingPass, SeveralConvertersKeepTheLinesInOrder) {
    class SlowBracket final : public writing::Converter {
    public:
        int calls = 0;
        std::vector<writing::Word> Convert(std::string_view run) override {
            ++calls;
            // A run of one kana is 3 bytes and waits 900 µs, one of seven is 21 bytes and does not
            // wait, so a later line can be ready before an earlier one.
            std::this_thread::sleep_for(std::chrono::microseconds(300 * (run.size() % 7)));
            return {{"[" + std::string(run) + "]", std::string(run)}};
        }
    };
    std::string in, want;
    for (int i = 0; i < 60; ++i) {
        std::string kana;
        for (int k = 0; k <= i % 9; ++k) kana += "か";
        const std::string n = std::to_string(i);
        in += n + kana + (i % 3 == 0 ? "\r\n" : "\n");
        want += n + "[" + kana + "]" + (i % 3 == 0 ? "\r\n" : "\n");
    }
    in += "end";
    want += "end";
    // One byte at a time cuts inside each kana and between CR and LF; the last size gives the
    // whole text in one feed.
    for (const std::size_t feed : {std::size_t{1}, std::size_t{7}, in.size()}) {
        WritingConverters converters;
        for (int i = 0; i < 3; ++i) converters.push_back(std::make_unique<SlowBracket>());
        std::string out;
        {
            WritingPass pass(converters, [] { return Encoding::Utf8; }, [&](std::string_view b) { out += b; },
                             [](const std::string&) {});
            for (std::size_t at = 0; at < in.size(); at += feed) pass.Feed(std::string_view(in).substr(at, feed));
            pass.Finish();
        }
        EXPECT_EQ(out, want) << "fed " << feed << " bytes at a time";
        int used = 0;
        for (const auto& c : converters) used += static_cast<SlowBracket&>(*c).calls > 0;
        // Two and not three, since scheduling may leave one converter without a line.
        EXPECT_GE(used, 2) << "fed " << feed << " bytes at a time";
    }
}

// The runs of the lines handed to a converter together reach it in one call.
TEST(WritingPass, TheRunsOfLinesHandedTogetherGoTogether) {
    class Counting final : public writing::Converter {
    public:
        std::vector<std::size_t> calls;  // runs in each call
        std::vector<writing::Word> Convert(std::string_view run) override {
            return {{"[" + std::string(run) + "]", std::string(run)}};
        }
        std::vector<std::vector<writing::Word>> ConvertEach(std::span<const std::string> runs) override {
            calls.push_back(runs.size());
            // The qualified call runs the base class's version; an unqualified one would call this
            // override again without end.
            return Converter::ConvertEach(runs);
        }
    };
    std::string in, want;
    for (int i = 0; i < 40; ++i) {
        in += "か、き\n";
        want += "[か]、[き]\n";
    }
    WritingConverters converters;
    for (int i = 0; i < 2; ++i) converters.push_back(std::make_unique<Counting>());
    std::string out;
    {
        WritingPass pass(converters, [] { return Encoding::Utf8; }, [&](std::string_view b) { out += b; },
                         [](const std::string&) {});
        pass.Feed(in);
        pass.Finish();
    }
    EXPECT_EQ(out, want);
    std::size_t runs = 0, most = 0;
    for (const auto& c : converters)
        for (std::size_t n : static_cast<Counting&>(*c).calls) {
            runs += n;
            most = std::max(most, n);
        }
    // 40 lines of two runs each: none lost, none converted twice.
    EXPECT_EQ(runs, 80u);
    // One line has only two runs, so a call with more must have joined several lines.
    EXPECT_GT(most, 2u) << "each line's runs went alone";
}

// A converter's failure reaches the caller instead of a line going missing.
TEST(WritingPass, AConvertersFailureIsThrown) {
    class Failing final : public writing::Converter {
    public:
        std::vector<writing::Word> Convert(std::string_view) override { throw writing::WritingError("gone"); }
    };
    WritingConverters converters;
    for (int i = 0; i < 2; ++i) converters.push_back(std::make_unique<Failing>());
    // Declared after the converters, so it is destroyed before them.
    WritingPass pass(converters, [] { return Encoding::Utf8; }, [](std::string_view) {}, [](const std::string&) {});
    // Feed and Finish are both inside, as the failure may surface in either.
    EXPECT_THROW(
        {
            for (int i = 0; i < 20; ++i) pass.Feed("かな\n");
            pass.Finish();
        },
        writing::WritingError);
}

}  // namespace
}  // namespace sorina::cli
