/*
 * Turns written numbers into values, and values into hiragana readings together with the counter
 * that follows. Parsing goes through NumberValue, which hands text without digits to
 * KanjiNumberValue; both add up groups closed by 万, 億 or 兆 and give nullopt for what they cannot
 * take as one number. NumberReading goes the other way: it first settles the words that are
 * irregular as a whole, then splits the value into spoken elements and lets the counter change
 * only the last one. Values must stay below kLimit, which the parsers ensure, because the element
 * code indexes its tables by single digits.
 */
#include "engine/reading/numerals.h"

#include <array>
#include <utility>
#include <vector>

#include "engine/reading/kanji_text.h"
#include "engine/text/utf.h"

namespace sorina::reading {
namespace {

// Indexed by the digit. These are the forms said by default; a Counter may replace those for 4, 7
// and 9.
constexpr std::array<std::string_view, 10> kDigit = {"ぜろ", "いち", "に",   "さん", "よん",
                                                     "ご",   "ろく", "なな", "はち", "きゅう"};

// How a counter changes the number before it and is changed by it.
enum class Sound {
    kPlain,  // no change (枚, 台, 番)
    kK,      // k-initial: 1, 6, 8, 10 and 100 end in っ (いっこ, ろっかい, ひゃっこ)
    kS,      // s-, t-initial: 1, 8 and 10 end in っ (いっさい, はっさつ, じゅっとう)
    kH,      // h-initial: as kK, and the counter's h becomes p after っ (いっぽん, ろっぴき)
};

// One counter and its irregular forms. An empty optional field means that the regular form holds,
// so a row names only what differs.
struct Counter {
    std::string_view surface;
    std::string_view reading;
    Sound sound;
    std::string_view after_three = {};  // the counter after 3, 千, 万 (さんぼん, せんぼん)
    std::string_view after_four = {};   // the counter after 4 (よんぷん)
    std::string_view four = {};         // 4 before this counter (よじ, しがつ)
    std::string_view seven = {};        // 7 (しちじ)
    std::string_view nine = {};         // 9 (くじ)
};

// A row applies only when its surface equals the whole counter, so 週 and 週間 need a row each. 日 has
// no row, as NumberReading treats days apart.
constexpr Counter kCounters[] = {
    {"個", "こ", Sound::kK},
    {"回", "かい", Sound::kK},
    {"階", "かい", Sound::kK, "がい"},
    {"ヶ月", "かげつ", Sound::kK},
    {"か月", "かげつ", Sound::kK},
    {"カ月", "かげつ", Sound::kK},
    {"ヵ月", "かげつ", Sound::kK},
    {"箇月", "かげつ", Sound::kK},
    {"ヶ所", "かしょ", Sound::kK},
    {"か所", "かしょ", Sound::kK},
    {"カ所", "かしょ", Sound::kK},
    {"箇所", "かしょ", Sound::kK},
    {"ヶ国", "かこく", Sound::kK},
    {"か国", "かこく", Sound::kK},
    {"カ国", "かこく", Sound::kK},
    {"件", "けん", Sound::kK},
    {"軒", "けん", Sound::kK, "げん"},
    {"曲", "きょく", Sound::kK},
    {"課", "か", Sound::kK},
    {"巻", "かん", Sound::kK},
    {"缶", "かん", Sound::kK},
    {"期", "き", Sound::kK},
    {"機", "き", Sound::kK},
    {"台", "だい", Sound::kPlain},
    {"歳", "さい", Sound::kS},
    {"才", "さい", Sound::kS},
    {"冊", "さつ", Sound::kS},
    {"週", "しゅう", Sound::kS},
    {"週間", "しゅうかん", Sound::kS},
    {"足", "そく", Sound::kS, "ぞく"},
    {"着", "ちゃく", Sound::kS},
    {"通", "つう", Sound::kS},
    {"頭", "とう", Sound::kS},
    {"点", "てん", Sound::kS},
    {"丁目", "ちょうめ", Sound::kS},
    {"隻", "せき", Sound::kS},
    {"社", "しゃ", Sound::kS},
    {"種類", "しゅるい", Sound::kS},
    {"周", "しゅう", Sound::kS},
    {"章", "しょう", Sound::kS},
    {"本", "ほん", Sound::kH, "ぼん"},
    {"杯", "はい", Sound::kH, "ばい"},
    {"匹", "ひき", Sound::kH, "びき"},
    {"分", "ふん", Sound::kH, "ぷん", "ぷん"},
    {"泊", "はく", Sound::kH, "ぱく", "ぱく"},
    {"発", "はつ", Sound::kH, "ぱつ"},
    {"遍", "へん", Sound::kH, "べん"},
    {"歩", "ほ", Sound::kH, "ぽ"},
    {"品", "ひん", Sound::kH, "ぴん"},
    {"票", "ひょう", Sound::kH, "ぴょう"},
    {"時", "じ", Sound::kPlain, {}, {}, "よ", "しち", "く"},
    {"時間", "じかん", Sound::kPlain, {}, {}, "よ", "しち", "く"},
    {"月", "がつ", Sound::kPlain, {}, {}, "し", "しち", "く"},
    {"年", "ねん", Sound::kPlain, {}, {}, "よ"},
    {"年間", "ねんかん", Sound::kPlain, {}, {}, "よ"},
    {"円", "えん", Sound::kPlain, {}, {}, "よ"},
    {"人", "にん", Sound::kPlain, {}, {}, "よ", "しち"},
    {"％", "ぱーせんと", Sound::kK},
    {"%", "ぱーせんと", Sound::kK},
};

// The pointer is into the constant table and stays valid; nullptr makes NumberReading use the
// reading its caller gave, without sound changes.
const Counter* FindCounter(std::string_view surface) {
    for (const Counter& c : kCounters)
        if (c.surface == surface) return &c;
    return nullptr;
}

// The counters whose small numbers have words of their own.
constexpr std::array<std::string_view, 11> kDays = {"",       "ついたち", "ふつか", "みっか",   "よっか", "いつか",
                                                    "むいか", "なのか",   "ようか", "ここのか", "とおか"};

// -1 marks what is no digit, since 0 is a real value here: test the result with >= 0, not for
// truth.
int DigitOf(char32_t c) {
    switch (c) {
        case U'〇':
        case U'零': return 0;
        case U'一': return 1;
        case U'二': return 2;
        case U'三': return 3;
        case U'四': return 4;
        case U'五': return 5;
        case U'六': return 6;
        case U'七': return 7;
        case U'八': return 8;
        case U'九': return 9;
        default: return -1;
    }
}

// 0 means that c is no such multiplier, so the result can be tested directly in a condition.
std::uint64_t SmallMultiplier(char32_t c) { return c == U'十' ? 10 : c == U'百' ? 100 : c == U'千' ? 1000 : 0; }

// Exclusive upper bound of every value, 10^16: the group before 兆 then has at most four digits, as
// GroupElements needs. It is also larger than any large multiplier, so it serves as the starting
// last_large.
constexpr std::uint64_t kLimit = 10'000'000'000'000'000ull;

// The last spoken element of a number: the counter's sound changes act on it.
enum class Kind { kDigit, kTen, kHundred, kThousand, kLarge };
// One spoken piece: 345 is {kHundred, 3}, {kTen, 4}, {kDigit, 5}. For kLarge the digit is not used
// and large holds the word.
struct Element {
    Kind kind;
    int digit;                    // the digit it is, or the one before 十 百 千 (1 when none is said)
    std::string_view large = {};  // まん, おく, ちょう
};

// Both ends can change: the digit alters the start (300 さんびゃく, 600 ろっぴゃく) and a counter the end,
// so 600個 gives ろっぴゃっ before こ.
std::string HundredText(int d, bool geminate) {
    std::string s = d == 1 ? "" : d == 6 ? "ろっ" : d == 8 ? "はっ" : std::string(kDigit[d]);
    s += d == 3 ? "びゃ" : d == 6 || d == 8 ? "ぴゃ" : "ひゃ";
    s += geminate ? "っ" : "く";
    return s;
}

std::string ThousandText(int d) {
    if (d == 1) return "せん";
    if (d == 3) return "さんぜん";
    if (d == 8) return "はっせん";
    return std::string(kDigit[d]) + "せん";
}

// The text of an element; geminate: it ends in っ before the counter (いっ, じゅっ, ひゃっ).
std::string ElementText(const Element& e, bool geminate) {
    switch (e.kind) {
        case Kind::kDigit:
            // Only 1, 6 and 8 may come here with geminate set; any other digit would be read はっ.
            // Callers ask CanGeminate first.
            if (geminate) return e.digit == 1 ? "いっ" : e.digit == 6 ? "ろっ" : "はっ";
            return std::string(kDigit[e.digit]);
        case Kind::kTen: return (e.digit == 1 ? "" : std::string(kDigit[e.digit])) + (geminate ? "じゅっ" : "じゅう");
        case Kind::kHundred: return HundredText(e.digit, geminate);
        // 千 and the large units have no form in っ, so geminate is ignored for them.
        case Kind::kThousand: return ThousandText(e.digit);
        case Kind::kLarge: return std::string(e.large);
    }
    return {};
}

// The elements of a group below 10000, in the order they are said.
void GroupElements(std::uint64_t g, std::vector<Element>& out) {
    // Zero places add no element, since they are not said: 2024 gives 2千, 2十 and 4. A group of 0
    // adds nothing at all.
    const int a = static_cast<int>(g / 1000), b = static_cast<int>(g / 100 % 10), c = static_cast<int>(g / 10 % 10),
              d = static_cast<int>(g % 10);
    if (a) out.push_back({Kind::kThousand, a});
    if (b) out.push_back({Kind::kHundred, b});
    if (c) out.push_back({Kind::kTen, c});
    if (d) out.push_back({Kind::kDigit, d});
}

// Whether the element may end in っ before a counter of this sound. 6 and 100 do so before k and h
// but not before s and t: ろっこ and ひゃっこ, but ろくさつ and ひゃくさつ.
bool CanGeminate(const Element& e, Sound s) {
    if (s == Sound::kPlain) return false;
    switch (e.kind) {
        case Kind::kDigit: return e.digit == 1 || e.digit == 8 || (e.digit == 6 && s != Sound::kS);
        case Kind::kTen: return true;
        case Kind::kHundred: return s != Sound::kS;
        default: return false;
    }
}

std::string PInitial(std::string_view reading) {
    // は ひ ふ へ ほ to ぱ ぴ ぷ ぺ ぽ: two code points on in UTF-8's last byte.
    std::string s(reading);
    // Adding 2 cannot carry into the byte before: は ends in AF and becomes B1, ほ ends in BB and
    // becomes BD. It is only right for a reading that starts with one of those five kana.
    if (s.size() >= 3) s[2] = static_cast<char>(s[2] + 2);
    return s;
}

}  // namespace

// Returns 0 for any other character, as SmallMultiplier does.
std::uint64_t LargeMultiplier(char32_t c) {
    return c == U'万' ? 10'000ull : c == U'億' ? 100'000'000ull : c == U'兆' ? 1'000'000'000'000ull : 0;
}

bool IsKanjiNumeral(char32_t c) { return DigitOf(c) >= 0 || SmallMultiplier(c) != 0 || LargeMultiplier(c) != 0; }

// Reads two ways of writing: digits place by place when no multiplier occurs, otherwise digits
// with 十百千 inside groups closed by 万億兆. Empty text or any other character gives nullopt.
std::optional<std::uint64_t> KanjiNumberValue(std::string_view numerals) {
    std::vector<char32_t> cs;
    ForEachChar(numerals, [&](char32_t c, std::size_t, std::size_t) { cs.push_back(c); });
    if (cs.empty()) return std::nullopt;
    bool multipliers = false, zero = false;
    for (char32_t c : cs) {
        if (!IsKanjiNumeral(c)) return std::nullopt;
        multipliers |= DigitOf(c) < 0;
        zero |= DigitOf(c) == 0;
    }
    if (!multipliers) {
        // Digits in a row are a number written place by place (二〇二四) when there is a
        // zero or there are three or more; 二三 is "two or three".
        if (cs.size() == 2 && !zero) return std::nullopt;
        std::uint64_t v = 0;
        for (char32_t c : cs) {
            // Checked before multiplying: v is then below 10^15, so the next digit leaves it below
            // kLimit and nothing overflows.
            if (v >= kLimit / 10) return std::nullopt;
            v = v * 10 + static_cast<std::uint64_t>(DigitOf(c));
        }
        return v;
    }
    // total holds the groups already closed, section the open group below 10000, digit the one not
    // yet used (-1 when none). last_large and last_small make multipliers strictly fall, so 十百 and
    // 万億 are refused.
    std::uint64_t total = 0, section = 0, last_large = kLimit, last_small = 10'000;
    int digit = -1;
    for (char32_t c : cs) {
        if (const int d = DigitOf(c); d >= 0) {
            // 〇 only holds a place (二千〇五).
            if (digit > 0) return std::nullopt;
            digit = d;
        } else if (const std::uint64_t m = SmallMultiplier(c)) {
            if (m >= last_small) return std::nullopt;
            // A multiplier with no digit before it counts once: 十五 is 1 * 10 + 5.
            section += static_cast<std::uint64_t>(digit < 0 ? 1 : digit) * m;
            last_small = m;
            digit = -1;
        } else {
            const std::uint64_t big = LargeMultiplier(c);
            if (big >= last_large) return std::nullopt;
            section += digit < 0 ? 0 : static_cast<std::uint64_t>(digit);
            // A bare 万 is 10000. In 三億二千万 the section is 3 at 億 and 2000 at 万, so total becomes
            // 300,000,000 + 20,000,000.
            if (section == 0) section = 1;
            total += section * big;
            last_large = big;
            section = 0;
            // A new group may use 千 again, so the bound on small multipliers starts over.
            last_small = 10'000;
            digit = -1;
        }
    }
    // What follows the last large multiplier is still open: in 二千二十四 section is 2020 and digit is
    // 4.
    total += section + (digit < 0 ? 0 : static_cast<std::uint64_t>(digit));
    if (total >= kLimit) return std::nullopt;
    return total;
}

// Reads numbers with digits, alone or mixed with multipliers (3千5百, 2万5000). It follows the scheme
// of KanjiNumberValue, except that a run of digits forms one number in d instead of a single
// digit.
std::optional<std::uint64_t> NumberValue(std::string_view number) {
    bool digits = false;
    ForEachChar(number, [&](char32_t c, std::size_t, std::size_t) { digits |= DigitValue(c) >= 0; });
    if (!digits) return KanjiNumberValue(number);
    std::uint64_t total = 0, section = 0, last_large = kLimit, last_small = 10'000;
    // The digits said since the last power of ten, kNone when none: a plain number rather
    // than an optional, which GCC 12 takes for used uninitialized through the lambda.
    constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::uint64_t d = kNone;
    // The default depends on the place: 0 when a digit is appended or a group closed, 1 before
    // 十百千, where a missing digit means one.
    const auto said = [&](std::uint64_t otherwise) { return d == kNone ? otherwise : d; };
    bool fault = false;
    ForEachChar(number, [&](char32_t c, std::size_t, std::size_t) {
        if (const int digit = DigitValue(c); digit >= 0) {
            // The assignment inside the return records the failure and also gives false, which
            // stops ForEachChar. The bound is tested before the multiplication, so d stays below
            // kLimit.
            if (said(0) >= kLimit / 10) return !(fault = true);
            d = said(0) * 10 + static_cast<std::uint64_t>(digit);
        } else if (c == U',' || c == U'，') {
            // A comma is skipped, so 1,234 builds up 1, 12, 123, 1234 in d. It must have a digit
            // before it since the last multiplier.
            if (d == kNone) return !(fault = true);
        } else if (const std::uint64_t m = SmallMultiplier(c)) {
            // Only one digit's worth may stand before 十百千: 5百 is taken, 12百 is not.
            if (m >= last_small || said(1) > 9) return !(fault = true);
            section += said(1) * m;
            last_small = m;
            d = kNone;
        } else if (const std::uint64_t big = LargeMultiplier(c)) {
            if (big >= last_large) return !(fault = true);
            section += said(0);
            if (section == 0) section = 1;
            // A group before 万億兆 has at most four digits, so 1,234万 gives 12,340,000 and 10000万 is
            // refused.
            if (section >= 10'000 || section > kLimit / big) return !(fault = true);
            total += section * big;
            last_large = big;
            section = 0;
            last_small = 10'000;
            d = kNone;
        } else {
            return !(fault = true);
        }
        return true;
    });
    if (fault) return std::nullopt;
    total += section + said(0);
    // Needed although each part was bounded: 9999兆 followed by 1000000000000 adds up to exactly
    // 10^16.
    if (total >= kLimit) return std::nullopt;
    return total;
}

// The value must be below kLimit. Whole-word readings come first, then the general rule, so the
// order of the early returns matters.
std::string NumberReading(std::uint64_t value, const CounterContext& context) {
    // No counter is found for an empty or unknown surface, nor for days; the first two end with
    // context.reading, days with their own endings.
    const Counter* counter = context.surface.empty() ? nullptr : FindCounter(context.surface);
    const bool days = context.surface == "日" || context.surface == "日間";
    const std::string_view days_suffix = context.surface == "日間" ? "かん" : "";
    // Words of their own.
    if (context.surface == "人" && (value == 1 || value == 2)) return value == 1 ? "ひとり" : "ふたり";
    // 一日 is a date only after a month (ついたち); otherwise it is a length of time, and 日間 makes it
    // いちにちかん.
    if (days && value == 1)
        return context.after_month && days_suffix.empty() ? "ついたち"
                                                          : std::string("いちにち") + std::string(days_suffix);
    if ((context.surface == "歳" || context.surface == "才") && value == 20) return "はたち";
    // 1 was settled above, so ついたち is not taken from the table here. 5日 is いつか and 20日間 はつかかん.
    if (days && (value <= 10 || value == 20))
        return std::string(value == 20 ? "はつか" : kDays[value]) + std::string(days_suffix);

    // Must come before the split: 0 yields no elements, and the code below takes the last one. The
    // counter keeps its plain form, as in れいじ.
    if (value == 0) return "れい" + std::string(counter ? counter->reading : context.reading);

    // The number, group by group from the largest, as elements.
    static constexpr std::pair<std::uint64_t, std::string_view> kLarge[] = {
        {1'000'000'000'000ull, "ちょう"}, {100'000'000ull, "おく"}, {10'000ull, "まん"}};
    // 12345 becomes 1, まん, 2千, 3百, 4十, 5 and is read いちまんにせんさんびゃくよんじゅうご.
    std::vector<Element> elements;
    std::uint64_t rest = value;
    for (const auto& [size, name] : kLarge) {
        if (rest < size) continue;
        const std::uint64_t g = rest / size;
        rest %= size;
        if (g == 1) {
            elements.push_back({Kind::kDigit, 1});
        } else {
            GroupElements(g, elements);
        }
        elements.push_back({Kind::kLarge, 0, name});
    }
    GroupElements(rest, elements);

    std::string out;
    const Sound sound = counter ? counter->sound : Sound::kPlain;
    // All but the last element: the counter does not touch these, only a following ちょう can.
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        // 一兆 いっちょう, 八兆 はっちょう, 十兆 じゅっちょう.
        const bool before_cho = elements[i + 1].kind == Kind::kLarge && elements[i + 1].large == "ちょう";
        // ちょう is asked about as a k sound, which would also let 6 and the hundreds through; they
        // are ruled out here, so 六兆 stays ろくちょう and 百兆 ひゃくちょう.
        out += ElementText(elements[i], before_cho && CanGeminate(elements[i], Sound::kK) &&
                                            elements[i].kind != Kind::kHundred && elements[i].digit != 6);
    }
    // There is at least one element, because 0 has returned already.
    const Element& last = elements.back();

    if (days) {
        // 十四日 じゅうよっか, 二十四日 にじゅうよっか; 十七日 じゅうしちにち, 十九日 じゅうくにち.
        if (last.kind == Kind::kDigit && last.digit == 4) return out + "よっか" + std::string(days_suffix);
        if (last.kind == Kind::kDigit && last.digit == 7) return out + "しちにち" + std::string(days_suffix);
        if (last.kind == Kind::kDigit && last.digit == 9) return out + "くにち" + std::string(days_suffix);
        // Other days take にち with no sound change: 11日 じゅういちにち, 30日 さんじゅうにち.
        return out + ElementText(last, false) + "にち" + std::string(days_suffix);
    }
    // With no table row the sounds are not known, so number and reading are joined unchanged.
    if (!counter) return out + ElementText(last, false) + std::string(context.reading);

    // From here only the last element counts: 18本 has じゅう in out, then 8 gives はっ and ほん becomes
    // ぽん, じゅうはっぽん.
    const bool geminate = CanGeminate(last, sound);
    std::string number = ElementText(last, geminate);
    std::string_view after = counter->reading;
    std::string p;
    if (last.kind == Kind::kDigit) {
        // Replacements apply to a final digit only: 14時 is じゅうよじ, but 40時 ends in a ten and keeps
        // よんじゅう.
        if (last.digit == 4 && !counter->four.empty()) number = counter->four;
        if (last.digit == 7 && !counter->seven.empty()) number = counter->seven;
        if (last.digit == 9 && !counter->nine.empty()) number = counter->nine;
        if (last.digit == 4 && !counter->after_four.empty()) after = counter->after_four;
    }
    if (sound == Sound::kH && geminate) {
        // p is declared outside this block because after is only a view into it and is read at the
        // return.
        p = PInitial(counter->reading);
        after = p;
    } else if (!counter->after_three.empty() && ((last.kind == Kind::kDigit && last.digit == 3) ||
                                                 last.kind == Kind::kThousand || last.kind == Kind::kLarge)) {
        // The test is on the last element's kind, not on digit alone: 13本 is じゅうさんぼん, but 300本
        // ends in a hundred with digit 3 and has taken the branch above, さんびゃっぽん.
        after = counter->after_three;
    }
    return out + number + std::string(after);
}

}  // namespace sorina::reading
