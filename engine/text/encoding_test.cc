#include "engine/text/encoding.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "engine/text/detection_samples.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

TEST(DetectEncoding, ByMarkThenValidity) {
    struct Case {
        const char* name;
        std::string_view bytes;
        Encoding encoding;
        std::size_t mark_size;
    } cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBFhi", Encoding::Utf8, 3},
        {"utf-16le mark", "\xFF\xFEh\0", Encoding::Utf16LE, 2},
        {"utf-16be mark", "\xFE\xFF\0h", Encoding::Utf16BE, 2},
        {"utf-8 kana", "x\xE3\x81\x82", Encoding::Utf8, 0},
        {"ascii only", "plain text\r\n", Encoding::Cp932, 0},
        {"shift_jis kana", "\x82\xA0\x82\xA2", Encoding::Cp932, 0},
        {"half-width", "\xB1\xB2", Encoding::Cp932, 0},
        {"mark before bad utf-8", "\xEF\xBB\xBF\x82\xA0", Encoding::Utf8, 3},
        {"utf-8 cut at the end", "\xE3\x81\x82\xE3\x81", Encoding::Cp932, 0},
        // Not a mark; EF BB is a kanji of EUC-JP and no character of code page 932.
        {"half a mark", "\xEF\xBBx", Encoding::EucJp, 0},
    };
    for (const Case& c : cases) {
        const Detected d = DetectEncoding(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding) << c.name;
        EXPECT_EQ(d.mark_size, c.mark_size) << c.name;
    }
}

TEST(ByteOrderMark, WholeAndGrowing) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::optional<Encoding> mark;
        std::size_t size;
        bool could_become;
    } cases[] = {
        {"utf-8", "\xEF\xBB\xBF", Encoding::Utf8, 3, false},
        {"utf-8 then text",
         "\xEF\xBB\xBF"
         "abc",
         Encoding::Utf8, 3, false},
        {"utf-16le", "\xFF\xFE", Encoding::Utf16LE, 2, false},
        {"utf-16be then text", "\xFE\xFF\x00a", Encoding::Utf16BE, 2, false},
        {"nothing yet", "", std::nullopt, 0, true},
        {"utf-8 first byte", "\xEF", std::nullopt, 0, true},
        {"utf-8 two bytes", "\xEF\xBB", std::nullopt, 0, true},
        {"utf-16le first byte", "\xFF", std::nullopt, 0, true},
        {"utf-16be first byte", "\xFE", std::nullopt, 0, true},
        {"wrong second byte", "\xEF\xBC", std::nullopt, 0, false},
        {"wrong third byte", "\xEF\xBB\xBE", std::nullopt, 0, false},
        {"text", "a", std::nullopt, 0, false},
        {"shift_jis lead", "\x82", std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        const auto m = FindByteOrderMark(c.bytes);
        EXPECT_EQ(m.has_value(), c.mark.has_value()) << c.name;
        if (m && c.mark) {
            EXPECT_EQ(m->encoding, *c.mark) << c.name;
            EXPECT_EQ(m->size, c.size) << c.name;
        }
        EXPECT_EQ(CouldBecomeByteOrderMark(c.bytes), c.could_become) << c.name;
    }
}

