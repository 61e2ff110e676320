// The four translate commands through the scripted dialogs: both stages, both failure
// reactions, the text a file leaves in txtS, the dialog settings and the beeps.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/textfile.h"
#include "web/test_http_server.h"
#include "window/source_box.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// Runs the translate commands by triggering menu actions on a window whose dialogs, message boxes
// and beeps are played by a scripted platform, then checks what each run left behind. A test
// builds its own window in a fresh folder, queues the dialog answers before the trigger, and
// afterwards reads the journal, which lists dialogs, beeps, boxes and page navigations in order.
// Where the journal is compared whole it is emptied first, so that entries from the setup don't
// count. Failures are provoked at two stages: a cancelled dialog or unreadable file stops the
// reading, and a folder named temp.html stops the writing of the page. The translation itself is
// read from strResult, which is shared by all windows and outlives them.
QString Navigated(const WindowUnderTest& t) { return QStringLiteral("Navigate:") + t.window->ResultPagePath(); }

// Holds a reader until the test lets it go, as a stalled network mount holds a read.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return open; });
    }
};

// The real reader, once the gate is open; the reader's thread shares the gate.
SourceFileReader HeldReader(const std::shared_ptr<Gate>& gate) {
    return [gate](const std::string& name, std::uint64_t most) {
        gate->Wait();
        return LoadTextFile(name, most);
    };
}

}  // namespace

class TranslateCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failedRunUnlocksTheInput_data();
    void failedRunUnlocksTheInput();
    void typedText_data();
    void typedText();
    void typedTextFailureUnlocksAndReports();
    void fileIsReadIntoTheBox_data();
    void fileIsReadIntoTheBox();
    void fileCommandDialogSettings();
    void largeFileIsReadWithEventsRunning();
    void windowClosedWhileAFileIsReadEndsQuietly();
    void readThatBlocksCanBeCancelled_data();
    void readThatBlocksCanBeCancelled();
    void closingWhileAReadBlocksEndsTheProgram();
    void firstFailureBeepsOnly_data();
    void firstFailureBeepsOnly();
    void secondFailureBeepsAndWarns();
    void fileNameIsOfferedAgain();

private:
    // One server serves every row, as the test object lives for the whole program; only the web
    // page row asks it for anything.
    web::testing::TestHttpServer server_;
};

// Qt Test runs this slot before the first test, and a failed check here keeps the others from
// running. The port must be open before a test builds a URL from the server.
void TranslateCommandsTest::initTestCase() {
    QVERIFY(server_.Listen());
    // The three bytes are あ in UTF-8, the charset named in the header, so the web page row expects
    // <p>あ</p> in the box.
    server_.Route("/page", web::testing::TestHttpServer::Page("text/html; charset=utf-8", "<p>\xe3\x81\x82</p>"));
}

// The page cannot be written (a folder stands where it goes): whichever command ran, the
// menus and the text box are unlocked again after its report.
void TranslateCommandsTest::failedRunUnlocksTheInput_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("report");  // the last journal entry
    QTest::addColumn<QString>("source");  // what the run read: the steps before it stay done
    const QString fileError =
        QStringLiteral("box:16:エラー:エラーが発生しました。メモリが足りないか、テキストファイルではありません。");
    // The command translates what is already in the box, so the text set by the test stays as it
    // was.
    QTest::newRow("typed text") << QByteArray("mnuHonyakuJtoA") << fileError << QStringLiteral("あ");
    // The file holds "ab" without a line break; reading it puts CR LF after the line, and that
    // text remains although the page then fails.
    QTest::newRow("file") << QByteArray("mnuFileAtoJ") << fileError << QStringLiteral("ab\r\n");
    QTest::newRow("web page") << QByteArray("mnuWEBJtoA")
                              << QStringLiteral("box:64:over 64k error:HTMLのサイズが大きすぎます")
                              << QStringLiteral("<p>あ</p>");
}

