#include "source_box.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace sorina::window {

SourceBox::SourceBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to WB, the next in the focus order, rather than typing a tab.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!putting_) edited_ = true;
    });
}

void SourceBox::SetText(const QString& text) {
    putting_ = true;
    setPlainText(text);
    putting_ = false;
    put_ = text;
    edited_ = false;
}

QString SourceBox::Text() const {
    if (!edited_) return put_;
    // Block by block rather than toPlainText(), which turns no-break spaces into spaces.
    const QTextDocument* doc = document();
    QString text;
    text.reserve(doc->characterCount() + doc->blockCount());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin()) text += QStringLiteral("\r\n");
        text += b.text();
    }
    return text;
}

}  // namespace sorina::window
