#include "engine/writing/written_line.h"

#include <array>
#include <span>

#include "engine/text/utf.h"
#include "engine/writing/written_numbers.h"

namespace sorina::writing {
namespace {

bool IsHiragana(char32_t c) { return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E; }

struct Char {
    char32_t cp;
    std::size_t len;
};

Char At(std::string_view s, std::size_t i) {
    const text::Decoded d =
        text::DecodeUtf8Char(reinterpret_cast<const std::uint8_t*>(s.data()) + i, s.size() - i, true);
    if (!d.ok()) return {0xFFFD, 1};
    return {d.cp, d.length};
}

// Where the character that ends at end (above 0) begins.
std::size_t CharStartBefore(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && text::IsContinuation(static_cast<std::uint8_t>(s[start]))) --start;
    return start;
}

// Where a long run is best cut: right after one of these, close before the limit.
constexpr std::array<std::string_view, 6> kCutAfter = {"を", "は", "が", "に", "で", "と"};
constexpr std::size_t kCutLookBack = 60;

std::size_t CutPoint(std::string_view run, std::span<const std::size_t> starts) {
    // starts: the byte offset of each character, and the end.
    for (std::size_t k = kMaxRun; k > kMaxRun - kCutLookBack; --k) {
        const std::string_view last = run.substr(starts[k - 1], starts[k] - starts[k - 1]);
        for (std::string_view p : kCutAfter)
            if (last == p) return starts[k];
    }
    return starts[kMaxRun];
}

void AppendEscaped(std::string_view s, std::string& out) {
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::vector<LinePiece> CutLine(std::string_view line) {
    std::vector<LinePiece> pieces;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t begin = i;
        Char c = At(line, i);
        if (!IsRunStart(c.cp)) {
            i += c.len;
            while (i < line.size() && !IsRunStart((c = At(line, i)).cp)) i += c.len;
            pieces.push_back({line.substr(begin, i - begin), false});
            continue;
        }
        std::vector<std::size_t> starts;
        while (i < line.size() && InRun((c = At(line, i)).cp)) {
            starts.push_back(i);
            i += c.len;
        }
        starts.push_back(i);
        std::size_t from = 0;  // index into starts
        while (starts.size() - 1 - from > kMaxRun) {
            const std::size_t cut = CutPoint(line, std::span<const std::size_t>(starts).subspan(from));
            pieces.push_back({line.substr(starts[from], cut - starts[from]), true});
            while (starts[from] != cut) ++from;
        }
        pieces.push_back({line.substr(starts[from], i - starts[from]), true});
    }
    return pieces;
}

namespace {

// The run written with its sure numbers given to the converter as fed_number(n) says.
// kept: whether every sure number came back as written.
// What the converter sees of a run: the run with its sure numbers in digits. spans: where
// they are in it; the others stay kana, and unsure_at is where they are in it.
struct Fed {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::size_t> unsure_at;
    bool any_kana = false;  // else the converter is not needed
};

struct Run {
    std::string_view kana;
    std::vector<NumberSpan> numbers, unsure;
    bool by_kana = false;  // counts go first as digits with their counters' kana
};

// The run with its sure numbers given as fed_number(n) says.
template <class FedNumber>
Fed Feed(const Run& r, FedNumber fed_number) {
    const std::string_view run = r.kana;
    const std::vector<NumberSpan>& numbers = r.numbers;
    const std::vector<NumberSpan>& unsure = r.unsure;
    Fed f;
    std::string& fed = f.text;
    std::vector<std::pair<std::size_t, std::size_t>>& fed_spans = f.spans;
    std::vector<std::size_t>& unsure_at = f.unsure_at;
    std::size_t at = 0;
    std::size_t next_unsure = 0;
    const auto place_unsure_before = [&](std::size_t end) {
        for (; next_unsure < unsure.size() && unsure[next_unsure].begin < end; ++next_unsure)
            unsure_at.push_back(fed.size() + (unsure[next_unsure].begin - at));
    };
    for (const NumberSpan& n : numbers) {
        place_unsure_before(n.begin);
        fed.append(run.substr(at, n.begin - at));
        const std::string number = fed_number(n);
        fed_spans.emplace_back(fed.size(), fed.size() + number.size());
        fed += number;
        at = n.end;
    }
    place_unsure_before(run.size());
    fed.append(run.substr(at));
    bool& any_kana = f.any_kana;
    for (std::size_t i = 0; i < fed.size();) {
        const Char c = At(fed, i);
        if (IsHiragana(c.cp)) any_kana = true;
        i += c.len;
    }
    return f;
}

// The counters with kana in them (か月), which the converter is given in another of their
// forms (ヶ月): its か would be written 日 or 箇.
constexpr std::string_view kKanaCounters[] = {"か月", "か国", "か所"};

// written with a counter of kana in another form: 2か月 as 2ヶ月.
std::string OtherForm(const std::string& written) {
    for (std::string_view c : kKanaCounters)
        if (written.ends_with(c))
            return written.substr(0, written.size() - c.size()) + std::string(CounterForms(c)[1]);
    return written;
}

// Whether text holds written with its counter in another form; that form is made written's.
bool AsWritten(const std::string& written, std::string& text) {
    for (std::string_view c : kKanaCounters) {
        if (!written.ends_with(c)) continue;
        const std::string number = written.substr(0, written.size() - c.size());
        for (std::string_view form : CounterForms(c)) {
            const std::size_t at = text.find(number + std::string(form));
            if (at == std::string::npos) continue;
            text.replace(at, number.size() + form.size(), written);
            return true;
        }
    }
    return false;
}

// The run's words from what the converter gave for fed. kept: whether every sure number came
// back as written.
std::vector<Word> Finish(const Run& r, const Fed& f, std::vector<Word> converted, bool& kept) {
    const std::string_view run = r.kana;
    const std::vector<NumberSpan>& numbers = r.numbers;
    const std::vector<NumberSpan>& unsure = r.unsure;
    const std::string& fed = f.text;
    const std::vector<std::pair<std::size_t, std::size_t>>& fed_spans = f.spans;
    const std::vector<std::size_t>& unsure_at = f.unsure_at;
    kept = true;
    // The kana of fed's bytes [a, b), which cut no number.
    auto kana_of = [&](std::size_t a, std::size_t b) {
        std::string kana;
        std::size_t k = 0;
        while (k < fed_spans.size() && fed_spans[k].second <= a) ++k;
        std::size_t pos = a;
        for (; k < fed_spans.size() && fed_spans[k].first < b; ++k) {
            kana.append(fed, pos, fed_spans[k].first - pos);
            kana.append(run.substr(numbers[k].begin, numbers[k].end - numbers[k].begin));
            pos = fed_spans[k].second;
        }
        kana.append(fed, pos, b - pos);
        return kana;
    };
    // An unsure number the converter wrote as one (三冊, often as 三 and 冊) is written in
    // digits as the others, one word.
    if (!unsure.empty()) {
        std::vector<Word> merged;
        std::size_t word_at = 0, k = 0;
        for (std::size_t i = 0; i < converted.size(); ++i) {
            while (k < unsure.size() && unsure_at[k] < word_at) ++k;
            const std::size_t word_end = word_at + converted[i].kana.size();
            if (k == unsure.size() || unsure_at[k] >= word_end) {
                merged.push_back(std::move(converted[i]));
                word_at = word_end;
                continue;
            }
            // The words from this one to the one the span ends in.
            const std::size_t span_end = unsure_at[k] + (unsure[k].end - unsure[k].begin);
            std::size_t last = i, end = word_end;
            Word joined = converted[i];
            while (end < span_end && last + 1 < converted.size()) {
                ++last;
                joined.written += converted[last].written;
                joined.kana += converted[last].kana;
                end += converted[last].kana.size();
            }
            bool written = false;
            for (const std::string& counter : unsure[k].counters) {
                for (std::string_view form : CounterForms(counter)) {
                    const std::string as_kanji = unsure[k].kanji + std::string(form);
                    const std::size_t found = joined.written.find(as_kanji);
                    if (found == std::string::npos || joined.written.find(as_kanji, found + 1) != std::string::npos)
                        continue;
                    joined.written.replace(found, as_kanji.size(), unsure[k].digits + counter);
                    written = true;
                    break;
                }
                if (written) break;
            }
            ++k;
            if (!written) {
                merged.push_back(std::move(converted[i]));
                word_at = word_end;
                continue;
            }
            merged.push_back(std::move(joined));
            i = last;
            word_at = end;
        }
        converted = std::move(merged);
    }
    // Words that share a number are one word, so that its reading stays whole.
    std::vector<Word> words;
    std::size_t pos = 0, group_begin = 0;
    std::string group_written;
    std::size_t span = 0;
    for (const Word& w : converted) {
        if (group_written.empty()) group_begin = pos;
        group_written += w.written;
        pos += w.kana.size();
        while (span < fed_spans.size() && fed_spans[span].second <= group_begin) ++span;
        const bool cuts_number = span < fed_spans.size() && fed_spans[span].first < pos && fed_spans[span].second > pos;
        if (cuts_number) continue;
        // The sure numbers within the group, each as written; a counter the converter wrote
        // another way (2ヶ月) written as the others are.
        for (std::size_t k = span; k < fed_spans.size() && fed_spans[k].first < pos; ++k)
            if (group_written.find(numbers[k].written) == std::string::npos && !AsWritten(numbers[k].written, group_written))
                kept = false;
        words.push_back({std::move(group_written), kana_of(group_begin, pos)});
        group_written.clear();
    }
    if (!group_written.empty()) {
        kept = false;  // a number cut off at the end
        words.push_back({std::move(group_written), kana_of(group_begin, pos)});
    }
    return words;
}

bool IsKanji(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// Mozc takes the topic particle は after a noun for 歯 of the word after it (ちちはいしゃだ
// 父歯医者だ), which leaves two nouns with nothing between them: such a word is は again,
// and the rest of it converted alone (医者だ).
void TopicsApart(std::vector<std::vector<Word>>& runs, Converter& converter) {
    struct Place {
        std::size_t run, word;
    };
    std::vector<Place> found;
    std::vector<std::string> rests;
    std::vector<std::string_view> particles;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<Word>& words = runs[r];
        for (std::size_t i = 1; i < words.size(); ++i) {
            const Word& w = words[i];
            const std::string& before = words[i - 1].written;
            // The same with に after a number, which Mozc may take for 煮 (0.5％煮上がった).
            if (w.written.starts_with("煮") && w.kana.starts_with("に") && w.kana.size() > 3 &&
                EndsWithAmount(before)) {
                found.push_back({r, i});
                rests.push_back(w.kana.substr(3));
                particles.push_back("に");
                continue;
            }
            if (!w.written.starts_with("歯") || !w.kana.starts_with("は") || w.kana.size() <= 3 ||
                w.written.find_first_of("0123456789") != std::string::npos || before.empty())
                continue;
            // The word before ends in a noun: a kanji, or さん after a name.
            if (!IsKanji(At(before, CharStartBefore(before, before.size())).cp) && !before.ends_with("さん")) continue;
            found.push_back({r, i});
            rests.push_back(w.kana.substr(3));
            particles.push_back("は");
        }
    }
    if (found.empty()) return;
    const std::vector<std::vector<Word>> again = converter.ConvertEach(rests);
    // From the back, so that the places found before stay where they are.
    for (std::size_t k = found.size(); k-- > 0;) {
        std::vector<Word>& words = runs[found[k].run];
        std::string kana;
        for (const Word& w : again[k]) kana += w.kana;
        if (kana != rests[k]) continue;  // the converter lost or added kana: kept as it was
        std::vector<Word> apart = {{std::string(particles[k]), std::string(particles[k])}};
        apart.insert(apart.end(), again[k].begin(), again[k].end());
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(found[k].word));
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(found[k].word), apart.begin(), apart.end());
    }
}

