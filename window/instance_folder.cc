#include "window/instance_folder.h"

#include <cstdlib>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include "window/app_folder.h"

namespace sorina::window {

InstanceFolder::InstanceFolder(const QString& appFolder) : lock_(appFolder + u'/' + QString::fromLatin1(kLockName)) {
    // A window may stay open for days: only a lock whose process has gone counts as stale.
    lock_.setStaleLockTime(0);
    if (lock_.tryLock(0)) {
        first_ = true;
        path_ = appFolder;
        return;
    }
    QByteArray own = QFile::encodeName(PerUserFolder() + QStringLiteral("/window-XXXXXX"));
    if (::mkdtemp(own.data())) {
        path_ = QFile::decodeName(own);
        return;
    }
    own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/sorina-window-XXXXXX"));
    if (!::mkdtemp(own.data())) throw std::runtime_error("no folder for this window's working files");
    path_ = QFile::decodeName(own);
}

InstanceFolder::~InstanceFolder() {
    // rmdir alone: a folder something else has put files in stays as it is.
    if (!first_) QDir().rmdir(path_);
}

}  // namespace sorina::window
