/*
 * Converts whole buffers between UTF-8 and UTF-16 and validates UTF-8, looping over the
 * one-character functions of the header. The two UTF-8 converters size their output for the worst
 * case, write through a pointer and cut the string to what was written.
 */
#include "engine/text/utf.h"

namespace sorina::text {

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.resize(bytes.size());
    char16_t* o = out.data();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            *o++ = p[i++];
            continue;
        }
        const Decoded d = DecodeUtf8Char(p + i, n - i, true);
        // A failure covers one byte, so decoding resumes at the next: E3 81 41 gives two U+FFFD
        // and then "A".
        if (d.len <= 0) {
            *o++ = kReplacement;
            ++i;
            continue;
        }
        // A four-byte sequence makes two code units, so the output never outgrows the input.
        if (d.cp >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(d.cp);
        }
        i += static_cast<std::size_t>(d.len);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes a code unit is the most needed: a surrogate pair takes four bytes for its two
    // units.
    out.resize(text.size() * 3);
    auto* base = reinterpret_cast<std::uint8_t*>(out.data());
    std::uint8_t* o = base;
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, units] = CodePointAt(text, i);
        i += units;
        // CodePointAt has joined the proper pairs, so a surrogate here is a lone one, which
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
    // Stops before an odd last byte, which is replaced after the loop.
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
        // E3 81 at the end fails when complete is true; otherwise its length is 0 and the prefix
        // passes.
        const Decoded d = DecodeUtf8Char(p + i, n - i, complete);
        if (d.len < 0) return false;
        if (d.len == 0) return true;  // cut off at the end of a prefix
        i += static_cast<std::size_t>(d.len);
    }
    return true;
}

}  // namespace sorina::text
