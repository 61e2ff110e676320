#include "engine/writing/written_numbers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "engine/reading/numerals.h"

namespace sorina::writing {
namespace {

struct Token {
    std::string_view kana;
    std::string_view kanji;
};

// The sounds a digit or a power of ten takes before a unit or a counter.
constexpr std::array<Token, 29> kTokens = {{
    {"いち", "一"},   {"いっ", "一"},   {"に", "二"},     {"さん", "三"},   {"よん", "四"},   {"よ", "四"},
    {"し", "四"},     {"ご", "五"},     {"ろく", "六"},   {"ろっ", "六"},   {"なな", "七"},   {"しち", "七"},
    {"はち", "八"},   {"はっ", "八"},   {"きゅう", "九"}, {"く", "九"},     {"じゅう", "十"}, {"じゅっ", "十"},
    {"じっ", "十"},   {"ひゃく", "百"}, {"びゃく", "百"}, {"ぴゃく", "百"}, {"ひゃっ", "百"}, {"せん", "千"},
    {"ぜん", "千"},   {"せっ", "千"},   {"まん", "万"},   {"おく", "億"},   {"れい", "〇"},
}};

struct Counter {
    std::string_view surface;
    std::string_view reading;
    // 1 with it is a count, not a word (いちじかん, but いちど 一度, いちばん 一番).
    bool one_counts = false;
    // A length of time, which 後, ぶり and 前 may follow (さんねんご 3年後).
    bool time_length = false;
    // With a lone digit, often a word as well (にい 2位 and 新潟, さんしょう 3章 and 参照): the
    // converter's to tell.
    bool ask = false;
};

// Longer readings first, so that じかん is not taken for じ.
constexpr std::array<Counter, 50> kCounters = {{
    {"時間", "じかん", true, true},  {"週間", "しゅうかん", true, true}, {"年間", "ねんかん", true, true},
    {"か月", "かげつ", true, true},  {"か国", "かこく", true},           {"か所", "かしょ", true},
    {"％", "ぱーせんと", true},      {"種類", "しゅるい", true},         {"人", "にん"},
    {"円", "えん", true},            {"月", "がつ", true},               {"年", "ねん", true, true},
    {"時", "じ"},                    {"分", "ふん", true, true},         {"秒", "びょう", true, true},
    {"回", "かい"},                  {"階", "かい"},                     {"個", "こ"},
    {"本", "ほん"},                  {"枚", "まい"},                     {"台", "だい"},
    {"歳", "さい"},                  {"冊", "さつ"},                     {"件", "けん"},
    {"軒", "けん"},                  {"度", "ど"},                       {"番", "ばん"},
    {"匹", "ひき"},                  {"杯", "はい"},                     {"点", "てん"},
    {"社", "しゃ"},                  {"倍", "ばい"},                     {"号", "ごう"},
    {"割", "わり"},                  {"泊", "はく"},                     {"名", "めい"},
    {"通", "つう"},                  {"羽", "わ"},
    // Units, which the decoded text has in hiragana (めーとる).
    {"メートル", "めーとる", true},  {"キロ", "きろ", true},             {"センチ", "せんち", true},
    {"グラム", "ぐらむ", true},      {"ドル", "どる", true},             {"ページ", "ぺーじ", true},
    {"リットル", "りっとる", true},
    {"位", "い", false, false, true},        {"章", "しょう", false, false, true},
    {"頭", "とう", false, false, true},      {"曲", "きょく", false, false, true},
    {"勝", "しょう", false, false, true},
}};

// Counting with つ: ふたつ 2つ. ひとつ is a word as often as a count, and is left.
// The other ways converters write a counter.
constexpr std::array<std::array<std::string_view, 5>, 3> kCounterForms = {{
    {"か月", "ヶ月", "カ月", "ケ月", "箇月"},
    {"か国", "ヶ国", "カ国", "ケ国", "箇国"},
    {"か所", "ヶ所", "カ所", "ケ所", "箇所"},
}};

constexpr std::array<std::pair<std::string_view, std::uint64_t>, 8> kTsuCounts = {{
    {"ふたつ", 2}, {"みっつ", 3}, {"よっつ", 4}, {"いつつ", 5},
    {"むっつ", 6}, {"ななつ", 7}, {"やっつ", 8}, {"ここのつ", 9},
}};

// Spans of one digit that are common words as well; left to the converter unless a time of
// day comes before them (ごごにじ 午後2時). Those of an hour (にじ 虹, さんじ 惨事) are taken
// where the converter writes them as hours.
constexpr std::array<std::string_view, 32> kCollisions = {
    "はっけん", "いっさい", "ごかい", "はっぴょう", "はってん", "はっそく", "はっしゃ", "いってん", "にほん",
    "にじ",     "ごじ",     "くじ",   "よねん",     "ごにん",   "ごえん",   "いちえん", "いちど",   "にど",
    "いちじ",   "いっぱい", "さんじ", "いっぽん",   "じゅうじ", "いっこ",   "しかい",   "きゅうめい", "いっぱく",
    "くつう",   "しつう",   "にわ",     "しわ",       "くわ",
};

// What may stand right before a number: a particle, or a word numbers follow.
constexpr std::array<std::string_view, 43> kBefore = {
    "ひとり", "あたり", "ごうけい", "へいきん", "さいだい", "さいこう", "さいてい",
    "は",     "が",     "を",       "に",     "で",       "と",         "も",       "へ",       "や",
    "の",     "か",     "ね",       "よ",     "やく",     "だい",       "およそ",   "ごご",     "ごぜん",
    "まいにち", "ぜんぶ", "まいあさ", "まいしゅう", "まいとし", "つき",   "あさ",     "よる",     "ひる",
    "ゆうがた", "まいばん",
    // Particles of comparison and range (きょねんよりさんわり), a verb's て form
    // (あるいてじゅっぷん), a span of time a count is given for (いちにちごかい).
    "より", "から", "まで", "て", "いちにち", "まいつき",
    // Typhoons are numbered (たいふうごごう 台風5号).
    "たいふう",
};
// What may follow a lone digit's counter for it to be sure: a particle or an ending.
constexpr std::array<std::string_view, 26> kAfterLone = {
    "は", "が", "を", "に", "で", "と", "も", "の", "や", "か", "い", "ま", "だ", "ず", "ほ", "め",
    "へ", "しか", "くらい", "ぐらい", "さえ", "ごと", "ください", "ちかく", "おき", "すぎ",
};
// Spans of time a count is given for: a reading that fits 回 and 階 after them is 回
// (いちにちにかい 1日2回).
constexpr std::array<std::string_view, 5> kPeriods = {"いちにち", "まいにち", "まいしゅう", "まいつき", "まいとし"};
// What settles which of two counters a reading is: かいだて 階建て (and め, as 目, 回目).
struct Settled {
    std::string_view after;
    std::string_view counter;
};
constexpr std::array<Settled, 1> kSettledBy = {{{"だて", "階"}}};
// Words of buildings: a floor after them, not a time (びるのにかい 2階).
constexpr std::array<std::string_view, 6> kBuildings = {"びる", "まんしょん", "たてもの", "でぱーと", "えれべーたー", "ふろあ"};
// What follows a length of time: 後, ぶり, 前.
constexpr std::array<std::string_view, 3> kAfterTimeLength = {"ご", "ぶり", "まえ"};
// What goes on with a word, never after a count: きゅうこう is no 9個う, さんどう no 3度う.
constexpr std::array<std::string_view, 14> kWordGoesOn = {
    "う", "ん", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "っ", "ゃ", "ゅ", "ょ", "ゎ", "ー", "ゝ",
};
// Verbs in う after a count (さんきょくうたった 3曲歌った), where a word would not go on.
constexpr std::array<std::string_view, 6> kVerbsInU = {"うた", "うま", "うけ", "うり", "うれ", "うん"};
// Times of day: the hour after them is sure (ごごにじ, よるくじ).
constexpr std::array<std::string_view, 8> kTimeOfDay = {"ごご", "ごぜん", "あさ", "よる", "ひる", "ゆうがた", "まいあさ", "まいばん"};

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A building's word right before, with の, は, が, も or nothing between.
bool InBuilding(std::string_view before) {
    for (std::string_view particle : {"の", "は", "が", "も", ""}) {
        if (!EndsWith(before, particle)) continue;
        const std::string_view rest = before.substr(0, before.size() - particle.size());
        for (std::string_view b : kBuildings)
            if (EndsWith(rest, b)) return true;
    }
    return false;
}

template <std::size_t N>
bool StartsWithAny(std::string_view s, const std::array<std::string_view, N>& list) {
    for (std::string_view a : list)
        if (s.starts_with(a)) return true;
    return false;
}

// Whether an ordinal's め is followed as a count's is: by a particle or the run's end. Not
// by い: ごかいめいた is 誤解めいた.
bool EndsOrdinal(std::string_view after) {
    return after.empty() || (StartsWithAny(after, kAfterLone) && !after.starts_with("い"));
}
// め, then what EndsOrdinal takes.
bool OrdinalMe(std::string_view after) { return after.starts_with("め") && EndsOrdinal(after.substr(3)); }

bool MayStartAt(std::string_view run, std::size_t at) {
    if (at == 0) return true;
    const std::string_view before = run.substr(0, at);
    for (std::string_view b : kBefore)
        if (EndsWith(before, b)) return true;
    return false;
}

bool IsCollision(std::string_view span) {
    for (std::string_view c : kCollisions)
        if (span == c) return true;
    return false;
}

bool AfterTimeOfDay(std::string_view before) {
    for (std::string_view t : kTimeOfDay)
        if (EndsWith(before, t)) return true;
    return false;
}

struct Match {
    std::size_t length = 0;
    std::uint64_t value = 0;
    const Counter* counter = nullptr;  // null: a day or a count with つ
    std::string_view surface;
    int tokens = 0;
    std::string kanji;  // the number in kanji digits
    std::vector<std::string_view> others;  // other counters the same reading fits (回 for 階)
    std::size_t number_length = 0;  // bytes of the number's own kana, before its counter's
};

// NumberReading with each counter, kept: a run tries the same few numbers again and again.
// The second of each is the reading with なな for its last しち (ななじ for しちじ, as
// readers say it too), or empty.
using Readings = std::array<std::array<std::string, 2>, kCounters.size()>;
const Readings& CounterReadings(std::uint64_t value) {
    thread_local std::unordered_map<std::uint64_t, Readings> readings;
    if (readings.size() > 20000) readings.clear();
    auto it = readings.find(value);
    if (it == readings.end()) {
        it = readings.try_emplace(value).first;
        for (std::size_t i = 0; i < kCounters.size(); ++i) {
            std::string r = reading::NumberReading(value, {kCounters[i].surface, kCounters[i].reading});
            const std::size_t shichi = r.rfind("しち");
            if (shichi != std::string::npos && value % 10 == 7) {
                std::string nana = r;
                nana.replace(shichi, std::string_view("しち").size(), "なな");
                it->second[i][1] = std::move(nana);
            }
            it->second[i][0] = std::move(r);
        }
    }
    return it->second;
}

void TryCounters(std::string_view rest, std::uint64_t value, int tokens, const std::string& kanji,
                 std::size_t number_length, Match& best) {
    const auto& readings = CounterReadings(value);
    for (std::size_t i = 0; i < kCounters.size(); ++i) {
        const Counter& c = kCounters[i];
        const std::string* found = nullptr;
        for (const std::string& r : readings[i])
            if (!r.empty() && rest.substr(0, r.size()) == r) found = &r;
        if (found == nullptr) continue;
        const std::string& reading = *found;
        if (reading.size() > best.length) best = {reading.size(), value, &c, c.surface, tokens, kanji, {}, number_length};
        else if (reading.size() == best.length && best.value == value && best.counter != nullptr && best.counter != &c)
            best.others.push_back(c.surface);
    }
}

void Search(std::string_view rest, std::size_t at, std::string& kanji, int tokens, Match& best) {
    if (tokens >= 12) return;
    for (const Token& t : kTokens) {
        if (rest.substr(at, t.kana.size()) != t.kana) continue;
        const std::size_t size = kanji.size();
        kanji += t.kanji;
        if (const std::optional<std::uint64_t> v = reading::KanjiNumberValue(kanji); v && *v != 0) {
            TryCounters(rest, *v, tokens + 1, kanji, at + t.kana.size(), best);
        }
        Search(rest, at + t.kana.size(), kanji, tokens + 1, best);
        kanji.resize(size);
    }
}

// The days of the month have words of their own (みっか, はつか, いつか); they are days only
// right after a month, or as a length of time: before かん (ふつかかん 2日間) or before 後,
// ぶり or 前 (みっかまえ 3日前). Elsewhere only days read with にち from the 11th on are
// taken. いつか, なのか and ようか are words as well (いつか 何時か, しようか): with かん
// they are the converter's to tell.
const std::array<std::string, 32>& DayReadings() {
    static const std::array<std::string, 32> days = [] {
        std::array<std::string, 32> days;
        for (std::uint64_t d = 1; d <= 31; ++d) days[d] = reading::NumberReading(d, {"日", "にち", true});
        return days;
    }();
    return days;
}

void TryDays(std::string_view rest, bool after_month, Match& best) {
    static constexpr std::string_view kKanji[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    const std::array<std::string, 32>& kDays = DayReadings();
    for (std::uint64_t d = 1; d <= 31; ++d) {
        const std::string& reading = kDays[d];
        const bool native = !EndsWith(reading, "にち");
        const bool word_too = d == 5 || d == 7 || d == 8;
        if (d >= 2 && rest.starts_with(reading) && rest.substr(reading.size()).starts_with("かん") &&
            reading.size() + 6 > best.length) {
            best = {reading.size() + 6, d, nullptr, "日間", word_too ? 1 : 2, word_too ? std::string(kKanji[d]) : "", {}};
            continue;
        }
        const bool length_of_time = d >= 2 && native && !word_too &&
                                    StartsWithAny(rest.substr(std::min(rest.size(), reading.size())), kAfterTimeLength);
        // みっかめ 3日目: め then a particle or the end, as for the other counts.
        const std::string_view past = rest.substr(std::min(rest.size(), reading.size()));
        const bool nth_day = d >= 2 && native && !word_too && OrdinalMe(past);
        if (!after_month && native && !length_of_time && !nth_day) continue;
        if (d == 1 && !after_month) continue;
        if (reading.size() > best.length && rest.starts_with(reading)) best = {reading.size(), d, nullptr, "日", 2, {}, {}};
    }
}

// ひとり and ふたり are words, but with め they are the first and second person (ふたりめの
// こども 2人目), where a particle or the run's end follows.
void TryNthPerson(std::string_view rest, Match& best) {
    static constexpr std::pair<std::string_view, std::uint64_t> kPersons[] = {{"ひとりめ", 1}, {"ふたりめ", 2}};
    for (const auto& [kana, value] : kPersons) {
        if (!rest.starts_with(kana) || kana.size() <= best.length) continue;
        if (!EndsOrdinal(rest.substr(kana.size()))) continue;
        best = {kana.size(), value, nullptr, "人目", 2, {}, {}};
    }
}

void TryTsuCounts(std::string_view rest, Match& best) {
    static constexpr std::string_view kKanji[] = {"", "", "二", "三", "四", "五", "六", "七", "八", "九"};
    for (const auto& [kana, value] : kTsuCounts)
        if (kana.size() > best.length && rest.starts_with(kana))
            best = {kana.size(), value, nullptr, "つ", 1, std::string(kKanji[value]), {}};
}

// A decimal: さんてんご then a digit with its counter (3.5％), read digit by digit.
bool TryDecimal(std::string_view rest, const Match& whole, Match& decimal) {
    if (whole.surface != "点") return false;
    const std::string_view after = rest.substr(whole.length);
    Match fraction;
    std::string kanji;
    for (const Token& t : kTokens) {
        if (!after.starts_with(t.kana)) continue;
        const std::optional<std::uint64_t> v = reading::KanjiNumberValue(t.kanji);
        if (!v || *v == 0 || *v > 9) continue;
        // The digit as said before a counter: ご, はっ, ろっ.
        kanji = t.kanji;
        TryCounters(after, *v, 1, kanji, t.kana.size(), fraction);
    }
    if (fraction.length == 0 || fraction.surface == "点") return false;
    decimal = whole;
    decimal.length += fraction.length;
    decimal.surface = fraction.surface;
    decimal.counter = fraction.counter;
    decimal.kanji.clear();
    decimal.value = whole.value * 10 + fraction.value;  // only written, as whole.fraction
    return true;
}

}  // namespace

std::string WrittenNumber(std::uint64_t value) {
    if (value < 10000) return std::to_string(value);
    std::string out;
    constexpr std::array<std::pair<std::uint64_t, std::string_view>, 3> kGroups = {
        {{1000000000000ULL, "兆"}, {100000000ULL, "億"}, {10000ULL, "万"}}};
    for (const auto& [unit, name] : kGroups) {
        if (value >= unit) {
            out += std::to_string(value / unit);
            out += name;
            value %= unit;
        }
    }
    if (value != 0) out += std::to_string(value);
    return out;
}

std::vector<std::string_view> CounterForms(std::string_view surface) {
    for (const auto& forms : kCounterForms)
        if (forms[0] == surface) return {forms.begin(), forms.end()};
    return {surface};
}

// The hiragana U+3040 to U+309F at the front of s, as 0 to 0x5F; -1 for anything else.
int HiraganaIndex(std::string_view s) {
    if (s.size() < 3 || static_cast<unsigned char>(s[0]) != 0xE3) return -1;
    const unsigned b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
    if ((b1 != 0x81 && b1 != 0x82) || b2 < 0x80 || b2 > 0xBF) return -1;
    const unsigned i = ((b1 - 0x81) << 6) | (b2 - 0x80);
    return i < 0x60 ? static_cast<int>(i) : -1;
}

// Whether a number may begin at the front of rest: every reading the search tries begins
// with a digit's sound, a day's or a count's with つ. Most places of a run begin none, and
// are passed over without trying each.
bool MayBeginNumber(std::string_view rest) {
    static const std::array<bool, 0x60> kFirst = [] {
        std::array<bool, 0x60> first{};
        const auto mark = [&](std::string_view kana) {
            if (const int i = HiraganaIndex(kana); i >= 0) first[static_cast<std::size_t>(i)] = true;
        };
        for (const Token& t : kTokens) mark(t.kana);
        for (const std::string& d : DayReadings()) mark(d);
        for (const auto& [kana, value] : kTsuCounts) mark(kana);
        return first;
    }();
    const int i = HiraganaIndex(rest);
    return i >= 0 && kFirst[static_cast<std::size_t>(i)];
}

std::vector<NumberSpan> FindNumbers(std::string_view run) {
    std::vector<NumberSpan> spans;
    std::vector<NumberSpan> per_unit;  // counts left as words, unless a price follows
    for (std::size_t at = 0; at < run.size();) {
        const std::string_view rest = run.substr(at);
        if (!MayBeginNumber(rest)) {
            at += 1;
            while (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) ++at;
            continue;
        }
        // ごご and ごぜん are times of day, not 5 (ごごじゅうじ is no 5 and 50時); ごごう is 5号.
        if ((rest.starts_with("ごご") && !rest.starts_with("ごごう")) || rest.starts_with("ごぜん")) {
            at += rest.starts_with("ごご") ? std::string_view("ごご").size() : std::string_view("ごぜん").size();
            continue;
        }
        const std::string_view before = run.substr(0, at);
        Match best;
        const bool after_month = !spans.empty() && spans.back().end == at && EndsWith(spans.back().written, "月");
        // Right after another number too: ねん then さんがつ.
        const bool after_number = !spans.empty() && spans.back().end == at;
        const bool after_unit = !per_unit.empty() && per_unit.back().end == at;  // a price may follow
        const bool may_start = after_number || after_unit || MayStartAt(run, at);
        {
            std::string kanji;
            Search(rest, 0, kanji, 0, best);
            TryDays(rest, after_month, best);
            if (may_start) TryTsuCounts(rest, best);
            if (may_start) TryNthPerson(rest, best);
            // Two number words or more with a counter are a number wherever they stand
            // (ひとりさんぜんえん); one is only after a particle or a word numbers follow.
            if (!may_start && best.tokens < 2) best = {};
        }
        Match decimal;
        const bool is_decimal = best.length != 0 && TryDecimal(rest, best, decimal);
        std::string written;
        if (is_decimal) {
            written = WrittenNumber(best.value) + "." + std::to_string(decimal.value - best.value * 10) +
                      std::string(decimal.surface);
            best = decimal;
            best.tokens = 2;  // sure: no word reads so
        } else if (best.length != 0) {
            written = WrittenNumber(best.value) + std::string(best.surface);
        }
        const std::string_view span = rest.substr(0, best.length);
        const std::string_view after = rest.substr(best.length);
        const bool lone = best.tokens == 1;
        // After 第 a number is an ordinal, whatever else its counter's reading is: the first.
        const bool ordinal = EndsWith(before, "だい");
        // め after a count makes it an ordinal, 目 (にかいめで 2回目で), where a particle or
        // the run's end follows.
        const bool ordinal_me = OrdinalMe(after);
        const bool after_period =
            std::any_of(kPeriods.begin(), kPeriods.end(), [&](std::string_view p) { return EndsWith(before, p); });
        // Which of two counters: settled by what follows, or 回 after a span of time.
        if (best.length != 0 && !best.others.empty() && !is_decimal) {
            const auto choose = [&](std::string_view counter) {
                if (best.surface == counter) {
                    best.others.clear();
                    return;
                }
                for (std::string_view o : best.others)
                    if (o == counter) {
                        best.surface = counter;
                        best.others.clear();
                        written = WrittenNumber(best.value) + std::string(counter);
                        return;
                    }
            };
            for (const Settled& s : kSettledBy)
                if (after.starts_with(s.after)) choose(s.counter);
            if (after_period || ordinal_me) choose("回");
            // In a building a floor (びるのじゅうにかい 12階).
            else if (InBuilding(before))
                choose("階");
            if (ordinal) best.others.clear();
        }
        bool take = best.length != 0;
        bool sure = true;
        if (take && lone) {
            // A month, a year or an hour may run on into the day or the minutes.
            const bool runs_on = best.surface == "月" || best.surface == "年" || best.surface == "時";
            const bool hour = best.surface == "時";
            const bool hour_of_day = hour && AfterTimeOfDay(before);
            // 目 makes a count of a reading that is a word as well (ごかいめ 5回目, にほんめ
            // 2本目), and 第 of times (だいごかい 第5回; だいはっけん stays 大発見); not of an
            // hour (だいいちじ is 第一次).
            const bool ordinal_count =
                (ordinal_me || (ordinal && best.surface == "回")) && best.counter != nullptr && !hour;
            if (IsCollision(span)) {
                if (hour_of_day) sure = true;
                else if (hour) sure = false;
                else if (!after_period && !ordinal_count) take = false;  // いちにちごかい is 1日5回
            }
            if (best.value == 1 && !(best.counter != nullptr && best.counter->one_counts) && !hour_of_day &&
                !ordinal_count)
                take = false;
            // Taken after all if a price follows (いっこごじゅうえん 1個50円).
            if (!take && may_start && best.counter != nullptr) {
                per_unit.push_back({at, at + best.length, written, true, {}, {}, {}});
            }
            if (take && sure && !after.empty() && !runs_on) {
                const bool time_length = best.counter != nullptr && best.counter->time_length;
                if (StartsWithAny(after, kVerbsInU)) sure = false;
                else if (StartsWithAny(after, kWordGoesOn)) take = false;
                // Right after を the digit is no particle nor the start of a word that を may
                // come before (さかなをにひきつった 2匹, not に引き).
                else if (!StartsWithAny(after, kAfterLone) && !(time_length && StartsWithAny(after, kAfterTimeLength)) &&
                         !runs_on && !EndsWith(before, "を"))
                    sure = false;
            }
        }
        // いつかかん may be いつか考え.
        if (take && lone && best.surface == "日間") sure = false;
        if (take && lone && best.counter != nullptr && best.counter->ask && !ordinal) sure = false;
        // Which counter of two the reading is (にかい 2回 or 2階) is the converter's to tell.
        // Longer numbers the converter writes badly: they take the counter more often met,
        // the first.
        if (take && lone && !best.others.empty() && !best.kanji.empty()) sure = false;
        if (take && sure && (best.counter != nullptr || best.surface == "日") && ordinal_me) {
            best.length += 3;
            written += "目";
        }
        if (take) {
            NumberSpan n{at, at + best.length, std::move(written), sure, {}, {}, {}};
            // Not with 万 or 億 in it (さんまんえん is 3万園 to Mozc) nor as だい (4代).
            if (sure && !is_decimal && best.counter != nullptr && best.surface != "％" && best.surface != "台" &&
                best.value < 10000 && best.number_length != 0) {
                n.digits = WrittenNumber(best.value);
                n.counter_at = best.number_length;
            }
            if (!sure) {
                n.kanji = best.kanji;
                n.digits = WrittenNumber(best.value);
                n.counters.emplace_back(best.surface);
                for (std::string_view o : best.others) n.counters.emplace_back(o);
            }
            spans.push_back(std::move(n));
            at += best.length;
        } else {
            // The next character: hiragana are three bytes in UTF-8.
            at += 1;
            while (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) ++at;
        }
    }
    // A count right before a price is the unit the price is for (いっぱいよんひゃくえん 1杯400円,
    // ひとり too);
    // いちにち right before a count is the day it is given for (いちにちさんかい 1日3回).
    const auto free = [&](std::size_t begin, std::size_t end) {
        for (const NumberSpan& n : spans)
            if (n.begin < end && begin < n.end) return false;
        return true;
    };
    std::vector<NumberSpan> added;
    for (const NumberSpan& n : spans) {
        for (const NumberSpan& u : per_unit)
            if (u.end == n.begin && n.written.ends_with("円") && free(u.begin, u.end)) added.push_back(u);
        // ひとり right before a price is per person (ひとりにせんえん 1人2000円).
        constexpr std::string_view kOnePerson = "ひとり";
        if (n.written.ends_with("円") && n.begin >= kOnePerson.size() &&
            run.substr(n.begin - kOnePerson.size(), kOnePerson.size()) == kOnePerson &&
            free(n.begin - kOnePerson.size(), n.begin))
            added.push_back({n.begin - kOnePerson.size(), n.begin, "1人", true, {}, {}, {}});
        constexpr std::string_view kOneDay = "いちにち";
        if (n.begin >= kOneDay.size() && run.substr(n.begin - kOneDay.size(), kOneDay.size()) == kOneDay &&
            free(n.begin - kOneDay.size(), n.begin))
            added.push_back({n.begin - kOneDay.size(), n.begin, "1日", true, {}, {}, {}});
    }
    if (!added.empty()) {
        for (NumberSpan& a : added) spans.push_back(std::move(a));
        std::sort(spans.begin(), spans.end(), [](const NumberSpan& a, const NumberSpan& b) { return a.begin < b.begin; });
    }
    // An hour with the minutes right after it is an hour (にじじゅっぷん 2時10分).
    for (std::size_t k = 0; k + 1 < spans.size(); ++k)
        if (!spans[k].sure && spans[k].written.ends_with("時") && spans[k + 1].begin == spans[k].end &&
            spans[k + 1].sure && spans[k + 1].written.ends_with("分")) {
            spans[k].sure = true;
        }
    return spans;
}

}  // namespace sorina::writing
