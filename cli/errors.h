// How sorina-tr ends: its exit codes and the error that carries one, and how its messages
// show the names in them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sorina::cli {

// The exit codes; --help lists them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIo = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUndecodable = 3;
inline constexpr int kExitUnencodable = 4;
inline constexpr int kExitNoReading = 5;

// A failure that ends the run; what() is the message for standard error.
class CliError : public std::runtime_error {
public:
    CliError(int exit_code, const std::string& message) : std::runtime_error(message), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

// An input that cannot be opened or read, or that is the output: the run reports it and goes
// on with the next, as cat does, and ends with exit code 1.
class InputError : public CliError {
public:
    explicit InputError(const std::string& message) : CliError(kExitIo, message) {}
};

// text as standard error shows it: control characters (C0, DEL, C1) and bytes that are not
// UTF-8 as \xHH, byte by byte, and a backslash as \\, so that a file name cannot move the
// cursor, clear the screen or pass for another.
std::string EscapeControls(std::string_view text);

}  // namespace sorina::cli