// An amount rises to a number: のぼる after a number with its counter and に is 上る
// (さんまんにんにのぼった 3万人に上った), which Mozc writes 登る as a climb.
void AmountsRise(std::vector<std::vector<Word>>& runs) {
    for (std::vector<Word>& words : runs) {
        std::string before;
        for (Word& w : words) {
            if (w.written.starts_with("登") && w.kana.starts_with("のぼ") && before.ends_with("に")) {
                // The number and its counter right before に: no hiragana between, a digit among them.
                std::size_t at = before.size() - 3;
                bool digit = false;
                for (int k = 0; k < 8 && at > 0; ++k) {
                    const std::size_t start = CharStartBefore(before, at);
                    const char32_t c = At(before, start).cp;
                    if (IsHiragana(c)) break;
                    digit |= c >= '0' && c <= '9';
                    at = start;
                }
                if (digit) w.written.replace(0, std::string_view("登").size(), "上");
            }
            before += w.written;
        }
    }
}

// Animals counted (さんびき, にとう, はちわ) and then かっている are kept, 飼っている,
// which Mozc writes 買っている as bought.
void AnimalsKept(std::vector<std::vector<Word>>& runs) {
    static constexpr std::string_view kAnimalCounters[] = {"匹", "頭", "羽"};
    static constexpr std::string_view kKeeping[] = {"かってい", "かってる", "かわれ"};
    for (std::vector<Word>& words : runs) {
        std::string before;
        for (Word& w : words) {
            bool keeping = false;
            for (std::string_view k : kKeeping) keeping |= w.kana.starts_with(k);
            if (keeping && w.written.starts_with("買")) {
                std::string_view b = before;
                for (std::string_view particle : {"を", "も", "は", "が"})
                    if (b.ends_with(particle)) {
                        b.remove_suffix(particle.size());
                        break;
                    }
                for (std::string_view c : kAnimalCounters)
                    if (b.ends_with(c) && EndsWithAmount(b))
                        w.written.replace(0, std::string_view("買").size(), "飼");
            }
            before += w.written;
        }
    }
}

