/*
 * Builds, once per direction, a lookup table that takes a three-byte kana character straight to
 * its translated UTF-8 bytes. Each table is a function-local static, filled on the first request
 * and shared by later ones.
 */
#include <array>
#include <cstring>

#include "cli/lanes/lanes.h"
#include "engine/text/utf.h"

namespace sorina::cli::lanes {
namespace {

template <Direction kDirection>
const std::array<std::uint32_t, 0x2000>& Utf8KanaOf() {
    static const auto table = [] {
        std::array<std::uint32_t, 0x2000> t{};
        for (unsigned i = 0; i < t.size(); ++i) {
            // Index 0x04B gives U+304B and index 0x1F76 gives U+FF76.
            const unsigned cp = (i & 0x1000 ? 0xF000u : 0x3000u) | (i & 0xFFF);
            std::uint8_t bytes[4] = {};
            text::EncodeUtf8Char(MappingTable(kDirection)[cp], bytes);
            if (IsVoicingMark(static_cast<char16_t>(cp))) bytes[3] = kVoicingMarkFlag;
            // Copied as bytes, so they keep their memory order whatever the processor's byte
            // order.
            std::memcpy(&t[i], bytes, 4);
        }
        return t;
    }();
    return table;
}

}  // namespace

const std::uint32_t* Utf8KanaForms(Direction direction) {
    return direction == Direction::JtoA ? Utf8KanaOf<Direction::JtoA>().data() : Utf8KanaOf<Direction::AtoJ>().data();
}

}  // namespace sorina::cli::lanes
