// Text files: reading them whole as lines, and writing them in code page 932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/text/encoding.h"

namespace sorina {

// Why a file could not be read, for telling the user in so many words.
enum class IoProblem {
    Other,       // any other failure; Errno() says which when the system gave one
    Missing,     // no such file, or a part of its path is missing
    Folder,      // the name leads to a folder
    NotRegular,  // a FIFO, a device, a socket
    TooLarge,    // over the cap the reader was given
};

// A file that cannot be read or written; what() names the file and the reason.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    IoError(const std::string& what, IoProblem problem, int err = 0)
        : std::runtime_error(what), problem_(problem), errno_(err) {}
    IoProblem Problem() const { return problem_; }
    int Errno() const { return errno_; }

private:
    IoProblem problem_ = IoProblem::Other;
    int errno_ = 0;
};

// The text as read line by line: a line ends at CR LF or a lone CR, a lone LF belongs to
// its line, and every line is followed by CR LF.
std::u16string JoinLines(std::u16string_view text);

inline constexpr std::uint64_t kMaxTextFileBytes = 256ull << 20;
// Reads a whole text file line by line, detecting its encoding. Throws IoError, for anything
// that is not a regular file (a FIFO, a device, a folder) too.
std::u16string ReadTextFile(const std::string& path, std::uint64_t max_bytes = kMaxTextFileBytes);

// A text file as read, with what a reader should be told about it.
struct LoadedText {
    std::u16string text;        // line by line, as ReadTextFile gives it
    text::Encoding encoding;    // the encoding it was read in
    std::size_t bad_bytes = 0;  // bytes that did not decode and became U+FFFD
};
LoadedText LoadTextFile(const std::string& path, std::uint64_t max_bytes = kMaxTextFileBytes);
std::string ReadFileBytes(const std::string& path, std::uint64_t max_bytes = kMaxTextFileBytes);

// Writes a file anew in code page 932, in large blocks; once closed it holds exactly what was
// written. Throws IoError; after a failure the file is closed and holds what was written so far.
// Only a regular file of the user's own with one name is written (or a new one created): a
// symbolic link, a FIFO, a device, another user's file or a hard link is refused untouched.
// The working files are the only files written here: the file is made, or left, readable and
// writable by the user alone (mode 0600), whatever the umask.
class Cp932FileWriter {
public:
    explicit Cp932FileWriter(const std::string& path);
    ~Cp932FileWriter();
    Cp932FileWriter(const Cp932FileWriter&) = delete;
    Cp932FileWriter& operator=(const Cp932FileWriter&) = delete;

    // Writes text with every CR LF written as line_break; between_pieces, when given, is called
    // after each piece of a long text (a few hundred thousand characters) is written.
    void Write(std::u16string_view text, std::string_view line_break = "\r\n",
               const std::function<void()>& between_pieces = {});
    // Writes bytes already encoded.
    void WriteEncoded(std::string_view bytes);
    void Close();

private:
    void WriteAll(std::string_view bytes);
    void Flush();
    void Abandon();
    [[noreturn]] void Fail(int err);

    std::string path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::string buffer_;
};

}  // namespace sorina
