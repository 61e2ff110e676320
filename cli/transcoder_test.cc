// EUC-JP and ISO-2022-JP through sorina-tr's stream, and the warning about characters that
// code page 932 reads back as others.
#include "cli/transcoder.h"

#include <gtest/gtest.h>

#include <random>

#include "cli/test_util.h"
#include "engine/text/eucjp.h"
#include "engine/text/iso2022jp.h"

namespace sorina::cli {
namespace {

using namespace sorina::cli::testing;

// text in e, as the text library writes whole buffers (CR LF kept as it is).
std::string EncodeAny(std::u16string_view text, Encoding e) {
    // The text must already be within what e can carry, since the callers compare the result byte
    // for byte with the stream's output. The encodings without a case of their own go to the test
    // helper's Encode.
    switch (e) {
        case Encoding::EucJp: {
            std::string s;
            text::AppendEucJp(text, s, "\r\n");
            return s;
        }
        // This encoder leaves its text in ASCII at the end, as the stream does through WriteEnd,
        // so the closing escape sequence is part of the comparison.
        case Encoding::Iso2022Jp: return text::EncodeIso2022JpWithCharRefs(text, "\r\n");
        default: return Encode(text, e);
    }
}

// Maps one UTF-16 unit at a time and joins nothing, so a test that expects a voiced kana has to
// pass it in already composed. A surrogate pair goes through the table as two units, whereas
// Transcode bypasses the table from U+10000 on; the two agree only as long as the table leaves
// surrogates alone.
std::u16string MapAll(std::u16string text, Direction d) {
    for (char16_t& c : text) c = MappingTable(d)[c];
    return text;
}

// What EUC-JP, ISO-2022-JP and code page 932 all carry: the random text without what the
// first two lack (the IBM rows of code page 932).
std::u16string CommonText(std::mt19937& rng, std::size_t n) {
    // The result can be shorter than n, because characters are dropped and not replaced.
    std::u16string s;
    for (char16_t c : Cp932Safe(RandomText(rng, n)))
        if (text::EucJpEncode(c) && text::IsIso2022JpEncodable(c)) s += c;
    return s;
}

// Into and out of EUC-JP and ISO-2022-JP, from and to every encoding, in pieces of any size:
// the mapped text, written as the text library writes it.
TEST(Transcoder, RoundTripsEveryPairWithEucJpOrIso2022Jp) {
    // The seed is fixed, so a failing round fails again with the same text.
    std::mt19937 rng(11);
    const Encoding all[] = {Encoding::Utf8, Encoding::Cp932, Encoding::EucJp, Encoding::Iso2022Jp, Encoding::Utf16LE};
    for (int round = 0; round < 4; ++round) {
        // ¥ and ‾ must stay the last two units, as the resize below cuts them by count. The
        // backslash and tilde before them are there because ISO-2022-JP's Roman set gives those
        // two bytes to ¥ and ‾, so a wrong set would show.
        const std::u16string text = CommonText(rng, 2000) + u"ｱｲｳ漢字\\~a" + u"\u00A5\u203E";
        for (Encoding from : all)
            for (Encoding to : all) {
                // Of the 25 pairs, the 9 among UTF-8, code page 932 and UTF-16LE are skipped,
                // which leaves 16.
                if (from != Encoding::EucJp && from != Encoding::Iso2022Jp && to != Encoding::EucJp &&
                    to != Encoding::Iso2022Jp)
                    continue;
                // ¥ and ‾ have no EUC-JP or code page 932 form of their own.
                auto carries = [](Encoding e) { return e != Encoding::EucJp && e != Encoding::Cp932; };
                // Each pair needs a fresh copy, since the cut depends on both sides: ISO-2022-JP
                // to UTF-8 keeps ¥ and ‾, ISO-2022-JP to EUC-JP loses them.
                std::u16string t = text;
                if (!carries(from) || !carries(to)) t.resize(text.size() - 2);
                for (Direction d : {Direction::JtoA, Direction::AtoJ}) {
                    // The expected bytes are mapped as Unicode and then encoded whole, without
                    // going through Transcode, so a fault in its loop cannot hide in both sides of
                    // the comparison.
                    const std::string in = EncodeAny(t, from);
                    const std::string expected = EncodeAny(MapAll(t, d), to);
                    // Pieces of 1 split every two-byte character and every escape sequence, which
                    // takes the decoder through kIncomplete and makes ISO-2022-JP's state last
                    // from one buffer to the next.
                    for (std::size_t chunk : {0, 1, 2, 3, 5, 64}) {
                        const StreamResult r = Stream(in, {d, from, to, false}, chunk);
                        ASSERT_EQ(r.out, expected)
                            << EncodingName(from) << " to " << EncodingName(to) << ", pieces of " << chunk;
                        // The message is evaluated only when the check fails, and then there is a
                        // first warning to index.
                        EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
                    }
                }
            }
    }
}

// The bytes on the wire, pinned: kana, kanji, half-width kana and ASCII in both encodings.
TEST(Transcoder, WritesTheKnownBytes) {
    struct Case {
        const char* name;
        std::string in;
        std::optional<Encoding> from;
        Encoding to;
        std::string out;
    } cases[] = {
        // あア漢ｱa｡ to ソリナ語: ワワ漢ワa｡ (the half-width kana in its full-width form)
        {"euc-jp",
         "\xA4\xA2\xA5\xA2\xB4\xC1\x8E\xB1"
         "a\x8E\xA1",
         Encoding::EucJp, Encoding::EucJp,
         "\xA5\xEF\xA5\xEF\xB4\xC1\xA5\xEF"
         "a\x8E\xA1"},
        {"iso-2022-jp", "\x1B$B\x24\x22\x25\x22\x34\x41\x1B(I\x31\x1B(Ba\x1B(I\x21", Encoding::Iso2022Jp,
         Encoding::Iso2022Jp, "\x1B$B\x25\x6F\x25\x6F\x34\x41\x25\x6F\x1B(Ba\x1B(I\x21\x1B(B"},
        {"iso-2022-jp detected", "abc\x1B$B\x24\x22\x1B(B\r\n", std::nullopt, Encoding::Iso2022Jp,
         "abc\x1B$B\x25\x6F\x1B(B\r\n"},
        {"euc-jp to utf-8", "\xA4\xA2\x8E\xA1", Encoding::EucJp, Encoding::Utf8, "ワ｡"},
        {"utf-8 to iso-2022-jp, ending in kanji", "漢あ", Encoding::Utf8, Encoding::Iso2022Jp,
         "\x1B$B\x34\x41\x25\x6F\x1B(B"},
        {"utf-8 to iso-2022-jp, ascii only", "abc\r\n", Encoding::Utf8, Encoding::Iso2022Jp, "abc\r\n"},
        {"iso-2022-jp to cp932", "\x1B$B\x24\x22\x1B(B", Encoding::Iso2022Jp, Encoding::Cp932, "\x83\x8F"},
    };
    for (const Case& c : cases) {
        const Encoding to = c.to;
        for (std::size_t chunk : {0, 1, 2, 4}) {
            StreamOptions o{Direction::JtoA, c.from, std::nullopt, false};
            // An optional without a value is unequal to every encoding, so the detected case names
            // its output too. Where both sides are the same, to stays unset and the expected bytes
            // require the output to follow the input's encoding.
            if (c.from != to) o.to = to;
            const StreamResult r = Stream(c.in, o, chunk);
            EXPECT_EQ(r.out, c.out) << c.name << ", pieces of " << chunk;
            EXPECT_TRUE(r.warnings.empty()) << c.name;
        }
    }
}

TEST(Transcoder, BadBytesAndCharactersWithoutAForm) {
    // What becomes of a bad byte follows KeepsUndecodable. A4 alone is an EUC-JP lead that could
    // pair with the next character, so it is replaced, while FF is outside A1 to FE and is kept.
    // ISO-2022-JP never keeps one, and its "?" needs ASCII: inside kanji the output goes ESC ( B,
    // "?", then ESC $ B again for the next kana. In the unknown escape only 1B is bad, and "(Za"
    // is read as plain text.
    struct Case {
        const char* name;
        std::string in;
        Encoding from, to;
        std::string out;
        std::string message;  // the first warning, or the error
        bool error;
    } cases[] = {
        {"euc-jp lead alone",
         "\xA4"
         "a",
         Encoding::EucJp, Encoding::EucJp, "?a",
         "warning: in.txt: byte offset 0: A4 does not decode as EUC-JP; written as \"?\"", false},
        {"euc-jp stray byte kept",
         "\xFF"
         "a",
         Encoding::EucJp, Encoding::EucJp,
         "\xFF"
         "a",
         "warning: in.txt: byte offset 0: FF does not decode as EUC-JP; kept as it was", false},
        {"iso-2022-jp 8-bit byte, in kanji", "\x1B$B\x24\x22\xA4\x24\x22", Encoding::Iso2022Jp, Encoding::Iso2022Jp,
         "\x1B$B\x25\x6F\x1B(B?\x1B$B\x25\x6F\x1B(B",
         "warning: in.txt: byte offset 5: A4 does not decode as ISO-2022-JP; written as \"?\"", false},
        {"iso-2022-jp unknown escape", "\x1B(Za", Encoding::Iso2022Jp, Encoding::Utf8, "\xEF\xBF\xBD(Za",
         "warning: in.txt: byte offset 0: 1B does not decode as ISO-2022-JP; written as U+FFFD", false},
        {"emoji into euc-jp", "あ\r\nい😀", Encoding::Utf8, Encoding::EucJp, "",
         "in.txt:2:2: U+1F600 cannot be written in EUC-JP", true},
        {"emoji into iso-2022-jp", "😀", Encoding::Utf8, Encoding::Iso2022Jp, "",
         "in.txt:1:1: U+1F600 cannot be written in ISO-2022-JP", true},
        {"IBM kanji into euc-jp", "\xFA\x40", Encoding::Cp932, Encoding::EucJp, "\xFC\xF1", "", false},
    };
    for (const Case& c : cases) {
        try {
            // The last option, strict, is off: a character with no form in the output is an error
            // even so. If nothing is thrown where an error is due, the next check fails.
            const StreamResult r = Stream(c.in, {Direction::JtoA, c.from, c.to, false});
            EXPECT_FALSE(c.error) << c.name;
            EXPECT_EQ(r.out, c.out) << c.name;
            // Only the first warning is compared; an empty message requires that there is none.
            EXPECT_EQ(r.warnings.empty() ? "" : r.warnings[0], c.message) << c.name;
        } catch (const CliError& e) {
            EXPECT_TRUE(c.error) << c.name << ": " << e.what();
            EXPECT_EQ(e.exit_code(), kExitUnencodable) << c.name;
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
}

// A kana and the voicing mark after it are the one voiced kana, in pieces of any size, and
// the position counts both.
TEST(Transcoder, JoinsAKanaAndItsVoicingMark) {
    const std::string ga_jis = text::EncodeIso2022JpWithCharRefs(MapAll(u"ガ", Direction::JtoA));  // ends in ASCII
    // In the cases that must not join, the mark is added after MapAll, so the expected text pins
    // the mark itself. One escape between kana and mark still joins them; at a second one
    // Transcode clears last, and the mark is written separately.
    struct Case {
        const char* name;
        std::string in;
        Encoding from, to;
        std::u16string out;  // in the output encoding
    } cases[] = {
        {"euc-jp half-width",
         "\x8E\xB6\x8E\xDE"
         "a",
         Encoding::EucJp, Encoding::EucJp, MapAll(u"ガa", Direction::JtoA)},
        {"euc-jp semi-voiced", "\x8E\xCA\x8E\xDF", Encoding::EucJp, Encoding::Utf8, MapAll(u"パ", Direction::JtoA)},
        {"iso-2022-jp half-width", "\x1B(I\x36\x5E\x1B(B", Encoding::Iso2022Jp, Encoding::Iso2022Jp,
         MapAll(u"ガ", Direction::JtoA)},
        {"iso-2022-jp, an escape between", "\x1B(I\x36\x1B(I\x5E\x1B(Bx", Encoding::Iso2022Jp, Encoding::Utf8,
         MapAll(u"ガx", Direction::JtoA)},
        {"iso-2022-jp, two escapes between", "\x1B(I\x36\x1B(B\x1B(I\x5E\x1B(B", Encoding::Iso2022Jp, Encoding::Utf8,
         MapAll(u"ｶ", Direction::JtoA) + u"ﾞ"},
        {"combining mark into euc-jp", "か\u3099ｶﾞ", Encoding::Utf8, Encoding::EucJp, MapAll(u"がガ", Direction::JtoA)},
        {"half-width into iso-2022-jp", "\xB6\xDE", Encoding::Cp932, Encoding::Iso2022Jp,
         MapAll(u"ガ", Direction::JtoA)},
        {"no mark after the kana",
         "\x8E\xB6"
         "a\x8E\xDE",
         Encoding::EucJp, Encoding::Utf8, MapAll(u"ｶ", Direction::JtoA) + u"aﾞ"},
    };
    for (const Case& c : cases) {
        const std::string expected = EncodeAny(c.out, c.to);
        // Pieces of 2 cut 8E B6 8E DE exactly between kana and mark. Transcode then steps back to
        // before the kana, consumes nothing of that piece, and decodes the kana again once the
        // mark is there.
        for (std::size_t chunk : {0, 1, 2, 3}) {
            const StreamResult r = Stream(c.in, {Direction::JtoA, c.from, c.to, false}, chunk);
            EXPECT_EQ(r.out, expected) << c.name << ", pieces of " << chunk;
        }
    }
    // The voiced kana is written from where the plain one's output began, with the encoder's
    // earlier set restored. Without that the escape before it would be overwritten and not written
    // again.
    EXPECT_EQ(Stream("\x1B(I\x36\x5E\x1B(B", {Direction::JtoA, Encoding::Iso2022Jp, Encoding::Iso2022Jp, false}).out,
              ga_jis);
    try {
        // The kana is column 1 and its mark column 2, though they are written as one character, so
        // the emoji stands at column 3.
        Stream("ｶﾞ😀", {Direction::JtoA, Encoding::Utf8, Encoding::EucJp, false});
        ADD_FAILURE() << "an emoji in EUC-JP";
    } catch (const CliError& e) {
        EXPECT_EQ(std::string(e.what()), "in.txt:1:3: U+1F600 cannot be written in EUC-JP");
    }
}

// The stream reads ISO-2022-JP as the text library's decoder does, on any bytes.
TEST(Transcoder, ReadsIso2022JpAsTheTextLibrary) {
    std::mt19937 rng(12);
    // Whole escapes, escapes cut short, two-byte characters and single bytes that shift the
    // pairing of those after them. No piece holds 5E or 5F, the half-width voicing marks: the
    // stream would join them to a kana, while MapAll below would not.
    const std::string pieces[] = {"\x1B$B", "\x1B(B",   "\x1B(J",   "\x1B(I", "\x1B$@",  "\x1B", "\x1B(",
                                  "\x1B$",  "\x24\x22", "\x30\x21", "\x7F",   "\x5C",    "\x7E", "\r\n",
                                  "\x80",   "a",        "\x21",     "\x60",   "\x74\x27"};
    for (int round = 0; round < 300; ++round) {
        std::string in;
        for (int k = 0; k < 40; ++k) in += pieces[rng() % std::size(pieces)];
        const std::u16string text = text::DecodeIso2022Jp(in);
        // The piece size, 1 to 5, comes from the same generator as the input, so one more or one
        // fewer draw changes every later round.
        const StreamResult r =
            Stream(in, {Direction::JtoA, Encoding::Iso2022Jp, Encoding::Utf16LE, false}, 1 + rng() % 5);
        ASSERT_EQ(r.out, Encode(MapAll(text, Direction::JtoA), Encoding::Utf16LE)) << round;
    }
}

// The characters whose code page 932 bytes read back as others: one warning per input,
// with their count and the first's line and column; with --strict the first is an error.
TEST(Cp932Losses, WarnOncePerInputOrStopWithStrict) {
    // In the second case the bad byte takes a column: FF, space and x are 1 to 3, so — is at 2:4.
    // Its error is empty, which skips the strict run. The long lines test the column across
    // CopyEightAscii: 12345678 is eight bytes, counted as 8 at once, and 〜 follows at 3:9.
    struct Case {
        const char* name;
        std::string in;
        Encoding from;
        std::string warning;  // empty: none
        std::string error;    // with --strict
    } cases[] = {
        {"utf-8", "a〜b\r\nc−‖¢£¬—", Encoding::Utf8,
         "warning: in.txt: 7 characters read back from code page 932 as another, the first at 1:2: U+301C as U+FF5E",
         "in.txt:1:2: U+301C would read back from code page 932 as U+FF5E"},
        {"utf-8, second line", "あい\n\xFF x—", Encoding::Utf8,
         "warning: in.txt: 1 character reads back from code page 932 as another, the first at 2:4: U+2014 as U+2015",
         ""},
        {"utf-16le", Encode(u"x\n\u2212", Encoding::Utf16LE), Encoding::Utf16LE,
         "warning: in.txt: 1 character reads back from code page 932 as another, the first at 2:1: U+2212 as U+FF0D",
         "in.txt:2:1: U+2212 would read back from code page 932 as U+FF0D"},
        {"iso-2022-jp roman yen", "\x1B(Ja\x5C\x1B(B", Encoding::Iso2022Jp,
         "warning: in.txt: 1 character reads back from code page 932 as another, the first at 1:2: U+00A5 as U+005C",
         "in.txt:1:2: U+00A5 would read back from code page 932 as U+005C"},
        {"after long ascii lines", "abcdefghij\r\nabcdefghijklmnop\n12345678〜", Encoding::Utf8,
         "warning: in.txt: 1 character reads back from code page 932 as another, the first at 3:9: U+301C as U+FF5E",
         "in.txt:3:9: U+301C would read back from code page 932 as U+FF5E"},
        {"nothing lost", "～－∥￠￡￢―あ", Encoding::Utf8, "", ""},
        // EUC-JP reads as JIS defines it: its 〜 is U+301C, which code page 932 has not.
        {"euc-jp", "\xA1\xC1\xA4\xA2", Encoding::EucJp,
         "warning: in.txt: 1 character reads back from code page 932 as another, the first at 1:1: U+301C as U+FF5E",
         "in.txt:1:1: U+301C would read back from code page 932 as U+FF5E"},
        {"iso-2022-jp", "\x1B$B!]\x1B(B", Encoding::Iso2022Jp,
         "warning: in.txt: 1 character reads back from code page 932 as another, the first at 1:1: U+2212 as U+FF0D",
         "in.txt:1:1: U+2212 would read back from code page 932 as U+FF0D"},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {0, 1, 3}) {
            const StreamResult r = Stream(c.in, {Direction::JtoA, c.from, Encoding::Cp932, false}, chunk);
            std::vector<std::string> expected;
            if (!c.warning.empty()) expected.push_back(c.warning);
            // A bad byte of the second case has its own warning first.
            if (r.warnings.size() == 2 && expected.size() == 1) {
                // The warning about losses carries a count for the whole input, and so is expected
                // after the one for the bad byte.
                EXPECT_EQ(r.warnings[1], c.warning) << c.name;
            } else {
                EXPECT_EQ(r.warnings, expected) << c.name << ", pieces of " << chunk;
            }
            // The Windows bytes, as iconv writes them.
            if (r.warnings.size() == 1 || expected.empty()) {
                // The engine is given UTF-8, so input in other encodings is first decoded whole by
                // the text library. The case with a bad byte, which has two warnings, does not get
                // here.
                EXPECT_EQ(r.out, EngineTranslate(
                                     c.from == Encoding::Utf8
                                         ? c.in
                                         : EncodeUtf8(c.from == Encoding::EucJp       ? text::DecodeEucJp(c.in)
                                                      : c.from == Encoding::Iso2022Jp ? text::DecodeIso2022Jp(c.in)
                                                                                      : text::DecodeUtf16(c.in, false)),
                                     Direction::JtoA, Encoding::Utf8, Encoding::Cp932))
                    << c.name;
            }
            if (c.error.empty()) continue;
            try {
                // With strict on, the loop stops before the first such character instead of noting
                // it.
                const StreamResult s = Stream(c.in, {Direction::JtoA, c.from, Encoding::Cp932, true}, chunk);
                ADD_FAILURE() << c.name << ": no error with --strict";
            } catch (const CliError& e) {
                // The exit code is the same as for a character that has no form at all; only the
                // message tells the two apart.
                EXPECT_EQ(e.exit_code(), kExitUnencodable) << c.name;
                EXPECT_EQ(std::string(e.what()), c.error) << c.name << ", pieces of " << chunk;
            }
        }
    }
    // Code page 932 in and out keeps its bytes, and has nothing to say.
    EXPECT_TRUE(Stream("\x81\x60", {Direction::JtoA, Encoding::Cp932, Encoding::Cp932, true}).warnings.empty());
}

}  // namespace
}  // namespace sorina::cli
