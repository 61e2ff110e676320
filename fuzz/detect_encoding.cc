// Encoding detection and decoding of whole text files: what a file holds reads back as the
// text it was written from, whichever encoding wrote it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "engine/textfile.h"

namespace sorina::fuzz {
namespace {

std::string g_path;

bool HasHighByte(std::string_view b) {
    for (unsigned char c : b)
        if (c >= 0x80) return true;
    return false;
}

std::string Utf16Bytes(std::u16string_view text, bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += le ? lo : hi;
        out += le ? hi : lo;
    }
    return out;
}

void CheckReadsAs(std::string_view bytes, TextEncoding encoding, std::u16string_view text) {
    FUZZ_CHECK(DetectEncoding(bytes) == encoding);
    FUZZ_CHECK(DecodeText(bytes, encoding) == text);
}

void CheckFile(std::string_view bytes) {
    {
        std::ofstream f(g_path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    FUZZ_CHECK(ReadTextFile(g_path) == JoinLines(DecodeText(bytes, DetectEncoding(bytes))));
    if (!bytes.empty()) {
        bool refused = false;
        try {
            ReadTextFile(g_path, bytes.size() - 1);
        } catch (const IoError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
    }
}

}  // namespace
}  // namespace sorina::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = sorina::fuzz::ScratchPattern("sorina-fuzz");
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    close(fd);
    sorina::fuzz::g_path = tmpl;
    std::atexit([] { unlink(sorina::fuzz::g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorina;
    using namespace sorina::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TextEncoding detected = DetectEncoding(bytes);
    const std::u16string text = DecodeText(bytes, detected);

    switch (detected) {
    case TextEncoding::Utf8Bom:
        FUZZ_CHECK(bytes.starts_with("\xEF\xBB\xBF") && text == DecodeUtf8(bytes.substr(3)));
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool le = detected == TextEncoding::Utf16LE;
        FUZZ_CHECK(bytes.starts_with(le ? "\xFF\xFE" : "\xFE\xFF"));
        FUZZ_CHECK(text.size() == (bytes.size() - 1) / 2);
        // Whole code units write back as the bytes they came from.
        const std::string back = Utf16Bytes(text, le);
        if (bytes.size() % 2 == 0) FUZZ_CHECK(back == bytes);
        else FUZZ_CHECK(text.back() == kReplacement && back.substr(0, back.size() - 2) == bytes.substr(0, bytes.size() - 1));
        break;
    }
    case TextEncoding::Utf8:
        FUZZ_CHECK(HasHighByte(bytes) && IsValidUtf8(bytes) && text == DecodeUtf8(bytes));
        break;
    case TextEncoding::Cp932:
        FUZZ_CHECK(!HasHighByte(bytes) || !IsValidUtf8(bytes));
        FUZZ_CHECK(text == DecodeCp932(bytes));
        if (!HasHighByte(bytes)) FUZZ_CHECK(text == std::u16string(bytes.begin(), bytes.end()));
        break;
    }

    // The text written again in each encoding with a mark reads back as itself; as UTF-8
    // without one it does too once it holds anything beyond ASCII.
    std::u16string plain = text;
    for (char16_t& c : plain)
        if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;  // UTF-8 cannot carry a lone half
    CheckReadsAs("\xEF\xBB\xBF" + EncodeUtf8(plain), TextEncoding::Utf8Bom, plain);
    CheckReadsAs(Utf16Bytes(text, true), TextEncoding::Utf16LE, text);
    CheckReadsAs(Utf16Bytes(text, false), TextEncoding::Utf16BE, text);
    const std::string utf8 = EncodeUtf8(plain);
    if (HasHighByte(utf8) && !utf8.starts_with("\xEF\xBB\xBF")) CheckReadsAs(utf8, TextEncoding::Utf8, plain);

    CheckFile(bytes);
    return 0;
}
