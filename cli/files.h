// Reading the inputs and writing the output of sorina-tr, failures as CliError (exit code 1):
// an input's as InputError.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sorina::cli {

// Which regular file a descriptor reads or writes, to tell an input that is the output.
struct RegularFileId {
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool SameFileAs(const RegularFileId& o) const { return regular && o.regular && dev == o.dev && ino == o.ino; }
};

// The regular file that an input's path ("-": standard input) names now, if it is one.
RegularFileId RegularFileOf(const std::string& path);

class InputFile {
public:
    // "-" is standard input.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to size bytes, 0 at the end: from a pipe, all that is in it up to size.
    std::size_t Read(char* buffer, std::size_t size);
    // Reads on from offset bytes past where reading began; only for a regular file.
    void Rewind(std::uint64_t offset);
    const std::string& name() const { return name_; }
    const RegularFileId& id() const { return id_; }
    // A regular file's bytes from where reading begins to its end, as it was opened; empty
    // for others.
    std::optional<std::uint64_t> size_at_open() const { return size_at_open_; }

private:
    std::size_t ReadOnce(char* buffer, std::size_t size);

    std::string name_;
    int fd_ = -1;
    bool pipe_ = false;
    RegularFileId id_;
    std::optional<std::uint64_t> size_at_open_;
    off_t start_ = 0;  // where reading began
};

// Standard output, or a file. A regular file named by path (or a new one) is written as a
// new file beside it that Commit puts in its place, with the old one's mode, so a run that
// fails leaves no partial file and an existing file as it was. The new file has no name
// until then where the file system allows (O_TMPFILE), so that even a run killed outright
// leaves nothing behind; elsewhere it has a hidden temporary name. A path that names a
// descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N) writes through that descriptor, as
// a shell redirect does; a device or pipe is written directly.
class Output {
public:
    // An empty path is standard output.
    explicit Output(const std::string& path);
    ~Output();  // without Commit, the new file is dropped
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The spans one after another, in one system call where they fit.
    void Write(std::span<const std::string_view> spans);
    // Lets the file that Commit replaces go from memory while the run goes on, unless it is
    // one of the inputs (of these, only the regular files count).
    void ForgetReplacedPages(const std::vector<RegularFileId>& inputs);
    void Commit();
    // Whether the output is a terminal, where text is read by a person.
    bool IsTerminal() const;
    // Whether what is written is out of sight until Commit (a new file put in place).
    bool ShownOnCommit() const { return !target_.empty(); }

    // Whether the input is the very file written into as the run goes, whose reading
    // would meet its own output.
    bool WritesInto(const InputFile& input) const { return direct_id_.SameFileAs(input.id()); }

private:
    void OpenNamedTemp();
    bool LinkIntoPlace();

    std::string name_;    // for messages
    std::string target_;  // the file that Commit puts in place; empty when written directly
    std::string temp_;    // the new file's temporary name, while it has one
    int fd_ = -1;
    bool pipe_ = false;  // fd_ is a pipe
    bool close_fd_ = false;
    bool unnamed_ = false;  // fd_ is an O_TMPFILE file
    unsigned mode_ = 0;
    RegularFileId replaced_;  // the file that Commit replaces, if there is one
    std::uint64_t replaced_size_ = 0;
    // The least file whose pages are let go while the run goes on.
    static constexpr std::uint64_t kForgetLeast = 8 << 20;
    // Of the new file: written, and handed to the disk, when it replaces one.
    static constexpr std::uint64_t kWritebackStep = 1 << 20;
    std::uint64_t written_ = 0, handed_ = 0;
    std::thread forgetting_;
    RegularFileId direct_id_;  // of the file written directly
};

}  // namespace sorina::cli
