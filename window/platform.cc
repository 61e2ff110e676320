/*
 * Carries out the window's desktop services with Qt: beeps, message and input boxes, the
 * clipboard, file dialogs and browser panes. Each service but the last is a small class behind an
 * interface, and QtPlatform owns one of each. Get lends out pointers to them, so a QtPlatform must
 * outlive the use of any Platform taken from it. The boxes and dialogs block their caller until
 * the user closes them.
 */
#include "window/platform.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "window/common_dialog.h"
#include "window/web_pane.h"

namespace sorina::window {

// Compares the whole number, not its bits: 48 gives Warning, but 49 falls through to NoIcon.
int MessageBoxIconForStyle(int style) {
    switch (style) {
        case 16: return QMessageBox::Critical;
        case 48: return QMessageBox::Warning;
        case 64: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

namespace {

QString TitleOrApp(const QString& title) { return title.isEmpty() ? kAppTitle : title; }

class QtBeeper final : public Beeper {
public:
    void Beep() override { QApplication::beep(); }
};

class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(QWidget* parent, const QString& text, int style, const QString& title) override {
        QMessageBox box(static_cast<QMessageBox::Icon>(MessageBoxIconForStyle(style)), TitleOrApp(title), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }
};

class QtInputBoxes final : public InputBoxes {
public:
    // Cancelling gives a null QString; a caller that tests only isEmpty() can't tell it from OK on
    // an empty line.
    QString Ask(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText) override {
        bool ok = false;
        QString text = QInputDialog::getText(parent, TitleOrApp(title), prompt, QLineEdit::Normal, defaultText, &ok);
        return ok ? text : QString();
    }
};

class QtClipboard final : public Clipboard {
public:
    void Clear() override { QApplication::clipboard()->clear(); }
    void SetText(const QString& text) override { QApplication::clipboard()->setText(text); }
};

// Qt's own dialog, with the one check of the flags it lacks: the folder of a typed name
// must exist before the dialog may close.
class FlaggedFileDialog final : public QFileDialog {
public:
    FlaggedFileDialog(QWidget* parent, int flags) : QFileDialog(parent), flags_(flags) {}

    // Returning without the base call keeps the dialog open with the typed name in place. A new
    // name in an existing folder passes; the same name under a folder that doesn't exist brings
    // the warning. An empty selection goes straight on to Qt's own handling.
    void accept() override {
        const QStringList files = selectedFiles();
        if ((flags_ & kPathMustExist) && !files.isEmpty()) {
            const QFileInfo chosen(files.first());
            if (!chosen.exists() && !QFileInfo(chosen.absolutePath()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     chosen.filePath() + QStringLiteral("\nパスが存在しません。\n"
                                                                        "パスが正しいかどうか確認してください。"));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    // Only kPathMustExist is read from here; QtFileDialogs turns other flags into Qt options
    // before the dialog opens.
    int flags_;
};

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> Show(QWidget* parent, const FileDialogRequest& r) override {
        FlaggedFileDialog dialog(parent, r.flags);
        // The folder check sits in accept(), which Qt's widget dialog calls before closing; a
        // native dialog would do its own closing.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Qt's dialog has no read-only check box, so the hide flag (4) holds by itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(r.flags & kOverwritePrompt));
        dialog.setAcceptMode(r.mode == FileDialogRequest::Mode::Save ? QFileDialog::AcceptSave
                                                                     : QFileDialog::AcceptOpen);
        dialog.setFileMode((r.flags & kFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // Has to follow the setFileMode above, since Directory replaces whichever mode
        // kFileMustExist chose.
        if (r.mode == FileDialogRequest::Mode::Folder) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
        }
        dialog.setWindowTitle(r.title);
        if (!r.nameFilters.isEmpty()) dialog.setNameFilters(r.nameFilters);
        // The folder is set before the name, so that a bare startName is looked up in initDir.
        // Empty fields leave Qt's defaults alone.
        if (!r.initDir.isEmpty()) dialog.setDirectory(r.initDir);
        if (!r.startName.isEmpty()) dialog.selectFile(r.startName);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        return files.first();
    }
};

}  // namespace

struct QtPlatform::Pieces {
    QtBeeper beeper;
    QtMessageBoxes messages;
    QtInputBoxes input;
    QtClipboard clipboard;
    QtFileDialogs fileDialogs;
};

QtPlatform::QtPlatform() : pieces_(std::make_unique<Pieces>()) {}
// Defaulted here, where Pieces is complete, because unique_ptr needs the full type to delete it.
QtPlatform::~QtPlatform() = default;

// Every Platform from the same QtPlatform points at the same five objects and owns none of them.
Platform QtPlatform::Get() {
    Platform p;
    p.beeper = &pieces_->beeper;
    p.messages = &pieces_->messages;
    p.input = &pieces_->input;
    p.clipboard = &pieces_->clipboard;
    p.fileDialogs = &pieces_->fileDialogs;
    // Captures nothing, so unlike the pointers it doesn't depend on this QtPlatform; each call
    // makes a new WebPane, handed over to the caller.
    p.makeBrowser = [](QWidget* parent) { return std::make_unique<WebPane>(parent); };
    return p;
}

}  // namespace sorina::window
