// Text in code page 932 (Shift_JIS as Windows writes it) and UTF-8, and the text files made of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorina {

// A file that cannot be read or written; what() names the file and the reason.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Code page 932 tables, built once from glibc iconv's "CP932" at first use.
struct Cp932Tables {
    // Bytes of a BMP code unit: below 0x100 one byte, else lead << 8 | trail;
    // kUnmapped when code page 932 has no form for it.
    static constexpr std::uint16_t kUnmapped = 0xFFFF;
    std::array<std::uint16_t, 0x10000> encode;
    // A single byte's character, or kNoChar; lead bytes have kLead.
    static constexpr char16_t kNoChar = 0xFFFF;
    static constexpr char16_t kLead = 0xFFFE;
    std::array<char16_t, 0x100> single;
    // (lead << 8 | trail) to its character, or kNoChar.
    std::array<char16_t, 0x10000> pair;
};
const Cp932Tables& Cp932();

inline constexpr char16_t kReplacement = 0xFFFD;

// Bytes that do not decode become U+FFFD; a bad trail byte is read again as a character of its own.
std::u16string DecodeCp932(std::string_view bytes);
// The index of the first code unit code page 932 cannot carry (a lone or paired surrogate
// counts as one), if any.
std::optional<std::size_t> FirstUnencodableCp932(std::u16string_view text);
// Code page 932 bytes; what it cannot carry is written as a numeric character reference.
// With html_breaks, every CR LF is written as "<br>" CR LF.
std::string EncodeCp932WithCharRefs(std::u16string_view text, bool html_breaks = false);
void AppendCp932WithCharRefs(std::u16string_view text, std::string& out, bool html_breaks = false);

std::u16string DecodeUtf8(std::string_view bytes);  // bad sequences become U+FFFD
std::string EncodeUtf8(std::u16string_view text);   // lone surrogates become U+FFFD
bool IsValidUtf8(std::string_view bytes);

enum class TextEncoding { Cp932, Utf8, Utf8Bom, Utf16LE, Utf16BE };
// A UTF-8 or UTF-16 byte-order mark, or valid UTF-8 holding a multi-byte sequence; else code page 932.
TextEncoding DetectEncoding(std::string_view bytes);
// Decodes the whole of bytes, byte-order mark left out.
std::u16string DecodeText(std::string_view bytes, TextEncoding encoding);

// The text as read line by line: a line ends at CR LF or a lone CR, a lone LF belongs to
// its line, and every line is followed by CR LF.
std::u16string JoinLines(std::u16string_view text);

inline constexpr std::uint64_t kMaxTextFileBytes = 256ull << 20;
// Reads a whole text file line by line, detecting its encoding. Throws IoError, for anything
// that is not a regular file (a FIFO, a device, a folder) too.
std::u16string ReadTextFile(const std::string& path, std::uint64_t max_bytes = kMaxTextFileBytes);
std::string ReadFileBytes(const std::string& path, std::uint64_t max_bytes = kMaxTextFileBytes);

// Writes a file anew in code page 932, in large blocks; once closed it holds exactly what was
// written. Throws IoError; after a failure the file is closed and holds what was written so far.
// Only a regular file of the user's own with one name is written (or a new one created): a
// symbolic link, a FIFO, a device, another user's file or a hard link is refused untouched.
class Cp932FileWriter {
public:
    explicit Cp932FileWriter(const std::string& path);
    ~Cp932FileWriter();
    Cp932FileWriter(const Cp932FileWriter&) = delete;
    Cp932FileWriter& operator=(const Cp932FileWriter&) = delete;

    void Write(std::u16string_view text);
    // Writes text with every CR LF turned into "<br>" CR LF.
    void WriteWithBreaks(std::u16string_view text);
    // Writes bytes already encoded.
    void WriteEncoded(std::string_view bytes);
    void Close();

private:
    void Put(std::u16string_view text, bool breaks);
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