// Homophones Mozc takes the wrong way in news and prose, told by a word elsewhere in the run:
// a word beginning with from and read so is written to instead where one of the words
// with it is there (しこう 施行 with a law, not 思考; かわで 川で where one swims or fishes).
struct Collocation {
    std::string_view from, to, kana;
    std::array<std::string_view, 6> with;
    bool first = false;  // only as the run's first word or after kana (佐藤氏 stays)
};
constexpr std::array<Collocation, 6> kCollocations = {{
    {"思考", "施行", "しこう", {"法", "条例", "制度", "規則", "改正"}},
    {"氏", "市", "し", {"住民", "市民", "市長", "市内", "議会", "避難"}, true},
    {"皮で", "川で", "かわで", {"泳", "釣", "遊", "魚を", "流れ"}},
    {"写", "映", "うつ", {"面", "鏡", "水", "窓", "姿"}},
    {"生ん", "産ん", "うん", {"卵", "子犬", "子猫", "子牛", "匹", "赤ちゃん"}},
    {"登", "上", "のぼ", {"階段"}},
}};

void Collocations(std::vector<std::vector<Word>>& runs) {
    for (std::vector<Word>& words : runs) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            Word& w = words[i];
            for (const Collocation& c : kCollocations) {
                if (!w.written.starts_with(c.from) || !w.kana.starts_with(c.kana)) continue;
                if (c.first && i > 0) {
                    const std::string& before = words[i - 1].written;
                    if (before.empty() || !IsHiragana(At(before, CharStartBefore(before, before.size())).cp)) continue;
                }
                bool found = false;
                for (std::size_t j = 0; j < words.size() && !found; ++j) {
                    if (j == i) continue;
                    for (std::string_view with : c.with)
                        if (!with.empty() && words[j].written.find(with) != std::string::npos) found = true;
                }
                if (found) w.written.replace(0, c.from.size(), c.to);
            }
        }
    }
}

