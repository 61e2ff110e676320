// Reading the inputs and writing the output of sorina-tr, failures as CliError (exit code 1).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sorina::cli {

class InputFile {
public:
    // "-" is standard input.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to size bytes; 0 at the end.
    std::size_t Read(char* buffer, std::size_t size);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int fd_ = -1;
};

// Standard output, or a file. A regular file (or a new one) is written under a temporary
// name beside it and renamed over it by Commit, so a run that fails leaves no partial file
// and an existing file as it was; a device or pipe is written directly.
class Output {
public:
    // An empty path is standard output.
    explicit Output(const std::string& path);
    ~Output();  // without Commit, removes the temporary file
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(std::string_view bytes);
    void Commit();

private:
    std::string name_;    // for messages
    std::string target_;  // the file that Commit replaces; empty when written directly
    std::string temp_;
    int fd_ = -1;
    bool close_fd_ = false;
    unsigned mode_ = 0;
};

}  // namespace sorina::cli
