// frmMain as it opens and closes: controls, menu tree, start page, shortcuts in the text box,
// the input lock during a run, the text of txtS, closing.
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include "engine/result_page.h"
#include "window/source_box.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

// Qt Test runs the private slots in declaration order and calls a slot once for each row of its
// _data twin. Each test builds its own window, but strDQ and strResult live outside it, so the
// tests that check them empty them first.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsAsTheWindowOpens();
    void menuTree();
    void startPage();
    void aRendererThatEndsIsToldAndThePaneComesBack();
    void layoutFollowsTheOuterSize();
    void shortcutsActFromTheTextBox_data();
    void shortcutsActFromTheTextBox();
    void disabledMenusKeepTheirKeysFromTheTextBox();
    void inputIsLockedDuringARun();
    void textReadsBackAsPut_data();
    void textReadsBackAsPut();
    void editedTextReadsWithCrLf();
    void closingDeletesTheWorkingFiles();
    void closingDuringARunAbandonsIt();
};

void MainWindowTest::controlsAsTheWindowOpens() {
    WindowUnderTest t;
    QCOMPARE(t.window->windowTitle(), QStringLiteral("ソリナ語日本語　相互翻訳ツール"));
    // The central widget leaves out the menu bar and the window frame, so this is the size of the
    // drawing area and not of the window.
    QCOMPARE(t.window->centralWidget()->size(), QSize(688, 447));
    QCOMPARE(t.window->windowState(), Qt::WindowNoState);

    auto* frame1 = t.Child<QGroupBox>("Frame1");
    auto* frame2 = t.Child<QGroupBox>("Frame2");
    QVERIFY(frame1 && frame2);
    QCOMPARE(frame1->title(), QStringLiteral("翻訳したいものを入力してください"));
    QCOMPARE(frame2->title(), QStringLiteral("翻訳結果"));

    auto* txtS = t.Child<QPlainTextEdit>("txtS");
    QVERIFY(txtS);
    QCOMPARE(txtS->parentWidget(), frame1);
    QCOMPARE(txtS->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(txtS->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(txtS->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(txtS->toPlainText().isEmpty());
    QCOMPARE(QApplication::focusWidget(), txtS);
    QCOMPARE(t.Child("WB")->parentWidget(), frame2);
    // Tab leaves txtS for WB, the next in the focus order.
    QTest::keyClick(txtS, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), t.Child("WB"));

    auto* lblDQ = t.Child<QLabel>("lblDQ");
    auto* lblPrint = t.Child<QLabel>("lblPrint");
    QVERIFY(lblDQ && lblPrint);
    QVERIFY(!lblDQ->isVisible() && !lblPrint->isVisible());
    QCOMPARE(lblDQ->text(), QStringLiteral("\""));
    // Both labels stay hidden yet carry text: lblDQ a double quote, lblPrint the whole template of
    // the result page.
    QCOMPARE(lblPrint->text(), FromU16(ResultPageTemplate()));
    QVERIFY(!t.window->Translated());
}

// Entry, caption, shortcut, visible; indentation shows the nesting.
void MainWindowTest::menuTree() {
    WindowUnderTest t;
    QStringList got;
    // The lambda calls itself for submenus, so it needs a named std::function captured by
    // reference; a lambda declared with auto could not refer to itself.
    std::function<void(const QList<QAction*>&, int)> walk = [&](const QList<QAction*>& actions, int depth) {
        for (QAction* a : actions) {
            // The arg call with several strings fills all markers in one pass, so a percent sign
            // inside a caption could not be taken for a marker. Two spaces a level put
            // mnuFileAtoJ, at depth 2, behind four spaces.
            got << QStringLiteral("%1%2|%3|%4|%5")
                       .arg(QString(depth * 2, u' '), a->objectName(),
                            a->isSeparator() ? QStringLiteral("-") : a->text(), a->shortcut().toString(),
                            a->isVisible() ? "shown" : "hidden");
            if (a->menu()) walk(a->menu()->actions(), depth + 1);
        }
    };
    walk(t.window->menuBar()->actions(), 0);
    // Visibility is read from each action alone, not from its parents: mnuWEB is hidden, while the
    // two entries under it still read as shown. The comparison also fixes the order of the
    // entries.
    const QStringList expected{
        QStringLiteral("mnuHonyaku|翻訳(&V)||shown"),
        QStringLiteral("  mnuHonyakuAtoJ|ソリナ語から日本語へ(&A)|Ctrl+A|shown"),
        QStringLiteral("  mnuHonyakuJtoA|日本語からソリナ語へ(&J)|Ctrl+J|shown"),
        QStringLiteral("  mnuSep|-||shown"),
        QStringLiteral("  mnuHonyakuFile|ファイルを翻訳する(&F)||shown"),
        QStringLiteral("    mnuFileAtoJ|ソリナ語から日本語へ(&A)||shown"),
        QStringLiteral("    mnuFileJtoA|日本語からソリナ語へ(&J)||shown"),
        QStringLiteral("  mnuWEB|WEBページの翻訳(&W)||hidden"),
        QStringLiteral("    mnuWEBAtoJ|ソリナ語から日本語へ(&A)||shown"),
        QStringLiteral("    mnuWEBJtoA|日本語からソリナ語へ(&J)||shown"),
        QStringLiteral("  mnuHonyakuWrite|かなを漢字に変えて翻訳する(&W)||shown"),
        QStringLiteral("  mnuHonyakuKanji|漢字も読みに変えて翻訳する(&K)||shown"),
        QStringLiteral("  mnuHonyakuDictionary|漢字の読みの辞書を選ぶ(&D)...||shown"),
        QStringLiteral("mnuPrintTo|翻訳結果を保存する(&H)||shown"),
        QStringLiteral("  mnuPrintHTML|HTMLで保存(&H)|Ctrl+H|shown"),
        QStringLiteral("  mnuPrintTEXT|テキストで保存(&T)|Ctrl+T|shown"),
        QStringLiteral("  mnuPrintCopy|コピーする(&C)|Ctrl+C|shown"),
    };
    QCOMPARE(got, expected);
}

// The page is lost with its renderer: the user is told once, and the start page brings up a
// new one; a window that is closing says nothing.
void MainWindowTest::aRendererThatEndsIsToldAndThePaneComesBack() {
    WindowUnderTest t;
    QVERIFY(t.platform.browser);
    // The start page's entry is kept so that the same navigation can be expected again after the
    // renderer ends. value(0) gives an empty string when the journal is empty, where an index
    // would assert.
    const QString start = t.platform.journal.value(0);
    t.platform.journal.clear();
    t.platform.browser->EndRenderer();
    // The order matters as well as the content: first the box, then the start page, and nothing
    // after them.
    QCOMPARE(t.platform.journal,
             (QStringList{QStringLiteral("box:48:ソリナ語←→日本語:翻訳結果のページを表示できませんでした。ページが"
                                         "大きすぎるか、表示の処理が止まりました。"),
                          start}));
    t.platform.journal.clear();
    t.window->close();
    // Emptied again after the close, so that only what the ending renderer causes can appear in
    // the check below.
    t.platform.journal.clear();
    t.platform.browser->EndRenderer();
    QCOMPARE(t.platform.journal, QStringList{});
}

void MainWindowTest::startPage() {
    // Emptied before the window is built, so the quote found further down must have been set while
    // the window was opening and not by an earlier test.
    strDQ.clear();
    WindowUnderTest t;
    QCOMPARE(t.platform.journal.value(0),
             QStringLiteral("Navigate2:about:<h4><u>ソリナ・日本語翻訳機</u></h4>version:1.0.35"));
    QCOMPARE(t.platform.journal.size(), 1);  // nothing else at start: no beep, no file
    QVERIFY(strDQ == u"\"");
    QVERIFY(!QFile::exists(t.window->ResultPagePath()));
}

void MainWindowTest::layoutFollowsTheOuterSize() {
    WindowUnderTest t;
    t.window->resize(696, 493);
    QTRY_COMPARE(t.window->size(), QSize(696, 493));
    // resize() sets the size without the frame, while the layout rules take the outer size. The
    // frame depends on the window system, so the outer size is measured here and not assumed.
    const QSize outer = t.window->frameGeometry().size();
    // The rules work in twips, 15 to a pixel: an outer size of 696 by 493, with no frame, would go
    // in as 10440 by 7395.
    const PaneGeometry expected = ApplyLayoutRules(outer.width() * 15.0f, outer.height() * 15.0f, kInitialGeometry);
    QCOMPARE(t.window->Geometry(), expected);
    // Widgets take whole pixels, so twips are rounded to the nearest one: 3730 twips is 248.67
    // pixels and becomes 249.
    auto px = [](float twips) { return qRound(twips / 15.0f); };
    QCOMPARE(t.Child("Frame2")->geometry(),
             QRect(px(expected.frame2.left), 5, px(expected.frame2.width), px(expected.frame2.height)));
    QCOMPARE(t.Child("txtS")->size(), QSize(px(expected.txtS.width), px(expected.txtS.height)));
    QCOMPARE(t.Child("WB")->pos(), QPoint(5, 15));

    // Too low for the frames: heights stay, widths follow.
    const int frameHeight = t.Child("Frame1")->height();
    t.window->resize(520, 40);
    // Waits only for the width to drop, since the window system may not grant exactly the size
    // asked for; the checks below use the size it really got.
    QTRY_VERIFY(t.window->width() < 600);
    const QSize small = t.window->frameGeometry().size();
    // The geometry from the first resize goes in as the starting point, because heights that the
    // rules leave alone must keep their last values, not the initial ones.
    QCOMPARE(t.window->Geometry(), ApplyLayoutRules(small.width() * 15.0f, small.height() * 15.0f, expected));
    // Makes sure the low case was really reached: 855 twips is 57 pixels, so the outer height may
    // be 56 at most.
    QVERIFY(small.height() * 15 < 855);
    QCOMPARE(t.Child("Frame1")->height(), frameHeight);
    // An outer width of 520 is 7800 twips; half of it less 170 is 3730, which makes a frame 249
    // pixels wide.
    QCOMPARE(t.Child("Frame1")->width(), px(std::floor(small.width() * 15.0f / 2) - 170));
}

void MainWindowTest::shortcutsActFromTheTextBox_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");  // the journal entry the command leaves first
    QTest::newRow("Ctrl+A translates to Japanese") << int(Qt::Key_A) << QStringLiteral("beep");
    QTest::newRow("Ctrl+J translates to Sorina") << int(Qt::Key_J) << QStringLiteral("beep");
    QTest::newRow("Ctrl+H saves as HTML (guard)") << int(Qt::Key_H) << QStringLiteral("beep");
    QTest::newRow("Ctrl+T saves as text (guard)") << int(Qt::Key_T) << QStringLiteral("beep");
    QTest::newRow("Ctrl+C copies (guard)") << int(Qt::Key_C) << QStringLiteral("beep");
}

void MainWindowTest::shortcutsActFromTheTextBox() {
    QFETCH(int, key);
    WindowUnderTest t(/*realClipboard=*/true);
    // A marker: if the box handled Ctrl+C itself, the selected あいう would replace this text.
    QApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    auto* txtS = t.Child<SourceBox>("txtS");
    txtS->SetText(QStringLiteral("あいう"));
    // With everything selected, a copy by the box would reach the clipboard and a character typed
    // by mistake would wipe the text, so either slip shows in the last two checks.
    txtS->selectAll();
    txtS->setFocus();
    QCOMPARE(QApplication::focusWidget(), txtS);
    t.platform.journal.clear();
    // strResult outlives the window, so a result left by the row before could otherwise satisfy
    // this one.
    strResult.clear();

    QTest::keyClick(txtS, Qt::Key(key), Qt::ControlModifier);

    const Journal& j = t.platform.journal;
    QCOMPARE(j.value(0), QStringLiteral("beep"));
    if (key == Qt::Key_A || key == Qt::Key_J) {
        // The same source gives a different result in each direction, so this also proves that the
        // key started the right one.
        QVERIFY(strResult == (key == Qt::Key_A ? u"かみる" : u"ワミフ"));
        QCOMPARE(j.value(1), QStringLiteral("Navigate:") + t.window->ResultPagePath());
    } else {
        // The window is new and has translated nothing, so saving and copying stop at their guard
        // with a beep and a box.
        QCOMPARE(j.value(1), QStringLiteral("box:48:エラー:まだ翻訳されていません"));
    }
    QCOMPARE(j.size(), 2);
    // The text box neither copied its selection nor lost it.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    QCOMPARE(txtS->Text(), QStringLiteral("あいう"));
}

void MainWindowTest::disabledMenusKeepTheirKeysFromTheTextBox() {
    WindowUnderTest t(/*realClipboard=*/true);
    QApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    auto* txtS = t.Child<SourceBox>("txtS");
    txtS->SetText(QStringLiteral("あいう"));
    QTextCursor c = txtS->textCursor();
    // The first call moves both cursor and anchor to 1, the second moves the cursor alone to 2,
    // which selects just い. A partial selection lets a select-all by the box be noticed.
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    txtS->setTextCursor(c);
    t.window->Access().SetEnabled(Lockable::Honyaku, false);
    t.window->Access().SetEnabled(Lockable::PrintTo, false);
    t.platform.journal.clear();

    // The shortcut of a disabled action does not fire, so the key goes on to the text box, whose
    // own Ctrl+A and Ctrl+C would select all and copy. The box has to ignore them.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_J, Qt::Key_H, Qt::Key_T, Qt::Key_C})
        QTest::keyClick(txtS, key, Qt::ControlModifier);

    QVERIFY(t.platform.journal.isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard before"));
    QCOMPARE(txtS->textCursor().selectedText(), QStringLiteral("い"));
    QCOMPARE(txtS->Text(), QStringLiteral("あいう"));
    // Other keys still reach the box.
    QTest::keyClick(txtS, Qt::Key_X);
    // The typed x replaces the selected い, which shows that the selection was still in place and
    // the box still editable.
    QCOMPARE(txtS->Text(), QStringLiteral("あxう"));
}

void MainWindowTest::inputIsLockedDuringARun() {
    WindowUnderTest t;
    auto* txtS = t.Child<SourceBox>("txtS");
    // Long enough for the run to handle events several times on its way; a short text could finish
    // before the probe fires.
    txtS->SetText(QString(300000, u'あ'));
    auto* honyaku = t.Child<QMenu>("mnuHonyaku");
    auto* printTo = t.Child<QMenu>("mnuPrintTo");
    QStringList seen;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(honyaku->isEnabled())
                    .arg(printTo->isEnabled())
                    .arg(txtS->isEnabled())
                    .arg(t.window->windowTitle());
    });
    // A timer of zero fires whenever events are handled. trigger() returns only when the run is
    // over, so each sample is taken from inside the run.
    probe.start(0);
    t.window->findChild<QAction*>(QStringLiteral("mnuHonyakuJtoA"))->trigger();
    probe.stop();

    // Without a sample the loop below would check nothing and still pass.
    QVERIFY(!seen.isEmpty());
    for (const QString& s : seen) {
        // A false bool is formatted as 0, so the three zeros are both menus and the text box
        // disabled; the title follows with the progress in percent.
        QVERIFY2(s.startsWith(QStringLiteral("0 0 0 ソリナ語日本語　相互翻訳ツール　")), qPrintable(s));
        QVERIFY2(s.endsWith(u'%'), qPrintable(s));
    }
    QVERIFY(honyaku->isEnabled() && printTo->isEnabled() && txtS->isEnabled());
    QCOMPARE(t.window->windowTitle(), QStringLiteral("ソリナ語日本語　相互翻訳ツール"));
    // Qt takes the focus away from a widget that is disabled, so the window has to give it back to
    // txtS after the run.
    QCOMPARE(QApplication::focusWidget(), txtS);
    QVERIFY(t.window->Translated());
}

