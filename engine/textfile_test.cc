#include "textfile.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace sorina {
namespace {

using namespace sorina::testing;

// A text file as the program writes one: the text, then one CR LF.
void WriteCp932TextFile(const std::string& path, std::u16string_view text) {
    Cp932FileWriter writer(path);
    writer.Write(text);
    writer.Write(u"\r\n");
    writer.Close();
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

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
    const Cp932Tables& t = Cp932();
    std::u16string all;
    for (std::uint32_t c = 0; c < 0x10000; ++c)
        if (t.encode[c] != Cp932Tables::kUnmapped) all += static_cast<char16_t>(c);
    EXPECT_GT(all.size(), 7000u);
    EXPECT_EQ(EncodeCp932WithCharRefs(all), IconvCp932(all));

    // And what the table cannot carry, iconv cannot either, one character at a time.
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || t.encode[c] != Cp932Tables::kUnmapped) continue;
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
    EXPECT_EQ(EncodeUtf8(u"あ😀\xD800"), "\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(DetectEncoding, ByMarkThenValidity) {
    struct Case {
        const char* name;
        std::string_view bytes;
        TextEncoding encoding;
    } cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBFhi", TextEncoding::Utf8Bom},
        {"utf-16le mark", "\xFF\xFEh\0", TextEncoding::Utf16LE},
        {"utf-16be mark", "\xFE\xFF\0h", TextEncoding::Utf16BE},
        {"utf-8 kana", "x\xE3\x81\x82", TextEncoding::Utf8},
        {"ascii only", "plain text\r\n", TextEncoding::Cp932},
        {"shift_jis kana", "\x82\xA0\x82\xA2", TextEncoding::Cp932},
        {"half-width", "\xB1\xB2", TextEncoding::Cp932},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectEncoding(c.bytes), c.encoding) << c.name;
}

TEST(JoinLines, EveryLineEndsInCrLf) {
    struct Case {
        const char* name;
        std::u16string_view in, out;
    } cases[] = {
        {"empty", u"", u""},
        {"no final break", u"a", u"a\r\n"},
        {"final crlf", u"a\r\n", u"a\r\n"},
        {"lf belongs to the line", u"a\nb\n", u"a\nb\n\r\n"},
        {"lone cr", u"a\rb", u"a\r\nb\r\n"},
        {"cr then crlf", u"a\r\r\n", u"a\r\n\r\n"},
        {"only cr", u"\r", u"\r\n"},
        {"empty lines", u"\r\n\r\n", u"\r\n\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinLines(c.in), c.out) << c.name;
}

TEST(TextFile, ReadsWholeFilesInTheirEncoding) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string_view text;
    } cases[] = {
        {"shift_jis", "\x82\xA0\x82\xA2\r\n\x83\x41", u"あい\r\nア\r\n"},
        {"utf-8", "\xE3\x81\x82\n\xE3\x81\x84", u"あ\nい\r\n"},
        {"utf-8 mark", "\xEF\xBB\xBF\xE3\x81\x82\r", u"あ\r\n"},
        {"utf-16le", std::string("\xFF\xFE\x42\x30\r\0\n\0", 8), u"あ\r\n"},
        {"utf-16be", std::string("\xFE\xFF\x30\x42", 4), u"あ\r\n"},
        {"bad bytes keep the rest", "\x82\xA0\xFF\x82\r\n\x82\xA2", u"あ\uFFFD\uFFFD\r\nい\r\n"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / "in.txt";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(Utf8(ReadTextFile(path.string())), Utf8(c.text)) << c.name;
    }
}

TEST(TextFile, ReadFailures) {
    TempDir dir;
    EXPECT_THROW(ReadTextFile((dir.path() / "missing.txt").string()), IoError);
    EXPECT_THROW(ReadTextFile(dir.path().string()), IoError);  // a folder
    WriteBytes(dir.path() / "big.txt", std::string(1000, 'a'));
    EXPECT_THROW(ReadTextFile((dir.path() / "big.txt").string(), 999), IoError);
    EXPECT_EQ(ReadTextFile((dir.path() / "big.txt").string(), 1000).size(), 1002u);
}

TEST(TextFile, WriterEndsWithCrLfAndNeverSplitsAPair) {
    TempDir dir;
    const auto path = dir.path() / "out.txt";
    WriteCp932TextFile(path.string(), u"あ😀");
    EXPECT_EQ(ReadBytes(path), "\x82\xA0&#x1F600;\r\n");

    // Long texts are encoded in pieces; a pair or a CR LF on a piece boundary stays whole.
    for (std::size_t at : {(1u << 18) - 1, (1u << 18), (1u << 18) + 1}) {
        std::u16string text(at, u'a');
        text += u"😀\r\nz";
        Cp932FileWriter writer(path.string());
        writer.WriteWithBreaks(text);
        writer.Close();
        EXPECT_EQ(ReadBytes(path), std::string(at, 'a') + "&#x1F600;<br>\r\nz") << at;
        std::u16string text2(at - 1, u'a');
        text2 += u"\r\nz";
        Cp932FileWriter writer2(path.string());
        writer2.WriteWithBreaks(text2);
        writer2.Close();
        EXPECT_EQ(ReadBytes(path), std::string(at - 1, 'a') + "<br>\r\nz") << at;
    }
}

// A file written anew over a longer one holds the new text alone.
TEST(TextFile, RewriteLeavesNothingOfTheOldFile) {
    TempDir dir;
    const auto path = dir.path() / "out.txt";
    WriteCp932TextFile(path.string(), std::u16string(100'000, u'あ'));
    WriteCp932TextFile(path.string(), u"い");
    EXPECT_EQ(ReadBytes(path), "\x82\xA2\r\n");
    // Output that is no regular file is written as it comes.
    EXPECT_NO_THROW(WriteCp932TextFile("/dev/null", u"x"));
}

TEST(TextFile, WriteFailureIsThrown) {
    TempDir dir;
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(WriteCp932TextFile("/dev/full", std::u16string(1 << 21, u'a')), IoError);
    }
    WriteBytes(dir.path() / "file", "x");
    EXPECT_THROW(WriteCp932TextFile((dir.path() / "file" / "out.txt").string(), u"a"), IoError);
    EXPECT_THROW(WriteCp932TextFile(dir.path().string(), u"a"), IoError);  // a folder
}

}  // namespace
}  // namespace sorina
