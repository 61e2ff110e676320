#include "engine/text/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <vector>

#include "engine/test_support.h"
#include "engine/text/cp932_tables.h"
#include "engine/text/eucjp.h"
#include "engine/text/utf.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

// Forms that Windows code page 932 gives and other Shift_JIS converters do not.
TEST(Cp932, EncodesAsWindowsDoes) {
    struct Case {
        std::u16string_view text;
        std::string_view bytes;
    } cases[] = {
        {u"あ", "\x82\xA0"},     {u"ア", "\x83\x41"}, {u"ｱ", "\xB1"},
        {u"\uFF5E", "\x81\x60"},  // FULLWIDTH TILDE
        {u"\u301C", "\x81\x60"},  // WAVE DASH
        {u"\u2212", "\x81\x7C"},  // MINUS SIGN
        {u"①", "\x87\x40"},       // NEC special character
        {u"ⅰ", "\xFA\x40"},       // IBM extension
        {u"\\~", "\\~"},         {u"\r\n", "\r\n"},   {std::u16string_view(u"\0", 1), std::string_view("\0", 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(EncodeCp932WithCharRefs(c.text)), Hex(c.bytes)) << Utf8(c.text);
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
        {u"a😀b", "a&#x1F600;b"}, {u"𠮷", "&#x20BB7;"}, {u"\xD800x", "&#xD800;x"},  // a lone surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeCp932WithCharRefs(c.text), c.bytes);
    EXPECT_EQ(FirstUnencodableCp932(u"あいう"), std::nullopt);
    EXPECT_EQ(FirstUnencodableCp932(u"あ😀"), 1u);
}

// Characters whose Windows bytes decode to another one, as glibc iconv reads them.
struct ReadBack {
    char16_t c, back;
} const kReadBack[] = {
    {u'\u00A2', u'\uFFE0'},  // ¢ as ￠
    {u'\u00A3', u'\uFFE1'},  // £ as ￡
    {u'\u00A5', u'\\'},      // ¥ as a backslash
    {u'\u00AC', u'\uFFE2'},  // ¬ as ￢
    {u'\u2014', u'\u2015'},  // EM DASH as HORIZONTAL BAR
    {u'\u2016', u'\u2225'},  // ‖ as ∥
    {u'\u203E', u'~'},       // OVERLINE as a tilde
    {u'\u2212', u'\uFF0D'},  // MINUS SIGN as －
    {u'\u301C', u'\uFF5E'},  // 〜 as ～
};

// Every BMP character through the encoder and back, against the list above, against iconv
// alone in both directions, and against what Cp932RoundTrips answers.
TEST(Cp932, SweepOfTheBmpFindsEveryCharacterThatReadsBackAsAnother) {
    iconv_t to = iconv_open("CP932", "UTF-16LE");
    iconv_t from = iconv_open("UTF-16LE", "CP932");
    auto convert = [](iconv_t cd, std::string in) {
        char out[8];
        char* src = in.data();
        char* dst = out;
        std::size_t left = in.size(), room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0) return std::string();
        return std::string(out, sizeof out - room);
    };
    std::vector<std::pair<char16_t, char16_t>> found, by_iconv, answered;
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const auto c = static_cast<char16_t>(u);
        if (!Cp932RoundTrips(c)) answered.emplace_back(c, 0);
        const auto form = Cp932Encode(c);
        if (!form) {
            EXPECT_TRUE(Cp932RoundTrips(c)) << CodePoints(std::u16string_view(&c, 1));
            continue;
        }
        const std::string bytes = EncodeCp932WithCharRefs(std::u16string_view(&c, 1), Cp932Changed::kBytes);
        const std::u16string back = DecodeCp932(bytes);
        if (back != std::u16string_view(&c, 1)) found.emplace_back(c, back.size() == 1 ? back[0] : 0);
        const std::string utf16 =
            convert(from, convert(to, std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)}));
        const char16_t iconv_back = utf16.size() == 2 ? static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                                                                              static_cast<unsigned char>(utf16[1]) << 8)
                                                      : 0;
        if (iconv_back != c) by_iconv.emplace_back(c, iconv_back);
    }
    iconv_close(to);
    iconv_close(from);

    std::vector<std::pair<char16_t, char16_t>> expected;
    for (const ReadBack& r : kReadBack) expected.emplace_back(r.c, r.back);
    auto list = [](const std::vector<std::pair<char16_t, char16_t>>& v) {
        std::string s;
        for (const auto& [c, back] : v)
            s += CodePoints(std::u16string_view(&c, 1)) + "as " + CodePoints(std::u16string_view(&back, 1)) + "\n";
        return s;
    };
    EXPECT_EQ(list(found), list(expected));
    EXPECT_EQ(list(by_iconv), list(expected));
    for (auto& e : expected) e.second = 0;
    EXPECT_EQ(list(answered), list(expected));
}

