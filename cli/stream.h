// One input's translation as a stream: encoding detection, byte-order marks, sequences split
// across buffers, and the errors and warnings of bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/kana.h"
#include "cli/translator.h"

namespace sorina::cli {

// The exit codes; --help lists them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIo = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUndecodable = 3;
inline constexpr int kExitUnencodable = 4;

// A failure that ends the run; what() is the message for standard error.
class CliError : public std::runtime_error {
public:
    CliError(int exit_code, const std::string& message)
        : std::runtime_error(message), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

// Bytes written but not yet handed on; grows without zero-filling.
class OutputBuffer {
public:
    // Room for at least n more bytes, at the end of what is there.
    std::uint8_t* Reserve(std::size_t n);
    void CommitTo(std::uint8_t* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    std::string_view View() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }
    void Clear() { size_ = 0; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct StreamOptions {
    Direction direction = Direction::JtoA;
    std::optional<Encoding> from;  // empty: detect
    std::optional<Encoding> to;    // empty: the input's
    bool strict = false;
    Simd simd = BestSimd();
};

class StreamTranslator {
public:
    // Detection looks at this much input from its first byte that is not ASCII.
    static constexpr std::size_t kDetectionWindow = 1 << 20;
    // Warnings about bad bytes shown per input; the rest are counted at the end.
    static constexpr int kMaxWarnings = 10;

    using WarningSink = std::function<void(const std::string&)>;

    // name is how messages call the input.
    StreamTranslator(const StreamOptions& options, std::string name, WarningSink warn);

    // Appends the translation of the next bytes of the input to out. Throws CliError.
    void Feed(std::string_view bytes, OutputBuffer& out);
    // The input has ended: translates what is held back. Throws CliError.
    void Finish(OutputBuffer& out);

    // The input's encoding; empty while all of it has been ASCII.
    std::optional<Encoding> input_encoding() const;
    std::uint64_t replaced_count() const { return replaced_; }

private:
    enum class Phase { kSniff, kAscii, kWindow, kRun };

    void Process(std::string_view bytes, bool final, OutputBuffer& out);
    void Start(Encoding from);
    void PassAscii(std::string_view bytes, OutputBuffer& out);
    // Translates bytes; returns how many at the end were left for more input.
    std::size_t Run(std::string_view bytes, bool final, OutputBuffer& out);
    void RunWithCarry(std::string_view bytes, bool final, OutputBuffer& out);
    void BadBytes(const std::uint8_t* p, std::uint32_t n);

    StreamOptions options_;
    std::string name_;
    WarningSink warn_;
    Phase phase_;
    std::unique_ptr<ByteTranslator> translator_;
    bool guessed_from_window_ = false;
    std::string held_;  // the start while sniffing, the window, or an incomplete sequence
    std::uint64_t offset_ = 0;  // input bytes translated so far
    TextPosition position_;
    std::uint64_t replaced_ = 0;
};

}  // namespace sorina::cli
