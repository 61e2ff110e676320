/*
 * Checks the UTF-8 and UTF-16 conversions against tables of byte strings, with malformed input
 * given as much weight as good text. Whole-buffer decoding and UTF-8 validation are each compared
 * with fixed answers. The last test then rebuilds the whole-buffer result one character at a time,
 * so the two decoders cannot drift apart.
 */
#include "engine/text/utf.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

// Replacement goes byte by byte, not sequence by sequence: the cut E3 81 gives two U+FFFD and the
// encoded surrogate ED A0 80 gives three.
TEST(Utf8, DecodesAndReplacesBadSequences) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"kana", "\xE3\x81\x82", u"あ"},
        {"emoji", "\xF0\x9F\x98\x80", u"😀"},
        {"truncated", "\xE3\x81", u"\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(DecodeUtf8(c.bytes)), Utf8(c.text)) << c.name;
    // A lone surrogate has no UTF-8 form, so the final D800 comes out as EF BF BD, which is
    // U+FFFD.
    EXPECT_EQ(EncodeUtf8(u"あ😀\xD800"), "\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(Utf16, CodeUnitsAsTheyStand) {
    struct Case {
        const char* name;
        // Rows holding zero bytes pass an explicit length, since a plain literal would end at the
        // first zero.
        std::string bytes;
        bool big_endian;
        std::u16string_view text;
    } cases[] = {
        {"le", std::string("\x42\x30\x41\x00", 4), false, u"あA"},
        {"be", std::string("\x30\x42\x00\x41", 4), true, u"あA"},
        {"pair", std::string("\x3D\xD8\x00\xDE", 4), false, u"😀"},
        {"lone high kept", std::string("\x00\xD8\x41\x00", 4), false,
         u"\xD800"
         u"A"},
        {"lone low kept", std::string("\xDC\x00", 2), true, u"\xDC00"},
        {"half a unit at the end", std::string("\x42\x30\x41", 3), false, u"あ\uFFFD"},
        {"one byte", "x", true, u"\uFFFD"},
        {"empty", "", false, u""},
    };
    // Compared as UTF-16 units, because EncodeUtf8 would turn a kept lone surrogate into U+FFFD
    // and hide the difference.
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf16(c.bytes, c.big_endian), c.text) << c.name;
}

// A prefix is valid when what it holds decodes and only its last sequence is cut off.
TEST(Utf8, ValidWholeAndAsAPrefix) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool whole, prefix;
    } cases[] = {
        {"ascii", "abc", true, true},
        {"empty", "", true, true},
        {"kana", "\xE3\x81\x82", true, true},
        {"cut after the lead", "a\xE3", false, true},
        {"cut inside", "a\xE3\x81", false, true},
        {"cut four-byte form", "\xF0\x9F\x98", false, true},
        {"cut form with a bad second byte", "\xE0\x80", false, false},  // overlong already
        {"cut surrogate", "\xED\xA0", false, false},
        {"cut past U+10FFFF", "\xF4\x90", false, false},
        {"broken before the end",
         "\xE3\x81"
         "a",
         false, false},
        {"lone continuation", "\x80", false, false},
        {"shift_jis", "\x82\xA0", false, false},
        {"cut then more", "\xE3\x81\x82\xE3", false, true},
        {"never a lead", "a\xFF", false, false},
        {"C0", "\xC0\xAF", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.whole) << c.name;
        // Passing false accepts a cut tail: E3 81 may still be completed, but no third byte can
        // rescue ED A0.
        EXPECT_EQ(IsValidUtf8(c.bytes, false), c.prefix) << c.name;
    }
}

// The per-character decoder and the whole-buffer one read the same characters.
TEST(Utf8, WholeBufferIsThePerCharacterDecoder) {
    const std::string_view samples[] = {
        "a\xE3\x81\x82\xF0\x9F\x98\x80z",
        "\xE3\x81",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xEF\xBF\xBD",
        "\xC2\x80\xDF\xBF",
        "\xF4\x8F\xBF\xBF",
    };
    for (std::string_view s : samples) {
        std::u16string expected;
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        for (std::size_t i = 0; i < s.size();) {
            // The true argument marks the end of input, so a cut sequence is reported as bad
            // rather than incomplete.
            const Decoded d = DecodeUtf8Char(p + i, s.size() - i, true);
            ASSERT_NE(d.status, DecodeStatus::kIncomplete);
            if (d.status == DecodeStatus::kBad) {
                // A bad result consumes one byte and decoding resumes at the next, which is what
                // yields one U+FFFD per byte.
                ASSERT_EQ(d.length, 1);
                expected += kReplacement;
                ++i;
                continue;
            }
            // Four bytes hold either a surrogate pair or the longest UTF-8 form.
            std::uint8_t buf[4];
            std::uint8_t* end = EncodeUtf16Char<false>(d.cp, buf);
            // Units are joined low byte first: 3D D8 00 DE becomes D83D DE00.
            for (std::uint8_t* q = buf; q < end; q += 2) expected += static_cast<char16_t>(q[0] | q[1] << 8);
            // This overwrites buf, so it must follow the loop above. Equal lengths show that the
            // character was read from its shortest form.
            EXPECT_EQ(EncodeUtf8Char(d.cp, buf) - buf, d.length) << Hex(s);
            i += d.length;
        }
        EXPECT_EQ(DecodeUtf8(s), expected) << Hex(s);
    }
}

}  // namespace
}  // namespace sorina::text
