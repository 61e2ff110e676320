/*
 * Finds the hiragana readings of the kanji words in a UTF-8 line and puts them in place of the
 * words. ReadLine cuts the line into units, ReadUnit has MeCab split each one into words and notes
 * a byte range and its kana, and ApplyReadings splices those into the same line. The dictionary is
 * opened once per process and shared, while each reader has its own tagger and lattice. Ranges
 * count from the start of the line and come in ascending order, which the splicing relies on.
 * Built without MeCab, loading throws.
 */
#include "engine/reading/kanji_reader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "engine/reading/kanji_text.h"
#include "engine/reading/numerals.h"
#include "engine/text/utf.h"

#ifdef SORINA_HAVE_MECAB
#include <mecab.h>
#endif

namespace sorina::reading {
namespace {

// Atomic because Loaded() reads it without taking the mutex that Load holds.
std::atomic<bool> g_loaded{false};

#ifdef SORINA_HAVE_MECAB

// IPAdic's features: part of speech, three sub-classes, conjugation type and form, base
// form, reading, pronunciation. Unknown words stop after the base form.
constexpr std::size_t kReadingField = 7;

// The views point into the feature string and live no longer than it. Empty fields are kept so
// that positions hold: "a,,b" gives three fields, and an empty string gives one empty field.
std::vector<std::string_view> Fields(std::string_view feature) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = feature.find(',', start);
        fields.push_back(
            feature.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

bool AllNumerals(std::string_view s) {
    // Starting from this value makes an empty string count as no numeral.
    bool all = !s.empty();
    ForEachChar(s, [&](char32_t c, std::size_t, std::size_t) { return all = IsKanjiNumeral(c); });
    return all;
}

// Notes the place of each kanji in unit[begin, end), passing over kana. Positions are for the
// whole line: with base 30 and begin 6, a kanji 3 bytes into the word is noted as 39.
void NoteUnread(std::string_view unit, std::size_t begin, std::size_t end, std::size_t base, LineReading& out) {
    ForEachChar(unit.substr(begin, end - begin), [&](char32_t c, std::size_t at, std::size_t) {
        if (IsKanji(c)) out.unread.push_back(base + begin + at);
    });
}

#endif

}  // namespace

#ifdef SORINA_HAVE_MECAB

struct Dictionary::Impl {
    void* library = nullptr;
    MeCab::Model* model = nullptr;
    ~Impl() {
        // The model's destructor is library code, so the library must still be mapped here.
        delete model;
        // The library stays mapped: its code may still be on a thread's stack at exit.
    }
};

std::shared_ptr<Dictionary> Dictionary::Load() {
    static std::mutex mutex;
    static std::shared_ptr<Dictionary> loaded;
    std::lock_guard lock(mutex);
    // Set only after full success, so a call that threw leaves it empty and the next call tries
    // again.
    if (loaded) return loaded;

    const std::string folder(Folder());
    struct stat st {};
    if (::stat((folder + "/sys.dic").c_str(), &st) != 0)
        throw ReadingError("the IPAdic dictionary in UTF-8 is not installed (mecab-ipadic-utf8): " + folder +
                           "/sys.dic not found");

    auto impl = std::make_unique<Impl>();
    impl->library = ::dlopen("libmecab.so.2", RTLD_NOW | RTLD_LOCAL);
    if (impl->library == nullptr) {
        const char* why = ::dlerror();
        throw ReadingError(std::string("MeCab is not installed (libmecab2): ") + (why ? why : "libmecab.so.2"));
    }
    // Set as soon as the library is mapped, so it stays true even if a later step throws.
    g_loaded = true;
    // MeCab's C++ entry points by their linkage names; everything after them is virtual.
    using CreateModel = MeCab::Model* (*)(int, char**);
    using LastError = const char* (*)();
    auto create = reinterpret_cast<CreateModel>(::dlsym(impl->library, "_ZN5MeCab11createModelEiPPc"));
    auto last_error = reinterpret_cast<LastError>(::dlsym(impl->library, "_ZN5MeCab12getLastErrorEv"));
    if (create == nullptr) throw ReadingError("libmecab.so.2 has no MeCab::createModel");
    // The folder by name, and no configuration file, so that no system setting picks
    // another dictionary.
    std::string args[] = {"sorina", "-d", folder, "-r", "/dev/null"};
    // These pointers borrow from args, which must outlive the call below. The closing null is not
    // in the count of 5.
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
    impl->model = create(5, argv);
    if (impl->model == nullptr)
        throw ReadingError(std::string("MeCab cannot open ") + folder + ": " +
                           (last_error != nullptr ? last_error() : "unknown error"));
    loaded = std::make_shared<Dictionary>(std::move(impl));
    return loaded;
}

// What one reader changes while it parses; the model itself is shared through the dictionary.
struct KanjiReader::State {
    MeCab::Tagger* tagger = nullptr;
    MeCab::Lattice* lattice = nullptr;
    // The lattice's nodes point into this buffer, so it must not change while they are in use.
    std::string copy;  // the unit, NUL-terminated
    ~State() {
        delete lattice;
        delete tagger;
    }
};

KanjiReader::KanjiReader(std::shared_ptr<Dictionary> dictionary)
    : dictionary_(std::move(dictionary)), state_(std::make_unique<State>()) {
    state_->tagger = dictionary_->impl().model->createTagger();
    state_->lattice = dictionary_->impl().model->createLattice();
    if (state_->tagger == nullptr || state_->lattice == nullptr) throw ReadingError("MeCab cannot make a tagger");
}

void KanjiReader::ReadUnit(std::string_view unit, std::size_t base, LineReading& out) {
    unit = unit.substr(0, TrimmedEnd(unit));
    if (!HasKanji(unit)) return;
    // MeCab is handed a copy of its own, ended by NUL and without trailing white space: given
    // a slice of a larger buffer, or a length, it reads past the end of a unit that ends in a
    // blank and writes past its own arrays.
    State& s = *state_;
    s.copy.assign(unit);
    s.lattice->set_sentence(s.copy.c_str());
    if (!s.tagger->parse(s.lattice)) throw ReadingError(std::string("MeCab: ") + s.lattice->what());

    struct Token {
        std::size_t begin, end;
        std::string_view surface;
        std::vector<std::string_view> fields;
    };
    std::vector<Token> tokens;
    for (const MeCab::Node* n = s.lattice->bos_node(); n != nullptr; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE) continue;
        // MeCab's surface starts after any white space before the word, so words parted by a blank
        // do not touch. The comparisons of begin and end below depend on that.
        const auto begin = static_cast<std::size_t>(n->surface - s.copy.c_str());
        const std::string_view surface = std::string_view(s.copy).substr(begin, n->length);
        tokens.push_back({begin, begin + n->length, surface, Fields(n->feature)});
    }
    // Gives an empty view for a missing field, as unknown words have too few to hold a reading.
    auto field = [](const Token& t, std::size_t i) { return i < t.fields.size() ? t.fields[i] : std::string_view(); };
    auto numeral = [&](const Token& t) {
        return field(t, 0) == "名詞" && field(t, 1) == "数" && AllNumerals(t.surface);
    };

