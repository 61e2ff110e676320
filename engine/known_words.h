// Words whose translation is known, in both directions: the engine's mapping and the
// converter's byte loops are each checked against this one table.
#pragma once

#include <string_view>

#include "engine/kana.h"

namespace sorina::testing {

struct KnownWord {
    Direction d;
    std::u16string_view in, out;
};

inline constexpr KnownWord kKnownWords[] = {
    {Direction::JtoA, u"こんにちは", u"ヨンシヒマ"},
    {Direction::JtoA, u"がっこう", u"ダッヨフ"},
    {Direction::JtoA, u"かカｶ", u"アアア"},
    {Direction::JtoA, u"んンっッ", u"ンンッッ"},
    {Direction::JtoA, u"ゃャｬ", u"ャャャ"},
    {Direction::AtoJ, u"ヨンシヒマ", u"こんにちは"},
    {Direction::AtoJ, u"ダッヨフ", u"がっこう"},
    {Direction::AtoJ, u"アあｱ", u"かかか"},
    {Direction::AtoJ, u"ンんッっ", u"んんっっ"},
    {Direction::AtoJ, u"ャゃｬ", u"ゃゃｬ"},
    {Direction::AtoJ, u"ワわ", u"ああ"},
    // What no row holds passes as it came.
    {Direction::JtoA, u"ヴヵゐー漢字 abc\r\n", u"ヴヵゐー漢字 abc\r\n"},
    {Direction::AtoJ, u"ヴヵゐー漢字 abc\r\n", u"ヴヵゐー漢字 abc\r\n"},
};

}  // namespace sorina::testing
