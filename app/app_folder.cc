#include "app/app_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace sorina::app {

namespace {

// Permissions alone say little (root may write anywhere, a read-only mount refuses everyone):
// trying to create a file is the answer that counts.
bool CanCreateFilesIn(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(folder + QStringLiteral("/.sorina-probe-XXXXXX"));
    return probe.open();
}

// Another user able to write in the folder could plant a link where a working file goes.
bool OnlyOursToChange(const QString& folder) {
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder made if need be, or tightened if it is ours and looser: true when it is then a
// folder of this user's that nobody else may enter.
bool MakePrivate(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

QString WithoutTrailingSeparator(QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

// The folders the system's packages install programs in: root owns them and may write there,
// but a program's working files have no place among the system's.
bool SystemFolder(const QString& folder) {
    const QString path = QFileInfo(folder).canonicalFilePath();
    for (const char* prefix : {"/usr", "/opt", "/bin", "/sbin", "/lib"}) {
        const QString p = QString::fromLatin1(prefix);
        if (path == p || path.startsWith(p + u'/')) return true;
    }
    return false;
}

QMutex madeLock;
QStringList& Made() {
    static QStringList made;
    return made;
}

}  // namespace

bool MadeForThisRun(const QString& folder) {
    QMutexLocker locked(&madeLock);
    return Made().contains(folder);
}

QString ChooseAppFolder(const QString& programFolder) {
    if (!SystemFolder(programFolder) && OnlyOursToChange(programFolder) && CanCreateFilesIn(programFolder))
        return WithoutTrailingSeparator(programFolder);
    return PerUserFolder();
}

QString PerUserFolder() {
    const QString data =
        WithoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (MakePrivate(data)) return data;
    // The per-user folder is someone else's: a fresh private folder for this run instead.
    QByteArray fresh = QFile::encodeName(QDir::tempPath() + QStringLiteral("/sorina-XXXXXX"));
    if (::mkdtemp(fresh.data())) {
        const QString made = QFile::decodeName(fresh);
        QMutexLocker locked(&madeLock);
        Made() << made;
        return made;
    }
    // Nothing private to be had: the writer still refuses any file planted there.
    return data;
}

}  // namespace sorina::app
