// The text box txtS with long lines: cut into blocks for the display, read back without the
// cuts, before and after edits, and filled with the window's events running.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <functional>

#include "window/source_box.h"
#include "window/testing/test_main.h"

using sorina::window::SourceBox;

namespace {

// `n` characters of `unit` repeated, cut to exactly n.
QString Repeat(const QString& unit, qsizetype n) {
    QString s;
    s.reserve(n + unit.size());
    while (s.size() < n) s += unit;
    s.truncate(n);
    return s;
}

// Line breaks as Text() gives them after an edit: every CR LF, lone CR, lone LF and paragraph
// separator a CR LF.
QString WithCrLf(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar::ParagraphSeparator, u'\n');
    s.replace(u'\r', u'\n');
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return s;
}

// Makes the box count as edited without changing its text.
void Touch(SourceBox& box) {
    QTextCursor c(box.document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("x"));
    c.deletePreviousChar();
}

// In a text of one line every block after the first is a cut: a place of the document
// stands for the character index less the block breaks before it.
qsizetype TextIndex(const SourceBox& box, int position) {
    return position - box.document()->findBlock(position).blockNumber();
}

// A line of 30,000 characters whose every character tells where it is, with no space or
// punctuation, so cuts fall at block lengths.
QString NumberedLine() {
    QString s;
    for (int i = 0; s.size() < 30000; ++i) s += QString::number(i % 10) + QChar(u'あ' + i % 80);
    return s;
}

}  // namespace

class SourceBoxTest : public QObject {
    Q_OBJECT
private slots:
    void cutsLongLinesAndReadsThemBack_data();
    void cutsLongLinesAndReadsThemBack();
    void editsAroundCutsKeepTheLineBreaks_data();
    void editsAroundCutsKeepTheLineBreaks();
    void copyingAcrossACutGivesNoLineBreak();
    void aPastedLongLineIsCutToo();
    void anEditedTextIsReadAnewAfterEachEdit();
    void fillsWithEventsRunningAndIsReadOnlyMeanwhile();
    void aSetTextFromTheEventsOfAFillReplacesIt_data();
    void aSetTextFromTheEventsOfAFillReplacesIt();
    void aLargeTextReplacesAnotherWhole_data();
    void aLargeTextReplacesAnotherWhole();
};

void SourceBoxTest::cutsLongLinesAndReadsThemBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minBlocks");
    const QString kana = Repeat(QStringLiteral("ソリナはにほんごをかく、かなのことば。"), 100000);
    QTest::newRow("one line of kana and punctuation") << kana << 20;
    QTest::newRow("one line with no soft point") << Repeat(QStringLiteral("x"), 100000) << 20;
    QTest::newRow("one line of words") << Repeat(QStringLiteral("the box, cut "), 100000) << 20;
    // A cut must split neither a surrogate pair nor a character from its marks.
    QTest::newRow("surrogate pairs") << QStringLiteral("あ") + Repeat(QStringLiteral("𠀋𡈽"), 100000) << 20;
    QTest::newRow("combining marks") << Repeat(QStringLiteral("か\u3099き\u309A\u0301"), 100000) << 20;
    QTest::newRow("long and short lines, CR LF, lone CR, lone LF")
        << QStringLiteral("あ\r\n") + kana.left(30000) + QStringLiteral("\rい\n\nう\r\n") +
               Repeat(QStringLiteral("x"), 20000) + QStringLiteral("\n") + kana.left(9000) + QStringLiteral("\r\n")
        << 10;
    QTest::newRow("paragraph separators in a long line")
        << kana.left(20000) + QChar(QChar::ParagraphSeparator) + kana.left(20000) + QChar(QChar::ParagraphSeparator) +
               QStringLiteral("end")
        << 10;
    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += Repeat(QStringLiteral("かな"), 50 + i * 37 % 300) + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
    QTest::newRow("many short lines of each break") << lines << 5;
}

// Each block is short enough to lay out quickly, holds what the text holds in order, and the
// text reads back the same, exactly while unedited, with CR LF breaks once edited.
void SourceBoxTest::cutsLongLinesAndReadsThemBack() {
    QFETCH(QString, text);
    QFETCH(int, minBlocks);
    SourceBox box;
    box.resize(400, 300);
    box.show();
    box.SetText(text);
    const QTextDocument* doc = box.document();
    QVERIFY2(doc->blockCount() >= minBlocks, qPrintable(QString::number(doc->blockCount())));
    QString shown;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QVERIFY2(b.length() <= 4096 + 256 + 2, qPrintable(QString::number(b.length())));
        const QString t = b.text();
        if (!t.isEmpty()) {
            QVERIFY2(!t.front().isLowSurrogate() && !t.front().isMark(), qPrintable(QString::number(b.blockNumber())));
        }
        shown += t;
    }
    QString chars = text;
    chars.remove(u'\r').remove(u'\n').remove(QChar(QChar::ParagraphSeparator));
    shown.remove(QChar(QChar::LineSeparator));
    QCOMPARE(shown, chars);
    QCOMPARE(box.Text(), text);
    Touch(box);
    QCOMPARE(box.Text(), WithCrLf(text));
}