// A stream is judged by its first stretch, a buffer by all of it. Where the stretch holds
// all the evidence the whole text has, both judge alike; a stretch that ends inside a
// sequence is judged by what it holds, a whole text that ends so is not UTF-8.
TEST(GuessEncoding, StreamedAndWholeAreOneRule) {
    struct Case {
        const char* name;
        std::string_view whole;
        std::size_t prefix;  // bytes of the first stretch
        Encoding encoding;
    } cases[] = {
        {"kana, cut inside the second", "\xE3\x81\x82\xE3\x81\x84", 4, Encoding::Utf8},
        {"kana, cut after a lead", "ab\xE3\x81\x82", 3, Encoding::Utf8},
        {"kana, whole stretch", "ab\xE3\x81\x82", 5, Encoding::Utf8},
        {"emoji, cut at 3 of 4", "\xF0\x9F\x98\x80", 3, Encoding::Utf8},
        {"shift_jis lead and trail", "\x82\xA0\x82\xA2", 2, Encoding::Cp932},
        {"shift_jis lead alone", "\x82\xA0", 1, Encoding::Cp932},
        {"half-width kana", "\xB1\xB2", 1, Encoding::Cp932},
        {"broken inside the stretch", "\xE3\x41\x42\xE3\x81\x82", 3, Encoding::Cp932},
        {"overlong cut", "\xE0\x80\x80", 2, Encoding::Cp932},
        {"surrogate cut", "\xED\xA0\x80", 2, Encoding::Cp932},
        {"beyond U+10FFFF cut", "\xF4\x90\x80\x80", 2, Encoding::Cp932},
        {"kana then shift_jis", "\xE3\x81\x82\x82\xA0", 4, Encoding::Cp932},
    };
    for (const Case& c : cases) {
        const std::string_view stretch = c.whole.substr(0, c.prefix);
        EXPECT_EQ(GuessEncoding(stretch, false), c.encoding) << c.name << ": the stretch";
        EXPECT_EQ(GuessEncoding(c.whole), c.encoding) << c.name << ": the whole";
        EXPECT_EQ(DetectEncoding(c.whole).encoding, c.encoding) << c.name << ": detected";
    }
    // A stretch of ASCII alone holds no evidence: it cannot be UTF-8, whatever follows.
    EXPECT_EQ(GuessEncoding("abc", false), Encoding::Cp932);
    // Ended inside a sequence, a text is not UTF-8; a stretch so ended may still be.
    EXPECT_EQ(GuessEncoding("\xE3\x81\x82\xE3"), Encoding::Cp932);
    EXPECT_EQ(GuessEncoding("\xE3\x81\x82\xE3", false), Encoding::Utf8);
}

TEST(DecodeText, LeavesTheMarkOut) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string_view text;
    } cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBF\xE3\x81\x82", u"あ"},
        {"utf-8 mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF", u"\uFEFF"},
        {"utf-16le", std::string("\xFF\xFE\x42\x30\x00\xD8", 6), u"あ\xD800"},
        {"utf-16be odd", std::string("\xFE\xFF\x30\x42\x30", 5), u"あ\uFFFD"},
        {"mark alone", "\xFF\xFE", u""},
        {"utf-8", "a\xE3\x81\x82", u"aあ"},
        {"code page 932", "\x82\xA0\xFF", u"あ\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeText(c.bytes, DetectEncoding(c.bytes)), c.text) << c.name;
    for (Encoding e :
         {Encoding::Cp932, Encoding::EucJp, Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE, Encoding::Iso2022Jp})
        EXPECT_FALSE(EncodingName(e).empty());
}

// What the window says after reading a file: the text and how many bytes did not decode.
TEST(DecodeText, CountsTheBytesReplaced) {
    struct Case {
        const char* name;
        std::string bytes;
        Detected as;
        std::u16string_view text;
        std::size_t bad;
    } cases[] = {
        {"clean utf-8", "a\xE3\x81\x82", {Encoding::Utf8, 0}, u"aあ", 0},
        {"utf-8 with a stray byte", "\xE3\x81\x82\xFF", {Encoding::Utf8, 0}, u"あ\uFFFD", 1},
        {"utf-8 cut off", "\xE3\x81\x82\xE3\x81", {Encoding::Utf8, 0}, u"あ\uFFFD\uFFFD", 2},
        {"utf-8 with U+FFFD itself", "\xEF\xBF\xBD", {Encoding::Utf8, 0}, u"\uFFFD", 0},
        {"code page 932", "\x82\xA0\xFF\x82", {Encoding::Cp932, 0}, u"あ\uFFFD\uFFFD", 2},
        {"euc-jp", "\xA4\xA2\x8E\xB1\xFF", {Encoding::EucJp, 0}, u"あｱ\uFFFD", 1},
        {"euc-jp, JIS X 0212, a cell it lacks one run",
         "\x8F\xB0\xA1x\x8F\xA1\xA1",
         {Encoding::EucJp, 0},
         u"\u4E02x\uFFFD",
         3},
        {"iso-2022-jp", "\x1B$B$\"\x1B(Bx\x80", {Encoding::Iso2022Jp, 0}, u"あx\uFFFD", 1},
        {"utf-16le odd", std::string("\xFF\xFE\x42\x30\x42", 5), {Encoding::Utf16LE, 2}, u"あ\uFFFD", 1},
    };
    for (const Case& c : cases) {
        const DecodedText d = DecodeTextCounting(c.bytes, c.as);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.bad_bytes, c.bad) << c.name;
    }
}

