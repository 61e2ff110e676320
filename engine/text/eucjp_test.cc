#include "engine/text/eucjp.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "engine/text/cp932.h"
#include "engine/text/detection_samples.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

// Every pair of JIS X 0208 and every half-width kana reads as glibc's EUC-JP-MS reads it,
// the two-byte rows it leaves to users (85-94) aside: those hold the NEC-selected IBM rows
// here, as in code page 932.
TEST(EucJp, DecodesAsGlibcEucJpMs) {
    int compared = 0;
    iconv_t cd = iconv_open("UTF-8", "EUC-JP-MS");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto check = [&](std::string bytes) {
        char out[16];
        char* in = bytes.data();
        char* o = out;
        std::size_t left = bytes.size(), room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &left, &o, &room) == static_cast<std::size_t>(-1)) return;
        const std::string expected(out, sizeof out - room);
        std::size_t bad = 0;
        EXPECT_EQ(Utf8(DecodeEucJp(bytes, &bad)), expected) << Hex(bytes);
        EXPECT_EQ(bad, 0u) << Hex(bytes);
        ++compared;
    };
    for (int lead = 0xA1; lead <= 0xF4; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) check({static_cast<char>(lead), static_cast<char>(trail)});
    for (int b = 0xA1; b <= 0xDF; ++b) check({'\x8E', static_cast<char>(b)});
    iconv_close(cd);
    EXPECT_GT(compared, 7000);
}

// Text written in EUC-JP reads back unchanged, whatever code page 932 can carry, the IBM
// extensions included (written in the NEC-selected rows).
TEST(EucJp, RoundTripsWhatCodePage932Carries) {
    int checked = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto cp932 = Cp932Encode(static_cast<char16_t>(c));
        if (!cp932) continue;
        // Code page 932's own one-way forms (U+00A5 as 5C and the like) are not ours to keep.
        const std::string sjis = *cp932 < 0x100
                                     ? std::string(1, static_cast<char>(*cp932))
                                     : std::string{static_cast<char>(*cp932 >> 8), static_cast<char>(*cp932)};
        const std::u16string one(1, static_cast<char16_t>(c));
        if (DecodeCp932(sjis) != one) continue;
        if (*cp932 >> 8 >= 0xF0 && *cp932 >> 8 <= 0xF9) continue;  // user-defined rows: no EUC-JP form
        const auto e = EucJpEncode(static_cast<char16_t>(c));
        ASSERT_TRUE(e.has_value()) << CodePoints(one);
        const std::string bytes = EncodeEucJpWithCharRefs(one);
        EXPECT_EQ(DecodeEucJp(bytes), one) << CodePoints(one) << Hex(bytes);
        ++checked;
    }
    EXPECT_GT(checked, 7000);
}

TEST(EucJp, BadBytesAndCharRefs) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
        std::size_t bad;
    } cases[] = {
        {"lead without trail", "\xA4", u"\uFFFD", 1},
        {"lead then ascii", "\xA4x", u"\uFFFDx", 1},
        {"SS2 beyond half-width kana", "\x8E\xE0", u"\uFFFD\uFFFD", 2},
        {"SS2 at the end", "\x8E", u"\uFFFD", 1},
        {"JIS X 0212 character", "\x8F\xB0\xA1", u"\uFFFD", 3},
        {"SS3 then ascii",
         "\x8F"
         "a",
         u"\uFFFDa", 1},
        {"an unassigned pair", "\xA9\xA1", u"\uFFFD\uFFFD", 2},
        {"C1 byte", "\x80", u"\uFFFD", 1},
        {"NEC row 13", "\xAD\xA1", u"①", 0},
    };
    for (const Case& c : cases) {
        std::size_t bad = 99;
        EXPECT_EQ(DecodeEucJp(c.bytes, &bad), c.text) << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
    }
    EXPECT_EQ(EncodeEucJpWithCharRefs(u"あ😀\r\nｱ"), "\xA4\xA2&#x1F600;\r\n\x8E\xB1");
    std::string out;
    AppendEucJp(u"a\r\nb", out, "\n");
    EXPECT_EQ(out, "a\nb");
    EXPECT_EQ(FirstUnencodableEucJp(u"あい😀"), 2u);
    EXPECT_EQ(FirstUnencodableEucJp(u"あい"), std::nullopt);
    EXPECT_EQ(EucJpEncode(u'ｱ'), 0x8EB1);
    EXPECT_EQ(EucJpEncode(u'纊'), 0xF9A1);  // FA5C in code page 932, ED40 among the NEC-selected
}

// A stream fed byte by byte decodes as the whole buffer does.
TEST(EucJp, PerCharacterAsWhole) {
    const std::string bytes = samples::Iconv("EUC-JP", samples::kProse) + "\x8E\xB1\x8F\xB0\xA1\xFF\xA4";
    std::u16string text;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t have = std::min<std::size_t>(bytes.size() - i, 1);
        Decoded d = DecodeEucJpChar(p + i, have, false);
        for (std::size_t more = have; d.len == 0; ++more)
            d = DecodeEucJpChar(p + i, more + 1, i + more + 1 == bytes.size());
        text += d.len < 0 ? kReplacement : static_cast<char16_t>(d.cp);
        i += static_cast<std::size_t>(d.len < 0 ? -d.len : d.len);
    }
    EXPECT_EQ(text, DecodeEucJp(bytes));
}

}  // namespace
}  // namespace sorina::text