namespace {

struct EditCase {
    const char* name;
    // Edits the box holding NumberedLine(); answers the text the edit should leave.
    std::function<QString(SourceBox&, const QString&)> edit;
};

QTextCursor At(SourceBox& box, int position) {
    QTextCursor c(box.document());
    c.setPosition(position);
    return c;
}

QTextCursor Selecting(SourceBox& box, int from, int to) {
    QTextCursor c = At(box, from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
}

int SecondBlock(SourceBox& box) { return box.document()->findBlockByNumber(1).position(); }
int ThirdBlock(SourceBox& box) { return box.document()->findBlockByNumber(2).position(); }

QString Spliced(const QString& s, qsizetype at, qsizetype removed, const QString& put) {
    return s.left(at) + put + s.mid(at + removed);
}

// Types a key at a place of the document, as the user would.
void Key(SourceBox& box, int position, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    box.setTextCursor(At(box, position));
    QTest::keyClick(&box, key, mods);
}

const EditCase kEditCases[] = {
    {"insert inside a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) + 100;
         At(box, pos).insertText(QStringLiteral("ABC"));
         return Spliced(s, TextIndex(box, pos), 0, QStringLiteral("ABC"));
     }},
    {"insert at the start of a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box);
         const qsizetype at = TextIndex(box, pos);
         At(box, pos).insertText(QStringLiteral("ABC"));
         return Spliced(s, at, 0, QStringLiteral("ABC"));
     }},
    {"insert at the end of a cut block",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) - 1;
         At(box, pos).insertText(QStringLiteral("ABC"));
         return Spliced(s, TextIndex(box, pos), 0, QStringLiteral("ABC"));
     }},
    {"delete across a cut",
     [](SourceBox& box, const QString& s) {
         const int from = SecondBlock(box) - 5;
         Selecting(box, from, from + 11).removeSelectedText();  // 10 characters and the cut
         return Spliced(s, TextIndex(box, from), 10, QString());
     }},
    {"delete across two cuts",
     [](SourceBox& box, const QString& s) {
         const int from = SecondBlock(box) - 5, to = ThirdBlock(box) + 5;
         const qsizetype at = TextIndex(box, from), removed = TextIndex(box, to) - at;
         Selecting(box, from, to).removeSelectedText();
         return Spliced(s, at, removed, QString());
     }},
    {"delete only the cut",
     [](SourceBox& box, const QString& s) {
         Selecting(box, SecondBlock(box) - 1, SecondBlock(box)).removeSelectedText();
         return s;
     }},
    {"backspace at the start of a continuation",
     [](SourceBox& box, const QString& s) {
         Key(box, SecondBlock(box), Qt::Key_Backspace);
         return s;
     }},
    {"delete key at the end of a cut block",
     [](SourceBox& box, const QString& s) {
         Key(box, SecondBlock(box) - 1, Qt::Key_Delete);
         return s;
     }},
    {"undo of a delete across a cut",
     [](SourceBox& box, const QString& s) {
         const int from = SecondBlock(box) - 5;
         Selecting(box, from, from + 11).removeSelectedText();
         box.undo();
         return s;
     }},
    {"undo and redo of a delete across a cut",
     [](SourceBox& box, const QString& s) {
         const int from = SecondBlock(box) - 5;
         const qsizetype at = TextIndex(box, from);
         Selecting(box, from, from + 11).removeSelectedText();
         box.undo();
         box.redo();
         return Spliced(s, at, 10, QString());
     }},
    {"enter inside a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) + 100;
         const qsizetype at = TextIndex(box, pos);
         Key(box, pos, Qt::Key_Return);
         return Spliced(s, at, 0, QStringLiteral("\r\n"));
     }},
    {"enter at the start of a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box);
         const qsizetype at = TextIndex(box, pos);
         Key(box, pos, Qt::Key_Return);
         return Spliced(s, at, 0, QStringLiteral("\r\n"));
     }},
    {"enter at the end of a cut block",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) - 1;
         const qsizetype at = TextIndex(box, pos);
         Key(box, pos, Qt::Key_Enter);
         return Spliced(s, at, 0, QStringLiteral("\r\n"));
     }},
    {"enter then undo and redo",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) + 100;
         const qsizetype at = TextIndex(box, pos);
         Key(box, pos, Qt::Key_Return);
         box.undo();
         box.redo();
         return Spliced(s, at, 0, QStringLiteral("\r\n"));
     }},
    {"shift enter inside a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) + 100;
         const qsizetype at = TextIndex(box, pos);
         Key(box, pos, Qt::Key_Return, Qt::ShiftModifier);
         return Spliced(s, at, 0, QStringLiteral("\r\n"));
     }},
    {"paste of two lines inside a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) + 100;
         const qsizetype at = TextIndex(box, pos);
         QGuiApplication::clipboard()->setText(QStringLiteral("P\nQ"));
         box.setTextCursor(At(box, pos));
         box.paste();
         return Spliced(s, at, 0, QStringLiteral("P\r\nQ"));
     }},
    {"paste of a hundred lines inside a continuation",
     [](SourceBox& box, const QString& s) {
         const int pos = SecondBlock(box) + 100;
         const qsizetype at = TextIndex(box, pos);
         QString lines;
         for (int i = 0; i < 100; ++i) lines += QStringLiteral("L%1\n").arg(i);
         QGuiApplication::clipboard()->setText(lines);
         box.setTextCursor(At(box, pos));
         box.paste();
         return Spliced(s, at, 0, WithCrLf(lines));
     }},
    {"paste of a long line over a cut",
     [](SourceBox& box, const QString& s) {
         const int from = SecondBlock(box) - 5;
         const qsizetype at = TextIndex(box, from);
         const QString line = Repeat(QStringLiteral("z"), 20000);
         QGuiApplication::clipboard()->setText(line);
         box.setTextCursor(Selecting(box, from, from + 11));
         box.paste();
         return Spliced(s, at, 10, line);
     }},
};

}  // namespace

