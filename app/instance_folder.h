// Which folder one window's working files go to, so that two windows never share them.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace sorina::app {

// The first window holds a lock in the application folder and keeps its working files
// there, as a single window always has. A window started while that lock is held gets a
// fresh private folder (mode 0700) under the per-user folder instead, with a lock of its own,
// removed again when this object goes, once the window has deleted its files; so is an
// application folder made for this run alone under the temporary folder. At the start the
// folders of windows that ended without removing theirs (killed) are removed.
class InstanceFolder {
public:
    explicit InstanceFolder(const QString& appFolder);
    ~InstanceFolder();
    InstanceFolder(const InstanceFolder&) = delete;
    InstanceFolder& operator=(const InstanceFolder&) = delete;

    QString Path() const { return path_; }
    // True for the window that holds the application folder's lock.
    bool First() const { return first_; }

    static constexpr const char* kLockName = "sorina.lock";
    // The names of the folders a window makes: prefix and six letters or digits.
    static constexpr const char* kWindowPrefix = "window-";         // under the per-user folder
    static constexpr const char* kTempWindowPrefix = "sorina-window-";  // under the temporary folder
    static constexpr const char* kTempAppPrefix = "sorina-";         // ditto, the fallback of PerUserFolder

private:
    QLockFile lock_;
    std::unique_ptr<QLockFile> ownLock_;  // in a folder of the window's own
    QString path_;
    bool first_ = false;
    bool remove_ = false;  // the folder goes with the window
};

// Removes from parent the folders of windows that have ended, named prefix and six letters or
// digits: folders of this user's alone (not a symbolic link) that hold nothing but the working
// files and a lock that no process holds and whose process, on this host, is gone. Anything
// else is left as it is. Returns how many were removed.
int RemoveFoldersOfEndedWindows(const QString& parent, const char* prefix);

}  // namespace sorina::app
