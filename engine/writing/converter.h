// Kana to written Japanese: what a kana-kanji converter gives for one run of kana.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorina::writing {

// A piece of the written text and the kana it was written from (UTF-8); kana is empty for
// what was not converted (punctuation, Latin, katakana, line breaks).
struct Word {
    std::string written;
    std::string kana;
    bool operator==(const Word&) const = default;
};

// The converter cannot be had or stopped answering; what() says why and what to install.
class WritingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Converter {
public:
    virtual ~Converter() = default;
    // A run of hiragana (with ー, and ASCII digits or kanji the numeral pass put in), at most
    // kMaxRun characters: its segments in order, whose kana together are the run.
    virtual std::vector<Word> Convert(std::string_view run) = 0;
    // Several runs, each as Convert gives it; a converter may take them in one request.
    virtual std::vector<std::vector<Word>> ConvertEach(std::span<const std::string> runs) {
        std::vector<std::vector<Word>> out;
        out.reserve(runs.size());
        for (const std::string& run : runs) out.push_back(Convert(run));
        return out;
    }
};

// Mozc refuses compositions of about 300 kana; runs are cut well below.
inline constexpr std::size_t kMaxRun = 200;

}  // namespace sorina::writing