void SourceBoxTest::editsAroundCutsKeepTheLineBreaks_data() {
    QTest::addColumn<int>("edit");
    for (int i = 0; i < static_cast<int>(std::size(kEditCases)); ++i) QTest::newRow(kEditCases[i].name) << i;
}

// An edit next to a cut neither adds a line break where the display cut the line nor loses
// one the user typed.
void SourceBoxTest::editsAroundCutsKeepTheLineBreaks() {
    QFETCH(int, edit);
    const QString line = NumberedLine();
    SourceBox box;
    box.resize(400, 300);
    box.show();
    box.SetText(line);
    QVERIFY(box.document()->blockCount() > 3);
    const QString expected = kEditCases[edit].edit(box, line);
    QCOMPARE(box.Text(), expected);
}

void SourceBoxTest::copyingAcrossACutGivesNoLineBreak() {
    const QString text = NumberedLine() + QStringLiteral("\r\nend");
    SourceBox box;
    box.SetText(text);
    QVERIFY(box.document()->blockCount() > 3);
    QTextCursor c(box.document());
    c.movePosition(QTextCursor::End);
    c.setPosition(100, QTextCursor::KeepAnchor);
    box.setTextCursor(c);
    box.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString(text.mid(TextIndex(box, 100))).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void SourceBoxTest::aPastedLongLineIsCutToo() {
    const QString line = Repeat(QStringLiteral("ソリナ語"), 100000);
    SourceBox box;
    box.SetText(QStringLiteral("前\r\n後"));
    QTextCursor c(box.document());
    c.setPosition(1);
    box.setTextCursor(c);
    QGuiApplication::clipboard()->setText(line);
    box.paste();
    QVERIFY2(box.document()->blockCount() > 20, qPrintable(QString::number(box.document()->blockCount())));
    QCOMPARE(box.Text(), QStringLiteral("前") + line + QStringLiteral("\r\n後"));
}

// Text() keeps what it joined after an edit until the next one; every edit, an undo too,
// shows in the next read.
void SourceBoxTest::anEditedTextIsReadAnewAfterEachEdit() {
    SourceBox box;
    box.show();
    box.SetText(QStringLiteral("あ\r\nい"));
    box.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("P\nQ"));
    box.paste();
    QCOMPARE(box.Text(), QStringLiteral("あ\r\nいP\r\nQ"));
    QCOMPARE(box.Text(), QStringLiteral("あ\r\nいP\r\nQ"));
    QTest::keyClick(&box, Qt::Key_X);
    QCOMPARE(box.Text(), QStringLiteral("あ\r\nいP\r\nQx"));
    box.setEnabled(false);
    box.setEnabled(true);
    QCOMPARE(box.Text(), QStringLiteral("あ\r\nいP\r\nQx"));
    // The paste and the key typed after it are one step of the undo history.
    box.undo();
    QCOMPARE(box.Text(), QStringLiteral("あ\r\nい"));
    box.redo();
    QCOMPARE(box.Text(), QStringLiteral("あ\r\nいP\r\nQx"));
}

