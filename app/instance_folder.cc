#include "app/instance_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include "app/app_folder.h"

namespace sorina::app {

namespace {

// The working files; the result page writer and the web command name them alike.
constexpr const char* kKnownFiles[] = {"temp.html", "web.html", InstanceFolder::kLockName};

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool OurName(const char* name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0 || std::strlen(name) != n + 6) return false;
    for (const char* c = name + n; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

bool Known(const char* name) {
    for (const char* k : kKnownFiles)
        if (std::strcmp(name, k) == 0) return true;
    return false;
}

// Hands each name in the folder open as dir, but . and .., to seen; false when it cannot be
// listed. The folder's own descriptor stays open and where it was.
template <typename Seen>
bool ForEachName(int dir, Seen seen) {
    const int listed = ::dup(dir);
    if (listed < 0) return false;
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        return false;
    }
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) seen(e->d_name);
    ::closedir(d);
    return true;
}

// Nothing in the folder but the working files, and the lock among them.
bool HoldsOnlyWorkingFiles(int dir) {
    bool lock = false, other = false;
    const bool listed = ForEachName(dir, [&](const char* name) {
        if (!Known(name)) other = true;
        if (std::strcmp(name, InstanceFolder::kLockName) == 0) lock = true;
    });
    return listed && lock && !other;
}

// The lock as QLockFile writes it: the process id, the application's name, the host's name.
// A lock being written (empty yet), of another host (a home shared over the network) or of a
// process that still runs is not stale, whatever its file lock says.
bool OwnerGone(int lock) {
    char buf[512];
    const ssize_t n = ::pread(lock, buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    buf[n] = 0;
    const std::string text(buf);
    const std::size_t first = text.find('\n');
    if (first == std::string::npos) return false;
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    if (pid <= 0 || end != text.c_str() + first) return false;
    const std::size_t second = text.find('\n', first + 1);
    if (second != std::string::npos) {
        const std::size_t third = text.find('\n', second + 1);
        const std::string host = text.substr(second + 1, third == std::string::npos ? third : third - second - 1);
        if (!host.empty() && host != QSysInfo::machineHostName().toStdString()) return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool RemoveIfEnded(int parent, const char* name) {
    Fd dir{::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) return false;
    struct stat st {};
    if (::fstat(dir.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return false;
    if (!HoldsOnlyWorkingFiles(dir.fd)) return false;
    Fd lock{::openat(dir.fd, InstanceFolder::kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (lock.fd < 0) return false;
    if (::fstat(lock.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Held for as long as the window runs; taken here, it also keeps a second start that
    // sweeps at the same time from this folder.
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0 || !OwnerGone(lock.fd)) return false;
    for (const char* file : kKnownFiles) (void)::unlinkat(dir.fd, file, 0);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int RemoveFoldersOfEndedWindows(const QString& parent, const char* prefix) {
    Fd dir{::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return 0;
    std::vector<std::string> candidates;
    if (!ForEachName(dir.fd, [&](const char* name) {
            if (OurName(name, prefix)) candidates.emplace_back(name);
        }))
        return 0;
    int removed = 0;
    for (const std::string& name : candidates) removed += RemoveIfEnded(dir.fd, name.c_str()) ? 1 : 0;
    return removed;
}

InstanceFolder::InstanceFolder(const QString& appFolder) : lock_(appFolder + u'/' + QString::fromLatin1(kLockName)) {
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    RemoveFoldersOfEndedWindows(perUser, kWindowPrefix);
    RemoveFoldersOfEndedWindows(QDir::tempPath(), kTempWindowPrefix);
    RemoveFoldersOfEndedWindows(QDir::tempPath(), kTempAppPrefix);

    // A window may stay open for days: only a lock whose process has gone counts as stale.
    lock_.setStaleLockTime(0);
    if (lock_.tryLock(0)) {
        first_ = true;
        path_ = appFolder;
        remove_ = MadeForThisRun(appFolder);
        return;
    }
    const QString base = PerUserFolder();
    QByteArray own = QFile::encodeName(base + QStringLiteral("/") + QString::fromLatin1(kWindowPrefix) +
                                       QStringLiteral("XXXXXX"));
    if (MadeForThisRun(base)) {
        path_ = base;  // fresh and private already
    } else if (::mkdtemp(own.data())) {
        path_ = QFile::decodeName(own);
    } else {
        own = QFile::encodeName(QDir::tempPath() + u'/' + QString::fromLatin1(kTempWindowPrefix) +
                                QStringLiteral("XXXXXX"));
        if (!::mkdtemp(own.data())) throw std::runtime_error("no folder for this window's working files");
        path_ = QFile::decodeName(own);
    }
    remove_ = true;
    // What tells a later start that this window still runs; left behind if it is killed.
    ownLock_ = std::make_unique<QLockFile>(path_ + u'/' + QString::fromLatin1(kLockName));
    ownLock_->setStaleLockTime(0);
    (void)ownLock_->tryLock(0);
}

InstanceFolder::~InstanceFolder() {
    if (ownLock_) ownLock_->unlock();
    if (first_) lock_.unlock();
    // rmdir alone: a folder something else has put files in stays as it is.
    if (remove_) QDir().rmdir(path_);
}

}  // namespace sorina::app
