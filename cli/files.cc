#include "cli/files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "cli/errors.h"
#include "engine/messages.h"

namespace sorina::cli {
namespace {

// "cannot open 'NAME': why", a whole sentence for each verb so that each is translated.
std::string Cannot(const std::string& what, const std::string& name, int error) {
    const char* why = std::strerror(error);
    if (what == "open") return Fill("cannot open '%1': %2", {name, why});
    if (what == "read") return Fill("cannot read '%1': %2", {name, why});
    return Fill("cannot write '%1': %2", {name, why});
}

[[noreturn]] void Fail(const std::string& what, const std::string& name, int error) {
    throw CliError(kExitIo, Cannot(what, name, error));
}

// An input's failure, which ends that input only.
[[noreturn]] void FailInput(const std::string& what, const std::string& name, int error) {
    throw InputError(Cannot(what, name, error));
}

// The temporary output file, for a signal that ends the run before Commit.
char g_temp_path[PATH_MAX + 1];
volatile sig_atomic_t g_temp_armed = 0;

extern "C" void RemoveTempAndDie(int sig) {
    if (g_temp_armed) unlink(g_temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

void ArmTemp(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
    g_temp_armed = 1;
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction current {};
        sigaction(sig, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // left ignored, as the caller wants
        struct sigaction sa {};
        sa.sa_handler = RemoveTempAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void DisarmTemp() { g_temp_armed = 0; }

RegularFileId IdOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, st.st_dev, st.st_ino};
}

bool IsPipe(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// A pipe's buffer as large as the system lets a user make it: at the default 64 KiB, each
// side waits on the other every 64 KiB and a copy through it runs at a third of the speed.
void WidenPipe(int fd) {
    if (!IsPipe(fd)) return;
    constexpr int kPipeBytes = 1 << 20;
    const int now = fcntl(fd, F_GETPIPE_SZ);
    // Refused past the user's share of pipe memory; the pipe then works as it was.
    if (now >= 0 && now < kPipeBytes) (void)fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

// The most one system call moves through a pipe. The kernel copies a call's bytes with the
// pipe locked, so the program at the other end waits for all of a large one; in pieces of
// this size the two copy by turns, and through a pipe at each end the run took a fifth less.
constexpr std::size_t kPipeStep = 1 << 17;

// Whether a read of fd would return at once.
bool ReadyNow(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (true) {
        const int n = poll(&p, 1, 0);
        if (n >= 0) return n == 1;
        if (errno != EINTR) return false;
    }
}

bool AllDigits(std::string_view s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The descriptor of our own that path names (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a
// link to one), if it names one. Opening such a path would open the file behind it afresh,
// at its start and without O_APPEND, and replacing it would replace that file.
std::optional<int> NamedDescriptor(std::string path) {
    const std::string own = "/proc/" + std::to_string(getpid()) + "/";
    for (int hops = 0; hops < 40; ++hops) {
        const std::size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (AllDigits(base)) {
            if (char* resolved = realpath(dir.c_str(), nullptr)) {
                const std::string real = resolved;
                std::free(resolved);
                // The process's /proc/PID/fd, or one of its threads' /proc/PID/task/TID/fd.
                if (real.starts_with(own)) {
                    std::string_view rest = std::string_view(real).substr(own.size());
                    if (rest == "fd") return std::stoi(base);
                    if (rest.starts_with("task/") && rest.ends_with("/fd")) {
                        rest = rest.substr(5, rest.size() - 5 - 3);
                        if (AllDigits(rest)) return std::stoi(base);
                    }
                }
            }
        }
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return std::nullopt;
        const std::string to(link, static_cast<std::size_t>(n));
        path = to.starts_with('/') || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return std::nullopt;
}

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

RegularFileId RegularFileOf(const std::string& path) {
    if (path == "-") return IdOf(STDIN_FILENO);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, st.st_dev, st.st_ino};
}

InputFile::InputFile(const std::string& path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) FailInput("open", path, errno);
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    id_ = IdOf(fd_);
    if (id_.regular) {
        struct stat st {};
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        if (fstat(fd_, &st) == 0 && at >= 0) {
            size_at_open_ = static_cast<std::uint64_t>(std::max<off_t>(st.st_size - at, 0));
            start_ = at;
        }
    }
    pipe_ = !id_.regular && IsPipe(fd_);
    if (pipe_) WidenPipe(fd_);
}

InputFile::~InputFile() {
    if (fd_ > STDIN_FILENO) close(fd_);
}

std::size_t InputFile::ReadOnce(char* buffer, std::size_t size) {
    while (true) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) FailInput("read", name_, errno);
    }
}

void InputFile::Rewind(std::uint64_t offset) {
    if (lseek(fd_, start_ + static_cast<off_t>(offset), SEEK_SET) < 0) FailInput("read", name_, errno);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    const std::size_t step = pipe_ ? kPipeStep : size;
    std::size_t got = ReadOnce(buffer, std::min(size, step));
    // A pipe gives what its writer has put in so far, often a small part of the buffer:
    // what is already there is taken too, so that large buffers reach the translation (and
    // its threads); nothing waits for more, so text that comes slowly still goes on at once.
    // A pipe's end is read again as its end.
    if (pipe_)
        while (got != 0 && got < size && ReadyNow(fd_)) {
            const std::size_t n = ReadOnce(buffer + got, std::min(size - got, step));
            if (n == 0) break;
            got += n;
        }
    return got;
}

bool Output::IsTerminal() const { return isatty(fd_) == 1; }

Output::Output(const std::string& path) : name_(path.empty() ? "standard output" : path) {
    if (path.empty()) {
        fd_ = STDOUT_FILENO;
        direct_id_ = IdOf(fd_);
        WidenPipe(fd_);
        pipe_ = IsPipe(fd_);
        return;
    }
    if (const std::optional<int> fd = NamedDescriptor(path)) {
        // A copy shares the file offset and O_APPEND of the original.
        fd_ = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) Fail("write", path, errno);
        close_fd_ = true;
        direct_id_ = IdOf(fd_);
        WidenPipe(fd_);
        pipe_ = IsPipe(fd_);
        return;
    }
    // Through a symbolic link, the file it names is the one replaced.
    std::string target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) Fail("write", path, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) Fail("open", path, errno);
        close_fd_ = true;
        direct_id_ = IdOf(fd_);
        WidenPipe(fd_);
        pipe_ = IsPipe(fd_);
        return;
    }
    if (exists) {
        mode_ = st.st_mode & 07777;
        replaced_ = {true, st.st_dev, st.st_ino};
        replaced_size_ = static_cast<std::uint64_t>(st.st_size);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
    target_ = target;
    const std::string dir = DirOf(target);
    fd_ = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // Linking it in place needs /proc; without that, or where the file system has no
    // O_TMPFILE, the new file is named from the start (and a real error shows there).
    if (fd_ >= 0 && access(("/proc/self/fd/" + std::to_string(fd_)).c_str(), F_OK) != 0) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) {
        unnamed_ = true;
    } else {
        OpenNamedTemp();
    }
    close_fd_ = true;
    if (exists && fchown(fd_, st.st_uid, st.st_gid) != 0) {
        // Owning another user's file needs privileges; the file is still written.
    }
}

void Output::OpenNamedTemp() {
    std::string temp = DirOf(target_) + "." + BaseOf(target_) + ".sorina-tr-XXXXXX";
    fd_ = mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("write", name_, errno);
    temp_ = temp;
    ArmTemp(temp_);
}

// The old file's pages in memory are dropped when it goes (the rename's job otherwise, on
// the run's last step); the disk keeps its contents until then. Not while it is read.
void Output::ForgetReplacedPages(const std::vector<RegularFileId>& inputs) {
    // A short file's few pages cost the rename less than a thread of their own.
    if (!replaced_.regular || replaced_size_ < kForgetLeast) return;
    for (const RegularFileId& input : inputs)
        if (input.SameFileAs(replaced_)) return;
    const int old = open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0) return;
    if (!IdOf(old).SameFileAs(replaced_)) {
        close(old);
        return;
    }
    forgetting_ = std::thread([old] {
        (void)posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
        close(old);
    });
}

Output::~Output() {
    if (forgetting_.joinable()) forgetting_.join();
    if (close_fd_ && fd_ >= 0) close(fd_);
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        DisarmTemp();
    }
}