void TranslateCommandsTest::failedRunUnlocksTheInput() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, report);
    QFETCH(QString, source);
    WindowUnderTest t;
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("temp.html")));
    const QString file = t.Path(QStringLiteral("in.txt"));
    QVERIFY(WriteBytes(file, "ab"));
    // Both kinds of dialog get an answer whichever row runs; a command takes just the one it asks
    // for, and the typed text command takes neither.
    t.platform.fileDialogs.answers = {file};
    t.platform.input.answers = {server_.Url(QStringLiteral("/page"))};
    t.window->SetSourceText(QStringLiteral("あ"));
    t.platform.journal.clear();

    t.Trigger(entry.constData());

    // Only the last entry is compared, since the dialogs and beeps before it differ by command. On
    // an empty journal, value() with index -1 gives an empty string, so the comparison fails
    // instead of reading out of range.
    QCOMPARE(t.platform.journal.value(t.platform.journal.size() - 1), report);
    QCOMPARE(t.window->SourceText(), source);
    QVERIFY(!t.window->Translated());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuPrintTo")->isEnabled());
    QVERIFY(t.Child("txtS")->isEnabled());
}

void TranslateCommandsTest::typedText_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // あ becomes ワ and い becomes ミ, while the CR LF between them passes through untouched.
    QTest::newRow("to Sorina") << QByteArray("mnuHonyakuJtoA") << QStringLiteral("あ\r\nい")
                               << QStringLiteral("ワ\r\nミ");
    // The reverse direction; the tag is neither translated nor escaped in the result.
    QTest::newRow("to Japanese") << QByteArray("mnuHonyakuAtoJ") << QStringLiteral("ワミ<b>")
                                 << QStringLiteral("あい<b>");
    // An empty box is no failure: the run still beeps, writes its page and counts as translated.
    QTest::newRow("empty box") << QByteArray("mnuHonyakuJtoA") << QString() << QString();
}

void TranslateCommandsTest::typedText() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, text);
    QFETCH(QString, result);
    WindowUnderTest t;
    t.window->SetSourceText(text);
    // Puts the focus elsewhere first, so that finding it on txtS afterwards shows the command
    // moved it there.
    t.Child("WB")->setFocus();
    t.platform.journal.clear();

    t.Trigger(entry.constData());

    QCOMPARE(FromU16(strResult), result);
    // The run's beep is the only one; then the page is shown.
    QCOMPARE(t.platform.journal, (Journal{QStringLiteral("beep"), Navigated(t)}));
    QVERIFY(t.window->Translated());
    QCOMPARE(QApplication::focusWidget(), t.Child("txtS"));
    const QByteArray page = ReadBytes(t.window->ResultPagePath());
    // The closing tag at the very end shows that the page was written out completely.
    QVERIFY(page.endsWith("</HTML>\r\n"));
    // Compared as raw bytes because the page is in Shift_JIS, not UTF-8. The 5c in the second
    // string is the second half of a two-byte character, not a backslash. The direction is taken
    // from the end of the action's name.
    QVERIFY(page.contains(QByteArray("<B>") +
                          (entry.endsWith("JtoA") ? "\x93\xfa\x96\x7b\x8c\xea" : "\x83\x5c\x83\x8a\x83\x69\x8c\xea")));
}

// The page cannot be written (a folder stands where it goes): the commands report it as the
// file commands do, and the input is unlocked again.
void TranslateCommandsTest::typedTextFailureUnlocksAndReports() {
    WindowUnderTest t;
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("temp.html")));
    t.window->SetSourceText(QStringLiteral("あ"));
    t.platform.journal.clear();
    t.Trigger("mnuHonyakuJtoA");
    // The whole journal is compared here, which also shows that the beep comes before the box and
    // that no page is shown.
    QCOMPARE(t.platform.journal,
             (Journal{QStringLiteral("beep"), QStringLiteral("box:16:エラー:エラーが発生しました。メモリが足りないか、"
                                                             "テキストファイルではありません。")}));
    QVERIFY(!t.window->Translated());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuPrintTo")->isEnabled());
    QVERIFY(t.Child("txtS")->isEnabled());
}

