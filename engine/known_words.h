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

// Voiced kana written as a kana and a voicing mark: the pair is the one voiced kana, a pair
// that spells a voiced kana the table lacks (ゔ, ヷ) stays as it came, as that kana whole
// does, and so does a mark that makes no voiced kana. Rows without a combining mark
// are also text of code page 932.
inline constexpr KnownWord kWordsWithMarks[] = {
    {Direction::JtoA, u"ｶﾞｯｺｳ", u"ダッヨフ"},
    {Direction::JtoA, u"ﾊﾟﾝﾀﾞ", u"プンガ"},
    {Direction::JtoA, u"か\u3099は\u309Aハ\u3099", u"ダプザ"},
    {Direction::JtoA, u"ｳﾞｱﾞｶﾟﾅﾟ", u"ｳﾞワﾞアﾟハﾟ"},  // ヴ not in the table, the rest no voiced kana
    {Direction::JtoA, u"う\u3099な\u3099ゝ\u3099", u"う\u3099ハ\u3099ゝ\u3099"},
    {Direction::JtoA, u"ワ\u3099ヲ\u3099ﾜﾞｦﾞう\u309A", u"ワ\u3099ヲ\u3099ﾜﾞｦﾞフ\u309A"},  // ヷ ヺ kept, no semi-voiced ゔ
    {Direction::JtoA, u"ﾞaﾞ漢ﾟ\u3099ー\u3099", u"ﾞaﾞ漢ﾟ\u3099ー\u3099"},  // alone, after no kana
    {Direction::JtoA, u"かﾞｶ\u3099", u"アﾞア\u3099"},                     // a mark of the other width
    {Direction::JtoA, u"ｶﾞﾞが\u3099ｯﾞ", u"ダﾞダ\u3099ッﾞ"},               // after a mark, a voiced or a small kana
    {Direction::AtoJ, u"ﾀﾞｯﾖﾌ", u"がっこう"},
    {Direction::AtoJ, u"ﾌﾟﾝﾀﾞ", u"ぱんが"},
    {Direction::AtoJ, u"カ\u3099た\u3099ホ\u309A", u"だがぺ"},
    {Direction::AtoJ, u"ｳﾞﾜﾞｱﾟ", u"ｳﾞﾜﾞかﾟ"},
    {Direction::AtoJ, u"ウ\u3099ワ\u3099ゝ\u3099フ\u3099", u"ウ\u3099ワ\u3099ゝ\u3099ず"},
    {Direction::AtoJ, u"ﾞaﾞ漢\u3099", u"ﾞaﾞ漢\u3099"},
};

}  // namespace sorina::testing