void MainWindowTest::textReadsBackAsPut_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << QStringLiteral("あ\r\nい\r\n");
    QTest::newRow("lone LF") << QStringLiteral("あ\nい\n\n");
    QTest::newRow("lone CR") << QStringLiteral("あ\rい\r");
    QTest::newRow("mixed, no final break") << QStringLiteral("a\r\n\rb\n\r\nc");
    // QPlainTextEdit's own toPlainText() would turn the no-break space into a space and the line
    // separator into a line feed, so this row fails if the text is simply read from there.
    QTest::newRow("no-break space and line separator") << QStringLiteral("a\u00A0b\u2028c");
    QTest::newRow("empty") << QString();
}

void MainWindowTest::textReadsBackAsPut() {
    QFETCH(QString, text);
    WindowUnderTest t;
    t.window->SetSourceText(text);
    QCOMPARE(t.window->SourceText(), text);
    // Locking and unlocking, as a run does, must not count as an edit: the line breaks have to
    // read back as they were put.
    t.window->Access().SetEnabled(Lockable::Source, false);
    t.window->Access().SetEnabled(Lockable::Source, true);
    QCOMPARE(t.window->SourceText(), text);
    std::u16string_view seen = t.window->Access().SourceText();
    QCOMPARE(FromU16(seen), text);
}

