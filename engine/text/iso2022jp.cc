/*
 * Converts text between UTF-16 and a byte stream whose character set is switched by escape
 * sequences. Decoding runs through DecodeInto, which calls Next for each character; Next leaves
 * escapes, the other single-byte sets and failures to Other, and Feed puts the bytes kept from the
 * previous piece in front. Encoding looks code units up in a table built from FormOf. Both classes
 * carry the current set from call to call, so an encoded text has to end with Finish.
 */
#include "engine/text/iso2022jp.h"

#include <array>
#include <cstdio>
#include <memory>
#include <cstring>

#include "engine/text/cp932_tables.h"
#include "engine/text/eucjp.h"
#include "engine/text/jis.h"
#include "engine/text/utf.h"

namespace sorina::text {

namespace {

using Mode = Iso2022JpDecoder::Mode;
using internal::Cp932Tables;

struct Escape {
    std::string_view bytes;
    Mode mode;
};

// Each sequence is three bytes long, which Other counts on when it returns SetChange(3). Two of
// them select JIS X 0208, of which the encoder writes only ESC $ B.
constexpr Escape kEscapes[] = {
    {"\x1B(B", Mode::Ascii},   {"\x1B(J", Mode::Roman},   {"\x1B(I", Mode::HalfWidthKana},
    {"\x1B$B", Mode::Jis0208}, {"\x1B$@", Mode::Jis0208},
};

// The escape sequence at the start of bytes: its mode, or nullopt when it is none of ours;
// incomplete set when bytes end before it could be told.
std::optional<Mode> EscapeAt(std::string_view bytes, bool& incomplete) {
    incomplete = false;
    for (const Escape& e : kEscapes)
        if (bytes.starts_with(e.bytes)) return e.mode;
    // No whole sequence matched. ESC $ is still a prefix of ESC $ B, so more bytes could decide
    // it, while ESC $ ( is already none of ours.
    for (const Escape& e : kEscapes)
        if (bytes.size() < e.bytes.size() && e.bytes.starts_with(bytes)) incomplete = true;
    return std::nullopt;
}

// The mode and byte(s) of c: 1 byte, or 2 as hi << 8 | lo; nullopt when there is none.
std::optional<std::pair<Mode, std::uint16_t>> FormOf(char16_t c) {
    if (c < 0x80) return std::pair{Mode::Ascii, static_cast<std::uint16_t>(c)};
    if (c == u'\u00A5') return std::pair{Mode::Roman, std::uint16_t{0x5C}};
    if (c == u'\u203E') return std::pair{Mode::Roman, std::uint16_t{0x7E}};
    if (c >= 0xFF61 && c <= 0xFF9F)
        return std::pair{Mode::HalfWidthKana, static_cast<std::uint16_t>(c - 0xFF61 + 0x21)};
    const auto euc = EucJpEncode(c);
    // Only values from A1A1 up are taken as JIS X 0208 pairs. Clearing both high bits gives the
    // 7-bit form: あ is A4A2 in EUC-JP and becomes 2422.
    if (!euc || *euc < 0xA1A1) return std::nullopt;
    return std::pair{Mode::Jis0208, static_cast<std::uint16_t>(*euc & 0x7F7F)};
}

}  // namespace

// Next compares with the decoder's own constant and Other with the table's, so the two have to be
// equal.
static_assert(Iso2022JpDecoder::kNoChar == Cp932Tables::kNoChar);

Iso2022JpDecoder::Iso2022JpDecoder() : jis0208_(internal::Jis0208().chars.data()) {}

Decoded Iso2022JpDecoder::Other(const std::uint8_t* p, std::size_t n, bool final) {
    const std::uint8_t b = p[0];
    if (b == 0x1B) {
        bool incomplete;
        if (const auto m = EscapeAt({reinterpret_cast<const char*>(p), n}, incomplete)) {
            mode_ = *m;
            return Decoded::SetChange(3);
        }
        // At the end of the stream a started sequence cannot be completed, so ESC alone is bad and
        // the bytes after it are read again as text.
        return incomplete && !final ? Decoded::Incomplete() : Decoded::Bad(1);
    }
    if (b >= 0x80) return Decoded::Bad(1);
    if (b < 0x21 || b == 0x7F) return Decoded::Char(b, 1);
    switch (mode_) {
        case Mode::Ascii: return Decoded::Char(b, 1);
        case Mode::Roman: return Decoded::Char(b == 0x5C ? U'\u00A5' : b == 0x7E ? U'\u203E' : char32_t{b}, 1);
        case Mode::HalfWidthKana:
            if (b <= 0x5F) return Decoded::Char(0xFF61 + (b - 0x21), 1);
            return Decoded::Bad(1);
        case Mode::Jis0208: {
            if (n < 2) return Decoded::CutOff(final);
            const std::uint8_t b2 = p[1];
            // A pair that makes no character is bad in its first byte alone; the second is
            // read again.
            if (b2 < 0x21 || b2 > 0x7E) return Decoded::Bad(1);
            const char16_t c = jis0208_[b << 8 | b2];
            if (c == Cp932Tables::kNoChar) return Decoded::Bad(1);
            return Decoded::Char(c, 2);
        }
    }
    return Decoded::Bad(1);
}

std::size_t Iso2022JpDecoder::Feed(std::string_view bytes, bool final, std::u16string& out) {
    // bytes may come to view this string, so it has to live until the end of the call.
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_ + std::string(bytes);
        bytes = joined;
        pending_.clear();
    }
    std::size_t bad = 0;
    const std::size_t read = DecodeInto(*this, bytes, final, out, &bad);
    // DecodeInto stops early only at an incomplete sequence, so nothing is kept when final is set.
    pending_.assign(bytes.substr(read));
    if (final) mode_ = Mode::Ascii;
    return bad;
}

