// Encoding detection and decoding of whole text files: what a file holds reads back as the
// text it was written from, whichever encoding wrote it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/text/cp932.h"
#include "engine/text/encoding.h"
#include "engine/text/eucjp.h"
#include "engine/text/iso2022jp.h"
#include "engine/text/utf.h"
#include "engine/textfile.h"
#include "fuzz/check.h"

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

// The rule's first test: 7-bit with one of ISO-2022-JP's escapes.
bool HasIso2022JpEscape(std::string_view b) {
    for (std::string_view e : {"\x1B$B", "\x1B$@", "\x1B(B", "\x1B(J", "\x1B(I"})
        if (b.find(e) != std::string_view::npos) return true;
    return false;
}

// Valid multi-byte sequences and runs of bad bytes, counted byte by byte: a byte is bad when
// no sequence decodes from it, and a valid sequence is skipped whole.
struct Counts {
    std::size_t valid = 0, bad = 0;
};

template <typename DecodeChar>
Counts CountRuns(std::string_view b, DecodeChar decode) {
    Counts c;
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
    bool in_bad = false;
    for (std::size_t i = 0; i < b.size();) {
        if (p[i] < 0x80) {
            in_bad = false;
            ++i;
            continue;
        }
        const text::Decoded d = decode(p + i, b.size() - i);
        if (!d.ok()) {
            c.bad += in_bad ? 0 : 1;
            in_bad = true;
            i += d.status == text::DecodeStatus::kBad ? d.length : 1;
        } else {
            in_bad = false;
            ++c.valid;
            i += d.length;
        }
    }
    return c;
}

bool IsUtf8ByTheRule(std::string_view b) {
    const Counts c =
        CountRuns(b, [](const std::uint8_t* p, std::size_t n) { return text::DecodeUtf8Char(p, n, true); });
    // UTF-8 with a stray byte now and then is still UTF-8: one bad run in eight valid
    // multi-byte sequences.
    return HasHighByte(b) && c.bad * 8 <= c.valid;
}

bool IsEucJpReadable(std::string_view b) {
    const Counts c =
        CountRuns(b, [](const std::uint8_t* p, std::size_t n) { return text::DecodeEucJpChar(p, n, true); });
    return c.bad * 1000 <= c.valid;
}

std::size_t Replacements(std::u16string_view t) {
    std::size_t n = 0;
    for (char16_t c : t) n += c == text::kReplacement;
    return n;
}

void CheckReadsAs(std::string_view bytes, text::Encoding encoding, std::size_t mark_size, std::u16string_view text) {
    const text::Detected d = text::DetectEncoding(bytes);
    FUZZ_CHECK(d.encoding == encoding && d.mark_size == mark_size);
    FUZZ_CHECK(text::DecodeText(bytes, d) == text);
}