void MainWindowTest::editedTextReadsWithCrLf() {
    WindowUnderTest t;
    auto* txtS = t.Child<SourceBox>("txtS");
    // The lone LF would read back unchanged as long as nobody types; the edit that follows is what
    // turns it into CR LF.
    t.window->SetSourceText(QStringLiteral("あ\nい\u00A0"));
    txtS->moveCursor(QTextCursor::End);
    QTest::keyClick(txtS, Qt::Key_Return);
    QTest::keyClicks(txtS, QStringLiteral("z"));
    // Every line break typed or put now reads as CR LF, two characters.
    QCOMPARE(t.window->SourceText(), QStringLiteral("あ\r\nい\u00A0\r\nz"));
    // Counted in UTF-16 units: あ, CR, LF, い, the no-break space, CR, LF and z.
    QCOMPARE(t.window->Access().SourceText().size(), 8u);

    // Past the lines the box keeps in one block, and with Shift+Enter's line separator.
    QString many;
    // Numbers divisible by 3 end in CR LF, the others in a lone LF, so both kinds occur
    // throughout. The last number, 199, ends in LF, which leaves an empty line at the end for the
    // cursor.
    for (int i = 0; i < 200; ++i) many += QString::number(i) + (i % 3 ? "\n" : "\r\n");
    t.window->SetSourceText(many);
    QCOMPARE(t.window->SourceText(), many);
    txtS->moveCursor(QTextCursor::End);
    QTest::keyClick(txtS, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(txtS, QStringLiteral("e"));
    QString expected = many;
    // CR LF is reduced to LF first; widening every LF directly would turn an existing CR LF into
    // CR CR LF.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    QCOMPARE(t.window->SourceText(), expected + QStringLiteral("\r\ne"));
    // About two hundred lines share four blocks, so line breaks inside a block and those between
    // blocks must read alike. The line separator typed above stays inside its block and adds none.
    QCOMPARE(txtS->document()->blockCount(), 4);
}

void MainWindowTest::closingDeletesTheWorkingFiles() {
    WindowUnderTest t;
    QVERIFY(WriteBytes(t.window->ResultPagePath(), "page"));
    QVERIFY(WriteBytes(t.window->WebPagePath(), "web"));
    // A bystander in the test's folder: closing may delete its two working files by name, but not
    // clear the folder.
    QVERIFY(WriteBytes(t.Path(QStringLiteral("other.html")), "other"));
    QSignalSpy ended(t.window.get(), &frmMain::ended);
    QVERIFY(t.window->close());
    QCOMPARE(ended.size(), 1);
    QVERIFY(!QFile::exists(t.window->ResultPagePath()));
    QVERIFY(!QFile::exists(t.window->WebPagePath()));
    QVERIFY(QFile::exists(t.Path(QStringLiteral("other.html"))));
    QVERIFY(t.platform.Entries(QStringLiteral("box")).isEmpty());

    // With neither file there, closing still ends without a word.
    WindowUnderTest bare;
    QSignalSpy bareEnded(bare.window.get(), &frmMain::ended);
    QVERIFY(bare.window->close());
    QCOMPARE(bareEnded.size(), 1);
    QCOMPARE(bare.platform.journal.size(), 1);  // the start page alone
}

void MainWindowTest::closingDuringARunAbandonsIt() {
    WindowUnderTest t;
    t.window->SetSourceText(QStringLiteral("あい"));
    // A first full run leaves a real result page behind, so the close has something to delete and
    // a later write by the abandoned run would be noticed.
    t.window->findChild<QAction*>(QStringLiteral("mnuHonyakuJtoA"))->trigger();
    QVERIFY(QFile::exists(t.window->ResultPagePath()));
    QVERIFY(WriteBytes(t.window->WebPagePath(), "web"));

    t.window->SetSourceText(QString(2000000, u'う'));
    t.platform.journal.clear();
    QSignalSpy ended(t.window.get(), &frmMain::ended);
    // The close is queued now and carried out when the run started on the next line handles
    // events. The window is the context object, so the call would be dropped if the window were
    // gone.
    QTimer::singleShot(0, t.window.get(), [&] { t.window->close(); });
    t.window->findChild<QAction*>(QStringLiteral("mnuHonyakuAtoJ"))->trigger();

    // trigger() has returned, so the run is over by now, and the window must have announced its
    // end exactly once.
    QCOMPARE(ended.size(), 1);
    QVERIFY(!QFile::exists(t.window->ResultPagePath()));  // deleted, and not written again
    QVERIFY(!QFile::exists(t.window->WebPagePath()));
    QVERIFY(t.platform.journal.isEmpty());  // no beep, no page shown, no box
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the output of
// moc has to be included after it.
SORINA_WINDOW_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
