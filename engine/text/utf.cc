/*
 * Whole-buffer conversions and a validity check, built as loops over the single-character
 * functions of utf.h.
 */
#include "engine/text/utf.h"

namespace sorina::text {

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    Utf8Decoder decoder;
    DecodeInto(decoder, bytes, true, out);
    return out;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes a code unit is enough: a single unit takes at most three, and a surrogate pair
    // takes four for its two units. The unused rest is cut off below.
    out.resize(text.size() * 3);
    auto* base = reinterpret_cast<std::uint8_t*>(out.data());
    std::uint8_t* o = base;
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, units] = CodePointAt(text, i);
        i += units;
        // CodePointAt has already joined proper pairs, so a surrogate here is a lone one, which
        // EncodeUtf8Char does not accept.
        if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) cp = kReplacement;
        o = EncodeUtf8Char(cp, o);
    }
    out.resize(static_cast<std::size_t>(o - base));
    return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(big_endian ? Utf16Unit<true>(b + i) : Utf16Unit<false>(b + i));
    if (bytes.size() % 2 != 0) out += kReplacement;
    return out;
}

bool IsValidUtf8(std::string_view bytes, bool complete) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = DecodeUtf8Char(p + i, n - i, complete);
        if (d.status == DecodeStatus::kBad) return false;
        // Comes only when complete is false: E3 81 at the end is then valid, but bad when complete
        // is true.
        if (d.status == DecodeStatus::kIncomplete) return true;  // cut off at the end of a prefix
        i += d.length;
    }
    return true;
}

}  // namespace sorina::text
