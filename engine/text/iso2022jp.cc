#include "engine/text/iso2022jp.h"

#include <cstdio>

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
    for (const Escape& e : kEscapes)
        if (bytes.size() < e.bytes.size() && e.bytes.starts_with(bytes)) incomplete = true;
    return std::nullopt;
}

std::string_view EscapeOf(Mode m) {
    switch (m) {
        case Mode::Ascii: return "\x1B(B";
        case Mode::Roman: return "\x1B(J";
        case Mode::HalfWidthKana: return "\x1B(I";
        case Mode::Jis0208: return "\x1B$B";
    }
    return {};
}

// The mode and byte(s) of c: 1 byte, or 2 as hi << 8 | lo; nullopt when there is none.
std::optional<std::pair<Mode, std::uint16_t>> FormOf(char16_t c) {
    if (c < 0x80) return std::pair{Mode::Ascii, static_cast<std::uint16_t>(c)};
    if (c == u'\u00A5') return std::pair{Mode::Roman, std::uint16_t{0x5C}};
    if (c == u'\u203E') return std::pair{Mode::Roman, std::uint16_t{0x7E}};
    if (c >= 0xFF61 && c <= 0xFF9F)
        return std::pair{Mode::HalfWidthKana, static_cast<std::uint16_t>(c - 0xFF61 + 0x21)};
    const auto euc = EucJpEncode(c);
    if (!euc || *euc < 0xA1A1) return std::nullopt;
    return std::pair{Mode::Jis0208, static_cast<std::uint16_t>(*euc & 0x7F7F)};
}

}  // namespace

std::size_t Iso2022JpDecoder::Feed(std::string_view bytes, bool final, std::u16string& out) {
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_ + std::string(bytes);
        bytes = joined;
        pending_.clear();
    }
    std::size_t bad = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    const internal::Jis0208Table& jis0208 = internal::Jis0208();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b == 0x1B) {
            bool incomplete;
            if (const auto mode = EscapeAt(bytes.substr(i), incomplete)) {
                mode_ = *mode;
                i += 3;
                continue;
            }
            if (incomplete && !final) break;
            out += kReplacement;
            ++bad;
            ++i;
            continue;
        }
        if (b >= 0x80) {
            out += kReplacement;
            ++bad;
            ++i;
            continue;
        }
        if (b < 0x21 || b == 0x7F) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        switch (mode_) {
            case Mode::Ascii: out += static_cast<char16_t>(b); break;
            case Mode::Roman: out += b == 0x5C ? u'\u00A5' : b == 0x7E ? u'\u203E' : static_cast<char16_t>(b); break;
            case Mode::HalfWidthKana:
                if (b <= 0x5F) {
                    out += static_cast<char16_t>(0xFF61 + (b - 0x21));
                } else {
                    out += kReplacement;
                    ++bad;
                }
                break;
            case Mode::Jis0208: {
                if (i + 1 >= n) {
                    if (!final) goto keep;
                    out += kReplacement;
                    ++bad;
                    break;
                }
                const std::uint8_t b2 = p[i + 1];
                const char16_t c = b2 >= 0x21 && b2 <= 0x7E ? jis0208.chars[b << 8 | b2] : Cp932Tables::kNoChar;
                if (c == Cp932Tables::kNoChar) {
                    // Bad alone; the second byte is read again.
                    out += kReplacement;
                    ++bad;
                    break;
                }
                out += c;
                i += 2;
                continue;
            }
        }
        ++i;
    }
keep:
    pending_.assign(bytes.substr(i));
    if (final) mode_ = Mode::Ascii;
    return bad;
}

void Iso2022JpDecoder::Reset() {
    mode_ = Mode::Ascii;
    pending_.clear();
}

bool Iso2022JpEncoder::EncodeChar(char16_t c, std::string& out) {
    const auto form = FormOf(c);
    if (!form) return false;
    // Control bytes read the same in every set, as the decoder takes them.
    if (form->first != mode_ && !(c < 0x21 && mode_ != Mode::Jis0208)) {
        mode_ = form->first;
        out += EscapeOf(mode_);
    }
    if (form->first == Mode::Jis0208) {
        out += static_cast<char>(form->second >> 8);
        out += static_cast<char>(form->second & 0xFF);
    } else {
        out += static_cast<char>(form->second);
    }
    return true;
}

void Iso2022JpEncoder::Append(std::u16string_view text, std::string& out, std::string_view line_break) {
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            if (mode_ != Mode::Ascii) {
                mode_ = Mode::Ascii;
                out += EscapeOf(mode_);
            }
            out += line_break;
            i += 2;
            continue;
        }
        if (EncodeChar(c, out)) {
            ++i;
            continue;
        }
        const auto [cp, units] = CodePointAt(text, i);
        char ref[16];
        const int len = std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
        for (int k = 0; k < len; ++k) EncodeChar(static_cast<char16_t>(ref[k]), out);
        i += units;
    }
}

void Iso2022JpEncoder::Finish(std::string& out) {
    if (mode_ != Mode::Ascii) out += EscapeOf(Mode::Ascii);
    mode_ = Mode::Ascii;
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
        if (b >= 0x80) return false;
        if (b == 0x1B && !escape) {
            bool incomplete;
            escape = EscapeAt(bytes.substr(i), incomplete).has_value();
        }
    }
    return escape;
}

}  // namespace sorina::text
