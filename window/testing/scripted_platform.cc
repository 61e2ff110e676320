/*
 * Answers the window's requests for boxes, input and files without opening a dialog, so a test
 * runs unattended. Get() hands out pointers to the ScriptedPlatform's own members, which must
 * therefore outlive the window. Tests queue answers before the call that takes them, then read the
 * journal through Entries().
 */
#include "window/testing/scripted_platform.h"

#include <QApplication>
#include <QClipboard>
#include <memory>

#include "window/web_pane.h"

namespace sorina::window::testing {

void ScriptedMessageBoxes::Show(QWidget*, const QString& text, int style, const QString& title) {
    // Title and text are filled in by one arg call, so a "%3" inside the title stays as it is.
    journal_ << QStringLiteral("box:%1:%2:%3").arg(style).arg(title, text);
    if (whileOpen) whileOpen();
}

QString ScriptedInputBoxes::Ask(QWidget*, const QString& prompt, const QString& title, const QString& defaultText) {
    journal_ << QStringLiteral("input:") + prompt;
    lastDefault = defaultText;
    lastTitle = title;
    if (answers.empty()) return QString();
    QString a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<QString> ScriptedFileDialogs::Show(QWidget*, const FileDialogRequest& request) {
    requests.push_back(request);
    const char* kind = request.mode == FileDialogRequest::Mode::Open   ? "open:"
                       : request.mode == FileDialogRequest::Mode::Save ? "save:"
                                                                       : "folder:";
    journal_ << QString::fromLatin1(kind) + request.title;
    // Runs before the script is looked at, so the hook can still queue the answer to this very
    // dialog.
    if (whileOpen) whileOpen();
    if (answers.empty()) return std::nullopt;
    // Nothing means Cancel, while an empty path is still a chosen path; both are read before
    // pop_front destroys the element.
    const bool cancel = !answers.front().has_value();
    QString path = answers.front().value_or(QString());
    answers.pop_front();
    if (cancel) return std::nullopt;
    return path;
}

namespace {

class RealClipboard final : public Clipboard {
public:
    void Clear() override { QApplication::clipboard()->clear(); }
    void SetText(const QString& text) override { QApplication::clipboard()->setText(text); }
};

RealClipboard& TheRealClipboard() {
    static RealClipboard c;
    return c;
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() = default;

Platform ScriptedPlatform::Get() {
    Platform p;
    p.beeper = &beeper;
    p.messages = &messages;
    p.input = &input;
    // Both flags are read here, so setting them after Get() does not change a Platform already
    // handed out.
    p.clipboard = realClipboard ? static_cast<Clipboard*>(&TheRealClipboard()) : &clipboard;
    p.fileDialogs = &fileDialogs;
    if (realBrowser)
        p.makeBrowser = [](QWidget* parent) { return std::make_unique<WebPane>(parent); };
    else
        p.makeBrowser = [this](QWidget* parent) {
            auto pane = std::make_unique<ScriptedBrowser>(journal, parent);
            // Not owned: the pointer dangles once the pane's owner destroys it.
            browser = pane.get();
            return pane;
        };
    return p;
}

QStringList ScriptedPlatform::Entries(const QString& prefix) const {
    QStringList out;
    // "Navigate" also matches "Navigate2:" entries; "Navigate:" does not.
    for (const QString& e : journal)
        if (e.startsWith(prefix)) out << e;
    return out;
}

}  // namespace sorina::window::testing