// The table of real texts the rule is measured on: every one read as it was written.
TEST(GuessEncoding, RealSamples) {
    for (const samples::Sample& s : samples::All()) {
        EXPECT_EQ(EncodingName(GuessEncoding(s.bytes)), EncodingName(s.expected))
            << s.kind << ": " << Hex(s.bytes.substr(0, 24));
        EXPECT_EQ(EncodingName(DetectEncoding(s.bytes).encoding), EncodingName(s.expected)) << s.kind;
        // A stream decides on its start: a third of the text is already enough.
        const std::size_t third = std::max<std::size_t>(s.bytes.size() / 3, 1);
        if (s.kind.find("bad byte") == std::string::npos && s.bytes.size() > 60) {
            EXPECT_EQ(EncodingName(GuessEncoding(std::string_view(s.bytes).substr(0, third), false)),
                      EncodingName(s.expected))
                << s.kind << ": its first third";
        }
    }
}

std::string Kana(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\xE3\x81\x82";
    return out;
}

// One bad run in eight valid multi-byte sequences is tolerated, not one more, and a stretch
// of a stream is judged by the same count.
TEST(GuessEncoding, Utf8ToleratesOneBadRunInEight) {
    struct Case {
        const char* name;
        std::string bytes;
        Encoding whole;
    } cases[] = {
        {"7 valid, one bad", Kana(4) + "\xFF" + Kana(3), Encoding::Cp932},
        {"8 valid, one bad", Kana(4) + "\xFF" + Kana(4), Encoding::Utf8},
        {"8 valid, one bad at the start", "\xFF" + Kana(8), Encoding::Utf8},
        {"8 valid, a bad run of three bytes", Kana(4) + "\xFF\xFE\x80" + Kana(4), Encoding::Utf8},
        {"15 valid, two bad runs", Kana(8) + "\xFFx\xFF" + Kana(7), Encoding::Cp932},
        {"16 valid, two bad runs", Kana(8) + "\xFFx\xFF" + Kana(8), Encoding::Utf8},
        {"999 valid, one bad", Kana(500) + "\xFF" + Kana(499), Encoding::Utf8},
        {"2000 valid, a bad byte every 100",
         [] {
             std::string s;
             for (int i = 0; i < 20; ++i) s += Kana(100) + "\x82";
             return s;
         }(),
         Encoding::Utf8},
        {"8 valid, cut off at the end", Kana(8) + "\xE3\x81", Encoding::Utf8},
        {"mostly invalid", std::string(3000, '\xFF') + Kana(3), Encoding::Cp932},
        {"one valid, one bad", "\xE3\x81\x82\xFF", Encoding::Cp932},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodingName(GuessEncoding(c.bytes)), EncodingName(c.whole)) << c.name;
        EXPECT_EQ(EncodingName(GuessEncoding(c.bytes, false)), EncodingName(c.whole)) << c.name << ", streamed";
    }
    // A sequence cut off at a stretch's end is neither valid nor bad.
    EXPECT_EQ(GuessEncoding(Kana(1) + "\xE3\x81", false), Encoding::Utf8);
}

// Long valid stretches go by in blocks of 64 bytes: their characters count as the walk's
// do, the one that crosses into a block the walk takes counted once, whichever byte of a
// block the stretch begins on and whatever stops it (a bad byte, a lead the blocks leave
// to the walk: E0, ED, a four-byte form). At the tolerance the text is UTF-8, one bad run
// past it not.
TEST(GuessEncoding, BlocksCountAsTheWalkDoes) {
    struct Stop {
        const char* name;
        std::string bytes;
        int valid;  // the valid sequences among them; each has one bad run
    } stops[] = {
        {"a bad byte", "\xFF", 0},
        {"E0 and a bad byte", "\xE0\xA4\x80\xFF", 1},
        {"ED and a bad byte", "\xED\x9F\xBF\xFF", 1},
        {"a four-byte form and a bad byte", "\xF0\x9F\x98\x80\xFF", 1},
        {"a two-byte form and a bad byte", "\xCE\xBC\xFF", 1},
    };
    for (const Stop& stop : stops)
        for (int ascii = 0; ascii < 4; ++ascii) {
            std::string text(static_cast<std::size_t>(ascii), 'a');
            // Ten stretches of 32 valid sequences, two- and three-byte ones mixed so that
            // blocks end inside either, each followed by four bad runs, the stop the last.
            for (int stretch = 0; stretch < 10; ++stretch) {
                for (int k = 0; k < 32 - stop.valid; ++k) text += k % 5 == 2 ? "\xCE\xBC" : "\xE3\x81\x82";
                text += "\xFFx\xFFx\xFFx" + stop.bytes + "x";
                text += std::string(static_cast<std::size_t>(stretch * 7), 'b');
            }
            // The first sequence made ASCII leaves one valid sequence too few.
            const std::string one_fewer = text.substr(0, ascii) + "x" + text.substr(ascii + 3);
            const struct {
                const char* name;
                std::string bytes;
                Encoding encoding;
            } variants[] = {
                {"at the tolerance", text, Encoding::Utf8},
                {"one bad run more", text + "\xFF", Encoding::Cp932},
                {"one valid sequence fewer", one_fewer, Encoding::Cp932},
            };
            for (const auto& v : variants)
                EXPECT_EQ(EncodingName(GuessEncoding(v.bytes)), EncodingName(v.encoding))
                    << stop.name << ", " << ascii << " bytes of ascii first, " << v.name;
        }
}

