// How often the reading is right on the evaluation set in testdata/: sentences of many kinds
// with their readings written out by hand. development.tsv is what the corrections and the
// context rules were written from; held_out.tsv was written before them and never looked at
// to write one, so its figure is the one that says how the mode reads text it has not seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/reading/kanji_reader.h"
#include "engine/reading/kanji_text.h"
#include "engine/reading/reading_test_support.h"

namespace sorina::reading {
namespace {

struct Sentence {
    std::string kind, text;
    std::vector<std::string> readings;  // each one right
};

std::vector<Sentence> LoadSet(const std::string& name) {
    std::ifstream in(std::string(SORINA_READING_TESTDATA) + "/" + name);
    std::vector<Sentence> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (true) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (fields.size() < 3) {
            ADD_FAILURE() << name << ": a line without kind, text and reading: " << line;
            continue;
        }
        out.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
    }
    return out;
}

std::u32string Chars(std::string_view s) {
    std::u32string out;
    ForEachChar(s, [&](char32_t c, std::size_t, std::size_t) { out.push_back(c); });
    return out;
}

// Characters of want that got has right: its length less the edits from one to the other.
std::size_t RightChars(std::string_view got, std::string_view want) {
    const std::u32string a = Chars(got), b = Chars(want);
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(row, next);
    }
    return b.size() - std::min(b.size(), row[b.size()]);
}

struct Score {
    std::size_t sentences = 0, right = 0, chars = 0, right_chars = 0;
    double SentenceShare() const { return sentences ? 100.0 * right / sentences : 0; }
    double CharShare() const { return chars ? 100.0 * right_chars / chars : 0; }
};

Score Measure(const std::string& name) {
    const std::vector<Sentence> set = LoadSet(name);
    EXPECT_FALSE(set.empty()) << name;
    KanjiReader reader(Dictionary::Load());
    Score score;
    std::map<std::string, int> wrong_by_kind;
    for (const Sentence& s : set) {
        LineReading r;
        reader.ReadLine(s.text, r);
        const std::string got = ApplyReadings(s.text, r);
        std::size_t best = 0, best_len = Chars(s.readings[0]).size();
        bool right = false;
        for (const std::string& want : s.readings) {
            right |= got == want;
            const std::size_t n = RightChars(got, want);
            if (n >= best) {
                best = n;
                best_len = Chars(want).size();
            }
        }
        ++score.sentences;
        score.right += right;
        score.chars += best_len;
        score.right_chars += right ? best_len : best;
        if (!right) {
            ++wrong_by_kind[s.kind];
            std::printf("  wrong (%s): %s\n    read: %s\n    want: %s\n", s.kind.c_str(), s.text.c_str(), got.c_str(),
                        s.readings[0].c_str());
        }
    }
    std::printf("%s: %zu of %zu sentences right (%.1f %%), %.2f %% of characters\n", name.c_str(), score.right,
                score.sentences, score.SentenceShare(), score.CharShare());
    for (const auto& [kind, n] : wrong_by_kind) std::printf("  still wrong in %s: %d\n", kind.c_str(), n);
    return score;
}

// The goals: nine sentences in ten read right, and 99 in 100 characters.
TEST(EvaluationSet, HeldOutSentencesReadRight) {
    READING_NEEDS_MECAB();
    const Score s = Measure("held_out.tsv");
    EXPECT_GE(s.right * 10, s.sentences * 9) << s.right << " of " << s.sentences;
    EXPECT_GE(s.right_chars * 100, s.chars * 99) << s.right_chars << " of " << s.chars;
}

TEST(EvaluationSet, DevelopmentSentencesReadRight) {
    READING_NEEDS_MECAB();
    const Score s = Measure("development.tsv");
    EXPECT_GE(s.right * 10, s.sentences * 9) << s.right << " of " << s.sentences;
    EXPECT_GE(s.right_chars * 100, s.chars * 99) << s.right_chars << " of " << s.chars;
}

}  // namespace
}  // namespace sorina::reading
