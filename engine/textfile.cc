#include "engine/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/text/cp932.h"
#include "engine/text/encoding.h"
#include "engine/text/utf.h"

namespace sorina {

namespace {

std::string Describe(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

}  // namespace

std::u16string JoinLines(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') continue;
        out.append(text.substr(line_start, i - line_start));
        out += u"\r\n";
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        line_start = i + 1;
    }
    if (line_start < text.size()) {
        out.append(text.substr(line_start));
        out += u"\r\n";
    }
    return out;
}

namespace {

// Clears O_NONBLOCK, which was there only so that opening a FIFO or a device cannot wait.
bool MakeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string ReadFileBytes(const std::string& path, std::uint64_t max_bytes) {
    // A FIFO with no writer would block the open, and any other file that is not regular
    // could feed the read for good: only regular files are read.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) {
        const int err = errno;
        throw IoError(Describe("cannot open", path, err),
                      err == ENOENT || err == ENOTDIR ? IoProblem::Missing : IoProblem::Other, err);
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw IoError(Describe("cannot open", path, errno), IoProblem::Other, errno);
    if (S_ISDIR(st.st_mode)) throw IoError("cannot open " + path + ": a folder", IoProblem::Folder);
    if (!S_ISREG(st.st_mode)) throw IoError("cannot open " + path + ": not a regular file", IoProblem::NotRegular);
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        throw IoError("file too large: " + path, IoProblem::TooLarge);
    if (!MakeBlocking(f.fd)) throw IoError(Describe("cannot open", path, errno), IoProblem::Other, errno);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t got = ::read(f.fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw IoError(Describe("cannot read", path, errno), IoProblem::Other, errno);
        if (got == 0) break;
        // A file that grows while it is read, or one that tells no size (/proc, /sys).
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes)
            throw IoError("file too large: " + path, IoProblem::TooLarge);
        bytes.append(buf, static_cast<std::size_t>(got));
    }
    return bytes;
}

LoadedText LoadTextFile(const std::string& path, std::uint64_t max_bytes) {
    const std::string bytes = ReadFileBytes(path, max_bytes);
    const text::Detected detected = text::DetectEncoding(bytes);
    text::DecodedText decoded = text::DecodeTextCounting(bytes, detected);
    return {JoinLines(decoded.text), detected.encoding, decoded.bad_bytes};
}

std::u16string ReadTextFile(const std::string& path, std::uint64_t max_bytes) {
    return std::move(LoadTextFile(path, max_bytes).text);
}

// The file is opened without truncating it and cut to its new length when it is closed:
// rewriting the pages of the earlier result page in place costs a fraction of freeing them
// all first. A failed write cuts the file too, so no earlier content is left behind.
// The working files sit in a folder another user may have reached first, so the name must
// lead to a plain file of this user's alone: no symbolic link, no FIFO or device (O_NONBLOCK
// keeps a FIFO without a reader from blocking the open), nobody else's file and no second
// name of a file (a hard link). Anything else is refused untouched. The page holds the user's
// text: nobody else may read it, a file left by an earlier version with a looser mode included.
Cp932FileWriter::Cp932FileWriter(const std::string& path) : path_(path) {
    Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)};
    if (f.fd < 0) throw IoError(Describe("cannot write", path, errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw IoError(Describe("cannot write", path, errno));
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        throw IoError("cannot write " + path + ": not a regular file of this user's own with one name");
    if ((st.st_mode & 07777) != 0600 && ::fchmod(f.fd, 0600) != 0) throw IoError(Describe("cannot write", path, errno));
    if (!MakeBlocking(f.fd)) throw IoError(Describe("cannot write", path, errno));
    buffer_.reserve(1 << 20);
    fd_ = f.fd;
    f.fd = -1;
}

Cp932FileWriter::~Cp932FileWriter() {
    if (fd_ >= 0) Abandon();
}

void Cp932FileWriter::Abandon() {
    (void)::ftruncate(fd_, static_cast<off_t>(written_));
    ::close(fd_);
    fd_ = -1;
}

void Cp932FileWriter::Fail(int err) {
    Abandon();
    throw IoError(Describe("cannot write", path_, err));
}

void Cp932FileWriter::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(n < 0 ? errno : EIO);
        written_ += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Cp932FileWriter::Flush() {
    WriteAll(buffer_);
    buffer_.clear();
}

void Cp932FileWriter::Write(std::u16string_view text, std::string_view line_break,
                            const std::function<void()>& between_pieces) {
    if (fd_ < 0) throw IoError("cannot write " + path_ + ": file is closed");
    // Encoded in pieces so the buffer stays small for long texts.
    constexpr std::size_t kPiece = 1 << 18;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t len = std::min(kPiece, text.size() - at);
        // Neither a surrogate pair nor a CR LF is split between two pieces.
        while (at + len < text.size() && (text::IsHighSurrogate(text[at + len - 1]) || text[at + len - 1] == u'\r'))
            ++len;
        text::AppendCp932(text.substr(at, len), buffer_, line_break, text::Cp932Changed::kCharRef);
        if (buffer_.size() >= (1 << 20)) Flush();
        at += len;
        if (between_pieces && at < text.size()) between_pieces();
    }
}

void Cp932FileWriter::WriteEncoded(std::string_view bytes) {
    if (fd_ < 0) throw IoError("cannot write " + path_ + ": file is closed");
    Flush();
    WriteAll(bytes);
}

void Cp932FileWriter::Close() {
    if (fd_ < 0) throw IoError("cannot write " + path_ + ": file is closed");
    Flush();
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoError(Describe("cannot write", path_, errno));
}

}  // namespace sorina