// Counted in pieces of any size, a window qualifies as UTF-8 where the rule, reading it whole,
// takes it for UTF-8: sequences cut between pieces are put back together, and a cut one at
// the end is neither valid nor bad unless the window is complete.
TEST(Utf8Count, PiecesCountAsTheWholeWindow) {
    const std::string tolerance =
        samples::Repeat("\xE3\x81\x82\xE3\x81\x84\xCE\xBC\xF0\x9F\x98\x80\xE3\x81\x86\xE3\x81\x88"
                        "\xE3\x81\x8A\xE3\x81\x8B\xFFx",
                        30);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one bad run in eight", tolerance},
        {"one bad run more", tolerance + "\xFF"},
        {"one valid sequence fewer", "x" + tolerance.substr(3)},
        {"a sequence cut off at the end", Kana(8) + "\xFF\xE3\x81"},
        {"kana and combining marks", samples::Repeat("\xE3\x81\x8B\xE3\x82\x99", 50)},
        {"code page 932", samples::Repeat("\x82\xA0\x82\xA2\x82\xA4", 40)},
        {"one byte", "\xE3"},
    };
    for (const auto& c : cases)
        for (const bool complete : {true, false})
            for (const std::size_t piece : {1, 2, 3, 5, 7, 64, 1000}) {
                Utf8Count count;
                for (std::size_t i = 0; i < c.bytes.size(); i += piece) count.Add(std::string_view(c.bytes).substr(i, piece));
                EXPECT_EQ(count.Qualifies(complete), GuessEncoding(c.bytes, complete) == Encoding::Utf8)
                    << c.name << (complete ? ", complete" : ", the start of more") << ", pieces of " << piece;
            }
}

// A text that begins as HTML does is read as its <meta> declares, when that names an
// encoding read here; the mark still comes first, and a <meta> in other text is no sign.
TEST(GuessEncoding, HtmlByItsMeta) {
    const std::string euc = samples::Iconv("EUC-JP", "表示");  // read as code page 932 by the rule
    const std::string sjis = samples::Iconv("CP932", "表示");
    struct Case {
        const char* name;
        std::string bytes;
        Encoding encoding;
    } cases[] = {
        {"euc-jp page", "<html><head><meta charset=\"euc-jp\"></head><body>" + euc + "</body></html>\n",
         Encoding::EucJp},
        {"doctype, http-equiv, upper case",
         "\n<!DOCTYPE html>\n<META HTTP-EQUIV=Content-Type CONTENT='text/html; "
         "charset=EUC-JP'>" +
             euc,
         Encoding::EucJp},
        {"declared shift_jis", "<html><meta charset=shift_jis>" + std::string("\xE3\x81\x82\xE3\x81\x84"),
         Encoding::Cp932},
        {"utf-16 declared in ascii is utf-8", "<meta charset=utf-16>" + std::string("\xE3\x81\x82"), Encoding::Utf8},
        {"iso-2022-jp declared, no escape yet", "<html><meta charset=iso-2022-jp>abc", Encoding::Iso2022Jp},
        {"an encoding read elsewhere leaves it to the rule", "<html><meta charset=windows-1252>" + euc,
         Encoding::Cp932},
        {"meta in a comment is none", "<html><!-- <meta charset=euc-jp> -->" + euc, Encoding::Cp932},
        {"not html", "note: write <meta charset=euc-jp> in the page\n" + euc, Encoding::Cp932},
        {"html without a meta", "<html><body>" + sjis, Encoding::Cp932},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodingName(GuessEncoding(c.bytes)), EncodingName(c.encoding)) << c.name;
        EXPECT_EQ(EncodingName(DetectEncoding(c.bytes).encoding), EncodingName(c.encoding)) << c.name;
        // A stream whose leading ASCII went on ahead of the rest decides alike.
        std::size_t first_high = 0;
        while (first_high < c.bytes.size() && static_cast<unsigned char>(c.bytes[first_high]) < 0x80) ++first_high;
        const std::string_view all = c.bytes;
        EXPECT_EQ(EncodingName(GuessStreamEncoding(all.substr(0, first_high), all.substr(first_high), true)),
                  EncodingName(c.encoding))
            << c.name << ", streamed";
    }
    // The mark wins over the page's own word.
    EXPECT_EQ(DetectEncoding("\xEF\xBB\xBF<html><meta charset=euc-jp>" + euc).encoding, Encoding::Utf8);
}

