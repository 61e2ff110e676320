/*
 * Builds a fresh request from the public settings at each showing, so a command must set them
 * beforehand, and hands it to the platform's dialogs.
 */
#include "window/common_dialog.h"

namespace sorina::window {

QStringList ToQtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(u'|');
    // Steps by pairs; a last part without a partner is dropped: "Text|*.txt;*.htm|Rest" gives just
    // "Text (*.txt *.htm)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) patterns << p.trimmed();
        // A piece of only spaces passes SkipEmptyParts and is empty once trimmed.
        patterns.removeAll(QString());
        if (patterns.isEmpty()) continue;
        out << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

void CommonDialog::Show(FileDialogRequest::Mode mode) {
    FileDialogRequest request;
    request.mode = mode;
    request.flags = Flags;
    request.title = DialogTitle;
    request.initDir = InitDir;
    request.nameFilters = ToQtNameFilters(Filter);
    request.startName = FileName;
    const std::optional<QString> chosen = dialogs_.Show(parent_, request);
    // Either way out leaves FileName as it was.
    if (!chosen) {
        if (CancelError) throw DialogCancelled();
        return;
    }
    FileName = *chosen;
}

}  // namespace sorina::window
