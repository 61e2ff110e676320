#include "window/source_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace sorina::window {

namespace {

// A block of the document costs far more to build than a line inside one: a text of 200,000
// lines fills the box in a tenth of the time when its line breaks are line separators in
// blocks of this many lines.
constexpr int kLinesPerBlock = 64;

// The box lays out a whole block whenever its width changes, and one block of a million
// characters takes most of a second. A line longer than this is cut into blocks of about
// this size, each after the first marked as continuing the line. A cut shows as a line end
// in the box (where wrapping would otherwise have placed one nearby) and reads back as none.
constexpr qsizetype kBlockChars = 4096;
// How far back from a full block a cut looks for a space or punctuation to fall after.
constexpr qsizetype kSoftReach = 256;
// How much of the text is cut at a time while the box fills.
constexpr qsizetype kCutStep = 65536;
// How many blocks go into the box between two looks at the clock: 16 took 5 to 7 ms.
constexpr qsizetype kBlocksPerStep = 4;
// About what a slice fills.
constexpr qsizetype kManySlicesChars = 256 * 1024;

bool IsSoftEnd(QChar c) {
    switch (c.category()) {
        case QChar::Separator_Space:
        case QChar::Punctuation_Other:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_FinalQuote: return true;
        default: return c == u'\t';
    }
}

// A block may start before c: not in the middle of a surrogate pair, nor before a mark
// that belongs to the character in front of it.
bool CanStartBlock(QChar c) { return !c.isLowSurrogate() && !c.isMark(); }

// CR LF, a lone CR and a lone LF each become one break: a line separator, or a new block
// every kLinesPerBlock lines or once the block is kBlockChars long. A line that fills a
// block is cut where it began if it began inside the block, else after a space or
// punctuation within kSoftReach, else where it is. Cuts a text in steps, so that a long one
// can go into the box while it is still being cut.
class Cutter {
public:
    explicit Cutter(const QString& text) : p_(text.constData()), end_(p_ + text.size()) {
        // Each cut adds a block break, at most one per kBlockChars - kSoftReach characters.
        shown_.resize(text.size() + text.size() / (kBlockChars - kSoftReach) + 2);
        base_ = out_ = shown_.data();
    }

    // Reads on for up to `chars` characters of the text.
    void Run(qsizetype chars);
    void RunToEnd() { Run(end_ - p_); }
    bool Done() const { return p_ == end_; }
    // How many blocks are complete, that is shown in full.
    qsizetype Complete() const { return static_cast<qsizetype>(starts_.size()) + (Done() ? 1 : 0); }
    // Blocks from `from` up to `upTo`, with a block break (LF) between each two.
    QString Text(qsizetype from, qsizetype upTo) const {
        const qsizetype start = from == 0 ? 0 : starts_[from - 1].at;
        const qsizetype stop = upTo <= static_cast<qsizetype>(starts_.size()) ? starts_[upTo - 1].at - 1 : out_ - base_;
        return QString(base_ + start, stop - start);
    }
    // The block continues the line of the block before it.
    bool Continues(qsizetype block) const { return block > 0 && starts_[block - 1].continues; }

private:
    struct Start {
        qsizetype at;  // in shown_, after the block break
        bool continues;
    };

    const QChar* p_;
    const QChar* const end_;
    QString shown_;  // line separators for line breaks inside blocks, LF between blocks
    QChar* base_;
    QChar* out_;
    std::vector<Start> starts_;  // of the blocks after the first
    qsizetype blockStart_ = 0, lineStart_ = 0;
    int lines_ = 0;
};

void Cutter::Run(qsizetype chars) {
    const QChar* const stop = end_ - p_ > chars ? p_ + chars : end_;
    QChar* const base = base_;
    QChar* out = out_;
    const QChar* p = p_;
    for (; p < stop; ++p) {
        const char16_t c = p->unicode();
        const qsizetype at = out - base;
        // A paragraph separator would make a block of the box anyway; it is a line break.
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && p + 1 < end_ && p[1] == u'\n') ++p;
            if (++lines_ == kLinesPerBlock || at - blockStart_ >= kBlockChars) {
                *out++ = u'\n';
                starts_.push_back({at + 1, false});
                blockStart_ = at + 1;
                lines_ = 0;
            } else {
                *out++ = QChar(QChar::LineSeparator);
            }
            lineStart_ = out - base;
            continue;
        }
        if (at - blockStart_ >= kBlockChars && CanStartBlock(*p)) {
            if (lineStart_ > blockStart_) {
                // The line began in this block: its line separator becomes a block break.
                base[lineStart_ - 1] = u'\n';
                starts_.push_back({lineStart_, false});
                blockStart_ = lineStart_;
                lines_ = 0;
            } else {
                qsizetype cut = at;
                for (qsizetype q = at - 1; q > blockStart_ && q >= at - kSoftReach; --q) {
                    if (IsSoftEnd(base[q - 1]) && CanStartBlock(base[q])) {
                        cut = q;
                        break;
                    }
                }
                std::copy_backward(base + cut, out, out + 1);
                base[cut] = u'\n';
                ++out;
                starts_.push_back({cut + 1, true});
                blockStart_ = cut + 1;
            }
            lineStart_ = blockStart_;
        }
        *out++ = *p;
    }
    // A CR LF that straddles the stop was taken whole.
    p_ = p;
    out_ = out;
}

bool Continues(const QTextBlock& b) { return b.blockFormat().boolProperty(SourceBox::kContinuesLine); }