// ISO-2022-JP only when 7-bit with one of its escapes; EUC-JP only when it decodes whole.
// The stream's phases: the leading ASCII goes on up to the first other byte or ESC, and the
// window decides once it is whole or the stream ends, by the <meta> of an HTML head too.
TEST(StreamDetector, PassesAsciiThenJudgesTheWindow) {
    StreamDetector d;
    EXPECT_EQ(d.PassAscii("<meta charset=euc-jp>\n\xA4\xA2"), 22u);
    EXPECT_EQ(StreamDetector().PassAscii("ab\x1B$B"), 2u);
    EXPECT_EQ(StreamDetector().PassAscii("abc"), 3u);
    const std::string eucjp = "\xA4\xA2\xA4\xA4";  // あい, which code page 932 reads too
    bool guessed = true;
    EXPECT_EQ(d.Judge(eucjp, false, guessed), std::nullopt);  // more may come
    ASSERT_EQ(d.Judge(eucjp, true, guessed), Encoding::EucJp);  // the head's <meta> says so
    EXPECT_FALSE(guessed);
    std::string long_window;
    while (long_window.size() <= StreamDetector::kWindow) long_window += "\xE3\x81\x82";
    ASSERT_EQ(StreamDetector().Judge(long_window, false, guessed), Encoding::Utf8);
    EXPECT_TRUE(guessed);  // judged by its first kWindow bytes, the rest unseen
    ASSERT_EQ(StreamDetector().Judge(long_window, true, guessed), Encoding::Utf8);
    EXPECT_TRUE(guessed);  // longer than the window: the rest was not judged
    EXPECT_TRUE(StreamDetector::WaitsForMark("\xEF\xBB", false));
    EXPECT_FALSE(StreamDetector::WaitsForMark("\xEF\xBB", true));
    EXPECT_FALSE(StreamDetector::WaitsForMark("\xEF\xBA", false));
}

TEST(GuessEncoding, EscapesAndEucJpByTheirBytes) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool complete;
        Encoding encoding;
    } cases[] = {
        {"escape to JIS X 0208", "\x1B$B$\"\x1B(B", true, Encoding::Iso2022Jp},
        {"the 1978 escape", "x\x1B$@$\"", true, Encoding::Iso2022Jp},
        {"roman", "\x1B(Jabc", true, Encoding::Iso2022Jp},
        {"half-width kana", "\x1B(I12", true, Encoding::Iso2022Jp},
        {"back to ascii alone", "abc\x1B(B", true, Encoding::Iso2022Jp},
        {"an escape that is not its", "\x1B[0mcolour", true, Encoding::Cp932},
        {"escape cut off", "abc\x1B$", false, Encoding::Cp932},
        {"escape and an 8-bit byte", "\x1B$B$\"\x82\xA0", true, Encoding::Cp932},
        {"euc-jp hiragana", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF", true, Encoding::EucJp},
        {"euc-jp cut inside a character", "\xA4\xB3\xA4\xF3\xA4", false, Encoding::EucJp},
        {"euc-jp half-width kana", "\x8E\xB1\x8E\xB2\x8E\xB3", true, Encoding::EucJp},
        {"one code page 932 kanji of lead 8E", "\x8E\xA9", true, Encoding::Cp932},
        {"code page 932 half-width kana, even", "\xB1\xB2\xB3\xB4", true, Encoding::Cp932},
        {"euc-jp with a bad byte", "\xA4\xB3\xA4\xF3\xFF", true, Encoding::Cp932},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodingName(GuessEncoding(c.bytes, c.complete)), EncodingName(c.encoding)) << c.name;
}

}  // namespace
}  // namespace sorina::text
