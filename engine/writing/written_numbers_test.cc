/*
 * Checks the number finder by turning its spans back into readable text. Each row of a table gives
 * a kana run, Marked passes it to FindNumbers and rebuilds the run with the spans shown in
 * brackets or braces, and the first test compares that string with the one expected. One string
 * therefore pins where a number starts and ends, how it is written, whether it is sure and that
 * the kana around it are untouched. The second test takes values straight to WrittenNumber, with
 * no kana involved. The rows share no state, so their order has no effect on the results.
 */
#include "engine/writing/written_numbers.h"

#include <gtest/gtest.h>

namespace sorina::writing {
namespace {

// One row of the table, pointing at string literals, so nothing here is owned or freed. The name
// takes no part in the comparison and appears only in a failure message. A row whose marked text
// equals its run states that no number may be found there.
struct Case {
    const char* name;
    const char* run;
    // The run with each number found as [written], an unsure one as {kanji counter|other→digits}.
    const char* marked;
};

// Rebuilds the run from left to right, copying the kana between spans and putting a marked form in
// place of each span. In やくさんぜんにんがあつまった the span is bytes [6, 24), since each kana takes three
// bytes: やく is copied, [3000人] is added, and があつまった follows as the tail. The marks leave out
// counter_at, and written for an unsure span, so a change to those does not show in the result.
std::string Marked(std::string_view run) {
    std::string out;
    std::size_t at = 0;
    for (const NumberSpan& n : FindNumbers(run)) {
        // Relies on spans coming in order without overlap. The offsets are unsigned, so a begin
        // before at would wrap to a huge length and copy the whole rest of the run.
        out.append(run.substr(at, n.begin - at));
        // Moved before the branch below, because the continue for a sure span would otherwise skip
        // it and the span's kana would be copied again.
        at = n.end;
        if (n.sure) {
            out += "[" + n.written + "]";
            continue;
        }
        // An unsure span shows the parts it offers the converter instead of written: にさつ in
        // ざっしもにさつよんだ gives {二冊→2}, from kanji 二, counter 冊 and digits 2.
        out += "{" + n.kanji;
        // The bar is left out by comparing text with the first counter, not by position, so it
        // relies on the counters being distinct. For 回 and 階 after 二 this builds 二回|階. With no
        // counters the body never runs, so front() is not called on an empty vector.
        for (const std::string& c : n.counters) out += (c == n.counters.front() ? "" : "|") + c;
        out += "→" + n.digits + "}";
    }
    // Copies what follows the last span, or the whole run when none was found. When a span ends
    // the run, at equals its size, which substr accepts and answers with an empty view.
    out.append(run.substr(at));
    return out;
}

// Many rows work in contrast, so a change to the finder should be judged against both sides. はっけん
// alone is left but じゅうはっけん is 18件; かいひさんえん is left but かいひさんぜんえん holds 3000円; にさつよんだ is unsure
// after も and sure after を.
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
    // A lone digit before a word is the converter's to tell: ざっしもにさつよんだ, but
    // ごごにかいぎ is 午後に会議; after を it is a count.
    {"lone_digit_before_verb_unsure", "ざっしもにさつよんだ", "ざっしも{二冊→2}よんだ"},
    {"lone_digit_after_wo_before_verb", "ざっしをにさつよんだ", "ざっしを[2冊]よんだ"},
    {"after_wo_word_going_on_left", "それをきゅうこうした", "それをきゅうこうした"},
    {"lone_digit_before_noun_unsure", "ごごにかいぎ", "ごご{二回|階→2}ぎ"},
    {"hours_before_verb", "にじかんつづいた", "{二時間→2}つづいた"},
    {"one_counts_for_lengths", "いちじかんまった", "[1時間]まった"},
    {"one_alone_for_a_time_length", "いちねんごに", "[1年]ごに"},
    {"time_length_then_after", "さんねんごにもどった", "[3年]ごにもどった"},
    {"time_length_then_ago_sure", "ごふんまえに", "[5分]まえに"},
    {"counts_with_tsu", "へやがふたつある", "へやが{二つ→2}ある"},
    {"counts_with_tsu_particle", "みっつのくに", "[3つ]のくに"},
    {"hour_collision_unsure", "さんじにあう", "{三時→3}にあう"},
    {"hour_after_night", "よるくじにねる", "よる[9時]にねる"},
    {"hour_after_morning", "あさろくじにおきた", "あさ[6時]におきた"},
    {"hour_with_minutes_sure", "にじじゅっぷんに", "[2時][10分]に"},
    {"decimal", "にてんごぱーせんとに", "[2.5％]に"},
    {"decimal_half_voiced", "さんてんはっぱーせんと", "[3.8％]"},
    {"tenths_of_a_point_not_two", "にてんをとった", "[2点]をとった"},
    {"tenths_word_goes_on", "さんどうした", "さんどうした"},
    {"rate_in_tenths", "にわりがさんせい", "[2割]がさんせい"},
    {"ten_thousand_yen_note", "せんえんさつ", "{千円→1000}さつ"},
    {"lifesaving_is_no_count", "きゅうめいのために", "きゅうめいのために"},
    {"people_by_name", "ごめいがけがをした", "[5名]がけがをした"},
    {"days_as_a_length", "ふつかかんれんしゅうした", "[2日間]れんしゅうした"},
    {"eleven_days_as_a_length", "じゅういちにちかん", "[11日間]"},
    {"day_word_as_a_length_unsure", "いつかかんつづいた", "{五日間→5}つづいた"},
    {"days_before_ago", "みっかまえに", "[3日]まえに"},
    {"day_word_before_ago_left", "いつかまえに", "いつかまえに"},
    {"days_alone_left", "ふつかよいだ", "ふつかよいだ"},
    {"two_number_words_anywhere", "かいひさんぜんえん", "かいひ[3000円]"},
    {"one_number_word_after_particles_only", "かいひさんえん", "かいひさんえん"},
    {"per_person", "ひとりさんえん", "[1人][3円]"},
    {"unit", "はしはながさがごひゃくめーとるある", "はしはながさが[500メートル]ある"},
    {"rank_asked", "にいがたにいく", "{二位→2}がたにいく"},
    {"verb_in_u_after_a_count", "さんきょくうたった", "{三曲→3}うたった"},
    {"rank_of_two_words", "じゅうにいだった", "[12位]だった"},
    // After 第 an ordinal, whichever counter is first.
    {"chapter_after_dai_is_an_ordinal", "だいさんしょうをよむ", "だい[3章]をよむ"},
    {"chapter_alone_asked", "さんしょうをよむ", "{三章|勝→3}をよむ"},
    {"comparison_particle", "きょねんよりさんわりおおい", "きょねんより{三割→3}おおい"},
    {"after_a_te_form", "あるいてじゅっぷんかかる", "あるいて[10分]かかる"},
    {"te_form_then_collision_left", "あってごかいをといた", "あってごかいをといた"},
    {"count_then_kudasai", "たまごをろっこください", "たまごを[6個]ください"},
    {"per_day_collision_is_a_count", "いちにちごかいかくにんする", "[1日][5回]かくにんする"},
    {"per_day_two_counters_is_times", "いちにちにかいだ", "[1日][2回]だ"},
    {"one_day_alone_left", "いちにちがおわる", "いちにちがおわる"},
    {"floors_of_a_building", "はっかいだてのびる", "[8階]だてのびる"},
    {"nth_time", "にかいめでせいこうした", "[2回目]でせいこうした"},
    {"nth_person_at_the_end", "さんにんめ", "[3人目]"},
    {"me_that_goes_on_is_no_ordinal", "さんかいめぐった", "[3回]めぐった"},
    {"price_per_unit", "みかんはいっこごじゅうえんです", "みかんは[1個][50円]です"},
    {"price_per_sheet", "がむはいちまいじゅうえんで", "がむは[1枚][10円]で"},
    {"full_is_no_count", "おなかいっぱいたべた", "おなかいっぱいたべた"},
    {"letters", "てがみをさんつうかいた", "てがみを[3通]かいた"},
    {"letters_with_particle", "てがみがにつうとどいた", "てがみが[2通]とどいた"},
    {"pain_is_no_count", "くつうをうったえた", "くつうをうったえた"},
    {"verb_in_u_n_after_a_count", "こいぬをさんびきうんだ", "こいぬを{三匹→3}うんだ"},
    {"price_per_person", "らんちはひとりにせんえんだった", "らんちは[1人][2000円]だった"},
    {"alone_is_no_count", "ひとりであるいた", "ひとりであるいた"},
    {"one_sheet_without_price_left", "いちまいのかみ", "いちまいのかみ"},
    {"unit_lone_digit", "まいにちにきろあるいた", "まいにち{二キロ→2}あるいた"},
    // Birds counted with 羽; にわ 庭, しわ and くわ are words.
    {"birds", "にわとりをはちわかっている", "にわとりを[8羽]かっている"},
    {"birds_before_a_verb_unsure", "すずめがごわきた", "すずめが{五羽→5}きた"},
    {"garden_is_no_count", "にわにすずめがきた", "にわにすずめがきた"},
    {"wrinkle_is_no_count", "かおのしわがふえた", "かおのしわがふえた"},
    // One o'clock after a time of day; いちじ alone is a while (一時).
    {"one_oclock_after_afternoon", "ごごいちじにあう", "ごご[1時]にあう"},
    {"one_oclock_alone_left", "いちじちゅうだんした", "いちじちゅうだんした"},
    {"half_past", "ななじはんにはじまる", "[7時]はんにはじまる"},
    {"seven_people_as_nana", "こどもがななにんいた", "こどもが[7人]いた"},
    {"seventeen_hours", "ごごじゅうななじに", "ごご[17時]に"},
    {"ten_in_the_evening", "ごごじゅうじにねる", "ごご[10時]にねる"},
    {"morning_before_hour", "ごぜんくじにあく", "ごぜん[9時]にあく"},
    {"number_five_is_no_afternoon", "たいふうごごうがきた", "たいふう[5号]がきた"},
    {"number_five_after_a_particle", "ばんごうはごごうだ", "ばんごうは[5号]だ"},
    // In a building a reading of 回 and 階 is a floor; elsewhere a longer number is 回.
    {"floor_of_a_building", "びるのじゅうにかいから", "びるの[12階]から"},
    {"floor_of_a_flat", "まんしょんはさんじゅっかいだ", "まんしょんは[30階]だ"},
    {"times_elsewhere", "ことしはじゅうにかいいった", "ことしは[12回]いった"},
    // ひとり and ふたり with め are ordinals; alone they are the converter's.
    {"second_person", "ふたりめのこども", "[2人目]のこども"},
    {"first_person_at_the_end", "かれがひとりめ", "かれが[1人目]"},
    {"two_people_alone_left", "ふたりであるいた", "ふたりであるいた"},
    {"ordinal_person_before_i_left", "ふたりめいた", "ふたりめいた"},
    // After 第 a collision and a one are ordinals; 第一次 and 大発見 are not.
    {"ordinal_collision_after_dai", "だいごかいのたいかい", "だい[5回]のたいかい"},
    {"first_after_dai", "だいいっかいのかいぎ", "だい[1回]のかいぎ"},
    {"first_world_war_is_no_hour", "だいいちじせかいたいせん", "だいいちじせかいたいせん"},
    {"great_discovery_after_dai_left", "だいはっけんをした", "だいはっけんをした"},
    // め after a count makes an ordinal even of a word's reading (ごかいめ, みっかめ).
    {"nth_time_collision", "ごかいめのちょうせん", "[5回目]のちょうせん"},
    {"first_time", "いっかいめでせいこうした", "[1回目]でせいこうした"},
    {"second_one", "にほんめのびーる", "[2本目]のびーる"},
    {"seeming_is_no_ordinal", "ごかいめいたいいかた", "ごかいめいたいいかた"},
    {"nth_day", "みっかめにはれた", "[3日目]にはれた"},
    {"day_word_before_me_left", "いつかめにする", "いつかめにする"},
    {"months_after_de", "はんとしでにかげつやすんだ", "はんとしで[2か月]やすんだ"},
};


// EXPECT_EQ does not stop at a mismatch, so one run reports all the rows that a change to the
// finder breaks, each by its name.
TEST(WrittenNumbers, FindsNumbersWithCounters) {
    for (const Case& c : kCases) EXPECT_EQ(Marked(c.run), c.marked) << c.name;
}

// Covers the step from 9999 to 10000, where the first 万 appears, and the joining of groups: 123000
// is 12 × 10000 + 3000, written 12万3000. An empty group is dropped and a short one is not padded
// with zeros, so 100000005 is 1億5.
TEST(WrittenNumbers, WritesGroupsOfTenThousand) {
    // The value type must be 64 bits wide, since 2000000000000, the row for 兆, does not fit in 32.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {7, "7"},          {1500, "1500"},         {9999, "9999"},           {10000, "1万"},
        {30000, "3万"},    {123000, "12万3000"},   {120000000, "1億2000万"}, {100000005, "1億5"},
        {2000000000000, "2兆"},
    };
    for (const auto& [value, written] : rows) EXPECT_EQ(WrittenNumber(value), written) << value;
}

}  // namespace
}  // namespace sorina::writing
