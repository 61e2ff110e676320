#include "engine/text/eucjp.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/test_support.h"
#include "engine/text/cp932.h"
#include "engine/text/detection_samples.h"

namespace sorina::text {
namespace {

using namespace sorina::testing;

// Every pair of JIS X 0208 and JIS X 0212 and every half-width kana reads as glibc's EUC-JP
// reads it (〜 A1 C1 as U+301C); the cells it has not (the NEC rows, the IBM ones of JIS X
// 0212's rows 83-84) as EUC-JP-MS reads them,
// the two-byte rows it leaves to users (85-94) aside: those hold the NEC-selected IBM rows
// here, as in code page 932.
TEST(EucJp, DecodesAsGlibcEucJp) {
    int compared = 0, jis0212 = 0;
    iconv_t jis = iconv_open("UTF-8", "EUC-JP");
    iconv_t ms = iconv_open("UTF-8", "EUC-JP-MS");
    ASSERT_NE(jis, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(ms, reinterpret_cast<iconv_t>(-1));
    auto convert = [](iconv_t cd, std::string bytes) -> std::optional<std::string> {
        char out[16];
        char* in = bytes.data();
        char* o = out;
        std::size_t left = bytes.size(), room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &left, &o, &room) == static_cast<std::size_t>(-1)) return std::nullopt;
        return std::string(out, sizeof out - room);
    };
    auto check = [&](std::string bytes, bool with_ms) {
        std::optional<std::string> expected = convert(jis, bytes);
        if (!expected && with_ms) expected = convert(ms, bytes);
        // Private-use characters of EUC-JP-MS's JIS X 0212 rows are not read.
        if (expected && bytes.size() == 3 && Utf16(*expected)[0] >= 0xE000 && Utf16(*expected)[0] <= 0xF8FF) return;
        if (!expected) return;
        std::size_t bad = 0;
        EXPECT_EQ(Utf8(DecodeEucJp(bytes, &bad)), *expected) << Hex(bytes);
        EXPECT_EQ(bad, 0u) << Hex(bytes);
        ++compared;
        jis0212 += bytes.size() == 3;
    };
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            check({static_cast<char>(lead), static_cast<char>(trail)}, lead <= 0xF4);
            check({'\x8F', static_cast<char>(lead), static_cast<char>(trail)}, true);
        }
    for (int b = 0xA1; b <= 0xDF; ++b) check({'\x8E', static_cast<char>(b)}, false);
    iconv_close(jis);
    iconv_close(ms);
    EXPECT_GT(compared, 13000);
    EXPECT_GT(jis0212, 6000);
}

// The cells where JIS and Windows differ read as JIS has them, and the characters of both
// are written there: text from EUC-JP and from code page 932 both keep their bytes.
TEST(EucJp, JisCellsWhereWindowsDiffers) {
    // Windows' form is written in the JIS cell, but for ￢, which EUC-JP has in an IBM row of
    // its own that reads back as ￢.
    const struct {
        const char* bytes;
        char16_t jis, windows;
        const char* windows_bytes;
    } cells[] = {
        {"\xA1\xC1", u'\u301C', u'\uFF5E', "\xA1\xC1"}, {"\xA1\xC2", u'\u2016', u'\u2225', "\xA1\xC2"},
        {"\xA1\xDD", u'\u2212', u'\uFF0D', "\xA1\xDD"}, {"\xA1\xF1", u'\u00A2', u'\uFFE0', "\xA1\xF1"},
        {"\xA1\xF2", u'\u00A3', u'\uFFE1', "\xA1\xF2"}, {"\xA2\xCC", u'\u00AC', u'\uFFE2', "\xFC\xFB"},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(DecodeEucJp(c.bytes), std::u16string(1, c.jis)) << Hex(c.bytes);
        EXPECT_EQ(EncodeEucJpWithCharRefs(std::u16string(1, c.jis)), c.bytes) << Hex(c.bytes);
        EXPECT_EQ(EncodeEucJpWithCharRefs(std::u16string(1, c.windows)), c.windows_bytes) << Hex(c.bytes);
    }
    // JIS X 0212 is written for what JIS X 0208 lacks, and read back.
    EXPECT_EQ(EncodeEucJpWithCharRefs(u"©丂"), "\x8F\xA2\xED\x8F\xB0\xA1");
    EXPECT_EQ(DecodeEucJp("\x8F\xA2\xED\x8F\xB0\xA1"), u"©丂");
    EXPECT_FALSE(FirstUnencodableEucJp(u"©丂〜～").has_value());
}

// Text written in EUC-JP reads back unchanged, whatever code page 932 can carry, the IBM
// extensions included (written in the NEC-selected rows); but for Windows' forms of five of
// the cells where JIS differs, which read back as JIS has them, in the same bytes.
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
        const std::u16string back = DecodeEucJp(bytes);
        if (std::u16string_view(u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1").find(one[0]) != std::u16string_view::npos) {
            EXPECT_NE(back, one) << CodePoints(one);
            EXPECT_EQ(EncodeEucJpWithCharRefs(back), bytes) << CodePoints(one);
            continue;
        }
        EXPECT_EQ(back, one) << CodePoints(one) << Hex(bytes);
        ++checked;
    }
    EXPECT_GT(checked, 7000);
}

// Whatever the decoder reads from a two-byte cell is written back in a cell that reads as the
// same character (fuzzing found ￢ of the IBM row FC FB written as A2 CC, which reads ¬).
TEST(EucJp, WritesWhatItReadsAsItself) {
    int checked = 0;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string cell{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string read = DecodeEucJp(cell);
            if (read.size() != 1 || read[0] == kReplacement) continue;
            EXPECT_EQ(DecodeEucJp(EncodeEucJpWithCharRefs(read)), read) << CodePoints(read) << Hex(cell);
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
        {"JIS X 0212 character", "\x8F\xB0\xA1", u"\u4E02", 0},
        {"JIS X 0212, a cell it lacks", "\x8F\xA1\xA1", u"\uFFFD", 3},
        {"JIS X 0212 cut off", "\x8F\xB0", u"\uFFFD\uFFFD", 2},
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
        for (std::size_t more = have; d.status == DecodeStatus::kIncomplete; ++more)
            d = DecodeEucJpChar(p + i, more + 1, i + more + 1 == bytes.size());
        text += d.ok() ? static_cast<char16_t>(d.cp) : kReplacement;
        i += d.length;
    }
    EXPECT_EQ(text, DecodeEucJp(bytes));
}

}  // namespace
}  // namespace sorina::text