void TranslateCommandsTest::fileIsReadIntoTheBox_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");  // the message after the text is in the box, if any
    // The reader splits the file into lines and puts CR LF after each, so two lines come out with
    // two line breaks whether or not the file ended in one.
    QTest::newRow("no final line break gets one")
        << QByteArray("ab\r\ncd") << QStringLiteral("ab\r\ncd\r\n") << QString();
    QTest::newRow("final CR LF adds no empty line")
        << QByteArray("ab\r\ncd\r\n") << QStringLiteral("ab\r\ncd\r\n") << QString();
    // LF is not a line end to the reader: the whole file is one line, "ab\ncd\n", and gets a
    // single CR LF after it.
    QTest::newRow("LF alone stays inside one line")
        << QByteArray("ab\ncd\n") << QStringLiteral("ab\ncd\n\r\n") << QString();
    QTest::newRow("CR alone ends lines") << QByteArray("ab\rcd\r") << QStringLiteral("ab\r\ncd\r\n") << QString();
    // No bytes means no lines, so no CR LF is added either.
    QTest::newRow("empty file") << QByteArray() << QString() << QString();
    // The last pair, 81 60, is read as U+FF5E as in code page 932; other Shift_JIS tables give
    // U+301C for it.
    QTest::newRow("Shift_JIS kana") << QByteArray("\x82\xa0\x82\xa2\r\n\x83\x41\x81\x60")
                                    << QStringLiteral("あい\r\nア\uFF5E\r\n") << QString();
    // Without a BOM the encoding has to be recognised from the bytes themselves.
    QTest::newRow("UTF-8 kana") << QByteArray("\xe3\x81\x82\xe3\x81\x84\nx") << QStringLiteral("あい\nx\r\n")
                                << QString();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbfok") << QStringLiteral("ok\r\n") << QString();
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one, after 5 bytes of 8.
    QTest::newRow("UTF-16LE with BOM") << QByteArray("\xff\xfe\x42\x30\x0d\x00\x0a\x00", 8) << QStringLiteral("あ\r\n")
                                       << QString();
    // The literal is split because "\x80b" would be read as one hex escape, the b being a hex
    // digit.
    QTest::newRow("bad Shift_JIS byte is replaced, rest read")
        << QByteArray(
               "a\x80"
               "b")
        << QStringLiteral("a\uFFFDb\r\n")
        << QStringLiteral("ファイルをShift_JISとして読みました。読めないバイト 1 個を置き換えました。");
    // Bytes such as A4 and B3 are also valid single half-width characters in Shift_JIS, so this
    // row pins which reading wins.
    QTest::newRow("EUC-JP") << QByteArray("\xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf")
                            << QStringLiteral("こんにちは\r\n") << QString();
    // All bytes are below 80 hex; the escape sequences switch to two-byte characters and back to
    // ASCII, and must not reach the text.
    QTest::newRow("ISO-2022-JP") << QByteArray("\x1b$B$3$s\x1b(B\r\nx") << QStringLiteral("こん\r\nx\r\n") << QString();
    // One bad run among a thousand characters and more is tolerated, as in UTF-8.
    QTest::newRow("EUC-JP with bad bytes")
        << QByteArray("\xa4\xb3").repeated(1000) + "\x8e\xe0x"
        << QStringLiteral("こ").repeated(1000) + QStringLiteral("\uFFFD\uFFFDx\r\n")
        << QStringLiteral("ファイルをEUC-JPとして読みました。読めないバイト 2 個を置き換えました。");
}

