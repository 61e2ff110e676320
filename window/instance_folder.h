// Which folder one window's working files go to, so that two windows never share them.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace sorina::window {

// The first window holds a lock in the application folder and keeps its working files
// there, as a single window always has. A window started while that lock is held gets a
// fresh private folder (mode 0700) under the per-user folder instead, removed again when
// this object goes, once the window has deleted its files.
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

private:
    QLockFile lock_;
    QString path_;
    bool first_ = false;
};

}  // namespace sorina::window
