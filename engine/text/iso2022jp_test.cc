/*
 * Checks the ISO-2022-JP codec against iconv's output and against byte strings written out by
 * hand. The tests cover reading and writing whole texts, feeding the decoder in small pieces, how
 * many bytes each kind of damage costs, and where the encoder puts its escapes.
 */
#include "engine/text/iso2022jp.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "engine/text/detection_samples.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

// Written as glibc writes it, read back as it was.
TEST(Iso2022Jp, AsGlibcWritesIt) {
    const std::string_view texts[] = {samples::kProse, samples::kKanji, samples::kKatakana,
                                      samples::kAscii, "ｱｲ¥x‾",         "〒100 東京\r\nabc",
                                      "〜−‖¢£¬ as JIS has them"};
    for (std::string_view t : texts) {
        // Half-width kana need the wider ISO-2022-JP-3 charset on the iconv side. Those texts are
        // only decoded; the encoder's bytes are compared for plain ISO-2022-JP alone.
        const char* charset = Utf8(Utf16(t)).find("ｱ") != std::string::npos ? "ISO-2022-JP-3" : "ISO-2022-JP";
        const std::string glibc = samples::Iconv(charset, t);
        // Starting from 99 shows that the decoder sets the count itself, even when it is zero.
        std::size_t bad = 99;
        EXPECT_EQ(Utf8(DecodeIso2022Jp(glibc, &bad)), t) << Hex(glibc);
        EXPECT_EQ(bad, 0u);
        if (std::string_view(charset) == "ISO-2022-JP") {
            EXPECT_EQ(Hex(EncodeIso2022JpWithCharRefs(Utf16(t))), Hex(glibc)) << t;
        }
    }
}

// Fed in pieces of every size, the decoder gives what it gives for the whole, escapes and
// pairs cut anywhere.
TEST(Iso2022Jp, FedInPiecesAsWhole) {
    // The tail visits each set in turn: Roman x\~ reads as x¥‾, kana bytes 12 as ｱｲ, and the pair
    // $" as あ.
    const std::string bytes = samples::Iconv("ISO-2022-JP", samples::kProse) + "\x1B(Jx\\~\x1B(I12\x1B$B$\"\x1B(B" +
                              "\x1B$B$";  // ends inside a pair
    const std::u16string whole = DecodeIso2022Jp(bytes);
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        Iso2022JpDecoder d;
        std::u16string out;
        std::size_t bad = 0;
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            // Only the last piece is final, so a sequence cut at any earlier border has to be kept
            // rather than replaced.
            const bool final = i + piece >= bytes.size();
            bad += d.Feed(std::string_view(bytes).substr(i, piece), final, out);
            EXPECT_LE(d.Pending(), 3u);
        }
        EXPECT_EQ(out, whole) << "pieces of " << piece;
        // The one bad byte is the lone $ at the end, whose second byte never comes.
        EXPECT_EQ(bad, 1u) << "pieces of " << piece;
        // The stream ends in JIS X 0208, so ASCII here shows that the final Feed resets the set.
        EXPECT_EQ(d.mode(), Iso2022JpDecoder::Mode::Ascii);
    }
    EXPECT_TRUE(whole.ends_with(u"x¥‾ｱｲあ\uFFFD")) << CodePoints(whole.substr(whole.size() - 8));
}

// A failure costs one byte and reading resumes at the next. After the unknown escape, $(D is
// therefore plain text, and the unassigned pair counts two: 29 fails with 21, then 21 is left
// without a second byte.
TEST(Iso2022Jp, BadBytes) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
        std::size_t bad;
    } cases[] = {
        {"8-bit byte", "a\x82z", u"a\uFFFDz", 1},
        {"unknown escape", "\x1B$(Dab", u"\uFFFD$(Dab", 1},
        {"escape cut off at the end", "ab\x1B$", u"ab\uFFFD$", 1},
        {"pair with a control byte", "\x1B$B$\n", u"\uFFFD\n", 1},
        {"unassigned pair", "\x1B$B)!", u"\uFFFD\uFFFD", 2},
        {"half-width kana past 5F", "\x1B(I`", u"\uFFFD", 1},
        {"line break inside kanji", "\x1B$B$\"\r\n$$", u"あ\r\nい", 0},
    };
    for (const Case& c : cases) {
        std::size_t bad = 99;
        EXPECT_EQ(DecodeIso2022Jp(c.bytes, &bad), c.text) << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
    }
}

TEST(Iso2022Jp, EncoderSwitchesOnlyWhenNeeded) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    } cases[] = {
        {u"abc", "abc"},
        {u"あい", "\x1B$B$\"$$\x1B(B"},
        {u"あ\r\nい", "\x1B$B$\"\x1B(B\r\n\x1B$B$$\x1B(B"},
        {u"ｱ¥", "\x1B(I1\x1B(J\\\x1B(B"},
        {u"¥\n¥", "\x1B(J\\\x1B(B\n\x1B(J\\\x1B(B"},  // a line ends in ASCII, CR LF or not
        {u"😀あ", "&#x1F600;\x1B$B$\"\x1B(B"},
        {u"あ😀", "\x1B$B$\"\x1B(B&#x1F600;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(EncodeIso2022JpWithCharRefs(c.text)), Hex(c.bytes)) << CodePoints(c.text);
    Iso2022JpEncoder e;
    std::uint8_t out[kMaxPutBytes];
    // A refused character must leave the set unchanged, since no escape was written for it.
    EXPECT_EQ(e.Put(0xE000, out), nullptr);
    EXPECT_EQ(e.mode(), Iso2022JpDecoder::Mode::Ascii);
    EXPECT_EQ(FirstUnencodableIso2022Jp(u"あ\uE000"), 1u);
    EXPECT_EQ(FirstUnencodableIso2022Jp(u"あｱ"), std::nullopt);
}

}  // namespace
}  // namespace sorina::text
