#include "engine/writing/written_numbers.h"

#include <array>
#include <optional>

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
};

// Longer readings first, so that じかん is not taken for じ.
constexpr std::array<Counter, 32> kCounters = {{
    {"時間", "じかん"},   {"週間", "しゅうかん"}, {"年間", "ねんかん"}, {"か月", "かげつ"},  {"か国", "かこく"},
    {"か所", "かしょ"},   {"％", "ぱーせんと"},   {"種類", "しゅるい"}, {"人", "にん"},      {"円", "えん"},
    {"月", "がつ"},       {"年", "ねん"},         {"時", "じ"},         {"分", "ふん"},      {"秒", "びょう"},
    {"階", "かい"},       {"回", "かい"},         {"個", "こ"},         {"本", "ほん"},      {"枚", "まい"},
    {"台", "だい"},       {"歳", "さい"},         {"冊", "さつ"},       {"件", "けん"},      {"度", "ど"},
    {"番", "ばん"},       {"匹", "ひき"},         {"杯", "はい"},       {"点", "てん"},      {"社", "しゃ"},
    {"倍", "ばい"},         {"号", "ごう"},
}};

// Spans of one digit that are common words as well; left to the converter unless a time of
// day comes before them (ごごにじ 午後2時).
constexpr std::array<std::string_view, 25> kCollisions = {
    "はっけん", "いっさい", "ごかい", "はっぴょう", "はってん", "はっそく", "はっしゃ", "いってん", "にほん",
    "にじ",     "ごじ",     "くじ",   "よねん",     "ごにん",   "ごえん",   "いちえん", "いちど",   "にど",
    "いちじ",   "いっぱい", "さんじ", "いっぽん",   "じゅうじ", "いっこ",   "しかい",
};

// What may stand right before a number: a particle, or a word numbers follow.
constexpr std::array<std::string_view, 24> kBefore = {
    "は",     "が",   "を",     "に",     "で",       "と",       "も",       "へ",
    "や",     "の",   "か",     "ね",     "よ",       "やく",     "だい",     "およそ",
    "ごご",   "ごぜん", "まいにち", "ぜんぶ", "まいあさ", "まいしゅう", "まいとし", "つき",
};
// What may follow a lone digit's counter: a particle or an ending; きゅうこう is no 9個う.
constexpr std::array<std::string_view, 16> kAfterLone = {
    "は", "が", "を", "に", "で", "と", "も", "の", "や", "か", "い", "ま", "だ", "ず", "ほ", "め",
};
constexpr std::array<std::string_view, 2> kTimeOfDay = {"ごご", "ごぜん"};

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool MayStartAt(std::string_view run, std::size_t at) {
    if (at == 0) return true;
    const std::string_view before = run.substr(0, at);
    for (std::string_view b : kBefore)
        if (EndsWith(before, b)) return true;
    return false;
}

bool IsCollision(std::string_view span, std::string_view before) {
    for (std::string_view c : kCollisions)
        if (span == c) {
            for (std::string_view t : kTimeOfDay)
                if (EndsWith(before, t) && EndsWith(span, "じ")) return false;
            return true;
        }
    return false;
}

struct Match {
    std::size_t length = 0;
    std::uint64_t value = 0;
    std::string_view counter;
    int tokens = 0;
};

void TryCounters(std::string_view rest, std::uint64_t value, int tokens, Match& best) {
    for (const Counter& c : kCounters) {
        const std::string reading = reading::NumberReading(value, {c.surface, c.reading});
        if (reading.size() > best.length && rest.substr(0, reading.size()) == reading)
            best = {reading.size(), value, c.surface, tokens};
    }
}

void Search(std::string_view rest, std::size_t at, std::string& kanji, int tokens, Match& best) {
    if (tokens >= 12) return;
    for (const Token& t : kTokens) {
        if (rest.substr(at, t.kana.size()) != t.kana) continue;
        const std::size_t size = kanji.size();
        kanji += t.kanji;
        if (const std::optional<std::uint64_t> v = reading::KanjiNumberValue(kanji); v && *v != 0)
            TryCounters(rest, *v, tokens + 1, best);
        Search(rest, at + t.kana.size(), kanji, tokens + 1, best);
        kanji.resize(size);
    }
}

// The days of the month have words of their own (みっか, はつか, いつか); they are days only
// right after a month. Elsewhere only days read with にち from the 11th on are taken.
void TryDays(std::string_view rest, bool after_month, Match& best) {
    for (std::uint64_t d = after_month ? 1 : 11; d <= 31; ++d) {
        const std::string reading = reading::NumberReading(d, {"日", "にち", after_month});
        if (!after_month && !EndsWith(reading, "にち")) continue;
        if (reading.size() > best.length && rest.substr(0, reading.size()) == reading)
            best = {reading.size(), d, "日", 2};
    }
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

std::vector<NumberSpan> FindNumbers(std::string_view run) {
    std::vector<NumberSpan> spans;
    for (std::size_t at = 0; at < run.size();) {
        const std::string_view rest = run.substr(at);
        Match best;
        const bool after_month = !spans.empty() && spans.back().end == at && EndsWith(spans.back().written, "月");
        // Right after another number too: ねん then さんがつ.
        const bool after_number = !spans.empty() && spans.back().end == at;
        if (after_number || MayStartAt(run, at)) {
            std::string kanji;
            Search(rest, 0, kanji, 0, best);
            TryDays(rest, after_month, best);
        }
        const std::string_view span = rest.substr(0, best.length);
        const bool lone = best.tokens == 1;
        bool take = best.length != 0;
        if (take && lone && (IsCollision(span, run.substr(0, at)) || (best.value == 1 && best.counter != "月")))
            take = false;
        // A month, a year or an hour may run on into the day or the minutes.
        const bool runs_on = best.counter == "月" || best.counter == "年" || best.counter == "時";
        if (take && lone && !runs_on && best.length < rest.size()) {
            bool ok = false;
            for (std::string_view a : kAfterLone) ok = ok || rest.substr(best.length, a.size()) == a;
            take = ok;
        }
        if (take) {
            spans.push_back({at, at + best.length, WrittenNumber(best.value) + std::string(best.counter)});
            at += best.length;
        } else {
            // The next character: hiragana are three bytes in UTF-8.
            at += 1;
            while (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) ++at;
        }
    }
    return spans;
}

}  // namespace sorina::writing
