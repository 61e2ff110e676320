#include "engine/reading/kanji_reader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "engine/messages.h"
#include "engine/reading/context_rules.h"
#include "engine/reading/kanji_text.h"
#include "engine/reading/numerals.h"
#include "engine/reading/old_forms.h"
#include "engine/text/utf.h"

#ifdef SORINA_HAVE_MECAB
#include <mecab.h>
#endif

namespace sorina::reading {
namespace {

std::atomic<bool> g_loaded{false};

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// The dicdir of a MeCab configuration file, with $(rcpath) as MeCab expands it; empty when
// the file says none.
std::string RcDicdir(const std::string& rc) {
    std::ifstream in(rc);
    std::string line, dicdir;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || Trim(std::string_view(line).substr(0, eq)) != "dicdir") continue;
        dicdir = Trim(std::string_view(line).substr(eq + 1));
    }
    const std::string rcpath = rc.find('/') == std::string::npos ? "." : rc.substr(0, rc.rfind('/'));
    for (std::size_t at; (at = dicdir.find("$(rcpath)")) != std::string::npos;) dicdir.replace(at, 9, rcpath);
    return dicdir;
}

// sys.dic begins with its sizes and then, at byte 40, the name of its character set.
constexpr std::size_t kCharsetAt = 40, kCharsetSize = 32;

std::string SysDicHeader(const std::string& folder) {
    std::ifstream in(folder + "/sys.dic", std::ios::binary);
    std::string header(kCharsetAt + kCharsetSize, '\0');
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size()))) return {};
    return header;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

#ifdef SORINA_HAVE_MECAB

bool IsDigit(char32_t c) { return DigitValue(c) >= 0; }

std::size_t CharCount(std::string_view s) {
    std::size_t n = 0;
    ForEachChar(s, [&](char32_t, std::size_t, std::size_t) { ++n; });
    return n;
}

bool AllOf(std::string_view s, bool (*pred)(char32_t)) {
    bool all = !s.empty();
    ForEachChar(s, [&](char32_t c, std::size_t, std::size_t) { return all = pred(c); });
    return all;
}

// The n-th comma-separated field of MeCab's features, or empty.
std::string_view Field(std::string_view feature, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t comma = feature.find(',');
        if (comma == std::string_view::npos) return {};
        feature.remove_prefix(comma + 1);
    }
    return feature.substr(0, feature.find(','));
}

// IPAdic's features (and NAIST-jdic's): part of speech, three sub-classes, conjugation type
// and form, base form, reading, pronunciation. Unknown words stop after the base form.
constexpr std::size_t kReadingField = 7;

void NoteUnread(std::string_view unit, std::size_t begin, std::size_t end, std::size_t base, LineReading& out) {
    ForEachChar(unit.substr(begin, end - begin), [&](char32_t c, std::size_t at, std::size_t) {
        if (IsKanji(c)) out.unread.push_back(base + begin + at);
    });
}

// MeCab's C functions, looked up by their names: they are the same for every compiler.
struct Api {
    decltype(&mecab_model_new) model_new;
    decltype(&mecab_model_destroy) model_destroy;
    decltype(&mecab_model_new_tagger) new_tagger;
    decltype(&mecab_model_new_lattice) new_lattice;
    decltype(&mecab_destroy) destroy;
    decltype(&mecab_lattice_destroy) lattice_destroy;
    decltype(&mecab_lattice_set_sentence) set_sentence;
    decltype(&mecab_parse_lattice) parse_lattice;
    decltype(&mecab_lattice_get_bos_node) bos_node;
    decltype(&mecab_lattice_strerror) lattice_error;
    decltype(&mecab_strerror) error;
};

const Api& LoadApi() {
    static Api api{};
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libmecab.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = ::dlerror();
            failure = Fill("MeCab is not installed (libmecab2): %1", {why ? why : "libmecab.so.2"});
            return;
        }
        // The library stays mapped: its code may still be on a thread's stack at exit.
        g_loaded = true;
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
            if (fn == nullptr && all) {
                all = false;
                failure = Fill("libmecab.so.2 has no %1", {name});
            }
        };
        get(api.model_new, "mecab_model_new");
        get(api.model_destroy, "mecab_model_destroy");
        get(api.new_tagger, "mecab_model_new_tagger");
        get(api.new_lattice, "mecab_model_new_lattice");
        get(api.destroy, "mecab_destroy");
        get(api.lattice_destroy, "mecab_lattice_destroy");
        get(api.set_sentence, "mecab_lattice_set_sentence");
        get(api.parse_lattice, "mecab_parse_lattice");
        get(api.bos_node, "mecab_lattice_get_bos_node");
        get(api.lattice_error, "mecab_lattice_strerror");
        get(api.error, "mecab_strerror");
    });
    if (!failure.empty()) throw ReadingError(failure);
    return api;
}