void TranslateCommandsTest::fileIsReadIntoTheBox() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, report);
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("in.txt"));
    QVERIFY(WriteBytes(file, bytes));
    t.window->SetSourceText(QStringLiteral("before"));
    t.Child("WB")->setFocus();
    t.platform.fileDialogs.answers = {file};
    t.platform.journal.clear();

    t.Trigger("mnuFileJtoA");

    QCOMPARE(t.window->SourceText(), text);
    // Only the length is compared, as the rows are about reading: the translation is expected to
    // have as many UTF-16 units as the text, 8 for "ab\r\ncd\r\n".
    QCOMPARE(FromU16(strResult).size(), text.size());
    // The dialog, the message on bytes replaced, the run's beep, the command's beep, the page.
    Journal expected{QStringLiteral("open:テキストファイルの翻訳")};
    // The box comes before both beeps: the user is told of replaced bytes before the translation
    // is reported done.
    if (!report.isEmpty()) expected << QStringLiteral("box:48:ソリナ語←→日本語:") + report;
    expected << QStringLiteral("beep") << QStringLiteral("beep") << Navigated(t);
    QCOMPARE(t.platform.journal, expected);
    QVERIFY(t.window->Translated());
    QCOMPARE(QApplication::focusWidget(), t.Child("WB"));  // the file commands leave the focus
}

namespace {

// Code page 932 kana, about 24 MB: long enough to read and decode that events come due.
QByteArray LargeFile() { return QByteArray::fromHex("82a982c882a082e8").repeated(1 << 19) + "\r\n"; }

}  // namespace

// Reading and decoding a large file lets the window's events run, with the menus and the
// box locked meanwhile; all is unlocked once the text is in.
void TranslateCommandsTest::largeFileIsReadWithEventsRunning() {
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("large.txt"));
    // Each copy is 8 bytes times 524,288 plus CR LF, so six copies make 25,165,836 bytes in six
    // very long lines.
    QVERIFY(WriteBytes(file, LargeFile().repeated(6)));
    t.window->SetSourceText(QStringLiteral("before"));
    t.platform.fileDialogs.answers = {file};
    int whileReading = 0, unlockedWhileReading = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The old text still in the box marks the reading stage. Later ticks are ignored, since
        // the input may rightly be unlocked by then.
        if (t.window->SourceText() != QStringLiteral("before")) return;
        ++whileReading;
        // Counted rather than checked on the spot, because a failing QVERIFY would return from the
        // lambda only and let the test go on.
        if (t.Child<QWidget>("txtS")->isEnabled() || t.Child<QMenu>("mnuHonyaku")->isEnabled()) ++unlockedWhileReading;
    });
    tick.start(1);

    t.Trigger("mnuFileJtoA");

    // Without this check the next one would pass even if no tick had come during the reading.
    QVERIFY2(whileReading > 0, "no event ran while the file was read");
    QCOMPARE(unlockedWhileReading, 0);
    QVERIFY(t.window->SourceText().startsWith(QStringLiteral("かなあり")));
    QVERIFY(t.Child<QWidget>("txtS")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuPrintTo")->isEnabled());
}

// Closed while the file is read, the command ends there: no beep, no box, no page.
void TranslateCommandsTest::windowClosedWhileAFileIsReadEndsQuietly() {
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("large.txt"));
    QVERIFY(WriteBytes(file, LargeFile().repeated(6)));
    t.platform.fileDialogs.answers = {file};
    QSignalSpy ended(t.window.get(), &frmMain::ended);
    // Nothing runs the event loop between here and the trigger, so the timer fires once the
    // command itself lets events run, in the middle of its work.
    QTimer::singleShot(0, t.window.get(), [&] {
        // Drops the entry of the file dialog, so that whatever the journal holds at the end was
        // added after the close.
        t.platform.journal.clear();
        t.window->close();
    });

    t.Trigger("mnuFileJtoA");

    QCOMPARE(ended.size(), 1);
    QVERIFY(t.platform.journal.isEmpty());
    QVERIFY(!t.window->Translated());
    QVERIFY(!QFile::exists(t.window->ResultPagePath()));
}

// A read that does not end in time shows that it is still reading; Esc or the button cancels
// it and the command fails as a failed read does (one beep), the input unlocked. One that
// ends in time shows nothing.
void TranslateCommandsTest::readThatBlocksCanBeCancelled_data() {
    QTest::addColumn<QString>("how");  // "escape", "button", or "in time": the read ends before the delay
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("cancel button") << QStringLiteral("button");
    QTest::newRow("ends in time") << QStringLiteral("in time");
}

