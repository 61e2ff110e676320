#include "engine/text/encoding.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"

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
        {"half a mark", "\xEF\xBBx", Encoding::Cp932, 0},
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
        {"utf-8 then text", "\xEF\xBB\xBF" "abc", Encoding::Utf8, 3, false},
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
    EXPECT_THROW(DecodeText("a", {Encoding::EucJp, 0}), std::invalid_argument);
    for (Encoding e : {Encoding::Cp932, Encoding::EucJp, Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE})
        EXPECT_FALSE(EncodingName(e).empty());
}

}  // namespace
}  // namespace sorina::text