// While a long text fills the box, events run, the box takes no typing and Text() already
// answers the whole text.
void SourceBoxTest::fillsWithEventsRunningAndIsReadOnlyMeanwhile() {
    const QString text = Repeat(QStringLiteral("ソリナ語、"), 200000);
    SourceBox box;
    box.show();
    box.SetFillSlice(0);
    int runs = 0;
    bool readOnly = true, whole = true;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ++runs;
        readOnly = readOnly && box.isReadOnly();
        whole = whole && box.Text() == text;
    });
    probe.start(0);
    box.SetText(text);
    probe.stop();
    QVERIFY2(runs > 1, qPrintable(QString::number(runs)));
    QVERIFY(readOnly);
    QVERIFY(whole);
    QVERIFY(!box.isReadOnly());
    Touch(box);
    QCOMPARE(box.Text(), text);
}

void SourceBoxTest::aSetTextFromTheEventsOfAFillReplacesIt_data() {
    QTest::addColumn<QString>("second");
    QTest::newRow("a long text") << Repeat(QStringLiteral("カキク。"), 50000) + QStringLiteral("\r\nend");
    QTest::newRow("a short text") << QStringLiteral("カキク\r\nend");
    QTest::newRow("no text") << QString();
}

// A file command chosen while the box fills puts its own text: the first fill stops, the box
// holds the second text alone, takes typing again and keeps an undo history.
void SourceBoxTest::aSetTextFromTheEventsOfAFillReplacesIt() {
    QFETCH(QString, second);
    const QString first = Repeat(QStringLiteral("あいう、"), 100000);
    SourceBox box;
    box.show();
    box.SetFillSlice(0);
    bool replaced = false;
    QTimer::singleShot(0, &box, [&] {
        replaced = true;
        box.SetText(second);
    });
    box.SetText(first);
    QVERIFY(replaced);
    QVERIFY(!box.isReadOnly());
    QCOMPARE(box.Text(), second);
    Touch(box);
    QCOMPARE(box.Text(), second);
    QVERIFY(box.document()->isUndoAvailable());
}

void SourceBoxTest::aLargeTextReplacesAnotherWhole_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString lines = Repeat(QStringLiteral("ソリナ語のぶん、かなでかく。\r\n"), 3'000'000);
    const QString otherLines = Repeat(QStringLiteral("にほんごのぶん\r\n"), 3'000'000 - 3) + QStringLiteral("end");
    const QString line = Repeat(QStringLiteral("カキクケコ、"), 3'000'000);
    QTest::newRow("many lines over many lines") << lines << otherLines;
    QTest::newRow("one line over many lines") << lines << line;
    QTest::newRow("many lines over one line") << line << lines;
    QTest::newRow("a short text over many lines") << lines << QStringLiteral("カキク\r\nend");
    QTest::newRow("no text over one line") << line << QString();
    QTest::newRow("many lines over a short text") << QStringLiteral("あ\r\nい") << otherLines;
}

// A file read in over a text of millions of characters, one the user has gone through to its
// end: the box holds the new text alone, and while a large one goes in the window's events
// run before more than its first block is in (the old text already gone), read-only meanwhile.
void SourceBoxTest::aLargeTextReplacesAnotherWhole() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    SourceBox box;
    box.resize(400, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.SetText(before);
    box.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    int firstEventChars = -1;
    bool readOnly = false;
    QTimer::singleShot(0, &box, [&] {
        firstEventChars = box.document()->characterCount();
        readOnly = box.isReadOnly();
    });
    box.SetText(after);
    if (after.size() > 1'000'000) {
        QVERIFY(firstEventChars > 0);
        QVERIFY2(firstEventChars <= 8192, qPrintable(QString::number(firstEventChars)));
        QVERIFY(readOnly);
        QVERIFY(box.document()->begin().text().startsWith(after.left(7)));
    }
    QVERIFY(!box.isReadOnly());
    QCOMPARE(box.Text(), after);
    Touch(box);
    QCOMPARE(box.Text(), WithCrLf(after));
}

SORINA_WINDOW_TEST_MAIN(SourceBoxTest)
#include "source_box_test.moc"