void TranslateCommandsTest::readThatBlocksCanBeCancelled() {
    QFETCH(QString, how);
    const bool inTime = how == QStringLiteral("in time");
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("held.txt"));
    QVERIFY(WriteBytes(file, "\x83\x5c"));
    auto gate = std::make_shared<Gate>();
    t.window->SetSourceFileReader(HeldReader(gate));
    t.window->SetStillReadingDelay(std::chrono::milliseconds(inTime ? 60000 : 100));
    t.window->SetSourceText(QStringLiteral("unchanged\n"));
    t.platform.fileDialogs.answers = {file};
    t.platform.journal.clear();
    bool shown = false, lockedWhileShown = false, named = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* still = t.window->findChild<QProgressDialog*>(QStringLiteral("dlgReading"));
        if (!still || !still->isVisible() || shown) return;
        shown = true;
        lockedWhileShown = !t.Child<QWidget>("txtS")->isEnabled() && !t.Child<QMenu>("mnuHonyaku")->isEnabled() &&
                           !t.Child<QMenu>("mnuPrintTo")->isEnabled();
        named = still->labelText() == QStringLiteral("ファイルを読み込んでいます\n") + file &&
                still->findChild<QPushButton*>()->text() == QStringLiteral("キャンセル");
        if (how == QStringLiteral("escape"))
            QTest::keyClick(still, Qt::Key_Escape);
        else
            still->findChild<QPushButton*>()->click();
    });
    poll.start(10);
    // Lets the read end, so that a window that waits for it comes back and fails the test.
    QTimer::singleShot(inTime ? 50 : 10000, [gate] { gate->Open(); });

    t.Trigger("mnuFileJtoA");
    gate->Open();

    QCOMPARE(shown, !inTime);
    QVERIFY(t.Child<QWidget>("txtS")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuPrintTo")->isEnabled());
    QVERIFY(!t.window->findChild<QProgressDialog*>());
    if (inTime) {
        QCOMPARE(t.window->SourceText(), QStringLiteral("ソ\r\n"));
        QVERIFY(t.window->Translated());
        return;
    }
    QVERIFY(lockedWhileShown);
    QVERIFY(named);
    QCOMPARE(t.platform.journal, (Journal{QStringLiteral("open:テキストファイルの翻訳"), QStringLiteral("beep")}));
    QCOMPARE(t.window->SourceText(), QStringLiteral("unchanged\n"));
    QVERIFY(!t.window->Translated());
}

// The program as its main ends it, with a read blocked in the system for good: closing the
// window ends the process. The deadline only stands for "never".
void TranslateCommandsTest::closingWhileAReadBlocksEndsTheProgram() {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(SORINA_BLOCKED_READ_HELPER), {});
    QVERIFY(helper.waitForStarted());
    const bool ended = helper.waitForFinished(30000);
    if (!ended) {
        helper.kill();
        helper.waitForFinished();
    }
    const QByteArray said = helper.readAllStandardError();
    QVERIFY2(said.contains("still reading, closing"), said.constData());
    QVERIFY2(ended, "the program waited on the read");
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    QVERIFY2(said.contains("window closed"), said.constData());
}

void TranslateCommandsTest::fileCommandDialogSettings() {
    WindowUnderTest t;
    // An answer of nullopt cancels the dialog; the request is recorded all the same, which is all
    // this test needs.
    t.platform.fileDialogs.answers = {std::nullopt};
    t.Trigger("mnuFileAtoJ");
    const FileDialogRequest& r = t.platform.fileDialogs.requests.at(0);
    QCOMPARE(r.mode, FileDialogRequest::Mode::Open);
    QCOMPARE(r.flags, 2052);
    QCOMPARE(r.title, QStringLiteral("テキストファイルの翻訳"));
    QCOMPARE(r.initDir, t.folder.path());
    QCOMPARE(r.nameFilters, QStringList{QStringLiteral("テキストファイル(*.html,*.htm,*.txt) (*.html *.htm *.txt)")});
    QVERIFY(t.window->CD().CancelError);
}