mecab_model_t* NewModel(const Api& api, const std::string& folder, const std::string& user) {
    // The folder by name, and no configuration file, so that no system setting (an output
    // format, a user dictionary of someone else's) changes what is read.
    std::vector<std::string> args = {"sorina", "-d", folder, "-r", "/dev/null"};
    if (!user.empty()) {
        args.emplace_back("-u");
        args.push_back(user);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return api.model_new(static_cast<int>(args.size()), argv.data());
}

#endif

}  // namespace

DictionarySearch DictionarySearch::Default() {
    DictionarySearch s;
    if (const char* rc = std::getenv("MECABRC"); rc != nullptr && *rc != '\0') s.rc_files.emplace_back(rc);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        s.rc_files.push_back(std::string(home) + "/.mecabrc");
    s.rc_files.emplace_back("/etc/mecabrc");
    s.folders = {"/var/lib/mecab/dic/debian", SORINA_IPADIC_DIR};
    return s;
}

std::string DictionaryFolderFault(const std::string& folder) {
    if (!IsFile(folder + "/sys.dic")) return Fill("%1/sys.dic not found", {folder});
    const std::string header = SysDicHeader(folder);
    if (header.empty()) return Fill("%1/sys.dic cannot be read", {folder});
    const std::string charset = LowerAscii(std::string(header.c_str() + kCharsetAt));
    if (charset != "utf-8" && charset != "utf8")
        return charset.empty() ? Fill("%1 is a dictionary in another character set, not UTF-8", {folder})
                               : Fill("%1 is a dictionary in %2, not UTF-8", {folder, charset});
    return {};
}

std::string FindDictionaryFolder(const DictionarySearch& search, std::string* tried) {
    auto note = [&](const std::string& what) {
        if (tried == nullptr) return;
        if (!tried->empty()) *tried += "; ";
        *tried += what;
    };
    std::vector<std::string> folders;
    for (const std::string& rc : search.rc_files) {
        if (!IsFile(rc)) continue;
        // MeCab reads the first configuration it finds, and so do we.
        if (const std::string dicdir = RcDicdir(rc); !dicdir.empty())
            folders.push_back(dicdir);
        else
            note(Fill("%1 names no dicdir", {rc}));
        break;
    }
    folders.insert(folders.end(), search.folders.begin(), search.folders.end());
    for (const std::string& f : folders) {
        const std::string fault = DictionaryFolderFault(f);
        if (fault.empty()) return f;
        note(fault);
    }
    return {};
}

#ifdef SORINA_HAVE_MECAB

struct Dictionary::Impl {
    const Api* api = nullptr;
    mecab_model_t* model = nullptr;
    ~Impl() {
        if (model != nullptr) api->model_destroy(model);
    }
};

std::shared_ptr<Dictionary> Dictionary::Load(const std::string& named) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Dictionary>> loaded;
    std::lock_guard lock(mutex);
    if (const auto it = loaded.find(named); it != loaded.end()) return it->second;

    std::string folder = named;
    if (folder.empty()) {
        std::string tried;
        folder = FindDictionaryFolder(DictionarySearch::Default(), &tried);
        if (folder.empty())
            throw ReadingError(Fill("no MeCab dictionary in UTF-8 is installed (mecab-ipadic-utf8, or name one): %1", {tried}));
    } else if (const std::string fault = DictionaryFolderFault(folder); !fault.empty()) {
        throw ReadingError(Fill("the dictionary cannot be used: %1", {fault}));
    }

    auto impl = std::make_unique<Impl>();
    impl->api = &LoadApi();
    // Our corrections were compiled for IPAdic's ids: they go only with that dictionary.
    const std::string user = UserDictionaryFile();
    const std::string ipadic_header = SysDicHeader(SORINA_IPADIC_DIR);
    const bool corrected = !user.empty() && !ipadic_header.empty() && SysDicHeader(folder) == ipadic_header;
    impl->model = NewModel(*impl->api, folder, corrected ? user : std::string());
    if (impl->model == nullptr) throw ReadingError(Fill("MeCab cannot open %1: %2", {folder, impl->api->error(nullptr)}));
    auto dictionary = std::make_shared<Dictionary>(std::move(impl));
    dictionary->folder_ = folder;
    dictionary->corrected_ = corrected;
    loaded[named] = dictionary;
    return dictionary;
}

struct KanjiReader::State {
    const Api* api = nullptr;
    mecab_t* tagger = nullptr;
    mecab_lattice_t* lattice = nullptr;
    std::string copy;  // the unit, NUL-terminated, old forms made modern
    std::vector<Token> tokens;
    ~State() {
        if (lattice != nullptr) api->lattice_destroy(lattice);
        if (tagger != nullptr) api->destroy(tagger);
    }
};

