// How sorina-tr ends: its exit codes and the error that carries one.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace sorina::cli