void TranslateCommandsTest::firstFailureBeepsOnly_data() {
    QTest::addColumn<QString>("answer");  // empty: cancel
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cancel") << QString() << QByteArray();
    QTest::newRow("missing file") << QStringLiteral("missing.txt") << QByteArray();
    QTest::newRow("folder where the file should be") << QStringLiteral("dir.txt") << QByteArray();
    // 5000 bytes against the cap of 4096 that the test sets.
    QTest::newRow("file over the size cap") << QStringLiteral("big.txt") << QByteArray(5000, 'x');
}

void TranslateCommandsTest::firstFailureBeepsOnly() {
    QFETCH(QString, answer);
    QFETCH(QByteArray, content);
    WindowUnderTest t;
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("dir.txt")));
    // Written in every row, but empty and left unchosen in all except the last.
    QVERIFY(WriteBytes(t.Path(QStringLiteral("big.txt")), content));
    t.window->SetMaxSourceFileBytes(4096);
    t.window->SetSourceText(QStringLiteral("unchanged\n"));
    if (answer.isEmpty())
        t.platform.fileDialogs.answers = {std::nullopt};
    else
        t.platform.fileDialogs.answers = {t.Path(answer)};
    t.platform.journal.clear();
    // A known value, since strResult may still hold an earlier test's translation; finding it
    // again shows that a failed read leaves the previous result alone.
    strResult = u"previous";

    t.Trigger("mnuFileJtoA");

    QCOMPARE(t.platform.journal, (Journal{QStringLiteral("open:テキストファイルの翻訳"), QStringLiteral("beep")}));
    QCOMPARE(t.window->SourceText(), QStringLiteral("unchanged\n"));
    QVERIFY(t.Child<QWidget>("txtS")->isEnabled());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
    QVERIFY(strResult == u"previous");
    QVERIFY(!t.window->Translated());
    // The command stopped before the page stage, so not even a partial page is on disk.
    QVERIFY(!QFile::exists(t.window->ResultPagePath()));
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
}

void TranslateCommandsTest::secondFailureBeepsAndWarns() {
    WindowUnderTest t;
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("temp.html")));
    const QString file = t.Path(QStringLiteral("in.txt"));
    QVERIFY(WriteBytes(file, "ab"));
    t.platform.fileDialogs.answers = {file};
    t.platform.journal.clear();

    t.Trigger("mnuFileAtoJ");

    // One beep and then the box, where a successful file command leaves two beeps and the page.
    QCOMPARE(t.platform.journal, (Journal{QStringLiteral("open:テキストファイルの翻訳"), QStringLiteral("beep"),
                                          QStringLiteral("box:16:エラー:エラーが発生しました。メモリが足りないか、"
                                                         "テキストファイルではありません。")}));
    QCOMPARE(t.window->SourceText(), QStringLiteral("ab\r\n"));  // steps done stay done
    QVERIFY(!t.window->Translated());
    QVERIFY(t.Child<QMenu>("mnuHonyaku")->isEnabled());
}

// The name chosen once is the starting name of the next dialog, a failed read included.
void TranslateCommandsTest::fileNameIsOfferedAgain() {
    WindowUnderTest t;
    const QString missing = t.Path(QStringLiteral("nothere.txt"));
    // Answers are used in order: the first command gets a name that cannot be read, the second is
    // cancelled.
    t.platform.fileDialogs.answers = {missing, std::nullopt};
    t.Trigger("mnuFileJtoA");
    t.Trigger("mnuFileAtoJ");
    QCOMPARE(t.platform.fileDialogs.requests.at(0).startName, QString());
    // The name is kept as a full path and shared by both directions: it was chosen for one command
    // and is offered by the other.
    QCOMPARE(t.platform.fileDialogs.requests.at(1).startName, missing);
    // One beep for each failed command, the unreadable file and the cancelled dialog.
    QCOMPARE(t.platform.Beeps(), 2);
}

// Provides the program's main for this class. The moc file is included after it because a Q_OBJECT
// class declared in a .cc file needs its generated code in the same translation unit.
SORINA_WINDOW_TEST_MAIN(TranslateCommandsTest)
#include "translate_commands_test.moc"