KanjiReader::KanjiReader(std::shared_ptr<Dictionary> dictionary)
    : dictionary_(std::move(dictionary)), state_(std::make_unique<State>()) {
    State& s = *state_;
    s.api = dictionary_->impl().api;
    s.tagger = s.api->new_tagger(dictionary_->impl().model);
    s.lattice = s.api->new_lattice(dictionary_->impl().model);
    if (s.tagger == nullptr || s.lattice == nullptr) throw ReadingError(_("MeCab cannot make a tagger"));
}

namespace {

bool NumeralToken(const Token& t) {
    // Most tokens are told by their first character.
    char32_t first = 0;
    ForEachChar(t.surface, [&](char32_t c, std::size_t, std::size_t) {
        first = c;
        return false;
    });
    if (t.kanji ? !IsKanjiNumeral(first) : !IsDigit(first)) return false;
    return (AllOf(t.surface, IsKanjiNumeral) || AllOf(t.surface, IsDigit)) && t.Features().starts_with("名詞,数,");
}

bool Separator(const Token& t) { return t.surface == "," || t.surface == "，"; }

// The counter right after a number, and its reading: a counter of the dictionary's, 月
// (a noun of its own after digits) or a percent sign.
std::optional<std::string> CounterReading(const Token& t) {
    if (t.surface == "％" || t.surface == "%") return "ぱーせんと";
    if (t.surface == "月") return "がつ";
    if (t.kanji && !t.reading.empty() && t.feature.starts_with("名詞,接尾,助数詞")) return t.reading;
    return std::nullopt;
}

}  // namespace

std::size_t KanjiReader::ReadUnit(std::string_view unit, std::size_t base, LineReading& out, std::string_view head,
                                  std::size_t skip) {
    if (skip > 0) {
        // The end of a word the line before read whole.
        const std::size_t from = std::min(unit.size(), LeadingBlanks(unit) + skip);
        out.readings.push_back({base + from - skip, base + from, {}});
        return ReadUnit(unit.substr(from), base + from, out, head);
    }
    if (!RunsOn(unit, head)) head = {};
    unit = unit.substr(0, TrimmedEnd(unit));
    // Without a kanji only a percentage after digits has anything to read.
    if (!HasKanji(unit) && unit.find('%') == std::string_view::npos && unit.find("％") == std::string_view::npos)
        return 0;
    // MeCab is handed a copy of its own, ended by NUL and without trailing white space: given
    // a slice of a larger buffer, or a length, it reads past the end of a unit that ends in a
    // blank and writes past its own arrays. Old forms become modern in it, byte for byte.
    State& s = *state_;
    // With the head of the next line after it when a word may run on into it.
    s.copy.assign(unit);
    s.copy.append(head);
    ModernizeInPlace(s.copy);
    s.api->set_sentence(s.lattice, s.copy.c_str());
    if (s.api->parse_lattice(s.tagger, s.lattice) == 0)
        throw ReadingError(std::string("MeCab: ") + s.api->lattice_error(s.lattice));

    std::vector<Token>& tokens = s.tokens;
    tokens.clear();
    const std::string_view copy(s.copy);
    for (const mecab_node_t* n = s.api->bos_node(s.lattice); n != nullptr; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE) continue;
        Token& t = tokens.emplace_back();
        t.begin = static_cast<std::size_t>(n->surface - s.copy.c_str());
        t.end = t.begin + n->length;
        t.surface = copy.substr(t.begin, n->length);
        t.kanji = HasKanji(t.surface);
        // Only a kanji word's reading is ever put in place.
        if (t.kanji) {
            t.feature = n->feature;
            if (std::optional<std::string> r = ReadingInHiragana(Field(t.feature, kReadingField)))
                t.reading = std::move(*r);
        } else {
            t.feature_at = n->feature;
        }
    }
    ApplyContextRules(tokens);

    // Tokens of the head after the word that runs on into it are the next line's.
    const std::size_t unit_end = unit.size();
    std::size_t taken = 0;
    auto put = [&](std::size_t begin, std::size_t end, std::string kana) {
        if (end > unit_end) {
            taken = end - unit_end;
            end = unit_end;
        }
        out.readings.push_back({base + begin, base + end, std::move(kana)});
    };
    while (!tokens.empty() && tokens.back().begin >= unit_end) tokens.pop_back();
    for (std::size_t i = 0; i < tokens.size();) {
        const Token& t = tokens[i];
        if (NumeralToken(t) && !(i > 0 && tokens[i - 1].end == t.begin &&
                                 (tokens[i - 1].surface == "." || tokens[i - 1].surface == "．"))) {
            // A run of numerals (kanji or digits, digits in groups of three after commas), and
            // the counter right after it, read as one word.
            const bool digits = AllOf(t.surface, IsDigit);
            std::size_t j = i + 1;
            while (j < tokens.size() && tokens[j].begin == tokens[j - 1].end) {
                if (NumeralToken(tokens[j])) {
                    ++j;
                } else if (digits && Separator(tokens[j]) && j + 1 < tokens.size() &&
                           tokens[j + 1].begin == tokens[j].end && AllOf(tokens[j + 1].surface, IsDigit) &&
                           CharCount(tokens[j + 1].surface) == 3) {
                    j += 2;
                } else {
                    break;
                }
            }
            const std::string_view run = copy.substr(t.begin, tokens[j - 1].end - t.begin);
            const bool decimal = j < tokens.size() && tokens[j].begin == tokens[j - 1].end &&
                                 (tokens[j].surface == "." || tokens[j].surface == "．");
            std::optional<std::string> counter;
            if (j < tokens.size() && tokens[j].begin == tokens[j - 1].end) counter = CounterReading(tokens[j]);
            // Digits are read only with a counter after them: alone they stay as written.
            // With 万 億 兆 they are read whatever follows, as the multiplier read alone
            // would say "one" (2億 is におく, not 2 and いちおく).
            const bool has_digits = !AllOf(run, IsKanjiNumeral);
            const bool large = !AllOf(run, [](char32_t c) { return LargeMultiplier(c) == 0; });
            if (!decimal && (!has_digits || counter || large))
                if (const std::optional<std::uint64_t> value = NumberValue(run)) {
                    CounterContext context;
                    std::size_t end = tokens[j - 1].end, next = j;
                    if (counter) {
                        context.surface = tokens[j].surface;
                        context.reading = *counter;
                        end = tokens[j].end;
                        next = j + 1;
                    }
                    // 八月一日, 来月の一日: the day of a month.
                    context.after_month =
                        (i > 0 && tokens[i - 1].end == t.begin && tokens[i - 1].surface.ends_with("月")) ||
                        (i > 1 && tokens[i - 1].surface == "の" && tokens[i - 2].surface.ends_with("月") &&
                         tokens[i - 2].Features().starts_with("名詞,副詞可能"));
                    put(t.begin, end, NumberReading(*value, context));
                    i = next;
                    continue;
                }
        }
        if (t.kanji) {
            // The tokens are made again for the next unit: the reading moves on.
            if (!t.reading.empty())
                put(t.begin, t.end, std::move(tokens[i].reading));
            else
                NoteUnread(copy, t.begin, std::min(t.end, unit_end), base, out);
        }
        ++i;
    }
    return taken;
}

