#include "engine/text/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "engine/test_support.h"
#include "engine/text/cp932_tables.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

// Forms that Windows code page 932 gives and other Shift_JIS converters do not.
TEST(Cp932, EncodesAsWindowsDoes) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    } cases[] = {
        {u"あ", "\x82\xA0"},
        {u"ア", "\x83\x41"},
        {u"ｱ", "\xB1"},
        {u"\uFF5E", "\x81\x60"},  // FULLWIDTH TILDE
        {u"\u301C", "\x81\x60"},  // WAVE DASH
        {u"\u2212", "\x81\x7C"},  // MINUS SIGN
        {u"①", "\x87\x40"},       // NEC special character
        {u"ⅰ", "\xFA\x40"},       // IBM extension
        {u"\\~", "\\~"},
        {u"\r\n", "\r\n"},
        {std::u16string_view(u"\0", 1), std::string_view("\0", 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(EncodeCp932WithCharRefs(c.text)), Hex(c.bytes)) << Utf8(c.text);
}

TEST(Cp932, AgreesWithIconvOnEveryCharacter) {
    const internal::Cp932Tables& t = internal::Cp932();
    std::u16string all;
    for (std::uint32_t c = 0; c < 0x10000; ++c)
        if (t.encode[c] != internal::Cp932Tables::kUnmapped) all += static_cast<char16_t>(c);
    EXPECT_GT(all.size(), 7000u);
    EXPECT_EQ(EncodeCp932WithCharRefs(all), IconvCp932(all));

    // And what the table cannot carry, iconv cannot either, one character at a time.
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || t.encode[c] != internal::Cp932Tables::kUnmapped) continue;
        char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        char out[8];
        char* src = in;
        char* dst = out;
        std::size_t left = 2, room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool converted = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0;
        ASSERT_FALSE(converted) << "iconv encodes U+" << std::hex << c << " but the table has no form";
    }
    iconv_close(cd);
}

TEST(Cp932, UnencodableBecomesCharacterReferences) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    } cases[] = {
        {u"a😀b", "a&#x1F600;b"},
        {u"𠮷", "&#x20BB7;"},
        {u"\xD800x", "&#xD800;x"},  // a lone surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeCp932WithCharRefs(c.text), c.bytes);
    EXPECT_EQ(FirstUnencodableCp932(u"あいう"), std::nullopt);
    EXPECT_EQ(FirstUnencodableCp932(u"あ😀"), 1u);
}

TEST(Cp932, DecodesAndReplacesBadBytes) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"kana", "\x82\xA0\x83\x41\xB1", u"あアｱ"},
        {"wave dash", "\x81\x60", u"\uFF5E"},
        {"lead byte at the end", "a\x82", u"a\uFFFD"},
        {"bad trail byte read again", "\x82\x20x", u"\uFFFD x"},
        {"lead then line break", "\x82\r\n", u"\uFFFD\r\n"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(DecodeCp932(c.bytes)), Utf8(c.text)) << c.name;
}

