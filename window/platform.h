// The pieces of the desktop the window uses, each behind a small interface with a Qt
// implementation here and a scripted double in testing/.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace sorina::window {

// The application's title, shown by a message or input box that gives none of its own.
inline const QString kAppTitle = QStringLiteral("ソリナ語←→日本語");

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

// Modal message boxes with an OK button alone. Styles: 0 no icon, 16 stop, 48 exclamation,
// 64 information. An empty title shows the application's title.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void Show(QWidget* parent, const QString& text, int style, const QString& title) = 0;
};

// A modal input box; an empty string when cancelled.
class InputBoxes {
public:
    virtual ~InputBoxes() = default;
    virtual QString Ask(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void Clear() = 0;
    virtual void SetText(const QString& text) = 0;
};

// What the file dialog object CD asks of the system's open and save dialogs.
struct FileDialogRequest {
    enum class Mode { Open, Save, Folder };
    Mode mode = Mode::Open;
    int flags = 0;
    QString title;
    QString initDir;
    QStringList nameFilters;  // in Qt's form, "description (*.a *.b)"
    QString startName;        // the file name of the previous use, offered again
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file's full path, or nothing when the dialog was cancelled.
    virtual std::optional<QString> Show(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The browser pane WB.
class BrowserPane {
public:
    virtual ~BrowserPane() = default;
    virtual QWidget* Widget() = 0;
    // Shows the local page at path; it loads after the call returns.
    virtual void Navigate(const QString& path) = 0;
    // The same for a local path; an "about:" address shows the text after "about:" as HTML.
    virtual void Navigate2(const QString& address) = 0;

    // Called when the pane's renderer has ended by itself (a page beyond its memory, a crash):
    // the page is lost and the pane shows nothing until it is given a page again.
    void OnRendererGone(std::function<void()> handler) { rendererGone_ = std::move(handler); }

protected:
    void RendererGone() {
        if (rendererGone_) rendererGone_();
    }

private:
    std::function<void()> rendererGone_;
};

// The whole set, as the window is given it. The pointers outlive the window.
struct Platform {
    Beeper* beeper = nullptr;
    MessageBoxes* messages = nullptr;
    InputBoxes* input = nullptr;
    Clipboard* clipboard = nullptr;
    FileDialogs* fileDialogs = nullptr;
    std::function<std::unique_ptr<BrowserPane>(QWidget* parent)> makeBrowser;
};

// The Qt implementations, for the program itself.
class QtPlatform {
public:
    QtPlatform();
    ~QtPlatform();
    Platform Get();

private:
    struct Pieces;
    std::unique_ptr<Pieces> pieces_;
};

// Qt's message box icon for a style; styles not listed show no icon.
int MessageBoxIconForStyle(int style);

}  // namespace sorina::window