namespace {

const std::array<std::uint32_t, 0x10000>& Iso2022JpForms() {
    static const auto forms = [] {
        auto f = std::make_unique<std::array<std::uint32_t, 0x10000>>();
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            // あ is stored as 3 << 16 | 2422. The set is at most 3, so no form can equal kNoForm.
            const auto form = FormOf(static_cast<char16_t>(c));
            (*f)[c] = form ? static_cast<std::uint32_t>(form->first) << 16 | form->second : Iso2022JpEncoder::kNoForm;
        }
        return f;
    }();
    return *forms;
}

}  // namespace

Iso2022JpEncoder::Iso2022JpEncoder() : forms_(Iso2022JpForms().data()) {}

void Iso2022JpEncoder::Append(std::u16string_view text, std::string& out, std::string_view line_break) {
    auto put = [&](char32_t c) {
        std::uint8_t bytes[kMaxPutBytes];
        const std::uint8_t* end = Put(c, bytes);
        if (end) out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
        return end != nullptr;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Going back to ASCII first keeps line_break from being read in another set; a lone CR
            // or LF gets the same from Put.
            Finish(out);
            out += line_break;
            i += 2;
            continue;
        }
        if (put(c)) {
            ++i;
            continue;
        }
        // Put was given a single code unit, so a surrogate pair is joined here: D83D DE00 becomes
        // 1F600 and both units are skipped.
        const auto [cp, units] = CodePointAt(text, i);
        char ref[16];
        const int len = std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
        // The reference goes through put so that, when another set is active, the escape back to
        // ASCII is written before its "&".
        for (int k = 0; k < len; ++k) put(static_cast<char32_t>(ref[k]));
        i += units;
    }
}

void Iso2022JpEncoder::Finish(std::string& out) {
    std::uint8_t bytes[kMaxPutBytes];
    const std::uint8_t* end = Finish(bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
}

std::u16string DecodeIso2022Jp(std::string_view bytes, std::size_t* bad_bytes) {
    Iso2022JpDecoder d;
    std::u16string out;
    out.reserve(bytes.size());
    const std::size_t bad = d.Feed(bytes, true, out);
    if (bad_bytes) *bad_bytes = bad;
    return out;
}

std::string EncodeIso2022JpWithCharRefs(std::u16string_view text, std::string_view line_break) {
    Iso2022JpEncoder e;
    std::string out;
    e.Append(text, out, line_break);
    e.Finish(out);
    return out;
}

bool IsIso2022JpEncodable(char16_t c) { return FormOf(c).has_value(); }

std::optional<std::size_t> FirstUnencodableIso2022Jp(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsIso2022JpEncodable(text[i])) return i;
    return std::nullopt;
}

bool LooksLikeIso2022Jp(std::string_view bytes) {
    bool escape = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        // The scan goes on after an escape has been found, because a later 8-bit byte still
        // rejects the whole text.
        if (b >= 0x80) return false;
        if (b == 0x1B && !escape) {
            bool incomplete;
            escape = EscapeAt(bytes.substr(i), incomplete).has_value();
        }
    }
    return escape;
}

}  // namespace sorina::text
