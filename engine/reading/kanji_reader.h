// Kanji words read as their kana, by MeCab with the IPAdic dictionary. MeCab is loaded
// only when a reader is first asked for, so that a run without the mode never touches it.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorina::reading {

// MeCab or its dictionary cannot be loaded, or MeCab failed on a unit; what() says which.
class ReadingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes [begin, end) of a line are read as kana (hiragana, UTF-8).
struct Reading {
    std::size_t begin;
    std::size_t end;
    std::string kana;
};

struct LineReading {
    std::vector<Reading> readings;    // in order, not overlapping
    std::vector<std::size_t> unread;  // the byte offset of each kanji left as it was
    void Clear() {
        readings.clear();
        unread.clear();
    }
};

// Where a dictionary folder is looked for when none is named.
struct DictionarySearch {
    std::vector<std::string> rc_files;  // MeCab's configuration files, the first found is read
    std::vector<std::string> folders;   // then these, in order
    // As MeCab looks: $MECABRC, ~/.mecabrc, /etc/mecabrc; then Debian's folder and IPAdic's.
    static DictionarySearch Default();
};

// The folder of a dictionary in UTF-8 as the search finds it: the configuration's dicdir
// when it holds one, else the first of the folders that does; empty when none does.
// Each folder looked at, and why it was passed over, is added to tried when given.
std::string FindDictionaryFolder(const DictionarySearch& search, std::string* tried = nullptr);

// Why folder cannot be read as a dictionary in UTF-8 (no sys.dic, another character set),
// or empty when it can.
std::string DictionaryFolderFault(const std::string& folder);

// MeCab's model over its dictionary, shared by the readers of every thread.
class Dictionary {
public:
    // Loads MeCab (libmecab.so.2) and the dictionary of folder, or when it is empty the one
    // FindDictionaryFolder finds; once a folder for the process. Throws ReadingError naming
    // what is missing.
    static std::shared_ptr<Dictionary> Load(const std::string& folder = {});
    // Whether this process has loaded MeCab.
    static bool Loaded();
    // The folder Load() without a name opens, or empty when there is none.
    static std::string Folder();
    // The corrections of our own (data/reading/user.csv, compiled), as installed.
    static std::string UserDictionaryFile();

    // This dictionary's folder, and whether our corrections were loaded with it (only over
    // the IPAdic they were compiled for).
    const std::string& folder() const { return folder_; }
    bool corrected() const { return corrected_; }

    struct Impl;
    explicit Dictionary(std::unique_ptr<Impl> impl);
    ~Dictionary();
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    std::string folder_;
    bool corrected_ = false;
};

// One thread's reader: MeCab's tagger and lattice are not shared.
class KanjiReader {
public:
    explicit KanjiReader(std::shared_ptr<Dictionary> dictionary);
    ~KanjiReader();
    KanjiReader(const KanjiReader&) = delete;
    KanjiReader& operator=(const KanjiReader&) = delete;

    // Reads a line (UTF-8, without its line break): cut into units, each read on its own.
    // Appends to out, offsets counted in the line. Throws ReadingError.
    // A word that a hard wrap split: head is WrapHead of the next line; a word that runs on
    // into it is read whole here, and the bytes of head it took are returned, to be given
    // as skip when that line is read (they then read as nothing; the break stays).
    std::size_t ReadLine(std::string_view line, LineReading& out, std::string_view head = {}, std::size_t skip = 0);
    // One unit as FirstUnitLength cuts it, its offsets counted from base; head and skip as
    // for ReadLine, for the last unit of a line and the first.
    std::size_t ReadUnit(std::string_view unit, std::size_t base, LineReading& out, std::string_view head = {},
                         std::size_t skip = 0);

private:
    struct State;
    std::shared_ptr<Dictionary> dictionary_;
    std::unique_ptr<State> state_;
};

// The line with its readings in place.
std::string ApplyReadings(std::string_view line, const LineReading& reading);

}  // namespace sorina::reading
