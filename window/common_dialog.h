// The file dialog object CD: the settings a command gives it, the open and save dialogs,
// and the file name it keeps between uses.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "window/platform.h"

namespace sorina::window {

// Flag values the commands use.
inline constexpr int kOverwritePrompt = 2;   // ask before replacing an existing file
inline constexpr int kHideReadOnly = 4;      // no read-only check box
inline constexpr int kPathMustExist = 2048;  // the folder of a typed name must exist
inline constexpr int kFileMustExist = 4096;  // the file itself must exist

// A cancelled dialog while CancelError is set.
class DialogCancelled : public std::runtime_error {
public:
    DialogCancelled() : std::runtime_error("the file dialog was cancelled") {}
};

// "description|patterns|description|patterns" (patterns separated by ';') in Qt's form,
// "description (pattern pattern)"; a description without patterns is left out.
QStringList ToQtNameFilters(const QString& filter);

class CommonDialog {
public:
    CommonDialog(FileDialogs& dialogs, QWidget* parent) : dialogs_(dialogs), parent_(parent) {}

    int Flags = 0;
    QString DialogTitle;
    QString InitDir;
    QString Filter;
    bool CancelError = false;
    // The chosen file's full path; kept between uses and offered as the next starting name.
    QString FileName;

    // Throw DialogCancelled on a cancel while CancelError is set.
    void ShowOpen() { Show(FileDialogRequest::Mode::Open); }
    void ShowSave() { Show(FileDialogRequest::Mode::Save); }

private:
    void Show(FileDialogRequest::Mode mode);

    FileDialogs& dialogs_;
    QWidget* parent_;
};

}  // namespace sorina::window
