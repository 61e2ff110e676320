#include "engine/writing/written_numbers.h"

#include <gtest/gtest.h>

namespace sorina::writing {
namespace {

struct Case {
    const char* name;
    const char* run;
    const char* marked;  // the run with each number found as [written]
};

std::string Marked(std::string_view run) {
    std::string out;
    std::size_t at = 0;
    for (const NumberSpan& n : FindNumbers(run)) {
        out.append(run.substr(at, n.begin - at));
        out += "[" + n.written + "]";
        at = n.end;
    }
    out.append(run.substr(at));
    return out;
}

const Case kCases[] = {
    {"thousands_of_people", "やくさんぜんにんがあつまった", "やく[3000人]があつまった"},
    {"money", "せんごひゃくえんです", "[1500円]です"},
    {"ten_thousands", "さんまんえんをはらった", "[3万円]をはらった"},
    {"year_month_day", "にせんにじゅうよねんさんがつみっかに", "[2024年][3月][3日]に"},
    {"first_of_month", "しがつついたちから", "[4月][1日]から"},
    {"day_word_alone_is_no_day", "いつかいきたい", "いつかいきたい"},
    {"time", "ごごにじさんじゅっぷんに", "ごご[2時][30分]に"},
    {"hours", "はちじかんはたらいた", "[8時間]はたらいた"},
    {"percent", "ぜんたいのにじゅっぱーせんとが", "ぜんたいの[20％]が"},
    {"people_small", "こどもがさんにんいる", "こどもが[3人]いる"},
    {"hundred_million", "いちおくにせんまんえん", "[1億2000万円]"},
    {"sound_change_checked", "ろっぴゃっこ", "ろっぴゃっこ"},
    {"six_hundred", "ろっぴゃくえん", "[600円]"},
    {"age", "じゅうはっさいになった", "[18歳]になった"},
    {"collision_discovery", "しんしゅをはっけんした", "しんしゅをはっけんした"},
    {"collision_all", "いっさいしらない", "いっさいしらない"},
    {"collision_misunderstanding", "それはごかいです", "それはごかいです"},
    {"collision_japan", "にほんのけいざい", "にほんのけいざい"},
    {"collision_announcement", "けっかをはっぴょうした", "けっかをはっぴょうした"},
    {"eight_cases_counted", "じゅうはっけんのじこ", "[18件]のじこ"},
    {"eleven_years_old", "むすこはじゅういっさいだ", "むすこは[11歳]だ"},
    {"runs_on_from_word", "おかあさんにんきがある", "おかあさんにんきがある"},
    {"inside_word", "わたしがつくった", "わたしがつくった"},
    {"one_alone_left", "いちどだけ", "いちどだけ"},
    {"three_floors_sound", "さんがいにある", "[3階]にある"},
    {"lone_digit_runs_on", "がっこうはきゅうこうとなった", "がっこうはきゅうこうとなった"},
    {"lone_digit_then_ending", "こどもがさんにんいる", "こどもが[3人]いる"},
    {"every_morning", "まいあさしちじにおきる", "まいあさ[7時]におきる"},
    {"no_number", "きょうはいいてんきです", "きょうはいいてんきです"},
};

TEST(WrittenNumbers, FindsNumbersWithCounters) {
    for (const Case& c : kCases) EXPECT_EQ(Marked(c.run), c.marked) << c.name;
}

TEST(WrittenNumbers, WritesGroupsOfTenThousand) {
    const std::pair<std::uint64_t, const char*> rows[] = {
        {7, "7"},          {1500, "1500"},         {9999, "9999"},           {10000, "1万"},
        {30000, "3万"},    {123000, "12万3000"},   {120000000, "1億2000万"}, {100000005, "1億5"},
        {2000000000000, "2兆"},
    };
    for (const auto& [value, written] : rows) EXPECT_EQ(WrittenNumber(value), written) << value;
}

}  // namespace
}  // namespace sorina::writing
