#include "app_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace sorina::window {

namespace {

// Permissions alone say little (root may write anywhere, a read-only mount refuses everyone):
// trying to create a file is the answer that counts.
bool CanCreateFilesIn(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(folder + QStringLiteral("/.sorina-probe-XXXXXX"));
    return probe.open();
}

QString WithoutTrailingSeparator(QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

}  // namespace

QString ChooseAppFolder(const QString& programFolder) {
    if (CanCreateFilesIn(programFolder)) return WithoutTrailingSeparator(programFolder);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(data);
    return WithoutTrailingSeparator(data);
}

}  // namespace sorina::window