void Output::Write(std::span<const std::string_view> spans) {
    std::vector<iovec> left;
    left.reserve(spans.size());
    for (const std::string_view span : spans)
        if (!span.empty()) left.push_back({const_cast<char*>(span.data()), span.size()});
    for (std::size_t first = 0; first < left.size();) {
        // Into a pipe, at most kPipeStep bytes a call: the last span taken is shortened for it.
        const std::size_t most = pipe_ ? kPipeStep : SIZE_MAX;
        std::size_t count = 0, total = 0;
        while (first + count < left.size() && count < IOV_MAX && total < most) total += left[first + count++].iov_len;
        iovec& last = left[first + count - 1];
        const std::size_t cut = total > most ? total - most : 0;
        last.iov_len -= cut;
        const ssize_t n = writev(fd_, left.data() + first, static_cast<int>(count));
        last.iov_len += cut;
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", name_, errno);
        }
        written_ += static_cast<std::uint64_t>(n);
        // A short write goes on where it stopped.
        for (auto done = static_cast<std::size_t>(n); done != 0;) {
            const std::size_t step = std::min(done, left[first].iov_len);
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + step;
            left[first].iov_len -= step;
            done -= step;
            if (left[first].iov_len == 0) ++first;
        }
    }
    if (replaced_.regular && written_ - handed_ >= kWritebackStep) {
        // Renaming over a file makes ext4 hand all the new file's data to the disk first
        // (and wait on the disk's queue for it); handed over as it is written, little is left
        // then. This only starts the writing; nothing here waits for it.
        (void)sync_file_range(fd_, static_cast<off64_t>(handed_), static_cast<off64_t>(written_ - handed_),
                              SYNC_FILE_RANGE_WRITE);
        handed_ = written_;
    }
}

// Gives the unnamed file a name: the target's own when there is none (true), else a
// temporary one beside it, for rename to put in place.
bool Output::LinkIntoPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) Fail("write", name_, errno);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    const std::string prefix = DirOf(target_) + "." + BaseOf(target_) + ".sorina-tr-";
    for (int tries = 0; tries < 100; ++tries) {
        std::string temp = prefix;
        for (int k = 0; k < 6; ++k) temp += kLetters[random() % (sizeof kLetters - 1)];
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = temp;
            ArmTemp(temp_);
            return false;
        }
        if (errno != EEXIST) Fail("write", name_, errno);
    }
    Fail("write", name_, EEXIST);
}

void Output::Commit() {
    if (target_.empty()) {
        if (close_fd_) {
            const int fd = fd_;
            fd_ = -1;
            if (close(fd) != 0) Fail("write", name_, errno);
        }
        return;
    }
    if (forgetting_.joinable()) forgetting_.join();
    if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail("write", name_, errno);
    const bool in_place = unnamed_ && LinkIntoPlace();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        const int error = errno;
        if (in_place) unlink(target_.c_str());
        Fail("write", name_, error);
    }
    if (in_place) return;
    if (rename(temp_.c_str(), target_.c_str()) != 0) Fail("write", name_, errno);
    temp_.clear();
    DisarmTemp();
}

}  // namespace sorina::cli