    for (std::size_t i = 0; i < tokens.size();) {
        const Token& t = tokens[i];
        if (numeral(t)) {
            // A run of numerals, and the counter right after it, read as one word.
            std::size_t j = i + 1;
            while (j < tokens.size() && tokens[j].begin == tokens[j - 1].end && numeral(tokens[j])) ++j;
            const std::string_view run = std::string_view(s.copy).substr(t.begin, tokens[j - 1].end - t.begin);
            // Without a value, the first numeral falls through to the plain word case and the next
            // one starts a run of its own.
            if (const std::optional<std::uint64_t> value = KanjiNumberValue(run)) {
                CounterContext context;
                std::size_t end = tokens[j - 1].end, next = j;
                std::string counter_reading;
                // The counter must touch the number. If it yields no reading, the number is read
                // alone and the counter gets its own turn.
                if (j < tokens.size() && tokens[j].begin == end && field(tokens[j], 2) == "助数詞" &&
                    HasKanji(tokens[j].surface)) {
                    if (std::optional<std::string> r = ReadingInHiragana(field(tokens[j], kReadingField))) {
                        counter_reading = std::move(*r);
                        context.surface = tokens[j].surface;
                        context.reading = counter_reading;
                        end = tokens[j].end;
                        next = j + 1;
                    }
                }
                // For 三月十五日 the word before 十五 ends in 月, whether MeCab gives 三月 or 月 as that
                // word.
                context.after_month = i > 0 && tokens[i - 1].end == t.begin && tokens[i - 1].surface.ends_with("月");
                out.readings.push_back({base + t.begin, base + end, NumberReading(*value, context)});
                i = next;
                continue;
            }
        }
        if (HasKanji(t.surface)) {
            // The range covers the whole word, its okurigana included, because the dictionary's
            // reading does too.
            if (std::optional<std::string> r = ReadingInHiragana(field(t, kReadingField)))
                out.readings.push_back({base + t.begin, base + t.end, std::move(*r)});
            else
                NoteUnread(s.copy, t.begin, t.end, base, out);
        }
        ++i;
    }
}

#else

struct Dictionary::Impl {};

std::shared_ptr<Dictionary> Dictionary::Load() {
    throw ReadingError("this build cannot read kanji: it was built without MeCab (libmecab-dev)");
}

struct KanjiReader::State {};

KanjiReader::KanjiReader(std::shared_ptr<Dictionary> dictionary) : dictionary_(std::move(dictionary)) {}

// Does nothing, so that ReadLine is the same code in both builds.
void KanjiReader::ReadUnit(std::string_view, std::size_t, LineReading&) {}

#endif

bool Dictionary::Loaded() { return g_loaded; }

std::string_view Dictionary::Folder() { return SORINA_IPADIC_DIR; }

Dictionary::Dictionary(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as its unique_ptr needs to delete it.
Dictionary::~Dictionary() = default;

KanjiReader::~KanjiReader() = default;

// Appends to out without clearing it. FirstUnitLength must return at least 1 for text that is not
// empty, or the loop would not end.
void KanjiReader::ReadLine(std::string_view line, LineReading& out) {
    std::size_t base = 0;
    while (base < line.size()) {
        const std::size_t n = FirstUnitLength(line.substr(base));
        ReadUnit(line.substr(base, n), base, out);
        base += n;
    }
}

// Needs ranges of this very line, ascending and not overlapping; otherwise r.begin - at wraps
// round. For 本を三冊 with ranges 0 to 3 and 6 to 12, it writes ほん, copies を from bytes 3 to 6, then
// writes さんさつ.
std::string ApplyReadings(std::string_view line, const LineReading& reading) {
    std::string out;
    out.reserve(line.size() + line.size() / 4);
    std::size_t at = 0;
    for (const Reading& r : reading.readings) {
        out.append(line.substr(at, r.begin - at));
        out += r.kana;
        at = r.end;
    }
    // Copies what follows the last range, or the entire line when there are no readings.
    out.append(line.substr(at));
    return out;
}

}  // namespace sorina::reading