void CheckFile(std::string_view bytes) {
    {
        std::ofstream f(g_path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    FUZZ_CHECK(ReadTextFile(g_path) == JoinLines(text::DecodeText(bytes, text::DetectEncoding(bytes))));
    const LoadedText loaded = LoadTextFile(g_path);
    const text::DecodedText decoded = text::DecodeTextCounting(bytes, text::DetectEncoding(bytes));
    FUZZ_CHECK(loaded.encoding == text::DetectEncoding(bytes).encoding && loaded.bad_bytes == decoded.bad_bytes &&
               loaded.text == JoinLines(decoded.text));
    // The count of bytes replaced: one U+FFFD a bad byte where the encoding has no U+FFFD of
    // its own; EUC-JP makes one of a JIS X 0212 character's three bytes; UTF-8 and UTF-16
    // may carry U+FFFD itself.
    const std::size_t replaced = Replacements(decoded.text);
    switch (loaded.encoding) {
        case text::Encoding::Cp932:
        case text::Encoding::Iso2022Jp: FUZZ_CHECK(decoded.bad_bytes == replaced); break;
        case text::Encoding::EucJp:
            FUZZ_CHECK(decoded.bad_bytes >= replaced && (decoded.bad_bytes == 0) == (replaced == 0));
            break;
        case text::Encoding::Utf8: FUZZ_CHECK(decoded.bad_bytes <= replaced); break;
        case text::Encoding::Utf16LE:
        case text::Encoding::Utf16BE: FUZZ_CHECK(decoded.bad_bytes == (bytes.size() - 2) % 2); break;
    }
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
    using text::Encoding;
    const text::Detected detected = text::DetectEncoding(bytes);
    const std::u16string text = text::DecodeText(bytes, detected);

    switch (detected.encoding) {
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            const bool le = detected.encoding == Encoding::Utf16LE;
            FUZZ_CHECK(detected.mark_size == 2 && bytes.starts_with(le ? "\xFF\xFE" : "\xFE\xFF"));
            FUZZ_CHECK(text.size() == (bytes.size() - 1) / 2);
            // Whole code units write back as the bytes they came from.
            const std::string back = Utf16Bytes(text, le);
            if (bytes.size() % 2 == 0)
                FUZZ_CHECK(back == bytes);
            else
                FUZZ_CHECK(text.back() == text::kReplacement &&
                           back.substr(0, back.size() - 2) == bytes.substr(0, bytes.size() - 1));
            break;
        }
        case Encoding::Utf8:
            if (detected.mark_size != 0) {
                FUZZ_CHECK(detected.mark_size == 3 && bytes.starts_with("\xEF\xBB\xBF") &&
                           text == text::DecodeUtf8(bytes.substr(3)));
            } else {
                FUZZ_CHECK(IsUtf8ByTheRule(bytes) && text == text::DecodeUtf8(bytes));
                // A stream that holds all of it judges alike.
                FUZZ_CHECK(text::GuessEncoding(bytes, false) == Encoding::Utf8);
            }
            break;
        case Encoding::Iso2022Jp: {
            FUZZ_CHECK(detected.mark_size == 0 && !HasHighByte(bytes) && HasIso2022JpEscape(bytes));
            FUZZ_CHECK(text == text::DecodeIso2022Jp(bytes));
            FUZZ_CHECK(text::GuessEncoding(bytes, false) == Encoding::Iso2022Jp);
            // Written again, the text reads back as itself.
            if (Replacements(text) == 0)
                FUZZ_CHECK(text::DecodeIso2022Jp(text::EncodeIso2022JpWithCharRefs(text, "\r\n")) == text);
            break;
        }
        case Encoding::EucJp:
            FUZZ_CHECK(detected.mark_size == 0 && HasHighByte(bytes) && !IsUtf8ByTheRule(bytes) &&
                       IsEucJpReadable(bytes));
            FUZZ_CHECK(text == text::DecodeEucJp(bytes));
            if (Replacements(text) == 0) FUZZ_CHECK(text::DecodeEucJp(text::EncodeEucJpWithCharRefs(text)) == text);
            break;
        case Encoding::Cp932:
            FUZZ_CHECK(detected.mark_size == 0);
            FUZZ_CHECK(!IsUtf8ByTheRule(bytes));
            FUZZ_CHECK(HasHighByte(bytes) || !HasIso2022JpEscape(bytes));
            FUZZ_CHECK(text == text::DecodeCp932(bytes));
            if (!HasHighByte(bytes)) FUZZ_CHECK(text == std::u16string(bytes.begin(), bytes.end()));
            break;
    }

    // The text written again in each encoding with a mark reads back as itself; as UTF-8
    // without one it does too once it holds anything beyond ASCII.
    std::u16string plain = text;
    for (char16_t& c : plain)
        if (c >= 0xD800 && c <= 0xDFFF) c = text::kReplacement;  // UTF-8 cannot carry a lone half
    CheckReadsAs("\xEF\xBB\xBF" + text::EncodeUtf8(plain), Encoding::Utf8, 3, plain);
    CheckReadsAs(Utf16Bytes(text, true), Encoding::Utf16LE, 2, text);
    CheckReadsAs(Utf16Bytes(text, false), Encoding::Utf16BE, 2, text);
    const std::string utf8 = text::EncodeUtf8(plain);
    if (HasHighByte(utf8) && !utf8.starts_with("\xEF\xBB\xBF")) CheckReadsAs(utf8, Encoding::Utf8, 0, plain);

    CheckFile(bytes);
    return 0;
}