// A run right after a number the text has in digits (0.5％にあがった): its に is the
// particle, not 煮, and the rest is converted alone.
void ParticleAfterAmount(std::vector<std::vector<Word>>& runs, std::span<const char> after_amount,
                         Converter& converter) {
    std::vector<std::size_t> at;
    std::vector<std::string> rests;
    for (std::size_t k = 0; k < runs.size() && k < after_amount.size(); ++k) {
        if (!after_amount[k] || runs[k].empty()) continue;
        const Word& w = runs[k].front();
        if (w.written.starts_with("煮") && w.kana.starts_with("に") && w.kana.size() > 3) {
            at.push_back(k);
            rests.push_back(w.kana.substr(3));
        }
    }
    if (at.empty()) return;
    const std::vector<std::vector<Word>> again = converter.ConvertEach(rests);
    for (std::size_t j = 0; j < at.size(); ++j) {
        std::string kana;
        for (const Word& w : again[j]) kana += w.kana;
        if (kana != rests[j]) continue;  // the converter lost or added kana: kept as it was
        std::vector<Word>& ws = runs[at[j]];
        ws.erase(ws.begin());
        ws.insert(ws.begin(), again[j].begin(), again[j].end());
        ws.insert(ws.begin(), Word{"に", "に"});
    }
}

}  // namespace

