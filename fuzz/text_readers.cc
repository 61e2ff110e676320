// The code page 932 and UTF-8 readers, the line rule of text files, and the kana mapping over
// what they read.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/kana.h"
#include "engine/text/cp932.h"
#include "engine/text/utf.h"
#include "engine/textfile.h"
#include "fuzz/check.h"

namespace sorina::fuzz {
namespace {

constexpr auto npos = std::u16string::npos;

// Where re-encoding read text gives other bytes: the first character whose bytes differ.
void ReportCp932Mismatch(std::string_view bytes, std::u16string_view text) {
    std::size_t at = 0;
    for (char16_t c : text) {
        const std::string form = text::EncodeCp932WithCharRefs(std::u16string_view(&c, 1));
        if (bytes.substr(at, form.size()) != form) {
            std::fprintf(stderr, "bytes %s at offset %zu read as U+%04X, written back as %s\n",
                         Hex(bytes.substr(at, 2)).c_str(), at, static_cast<unsigned>(c), Hex(form).c_str());
            return;
        }
        at += form.size();
    }
}

// A reading by iconv that, like the readers, puts U+FFFD for a byte that starts nothing and
// goes on from the next byte.
std::u16string ReadByIconv(const char* encoding, std::string_view bytes) {
    static iconv_t cp932 = iconv_open("UTF-16LE", "CP932");
    static iconv_t utf8 = iconv_open("UTF-16LE", "UTF-8");
    iconv_t cd = std::string_view(encoding) == "CP932" ? cp932 : utf8;
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    char* src = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t room = out.size() * 2;
    while (left > 0) {
        if (iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1)) break;
        FUZZ_CHECK(errno == EILSEQ || errno == EINVAL);
        const char16_t r = text::kReplacement;
        std::memcpy(dst, &r, 2);
        dst += 2, room -= 2;
        ++src, --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((out.size() * 2 - room) / 2);
    return out;
}

// Every CR LF as a lone CR, which leaves one CR for each line break of either kind.
std::u16string BreaksAsCr(std::u16string_view t) {
    std::u16string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
    }
    return out;
}

void CheckLines(std::u16string_view text) {
    const std::u16string joined = JoinLines(text);
    // Each CR of the result starts a CR LF...
    for (std::size_t i = 0; i < joined.size(); ++i)
        if (joined[i] == u'\r') FUZZ_CHECK(i + 1 < joined.size() && joined[i + 1] == u'\n');
    // ...the breaks are where they were, and a last line without one gets one.
    std::u16string expected = BreaksAsCr(text);
    if (!expected.empty() && expected.back() != u'\r') expected += u'\r';
    FUZZ_CHECK(BreaksAsCr(joined) == expected);
    FUZZ_CHECK(JoinLines(joined) == joined);
}

void CheckMapping(std::u16string_view text) {
    for (const Direction d : {Direction::JtoA, Direction::AtoJ}) {
        const auto& table = MappingTable(d);
        std::u16string out(text.size(), u'\0');
        MapChars(d, text.data(), out.data(), text.size());
        FUZZ_CHECK(out.size() == text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            const char16_t m = d == Direction::JtoA ? MapCharJtoA(c) : MapCharAtoJ(c);
            FUZZ_CHECK(out[i] == m && table[c] == m);
            // Only kana change, and into the other column of the table.
            if (m != c) {
                FUZZ_CHECK(FoldToHiragana(c) != c || detail::IsHiragana(c) || detail::IsFullWidthKatakana(c));
                FUZZ_CHECK(d == Direction::JtoA ? detail::IsFullWidthKatakana(m) : detail::IsHiragana(m));
            }
        }
        // In place, and from a start that is not aligned, the same characters come out.
        std::u16string in_place(text);
        MapChars(d, in_place.data(), in_place.data(), in_place.size());
        FUZZ_CHECK(in_place == out);
        if (text.size() > 1) {
            std::u16string tail(text.substr(1));
            MapChars(d, tail.data(), tail.data(), tail.size());
            FUZZ_CHECK(std::u16string_view(tail) == std::u16string_view(out).substr(1));
        }
    }
}

}  // namespace
}  // namespace sorina::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorina;
    using namespace sorina::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string cp = text::DecodeCp932(bytes);
    FUZZ_CHECK(cp.size() <= bytes.size());
    FUZZ_CHECK(cp == ReadByIconv("CP932", bytes));
    if (cp.find(text::kReplacement) == npos) {
        // Bytes that read without a fault write back as themselves, but for the characters code
        // page 932 has twice (NEC row 13, the NEC-selected IBM rows ED/EE and the IBM rows
        // FA..FC): those are written in the one form Windows writes, which reads the same.
        FUZZ_CHECK(!text::FirstUnencodableCp932(cp).has_value());
        const std::string back = text::EncodeCp932WithCharRefs(cp);
        FUZZ_CHECK(text::DecodeCp932(back) == cp);
        std::size_t at = 0;
        for (char16_t c : cp) {
            const std::string form = text::EncodeCp932WithCharRefs(std::u16string_view(&c, 1));
            if (bytes.substr(at, form.size()) != form) {
                const auto lead = static_cast<unsigned char>(bytes[at]);
                const bool twice = lead == 0x87 || lead == 0xED || lead == 0xEE || (lead >= 0xFA && lead <= 0xFC);
                if (!twice) ReportCp932Mismatch(bytes, cp);
                FUZZ_CHECK(twice && form.size() == 2);
                at += 2;
                continue;
            }
            at += form.size();
        }
        FUZZ_CHECK(at == bytes.size());
        FUZZ_CHECK(back.size() == bytes.size());
    }

    const std::u16string u = text::DecodeUtf8(bytes);
    FUZZ_CHECK(u.size() <= bytes.size());
    FUZZ_CHECK(u == ReadByIconv("UTF-8", bytes));
    if (text::IsValidUtf8(bytes))
        FUZZ_CHECK(text::EncodeUtf8(u) == bytes);
    else
        FUZZ_CHECK(u.find(text::kReplacement) != npos);
    const std::string u_again = text::EncodeUtf8(u);
    FUZZ_CHECK(text::IsValidUtf8(u_again) && text::DecodeUtf8(u_again) == u);

    CheckLines(cp);
    CheckLines(u);
    CheckMapping(cp);
    CheckMapping(u);
    return 0;
}