// In the pages' form each of them becomes a reference wherever it falls among the fast
// loop's groups of four; what reads back as itself, their look-alikes included, stays bytes.
TEST(Cp932, CharactersThatReadBackAsAnotherBecomeReferences) {
    for (const ReadBack& r : kReadBack) {
        char ref[16];
        std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(r.c));
        for (std::size_t at = 0; at < 9; ++at) {
            std::u16string text = u"あいうえおかきくけ";
            text.insert(at, 1, r.c);
            std::string expected = IconvCp932(text.substr(0, at)) + ref + IconvCp932(text.substr(at + 1));
            std::string out = "head:";
            AppendCp932(text, out, "\r\n", Cp932Changed::kCharRef);
            EXPECT_EQ(out, "head:" + expected) << CodePoints(std::u16string_view(&r.c, 1)) << "at " << at;
            EXPECT_EQ(EncodeCp932WithCharRefs(text, Cp932Changed::kCharRef), expected);
            EXPECT_EQ(Hex(EncodeCp932WithCharRefs(text)), Hex(IconvCp932(text)));  // Windows bytes
        }
    }
    struct Case {
        const char* name;
        std::u16string_view text;
        std::string_view bytes;
    } cases[] = {
        {"all of them", u"〜−‖¢£¬—¥‾", "&#x301C;&#x2212;&#x2016;&#xA2;&#xA3;&#xAC;&#x2014;&#xA5;&#x203E;"},
        {"with a line break", u"〜\r\n−", "&#x301C;<br>\r\n&#x2212;"},
        {"look-alikes that read back", u"～－∥￠￡￢―\\~",
         "\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA\x81\x5C\\~"},
        {"beside an emoji", u"😀〜", "&#x1F600;&#x301C;"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendCp932(c.text, out, "<br>\r\n", Cp932Changed::kCharRef);
        EXPECT_EQ(Hex(out), Hex(c.bytes)) << c.name;
    }
}

TEST(Cp932, FirstLossCountsWhatReadsBackAsAnother) {
    struct Case {
        std::u16string_view text;
        std::optional<std::size_t> at;
    } cases[] = {
        {u"あいう～－", std::nullopt}, {u"", std::nullopt}, {u"あ〜", 1u}, {u"ab−c", 2u}, {u"x😀〜", 1u}, {u"¥😀", 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstCp932Loss(c.text), c.at) << Utf8(c.text);
    // The check of what cannot be carried alone still lets them through.
    EXPECT_EQ(FirstUnencodableCp932(u"〜−‖¢£¬—¥‾"), std::nullopt);
}

TEST(Cp932, DecodesAndReplacesBadBytes) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"kana", "\x82\xA0\x83\x41\xB1", u"あアｱ"},          {"wave dash", "\x81\x60", u"\uFF5E"},
        {"lead byte at the end", "a\x82", u"a\uFFFD"},       {"bad trail byte read again", "\x82\x20x", u"\uFFFD x"},
        {"lead then line break", "\x82\r\n", u"\uFFFD\r\n"}, {"empty", "", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(DecodeCp932(c.bytes)), Utf8(c.text)) << c.name;
}