bool EndsWithAmount(std::string_view written) {
    std::size_t end = written.size();
    for (int k = 0; k < 3 && end > 0; ++k) {
        const std::size_t start = CharStartBefore(written, end);
        const char32_t c = At(written, start).cp;
        if (c >= '0' && c <= '9') return true;
        if (IsHiragana(c)) return false;
        end = start;
    }
    return false;
}

std::vector<std::vector<Word>> WriteRuns(std::span<const std::string_view> runs, Converter& converter,
                                         std::span<const char> after_amount) {
    std::vector<Run> rs(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = rs[i];
        r.kana = runs[i];
        std::size_t in_numbers = 0;
        for (NumberSpan& n : FindNumbers(r.kana)) {
            r.by_kana |= n.sure && n.counter_at != 0;
            if (n.sure) in_numbers += n.end - n.begin;
            (n.sure ? r.numbers : r.unsure).push_back(std::move(n));
        }
        // A run of numbers alone needs no converter.
        r.by_kana &= in_numbers < r.kana.size();
    }
    const auto as_written = [](const NumberSpan& n) { return OtherForm(n.written); };
    std::vector<std::vector<Word>> out(runs.size());
    // The runs given to the converter together, and which each is.
    std::vector<Fed> feds(runs.size());
    std::vector<std::string> asked;
    std::vector<std::size_t> asked_for;
    const auto convert = [&](auto&& again) {
        std::vector<std::vector<Word>> answers = converter.ConvertEach(asked);
        for (std::size_t k = 0; k < asked_for.size(); ++k) {
            const std::size_t i = asked_for[k];
            bool kept = true;
            out[i] = Finish(rs[i], feds[i], std::move(answers[k]), kept);
            if (!kept) again(i);
        }
    };
    // Counts in digits with their counters' kana first, which leaves the converter the words
    // after them as it reads them; where it does not write a number so, the run again with
    // the numbers as written.
    std::vector<std::size_t> retry;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = rs[i];
        feds[i] = r.by_kana ? Feed(r,
                                   [&](const NumberSpan& n) {
                                       return n.counter_at == 0
                                                  ? as_written(n)
                                                  : n.digits + std::string(r.kana.substr(n.begin + n.counter_at,
                                                                                         n.end - n.begin - n.counter_at));
                                   })
                            : Feed(r, as_written);
        if (!feds[i].any_kana) {
            bool kept = true;
            out[i] = Finish(r, feds[i], {{feds[i].text, feds[i].text}}, kept);
            continue;
        }
        asked.push_back(feds[i].text);
        asked_for.push_back(i);
    }
    if (!asked.empty()) convert([&](std::size_t i) { if (rs[i].by_kana) retry.push_back(i); });
    if (!retry.empty()) {
        asked.clear();
        asked_for.clear();
        for (const std::size_t i : retry) {
            feds[i] = Feed(rs[i], as_written);
            asked.push_back(feds[i].text);
            asked_for.push_back(i);
        }
        convert([](std::size_t) {});
    }
    TopicsApart(out, converter);
    AmountsRise(out);
    AnimalsKept(out);
    Collocations(out);
    ParticleAfterAmount(out, after_amount, converter);
    return out;
}

