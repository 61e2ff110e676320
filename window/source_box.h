// The source text box txtS: a wrapping plain-text editor whose text reads with CR LF line
// breaks, and reads back exactly as the program put it until the user edits it.
#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace sorina::window {

class SourceBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SourceBox(QWidget* parent = nullptr);

    // Replaces the whole text. CR LF, a lone CR and a lone LF each show as a line break.
    void SetText(const QString& text);
    // The whole text: what SetText put there while the user has not edited it since, else
    // the edited lines joined by CR LF.
    QString Text() const;

private:
    QString put_;
    bool edited_ = true;
    bool putting_ = false;
};

}  // namespace sorina::window
