#include "source_box.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace sorina::window {

namespace {

// A block of the document costs far more to build than a line inside one: a text of 200,000
// lines fills the box in a tenth of the time when its line breaks are line separators in
// blocks of this many lines.
constexpr int kLinesPerBlock = 64;

// CR LF, a lone CR and a lone LF each become one break: a line separator, or a new block
// every kLinesPerBlock lines.
QString DisplayForm(const QString& text) {
    QString shown(text.size(), Qt::Uninitialized);
    QChar* out = shown.data();
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    int lines = 0;
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c != u'\r' && c != u'\n') {
            *out++ = *p;
            continue;
        }
        if (c == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
        *out++ = ++lines % kLinesPerBlock == 0 ? QChar(u'\n') : QChar(QChar::LineSeparator);
    }
    shown.truncate(out - shown.constData());
    return shown;
}

}  // namespace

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
    setPlainText(DisplayForm(text));
    putting_ = false;
    put_ = text;
    edited_ = false;
}

QString SourceBox::Text() const {
    if (!edited_) return put_;
    // Block by block rather than toPlainText(), which turns no-break spaces into spaces.
    // Line separators (from SetText, or typed with Shift+Enter) are line breaks too.
    const QTextDocument* doc = document();
    QString text;
    text.reserve(doc->characterCount() * 2);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin()) text += QStringLiteral("\r\n");
        text += b.text().replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    }
    return text;
}

}  // namespace sorina::window