#else

struct Dictionary::Impl {};

std::shared_ptr<Dictionary> Dictionary::Load(const std::string&) {
    throw ReadingError(_("this build cannot read kanji: it was built without MeCab (libmecab-dev)"));
}

struct KanjiReader::State {};

KanjiReader::KanjiReader(std::shared_ptr<Dictionary> dictionary) : dictionary_(std::move(dictionary)) {}

std::size_t KanjiReader::ReadUnit(std::string_view, std::size_t, LineReading&, std::string_view, std::size_t) {
    return 0;
}

#endif

bool Dictionary::Loaded() { return g_loaded; }

std::string Dictionary::Folder() { return FindDictionaryFolder(DictionarySearch::Default()); }

std::string Dictionary::UserDictionaryFile() {
    // Installed beside the program (../share/sorina from its folder), else the one of the
    // build tree the program was built in.
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n > 0) {
        exe.resize(static_cast<std::size_t>(n));
        const std::string dir = exe.substr(0, exe.rfind('/'));
        const std::string installed = dir + "/../" SORINA_USER_DIC_INSTALLED;
        if (IsFile(installed)) return installed;
    }
    if (IsFile(SORINA_USER_DIC_BUILT)) return SORINA_USER_DIC_BUILT;
    return {};
}

Dictionary::Dictionary(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as its unique_ptr needs to delete it.
Dictionary::~Dictionary() = default;

KanjiReader::~KanjiReader() = default;

std::size_t KanjiReader::ReadLine(std::string_view line, LineReading& out, std::string_view head, std::size_t skip) {
    std::size_t base = 0, taken = 0;
    while (base < line.size()) {
        const std::size_t n = FirstUnitLength(line.substr(base));
        const bool last = base + n >= line.size();
        taken = ReadUnit(line.substr(base, n), base, out, last ? head : std::string_view(), base == 0 ? skip : 0);
        base += n;
    }
    return taken;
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