std::vector<Word> WriteRun(std::string_view run, Converter& converter) {
    return std::move(WriteRuns(std::span<const std::string_view>(&run, 1), converter)[0]);
}

std::vector<Word> WriteLine(std::string_view line, Converter& converter) {
    const std::vector<LinePiece> pieces = CutLine(line);
    std::vector<std::string_view> runs;
    for (const LinePiece& p : pieces)
        if (p.kana) runs.push_back(p.text);
    std::vector<char> after_amount;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (pieces[p].kana) after_amount.push_back(p > 0 && EndsWithAmount(pieces[p - 1].text));
    std::vector<std::vector<Word>> written = WriteRuns(runs, converter, after_amount);
    std::vector<Word> words;
    std::size_t k = 0;
    for (const LinePiece& p : pieces) {
        if (!p.kana) {
            words.push_back({std::string(p.text), {}});
            continue;
        }
        for (Word& w : written[k++]) words.push_back(std::move(w));
    }
    return words;
}

std::string WrittenText(const std::vector<Word>& words) {
    std::string out;
    for (const Word& w : words) out += w.written;
    return out;
}

std::string RubyHtml(const Word& word) {
    std::string out;
    if (word.kana.empty() || word.kana == word.written) {
        AppendEscaped(word.written, out);
        return out;
    }
    // The kana both end with, or begin with, whole characters at a time.
    std::string_view w = word.written, k = word.kana;
    std::size_t head = 0;
    while (head < w.size() && head < k.size()) {
        const Char a = At(w, head), b = At(k, head);
        if (a.cp != b.cp || !IsHiragana(a.cp)) break;
        head += a.len;
    }
    w.remove_prefix(head);
    k.remove_prefix(head);
    std::size_t tail = 0;
    while (tail < w.size() && tail < k.size()) {
        // Back one UTF-8 character from each end.
        std::size_t wl = 1, kl = 1;
        while (wl < w.size() - tail && (static_cast<unsigned char>(w[w.size() - tail - wl]) & 0xC0) == 0x80) ++wl;
        while (kl < k.size() - tail && (static_cast<unsigned char>(k[k.size() - tail - kl]) & 0xC0) == 0x80) ++kl;
        if (wl != kl || w.substr(w.size() - tail - wl, wl) != k.substr(k.size() - tail - kl, kl) ||
            !IsHiragana(At(w, w.size() - tail - wl).cp))
            break;
        tail += wl;
    }
    // Nothing left on one side: the word is its kana there, no ruby.
    if (tail >= w.size() || tail >= k.size()) {
        AppendEscaped(word.written, out);
        return out;
    }
    AppendEscaped(word.written.substr(0, head), out);
    out += "<ruby>";
    AppendEscaped(w.substr(0, w.size() - tail), out);
    out += "<rt>";
    AppendEscaped(k.substr(0, k.size() - tail), out);
    out += "</rt></ruby>";
    AppendEscaped(w.substr(w.size() - tail), out);
    return out;
}

}  // namespace sorina::writing
