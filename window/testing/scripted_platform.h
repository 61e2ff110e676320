// Scripted doubles of the platform pieces: they record what the window asked, in one journal
// that keeps beeps and boxes in their order, and answer from a script.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "window/platform.h"

namespace sorina::window::testing {

// Entries: "beep", "box:<style>:<title>:<text>", "input:<prompt>", "open:<title>",
// "save:<title>", "clear", "clipboard:<text>", "Navigate:<path>", "Navigate2:<address>".
using Journal = QStringList;

class ScriptedBeeper final : public Beeper {
public:
    explicit ScriptedBeeper(Journal& j) : journal_(j) {}
    void Beep() override { journal_ << QStringLiteral("beep"); }

private:
    Journal& journal_;
};

class ScriptedMessageBoxes final : public MessageBoxes {
public:
    explicit ScriptedMessageBoxes(Journal& j) : journal_(j) {}
    void Show(QWidget*, const QString& text, int style, const QString& title) override;
    // Runs while a box "is open", after it has been journalled.
    std::function<void()> whileOpen;

private:
    Journal& journal_;
};

class ScriptedInputBoxes final : public InputBoxes {
public:
    explicit ScriptedInputBoxes(Journal& j) : journal_(j) {}
    QString Ask(QWidget*, const QString& prompt, const QString& title, const QString& defaultText) override;
    std::deque<QString> answers;  // an empty script answers as Cancel does
    QString lastDefault;
    QString lastTitle;

private:
    Journal& journal_;
};

class ScriptedClipboard final : public Clipboard {
public:
    explicit ScriptedClipboard(Journal& j) : journal_(j) {}
    void Clear() override { journal_ << QStringLiteral("clear"); }
    void SetText(const QString& text) override { journal_ << QStringLiteral("clipboard:") + text; }

private:
    Journal& journal_;
};

class ScriptedFileDialogs final : public FileDialogs {
public:
    explicit ScriptedFileDialogs(Journal& j) : journal_(j) {}
    std::optional<QString> Show(QWidget*, const FileDialogRequest& request) override;
    // One answer per dialog: a full path, or nothing for Cancel. An empty script cancels.
    std::deque<std::optional<QString>> answers;
    std::vector<FileDialogRequest> requests;
    // Runs while the dialog "is open", before it answers.
    std::function<void()> whileOpen;

private:
    Journal& journal_;
};

class ScriptedBrowser final : public BrowserPane {
public:
    ScriptedBrowser(Journal& j, QWidget* parent) : journal_(j), widget_(new QWidget(parent)) {
        widget_->setFocusPolicy(Qt::StrongFocus);
    }
    QWidget* Widget() override { return widget_; }
    void Navigate(const QString& path) override { journal_ << QStringLiteral("Navigate:") + path; }
    void Navigate2(const QString& address) override { journal_ << QStringLiteral("Navigate2:") + address; }
    // As the real pane reports a renderer that ended.
    void EndRenderer() { RendererGone(); }

private:
    Journal& journal_;
    QWidget* widget_;
};

// Every piece scripted; the clipboard or the browser may be swapped for the real ones.
class ScriptedPlatform {
public:
    ScriptedPlatform();
    Platform Get();

    Journal journal;
    ScriptedBeeper beeper{journal};
    ScriptedMessageBoxes messages{journal};
    ScriptedInputBoxes input{journal};
    ScriptedClipboard clipboard{journal};
    ScriptedFileDialogs fileDialogs{journal};
    bool realClipboard = false;
    bool realBrowser = false;
    // The scripted pane of the window made last, if it is scripted.
    ScriptedBrowser* browser = nullptr;

    // The journal's entries that start with prefix.
    QStringList Entries(const QString& prefix) const;
    int Beeps() const { return static_cast<int>(Entries(QStringLiteral("beep")).size()); }
};

}  // namespace sorina::window::testing