QTextBlockFormat BlockFormat(bool continues) {
    QTextBlockFormat f;
    if (continues) f.setProperty(SourceBox::kContinuesLine, true);
    return f;
}

// Inserts blocks from `from` up to `upTo` of a cut text at the cursor, those after the
// first of the text with their marks. Blocks of one kind go in together: the blocks that
// insertText makes take the format of the block it starts in.
void InsertBlocks(QTextCursor& c, const Cutter& cut, qsizetype from, qsizetype upTo) {
    for (qsizetype i = from; i < upTo;) {
        qsizetype j = i + 1;
        if (i > 0) {
            while (j < upTo && cut.Continues(j) == cut.Continues(i)) ++j;
            c.insertBlock(BlockFormat(cut.Continues(i)));
        }
        const QString text = cut.Text(i, j);
        if (!text.isEmpty()) c.insertText(text);
        i = j;
    }
}

// Blocks from `first` up to the end of `last`, joined: CR LF between lines (line separators
// count as line breaks), nothing where a block continues the line. A continuation mark on
// the first block is not looked at: nothing in the range comes before it.
QString JoinBlocks(QTextBlock first, const QTextBlock& last, int fromPos, int toPos, const QString& lineBreak) {
    QString text;
    text.reserve((last.position() + last.length() - first.position()) * 11 / 10);
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b != first && !Continues(b)) text += lineBreak;
        QString t = b.text();
        if (b == last) t.truncate(toPos - b.position());
        if (b == first) t.remove(0, fromPos - b.position());
        text += t.replace(QChar::LineSeparator, lineBreak);
        if (b == last) break;
    }
    return text;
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

// The first block goes in with setPlainText, which also clears the undo history and puts the
// cursor at the start; the others are cut and appended in slices with the events run in
// between. A SetText reached from those events (a file or web page command) replaces this
// fill, which then stops.
void SourceBox::SetText(const QString& text) {
    const quint64 fill = ++fills_;
    put_ = text;
    edited_ = false;
    putting_ = true;
    QElapsedTimer slice;
    slice.start();
    Cutter cut(text);
    auto cutUpTo = [&cut](qsizetype blocks) {
        while (cut.Complete() < blocks && !cut.Done()) cut.Run(kCutStep);
        return cut.Complete() >= blocks;
    };
    cutUpTo(1);
    setPlainText(cut.Text(0, 1));
    if (!cutUpTo(2)) {
        // setPlainText keeps the undo history off when it finds it off, as a fill that this
        // one replaces leaves it.
        document()->setUndoRedoEnabled(true);
        putting_ = false;
        return;
    }
    document()->setUndoRedoEnabled(false);
    QPointer<SourceBox> alive(this);
    bool locked = false;
    auto unlock = [this] {
        if (--filling_ == 0) setReadOnly(wasReadOnly_);
    };
    // False when the fill is to stop: the box is gone, or another fill replaced this one.
    auto runEvents = [&] {
        if (!locked) {
            if (filling_++ == 0) wasReadOnly_ = isReadOnly();
            setReadOnly(true);
            locked = true;
        }
        QCoreApplication::processEvents();
        if (!alive) return false;
        if (fill != fills_) {
            unlock();
            return false;
        }
        slice.restart();
        return true;
    };
    // Whoever called has had the events wait already (a file read, the text's conversion): a
    // text that takes more than a slice runs them before its first slice too.
    if (text.size() >= kManySlicesChars && !runEvents()) return;
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    for (qsizetype i = 1; cutUpTo(i + 1);) {
        c.beginEditBlock();
        do {
            cutUpTo(i + kBlocksPerStep);
            const qsizetype upTo = std::min(i + kBlocksPerStep, cut.Complete());
            InsertBlocks(c, cut, i, upTo);
            i = upTo;
        } while (cutUpTo(i + 1) && slice.elapsed() < fillSliceMs_);
        c.endEditBlock();
        if (!cutUpTo(i + 1)) break;
        if (!runEvents()) return;
    }
    document()->setUndoRedoEnabled(true);
    putting_ = false;
    if (locked) unlock();
}

// The joined text is kept until the next edit: a run reads the text twice (for itself and for
// the page), and joining ten million characters takes a good part of a second.
QString SourceBox::Text() const {
    if (!edited_) return put_;
    // Block by block rather than toPlainText(), which turns no-break spaces into spaces.
    const QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    put_ = JoinBlocks(doc->begin(), last, 0, last.position() + last.length(), QStringLiteral("\r\n"));
    edited_ = false;
    return put_;
}

// Enter starts a new line, never a continuation: the new block does not take the mark of
// the one it is split from, as it would by default.
void SourceBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::InsertParagraphSeparator) && !isReadOnly()) {
        QTextCursor c = textCursor();
        c.insertBlock(BlockFormat(false));
        setTextCursor(c);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Copied text has its line breaks where the text has them, none at the cuts.
QMimeData* SourceBox::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    if (!c.hasSelection()) return data;
    const QTextDocument* doc = document();
    const int from = c.selectionStart(), to = c.selectionEnd();
    data->setText(JoinBlocks(doc->findBlock(from), doc->findBlock(to), from, to, QStringLiteral("\n")));
    return data;
}

// Pasted or dropped text goes in as SetText shows a text: its long lines cut and marked, its
// line breaks new lines, whatever block the cursor was in.
void SourceBox::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source->hasText()) return;
    const QString text = source->text();
    Cutter cut(text);
    cut.RunToEnd();
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    InsertBlocks(c, cut, 0, cut.Complete());
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

}  // namespace sorina::window
