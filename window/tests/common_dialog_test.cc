// The file dialog object CD over a scripted dialog: filters, CancelError and the kept name.
#include <QTest>

#include "window/common_dialog.h"
#include "window/testing/scripted_platform.h"

using namespace sorina::window;
using sorina::window::testing::Journal;
using sorina::window::testing::ScriptedFileDialogs;

// Each test builds its own journal and dialogs, so no script or record carries over from one to
// the next. Qt Test runs filters once for every row that filters_data adds.
class CommonDialogTest : public QObject {
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void cancelRaisesOnlyWithCancelError();
    void fileNameIsKeptAndOffered();
    void settingsReachTheDialog();
};

void CommonDialogTest::filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qt");
    // The description keeps its own bracketed list; the patterns follow in a second pair of
    // brackets, with blanks in place of semicolons.
    QTest::newRow("text files") << QStringLiteral("テキストファイル(*.html,*.htm,*.txt)|*.html;*.htm;*.txt")
                                << QStringList{
                                       QStringLiteral("テキストファイル(*.html,*.htm,*.txt) (*.html *.htm *.txt)")};
    QTest::newRow("html files") << QStringLiteral("HTMLファイル(*.html,*.htm)|*.html;*.htm")
                                << QStringList{QStringLiteral("HTMLファイル(*.html,*.htm) (*.html *.htm)")};
    QTest::newRow("two entries") << QStringLiteral("テキスト|*.txt|すべて|*.*")
                                 << QStringList{QStringLiteral("テキスト (*.txt)"), QStringLiteral("すべて (*.*)")};
    QTest::newRow("empty") << QString() << QStringList{};
    // Fields go in pairs, so the third one here has no patterns and yields no entry.
    QTest::newRow("description without patterns is dropped")
        << QStringLiteral("テキスト|*.txt|壊れた") << QStringList{QStringLiteral("テキスト (*.txt)")};
    // Splitting at the semicolons gives "*.a", a blank, "*.b" and an empty piece; just the two
    // real patterns are expected.
    QTest::newRow("stray semicolons and blanks")
        << QStringLiteral("A|*.a; ;*.b;") << QStringList{QStringLiteral("A (*.a *.b)")};
}

void CommonDialogTest::filters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, qt);
    QCOMPARE(ToQtNameFilters(filter), qt);
}

void CommonDialogTest::cancelRaisesOnlyWithCancelError() {
    Journal journal;
    ScriptedFileDialogs dialogs(journal);
    CommonDialog cd(dialogs, nullptr);
    // A name set beforehand shows whether a cancelled dialog overwrites it.
    cd.FileName = QStringLiteral("/tmp/before.txt");
    cd.CancelError = false;
    cd.ShowOpen();  // an empty script cancels
    QCOMPARE(cd.FileName, QStringLiteral("/tmp/before.txt"));
    cd.CancelError = true;
    QVERIFY_THROWS_EXCEPTION(DialogCancelled, cd.ShowSave());
    QCOMPARE(cd.FileName, QStringLiteral("/tmp/before.txt"));
    // Both cancelled dialogs were really shown. Nothing follows the colons because no DialogTitle
    // was set.
    QCOMPARE(journal, (Journal{QStringLiteral("open:"), QStringLiteral("save:")}));
}

void CommonDialogTest::fileNameIsKeptAndOffered() {
    Journal journal;
    ScriptedFileDialogs dialogs(journal);
    // Used up in order, one per dialog; the last is an explicit Cancel.
    dialogs.answers = {QStringLiteral("/data/a.txt"), QStringLiteral("/data/b.html"), std::nullopt};
    CommonDialog cd(dialogs, nullptr);
    cd.CancelError = true;
    cd.ShowOpen();
    cd.ShowSave();
    QVERIFY_THROWS_EXCEPTION(DialogCancelled, cd.ShowOpen());
    // The cancelled dialog counts too, since the double records a request before it answers.
    QCOMPARE(dialogs.requests.size(), 3u);
    QCOMPARE(dialogs.requests[0].startName, QString());
    // Each request should offer the name chosen before it: none at first, then a.txt, then b.html.
    // The final Cancel leaves b.html in place.
    QCOMPARE(dialogs.requests[1].startName, QStringLiteral("/data/a.txt"));
    QCOMPARE(dialogs.requests[2].startName, QStringLiteral("/data/b.html"));
    QCOMPARE(cd.FileName, QStringLiteral("/data/b.html"));
}

void CommonDialogTest::settingsReachTheDialog() {
    Journal journal;
    ScriptedFileDialogs dialogs(journal);
    dialogs.answers = {QStringLiteral("/x/y.txt")};
    CommonDialog cd(dialogs, nullptr);
    cd.Flags = kOverwritePrompt | kHideReadOnly | kPathMustExist;
    cd.DialogTitle = QStringLiteral("テキストファイルの保存");
    cd.InitDir = QStringLiteral("/x");
    cd.Filter = QStringLiteral("テキストファイル(*.txt)|*.txt");
    cd.ShowSave();
    // at() throws if no dialog was shown, where plain indexing would be undefined. The reference
    // holds as long as no further request is added to the vector.
    const FileDialogRequest& r = dialogs.requests.at(0);
    QCOMPARE(r.mode, FileDialogRequest::Mode::Save);
    // The three flags or-ed together, 2048 + 4 + 2. Written as a number, it also catches a change
    // to the constants themselves.
    QCOMPARE(r.flags, 2054);
    QCOMPARE(r.title, QStringLiteral("テキストファイルの保存"));
    QCOMPARE(r.initDir, QStringLiteral("/x"));
    // The request carries the filter already converted to Qt's form, not the string with bars set
    // above.
    QCOMPARE(r.nameFilters, QStringList{QStringLiteral("テキストファイル(*.txt) (*.txt)")});
}

// This main creates no GUI application, so the tests can't make widgets; the null parents and
// scripted dialogs keep within that. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(CommonDialogTest)
#include "common_dialog_test.moc"
