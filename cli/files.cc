#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "stream.h"

namespace sorina::cli {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& name, int error) {
    throw CliError(kExitIo, "cannot " + what + " '" + name + "': " + std::strerror(error));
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

}  // namespace

InputFile::InputFile(const std::string& path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        return;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail("open", path, errno);
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    if (fd_ > STDIN_FILENO) close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    while (true) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) Fail("read", name_, errno);
    }
}

Output::Output(const std::string& path) : name_(path.empty() ? "standard output" : path) {
    if (path.empty()) {
        fd_ = STDOUT_FILENO;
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
        return;
    }
    if (exists) {
        mode_ = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".sorina-tr-XXXXXX";
    fd_ = mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("write", path, errno);
    close_fd_ = true;
    target_ = target;
    temp_ = temp;
    ArmTemp(temp_);
    if (exists && fchown(fd_, st.st_uid, st.st_gid) != 0) {
        // Owning another user's file needs privileges; the file is still written.
    }
}

Output::~Output() {
    if (close_fd_ && fd_ >= 0) close(fd_);
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        DisarmTemp();
    }
}

void Output::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", name_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Output::Commit() {
    if (temp_.empty()) {
        if (close_fd_) {
            const int fd = fd_;
            fd_ = -1;
            if (close(fd) != 0) Fail("write", name_, errno);
        }
        return;
    }
    if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail("write", name_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail("write", name_, errno);
    if (rename(temp_.c_str(), target_.c_str()) != 0) Fail("write", name_, errno);
    temp_.clear();
    DisarmTemp();
}

}  // namespace sorina::cli
