/*
 * Checks the two halves of numeral reading separately, as tables: KanjiNumberValue from written
 * numerals to a value or nullopt, and NumberReading from a value and its counter to hiragana. The
 * tables mix regular numbers with the rows where a rule changes or refuses the result.
 */
#include "engine/reading/numerals.h"

#include <gtest/gtest.h>

namespace sorina::reading {
namespace {

TEST(Numerals, ValuesAsWritten) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    // In 一億二千万 each large multiplier closes its section: 1 times 10^8, then 2000 times 10^4. 万
    // alone counts as one 万. 百千, 十十 and 万億 fail because a multiplier must be smaller than the one
    // before it in its section, or than the last large one. The 17 digits fail at the last: the
    // value so far has passed 10^15, and another place could reach the limit of 10^16.
    const Case cases[] = {
        {"一", 1},
        {"十", 10},
        {"十五", 15},
        {"二十", 20},
        {"六百", 600},
        {"三千八百", 3800},
        {"三万五千", 35000},
        {"一億二千万", 120'000'000},
        {"万", 10'000},
        {"二〇二四", 2024},
        {"一九九", 199},
        {"〇", 0},
        {"二千〇五", 2005},
        {"二三", std::nullopt},
        {"百千", std::nullopt},
        {"十十", std::nullopt},
        {"万億", std::nullopt},
        {"一二三四五六七八九〇一二三四五六七", std::nullopt},
        {"", std::nullopt},
        {"四つ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(KanjiNumberValue(c.text), c.value) << c.text;
}

TEST(Numerals, ReadingsWithTheirSoundChanges) {
    struct Case {
        std::uint64_t value;
        const char* counter;
        const char* reading;  // the dictionary's, for counters without rules
        bool after_month;
        const char* want;
    };
    // The last spoken element decides the sound change: 14 with 時 ends in 4, so it is じゅう and then
    // よじ. 6 becomes ろっ before 回 but stays ろく before 歳, while 8 becomes はっ there. After っ the h of
    // 本 turns to p, and after 3 or 千 it is ぼん. 11人 is regular, as only the values 1 and 2 have
    // words of their own. 枚 has no entry among the counter rules, so its reading is taken from the
    // row.
    const Case cases[] = {
        {1, "人", "にん", false, "ひとり"},
        {2, "人", "にん", false, "ふたり"},
        {4, "人", "にん", false, "よにん"},
        {7, "人", "にん", false, "しちにん"},
        {11, "人", "にん", false, "じゅういちにん"},
        {4, "時間", "じかん", false, "よじかん"},
        {9, "時", "じ", false, "くじ"},
        {14, "時", "じ", false, "じゅうよじ"},
        {10, "個", "こ", false, "じゅっこ"},
        {600, "", "", false, "ろっぴゃく"},
        {300, "", "", false, "さんびゃく"},
        {800, "", "", false, "はっぴゃく"},
        {3000, "", "", false, "さんぜん"},
        {8000, "", "", false, "はっせん"},
        {10'000, "", "", false, "いちまん"},
        {1'000'000'000'000, "", "", false, "いっちょう"},
        {35'000, "", "", false, "さんまんごせん"},
        {2024, "年", "ねん", false, "にせんにじゅうよねん"},
        {1, "ヶ月", "かげつ", false, "いっかげつ"},
        {6, "回", "かい", false, "ろっかい"},
        {100, "個", "こ", false, "ひゃっこ"},
        {3, "階", "かい", false, "さんがい"},
        {1, "本", "ほん", false, "いっぽん"},
        {3, "本", "ほん", false, "さんぼん"},
        {4, "本", "ほん", false, "よんほん"},
        {6, "本", "ほん", false, "ろっぽん"},
        {1000, "本", "ほん", false, "せんぼん"},
        {3, "分", "ふん", false, "さんぷん"},
        {4, "分", "ふん", false, "よんぷん"},
        {5, "分", "ふん", false, "ごふん"},
        {10, "分", "ふん", false, "じゅっぷん"},
        {3, "杯", "はい", false, "さんばい"},
        {1, "匹", "ひき", false, "いっぴき"},
        {8, "歳", "さい", false, "はっさい"},
        {6, "歳", "さい", false, "ろくさい"},
        {20, "歳", "さい", false, "はたち"},
        {1, "日", "にち", true, "ついたち"},
        {1, "日", "にち", false, "いちにち"},
        {3, "日", "にち", false, "みっか"},
        {14, "日", "にち", false, "じゅうよっか"},
        {19, "日", "にち", false, "じゅうくにち"},
        {20, "日", "にち", false, "はつか"},
        {25, "日", "にち", false, "にじゅうごにち"},
        {3, "日間", "にちかん", false, "みっかかん"},
        {4, "月", "がつ", false, "しがつ"},
        {3, "枚", "まい", false, "さんまい"},
    };
    // An empty counter means a bare number, so the rows without one check the sounds inside the
    // number itself.
    for (const Case& c : cases)
        EXPECT_EQ(NumberReading(c.value, {c.counter, c.reading, c.after_month}), c.want) << c.value << c.counter;
}

}  // namespace
}  // namespace sorina::reading