// The look-ups answer nothing where code page 932 has nothing, not a sentinel.
TEST(Cp932, SingleBytes) {
    struct Case {
        std::uint8_t byte;
        std::optional<char16_t> c;
    } cases[] = {
        {0x00, u'\0'},
        {0x41, u'A'},
        {0x5C, u'\\'},
        {0x7E, u'~'},
        {0xA1, u'\uFF61'},  // HALFWIDTH IDEOGRAPHIC FULL STOP
        {0xB1, u'ｱ'},
        {0xDF, u'\uFF9F'},
        {0x80, std::nullopt},
        {0xA0, std::nullopt},
        {0xFD, std::nullopt},
        {0xFF, std::nullopt},
        {0x81, std::nullopt},  // lead bytes
        {0x9F, std::nullopt},
        {0xE0, std::nullopt},
        {0xFC, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp932Single(c.byte), c.c) << std::hex << int{c.byte};
    for (int b = 0; b < 0x100; ++b)
        EXPECT_EQ(IsCp932Lead(static_cast<std::uint8_t>(b)), (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) << b;
}

TEST(Cp932, PairsAndForms) {
    struct PairCase {
        std::uint8_t lead, trail;
        std::optional<char16_t> c;
    } pairs[] = {
        {0x82, 0xA0, u'あ'},
        {0x81, 0x60, u'\uFF5E'},
        {0x87, 0x40, u'①'},
        {0xFA, 0x40, u'ⅰ'},
        {0x82, 0x20, std::nullopt},  // trail below 40
        {0x81, 0x7F, std::nullopt},  // 7F is never a trail
        {0x82, 0xFD, std::nullopt},  // past FC
        {0x41, 0x41, std::nullopt},  // not a lead
        {0xA0, 0xA0, std::nullopt},
        {0x85, 0x40, std::nullopt},  // a lead whose row is empty
    };
    for (const PairCase& p : pairs)
        EXPECT_EQ(Cp932Pair(p.lead, p.trail), p.c) << std::hex << int{p.lead} << ' ' << int{p.trail};

    struct FormCase {
        char16_t c;
        std::optional<std::uint16_t> bytes;
    } forms[] = {
        {u'A', 0x41},
        {u'ｱ', 0xB1},
        {u'あ', 0x82A0},
        {u'\u301C', 0x8160},  // WAVE DASH, one way
        {u'\u00A5', 0x5C},    // YEN SIGN, one way: 5C reads back as a backslash
        {u'\u00E9', std::nullopt},
        {char16_t{0xD83D}, std::nullopt},  // surrogates never
        {char16_t{0xDE00}, std::nullopt},
        {u'\uFFFD', std::nullopt},
    };
    for (const FormCase& f : forms) EXPECT_EQ(Cp932Encode(f.c), f.bytes) << CodePoints(std::u16string_view(&f.c, 1));
}

// The look-ups, the decoder and the encoder are one table: every pair that decodes is a
// character that encodes, and back to the same two bytes unless the character has another.
TEST(Cp932, LookUpsAgreeWithTheWholeBufferFunctions) {
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const auto c = Cp932Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string decoded = DecodeCp932(bytes);
            if (!c) {
                ASSERT_NE(decoded.size(), 1u) << Hex(bytes);
                continue;
            }
            ++pairs;
            ASSERT_EQ(decoded, std::u16string(1, *c)) << Hex(bytes);
            const auto form = Cp932Encode(*c);
            ASSERT_TRUE(form.has_value()) << Hex(bytes);
            EXPECT_EQ(DecodeCp932(EncodeCp932WithCharRefs(decoded)), decoded) << Hex(bytes);
        }
    }
    EXPECT_GT(pairs, 7000);
}

TEST(Cp932, AppendsWithTheLineBreakAsked) {
    struct Case {
        const char* name;
        std::u16string_view text;
        std::string_view line_break;
        std::string_view bytes;
    } cases[] = {
        {"crlf kept", u"a\r\nb", "\r\n", "a\r\nb"},
        {"crlf as a tag", u"a\r\nb", "<br>\r\n", "a<br>\r\nb"},
        {"crlf as another two bytes", u"a\r\nb", "\n\r", "a\n\rb"},
        {"crlf as lf", u"あ\r\nい", "\n", "\x82\xA0\n\x82\xA2"},
        {"lone cr stays", u"a\rb\r", "<br>\r\n", "a\rb\r"},
        {"lone lf stays", u"a\nb", "<br>\r\n", "a\nb"},
        {"cr cr lf", u"\r\r\n", "<br>\r\n", "\r<br>\r\n"},
        {"every break", u"\r\n\r\n\r\n", "<br>\r\n", "<br>\r\n<br>\r\n<br>\r\n"},
        {"reference then break", u"😀\r\n", "<br>\r\n", "&#x1F600;<br>\r\n"},
        {"break then reference", u"\r\n\xD800", "<br>\r\n", "<br>\r\n&#xD800;"},
    };
    for (const Case& c : cases) {
        std::string out = "head:";
        AppendCp932(c.text, out, c.line_break);
        EXPECT_EQ(out, "head:" + std::string(c.bytes)) << c.name;
    }
    // A long text of nothing but breaks needs far more room than two bytes a character.
    std::u16string many;
    for (int i = 0; i < 10'000; ++i) many += i % 7 == 0 ? u"😀\r\n" : u"\r\n";
    std::string expected;
    for (int i = 0; i < 10'000; ++i) expected += i % 7 == 0 ? "&#x1F600;<br>\r\n" : "<br>\r\n";
    std::string out;
    AppendCp932(many, out, "<br>\r\n");
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace sorina::text
