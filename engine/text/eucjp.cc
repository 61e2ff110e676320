#include "engine/text/eucjp.h"

#include <array>
#include <cstdio>
#include <memory>

#include "engine/text/cp932.h"
#include "engine/text/cp932_tables.h"
#include "engine/text/jis.h"

namespace sorina::text {

namespace {

using internal::Cp932Tables;

// Each BMP code unit's EUC-JP form as EucJpEncode gives it, 0 when there is none.
const std::array<std::uint16_t, 0x10000>& EucJpForms() {
    static const auto forms = [] {
        const Cp932Tables& t = internal::Cp932();
        // Code page 932 writes the IBM extensions (FA-FC) in their own rows, which EUC-JP
        // lacks; the same characters stand in the NEC-selected rows 89-92 (ED, EE).
        auto nec_selected = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        nec_selected->fill(0);
        for (int lead = 0xED; lead <= 0xEE; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char16_t c = t.pair[lead << 8 | trail];
                if (c != Cp932Tables::kNoChar && (*nec_selected)[c] == 0)
                    (*nec_selected)[c] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        auto f = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        f->fill(0);
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            std::uint16_t e = t.encode[c];
            if (e == Cp932Tables::kUnmapped) continue;
            if (e < 0x80) {
                (*f)[c] = e;
            } else if (e >= 0xA1 && e <= 0xDF) {
                (*f)[c] = static_cast<std::uint16_t>(0x8E00 | e);
            } else if (e >= 0x100) {
                if (e >> 8 >= 0xF0) e = (*nec_selected)[c];
                if (const auto jis = internal::SjisToJis(e)) (*f)[c] = static_cast<std::uint16_t>(*jis | 0x8080);
            }
        }
        // The characters JIS gives the cells where Windows has others (〜 U+301C at A1 C1):
        // each written in the cell it reads from, and Windows' own kept where they were.
        const auto& jis0208 = internal::Jis0208().chars;
        for (unsigned jis = 0x2121; jis < 0x7F7F; ++jis) {
            const char16_t c = jis0208[jis];
            if (c != Cp932Tables::kNoChar && (jis & 0xFF) >= 0x21 && (jis & 0xFF) <= 0x7E &&
                t.pair[internal::JisToSjis(static_cast<std::uint16_t>(jis))] != c)
                (*f)[c] = static_cast<std::uint16_t>(jis | 0x8080);
        }
        // A character whose form now reads as another (￢ at A2 CC reads ¬) goes to a cell
        // that reads as itself where EUC-JP has one (the IBM row FC FB), so that what was read
        // is written back unchanged.
        for (unsigned jis = 0x2121; jis < 0x7F7F; ++jis) {
            const char16_t c = jis0208[jis];
            if (c == Cp932Tables::kNoChar || (jis & 0xFF) < 0x21 || (jis & 0xFF) > 0x7E) continue;
            const std::uint16_t e = (*f)[c];
            if (e >= 0xA1A1 && jis0208[e & 0x7F7F] != c) (*f)[c] = static_cast<std::uint16_t>(jis | 0x8080);
        }
        return f;
    }();
    return *forms;
}

// Each BMP code unit's JIS X 0212 row and cell (7-bit bytes), for those JIS X 0208 lacks;
// 0 for the rest.
const std::array<std::uint16_t, 0x10000>& Jis0212Forms() {
    static const auto forms = [] {
        const auto& forms0208 = EucJpForms();
        const internal::Jis0212Table& t = internal::Jis0212();
        auto f = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        f->fill(0);
        for (unsigned row = 0x21; row <= 0x7E; ++row)
            for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
                const auto jis = static_cast<std::uint16_t>(row << 8 | cell);
                const char16_t c = t.chars[internal::Jis0212Table::Index(jis)];
                if (c != Cp932Tables::kNoChar && forms0208[c] == 0 && c != 0 && (*f)[c] == 0) (*f)[c] = jis;
            }
        return f;
    }();
    return *forms;
}

bool IsEucByte(std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

Decoded DecodeEucJpChar(const std::uint8_t* p, std::size_t n, bool final) {
    const std::uint8_t b = p[0];
    if (b < 0x80) return Decoded::Char(b, 1);
    if (b == 0x8E) {
        if (n < 2) return Decoded::CutOff(final);
        if (p[1] >= 0xA1 && p[1] <= 0xDF) return Decoded::Char(0xFF61 + (p[1] - 0xA1), 2);
        return Decoded::Bad(1);
    }
    if (b == 0x8F) {
        // JIS X 0212: a whole character the table lacks is one bad sequence.
        if (n < 2 || (IsEucByte(p[1]) && n < 3)) return Decoded::CutOff(final);
        if (!IsEucByte(p[1]) || !IsEucByte(p[2])) return Decoded::Bad(1);
        static const internal::Jis0212Table& jis0212 = internal::Jis0212();
        const char16_t c =
            jis0212.chars[internal::Jis0212Table::Index(static_cast<std::uint16_t>((p[1] << 8 | p[2]) & 0x7F7F))];
        if (c == Cp932Tables::kNoChar) return Decoded::Bad(3);
        return Decoded::Char(c, 3);
    }
    if (!IsEucByte(b)) return Decoded::Bad(1);
    if (n < 2) return Decoded::CutOff(final);
    if (!IsEucByte(p[1])) return Decoded::Bad(1);
    static const internal::Jis0208Table& jis0208 = internal::Jis0208();
    const char16_t c = jis0208.chars[(b << 8 | p[1]) & 0x7F7F];
    if (c == Cp932Tables::kNoChar) return Decoded::Bad(1);
    return Decoded::Char(c, 2);
}

static_assert(EucJpDecoder::kNoChar == Cp932Tables::kNoChar);

EucJpDecoder::EucJpDecoder() : jis0208_(internal::Jis0208().chars.data()) {}

EucJpEncoder::EucJpEncoder() : forms_(EucJpForms().data()), jis0212_(Jis0212Forms().data()) {}

std::optional<std::uint16_t> EucJpEncode(char16_t c) {
    const std::uint16_t e = EucJpForms()[c];
    if (e == 0 && c != 0) return std::nullopt;
    return e;
}

std::u16string DecodeEucJp(std::string_view bytes, std::size_t* bad_bytes) {
    std::u16string out;
    EucJpDecoder decoder;
    std::size_t bad = 0;
    DecodeInto(decoder, bytes, true, out, &bad);
    if (bad_bytes) *bad_bytes = bad;
    return out;
}

void AppendEucJp(std::u16string_view text, std::string& out, std::string_view line_break) {
    const EucJpEncoder encoder;
    out.reserve(out.size() + text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += line_break;
            i += 2;
            continue;
        }
        std::uint8_t bytes[kMaxPutBytes];
        if (const std::uint8_t* end = encoder.Put(c, bytes)) {
            out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
            ++i;
            continue;
        }
        const auto [cp, units] = CodePointAt(text, i);
        char ref[16];
        const int len = std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
        out.append(ref, static_cast<std::size_t>(len));
        i += units;
    }
}

std::string EncodeEucJpWithCharRefs(std::u16string_view text) {
    std::string out;
    AppendEucJp(text, out);
    return out;
}

std::optional<std::size_t> FirstUnencodableEucJp(std::u16string_view text) {
    const auto& forms = EucJpForms();
    const auto& jis0212 = Jis0212Forms();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (forms[text[i]] == 0 && text[i] != 0 && jis0212[text[i]] == 0) return i;
    return std::nullopt;
}

}  // namespace sorina::text