// A byte alone reads as its character, or as U+FFFD where code page 932 has none for it.
// The codecs that say ASCII is itself (so that the transcode loop copies it eight bytes at a
// time) read every byte below 80 as that character and write it as that byte.
TEST(Codecs, AsciiIsItselfWhereTheySaySo) {
    static_assert(Cp932Decoder::kAsciiIsItself && Cp932Encoder::kAsciiIsItself && EucJpDecoder::kAsciiIsItself &&
                  EucJpEncoder::kAsciiIsItself && Utf8Decoder::kAsciiIsItself && Utf8Encoder::kAsciiIsItself);
    const Cp932Decoder cp932_in;
    const Cp932Encoder cp932_out;
    const EucJpDecoder euc_in;
    const EucJpEncoder euc_out;
    for (std::uint8_t b = 0; b < 0x80; ++b) {
        for (const Decoded d : {cp932_in.Next(&b, 1, true), euc_in.Next(&b, 1, true), Utf8Decoder().Next(&b, 1, true)}) {
            EXPECT_TRUE(d.ok()) << int{b};
            EXPECT_EQ(d.cp, b);
            EXPECT_EQ(d.length, 1);
        }
        std::uint8_t out[kMaxPutBytes];
        EXPECT_EQ(cp932_out.Put(b, out), out + 1) << int{b};
        EXPECT_EQ(out[0], b);
        EXPECT_EQ(euc_out.Put(b, out), out + 1) << int{b};
        EXPECT_EQ(out[0], b);
    }
}

TEST(Cp932, SingleBytes) {
    struct Case {
        std::uint8_t byte;
        std::optional<char16_t> c;
    } cases[] = {
        {0x00, u'\0'},        {0x41, u'A'},         {0x5C, u'\\'},        {0x7E, u'~'},
        {0xA1, u'\uFF61'},  // HALFWIDTH IDEOGRAPHIC FULL STOP
        {0xB1, u'ｱ'},         {0xDF, u'\uFF9F'},    {0x80, std::nullopt}, {0xA0, std::nullopt},
        {0xFD, std::nullopt}, {0xFF, std::nullopt}, {0x81, std::nullopt},  // lead bytes
        {0x9F, std::nullopt}, {0xE0, std::nullopt}, {0xFC, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCp932(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.c.value_or(u'\uFFFD')))
            << std::hex << int{c.byte};
    for (int b = 0; b < 0x100; ++b)
        EXPECT_EQ(IsCp932Lead(static_cast<std::uint8_t>(b)), (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) << b;
}

TEST(Cp932, PairsAndForms) {
    struct PairCase {
        std::uint8_t lead, trail;
        std::optional<char16_t> c;
    } pairs[] = {
        {0x82, 0xA0, u'あ'},        {0x81, 0x60, u'\uFF5E'},    {0x87, 0x40, u'①'},
        {0xFA, 0x40, u'ⅰ'},         {0x82, 0x20, std::nullopt},  // trail below 40
        {0x81, 0x7F, std::nullopt},                              // 7F is never a trail
        {0x82, 0xFD, std::nullopt},                              // past FC
        {0x41, 0x41, std::nullopt},                              // not a lead
        {0xA0, 0xA0, std::nullopt}, {0x85, 0x40, std::nullopt},  // a lead whose row is empty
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
        AppendCp932(c.text, out, c.line_break, Cp932Changed::kCharRef);
        EXPECT_EQ(out, "head:" + std::string(c.bytes)) << c.name;
    }
    // A long text of nothing but breaks needs far more room than two bytes a character.
    std::u16string many;
    for (int i = 0; i < 10'000; ++i) many += i % 7 == 0 ? u"😀\r\n" : u"\r\n";
    std::string expected;
    for (int i = 0; i < 10'000; ++i) expected += i % 7 == 0 ? "&#x1F600;<br>\r\n" : "<br>\r\n";
    std::string out;
    AppendCp932(many, out, "<br>\r\n", Cp932Changed::kCharRef);
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace sorina::text
