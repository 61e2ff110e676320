// The source text box txtS: a wrapping plain-text editor whose text reads with CR LF line
// breaks, and reads back exactly as the program put it until the user edits it.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class QMimeData;

namespace sorina::window {

class SourceBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SourceBox(QWidget* parent = nullptr);

    // Replaces the whole text. CR LF, a lone CR and a lone LF each show as a line break.
    // A long text is filled in pieces with the window's events run in between; the box is
    // read-only meanwhile, and Text() already answers the whole text.
    void SetText(const QString& text);
    // The whole text: what SetText put there while the user has not edited it since, else
    // the edited lines joined by CR LF.
    QString Text() const;

    // The block property that marks a block as the continuation of the line before it: a
    // place where a long line was cut for the display only, read back as no line break.
    static constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

    // How long SetText fills before it runs the events; 0 runs them after every block.
    void SetFillSlice(qint64 ms) { fillSliceMs_ = ms; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The text as Text() answers it while edited_ is false; a read after an edit joins it anew.
    mutable QString put_;
    mutable bool edited_ = true;
    bool putting_ = false;
    quint64 fills_ = 0;  // counts SetText calls, so a fill replaced meanwhile stops
    int filling_ = 0;    // fills under way, nested ones included
    bool wasReadOnly_ = false;
    qint64 fillSliceMs_ = 15;  // well inside the 50 ms a window may go without events
};

}  // namespace sorina::window
