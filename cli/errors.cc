/*
 * Makes text printable by walking it one UTF-8 character at a time and copying, doubling or
 * hex-escaping each.
 */
#include "cli/errors.h"

#include <cstdint>

#include "engine/text/utf.h"

namespace sorina::cli {

std::string EscapeControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    auto escape = [&](std::uint8_t b) {
        shown += "\\x";
        shown += kHex[b >> 4];
        shown += kHex[b & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const text::Decoded d = text::DecodeUtf8Char(p + i, text.size() - i, true);
        if (!d.ok()) {
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // recognized.
            escape(p[i++]);
            continue;
        }
        const std::size_t len = d.length;
        if (d.cp < 0x20 || d.cp == 0x7F || (d.cp >= 0x80 && d.cp < 0xA0)) {
            // A C1 control takes two bytes in UTF-8: U+0085 shows as \xc2\x85.
            for (std::size_t k = 0; k < len; ++k) escape(p[i + k]);
        } else if (d.cp == '\\') {
            shown += "\\\\";
        } else {
            shown.append(text.substr(i, len));
        }
        i += len;
    }
    return shown;
}

}  // namespace sorina::cli
