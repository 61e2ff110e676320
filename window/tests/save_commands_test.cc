// Saving and copying the result through the scripted dialogs: the guard, the clipboard, the
// report's exact bytes, the time it carries, cancel, unwritable targets and replaced files.
#include <sys/stat.h>

#include <QAction>
#include <QClipboard>
#include <QDir>

#include "window/report.h"
#include "window/source_box.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// 2024-03-05 07:08:09 local time, as the engine's clock counts it.
LocalSeconds At(int h, int m, int s) {
    // Reading the wall time as UTC gives the same number in whatever time zone the test runs:
    // At(7, 8, 9) has to come out as 7:08:09 in a report.
    return QDateTime(QDate(2024, 3, 5), QTime(h, m, s), Qt::UTC).toSecsSinceEpoch();
}

// Code page 932 pieces, written out independently of the program's encoder.
const QByteArray kHead("-- \x96\x7c\x96\xf3\x8c\x8b\x89\xca --\r\n\r\n\x96\x7c\x96\xf3\x91\x4f\x81\x46\r\n");
// A report is kHead, the source text, kMiddle, the result, kSignature, then the time and a CR LF.
// The pieces carry the line breaks around the texts, so the texts are added bare.
const QByteArray kMiddle("\r\n\r\n\x96\x7c\x96\xf3\x8c\xe3\x81\x46\r\n");
const QByteArray kSignature("\r\n\r\nby rumak\x81\x40\x81\x40\x81\x40TIME=\x81\x40");

// A box entry holds the style, the title and the text in that order. Here the style is 0 and the
// title is empty, hence the two colons together.
const QString kSaved = QStringLiteral("box:0::翻訳結果を保存しました");

}  // namespace

// The tests share one pattern. A WindowUnderTest gets its source text, a translation command runs,
// answers are queued for the file dialogs, and a save or copy command is triggered by its menu
// name. The outcome is then read from the journal of dialogs, boxes and beeps, and from the bytes
// on disk or the clipboard. The journal is cleared just before the command where its exact entries
// matter, since earlier steps may add their own.
class SaveCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // The expected report times are in the Japanese form. Under an American locale the same moment
    // would read in the 3/5/24 style, as the rows of reportTimeFormats show.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan)); }
    void guardBeforeAnyTranslation_data();
    void guardBeforeAnyTranslation();
    void copyPutsTheResultOnTheClipboard();
    void report_data();
    void report();
    void reportTimeIsTakenWhenTheCommandStarts();
    void reportTimeFormats_data();
    void reportTimeFormats();
    void htmlIsACopyOfTheResultPage();
    void dialogSettingsAndSharedFileName();
    void failuresBeepOnce_data();
    void failuresBeepOnce();
    void existingFileIsReplaced();
    void workingFilesAreTheUsersAloneSavedFilesAsUsual();
};

void SaveCommandsTest::guardBeforeAnyTranslation_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("HTML") << QByteArray("mnuPrintHTML");
    QTest::newRow("text") << QByteArray("mnuPrintTEXT");
    QTest::newRow("copy") << QByteArray("mnuPrintCopy");
}

void SaveCommandsTest::guardBeforeAnyTranslation() {
    QFETCH(QByteArray, entry);
    WindowUnderTest t(/*realClipboard=*/true);
    // A known text on the clipboard shows that a refused copy leaves it alone instead of clearing
    // it.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    t.platform.journal.clear();
    t.Trigger(entry.constData());
    QCOMPARE(t.platform.journal,
             (Journal{QStringLiteral("beep"), QStringLiteral("box:48:エラー:まだ翻訳されていません")}));
    // The guard answers before a file dialog is asked for, so the user does not choose a name in
    // vain.
    QVERIFY(t.platform.fileDialogs.requests.empty());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

void SaveCommandsTest::copyPutsTheResultOnTheClipboard() {
    WindowUnderTest t(/*realClipboard=*/true);
    t.window->SetSourceText(QStringLiteral("あい\r\nう"));
    t.Trigger("mnuHonyakuJtoA");
    // The old text makes sure that what is read back came from the command.
    QApplication::clipboard()->setText(QStringLiteral("old"));
    t.platform.journal.clear();
    t.Trigger("mnuPrintCopy");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ワミ\r\nフ"));
    // A copy gives one beep and no box, unlike a save, which also reports that it is done.
    QCOMPARE(t.platform.journal, Journal{QStringLiteral("beep")});

    // An empty result leaves an empty text, not what was there before.
    t.window->SetSourceText(QString());
    t.Trigger("mnuHonyakuJtoA");
    t.Trigger("mnuPrintCopy");
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

// Each row gives the whole file, byte for byte, for a source text and what is typed after its
// translation. The clock is fixed, so the time at the end is the same in each.
void SaveCommandsTest::report_data() {
    QTest::addColumn<QString>("text");   // translated to Sorina
    QTest::addColumn<QString>("typed");  // typed at the end of the box after the run
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray time("2024/03/05 7:08:09\r\n");
    QTest::newRow("CR LF in the text") << QStringLiteral("あ\r\nい") << QString()
                                       << kHead + "\x82\xa0\r\n\x82\xa2" + kMiddle + "\x83\x8f\r\n\x83\x7e" +
                                              kSignature + time;
    QTest::newRow("empty texts") << QString() << QString() << kHead + kMiddle + kSignature + time;
    // The report takes the source as the box holds it now but the result as the last run left it.
    // With "あ" translated and "x" typed after, the first part reads "あx" while the second is still
    // "ワ", not "ワx".
    QTest::newRow("edited after the run") << QStringLiteral("あ") << QStringLiteral("x")
                                          << kHead + "\x82\xa0x" + kMiddle + "\x83\x8f" + kSignature + time;
    // One character that code page 932 lacks moves the entire report to UTF-8, fixed headings
    // included. The two encodings are not mixed in one file.
    QTest::newRow("emoji: UTF-8 with a byte-order mark")
        << QStringLiteral("あ😀") << QString()
        << QByteArray(
               "\xef\xbb\xbf-- \xe7\xbf\xbb\xe8\xa8\xb3\xe7\xb5\x90\xe6\x9e\x9c --\r\n\r\n"
               "\xe7\xbf\xbb\xe8\xa8\xb3\xe5\x89\x8d\xef\xbc\x9a\r\n\xe3\x81\x82\xf0\x9f\x98\x80"
               "\r\n\r\n\xe7\xbf\xbb\xe8\xa8\xb3\xe5\xbe\x8c\xef\xbc\x9a\r\n"
               "\xe3\x83\xaf\xf0\x9f\x98\x80\r\n\r\nby rumak\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80"
               "TIME=\xe3\x80\x80"
               "2024/03/05 7:08:09\r\n");
    // Characters whose code page 932 bytes read back as others would change on the way: the
    // report keeps them in UTF-8 too; their look-alikes that read back stay code page 932.
    auto utf8_report = [](const QString& source, const QString& result) {
        // The text is joined first and encoded once, with the byte-order mark put in front of the
        // finished bytes.
        return "\xef\xbb\xbf" +
               (QStringLiteral("-- 翻訳結果 --\r\n\r\n翻訳前：\r\n") + source + QStringLiteral("\r\n\r\n翻訳後：\r\n") +
                result + QStringLiteral("\r\n\r\nby rumak　　　TIME=　2024/03/05 7:08:09\r\n"))
                   .toUtf8();
    };
    QTest::newRow("wave dash: UTF-8 with a byte-order mark")
        << QStringLiteral("あ〜") << QString() << utf8_report(QStringLiteral("あ〜"), QStringLiteral("ワ〜"));
    QTest::newRow("minus sign: UTF-8 with a byte-order mark")
        << QStringLiteral("い−") << QString() << utf8_report(QStringLiteral("い−"), QStringLiteral("ミ−"));
    // Only the source part holds the odd character here, and the result is plain "ワ". The choice
    // of encoding therefore has to look at the edited source as well as the result.
    QTest::newRow("typed after the run: UTF-8 with a byte-order mark")
        << QStringLiteral("あ") << QStringLiteral("¢") << utf8_report(QStringLiteral("あ¢"), QStringLiteral("ワ"));
    // These are the counterparts of the wave dash and minus rows above. They look much the same
    // but are other code points, so a check that refused both kinds would fail here.
    QTest::newRow("full-width tilde and minus: code page 932")
        << QStringLiteral("あ～－") << QString()
        << kHead + "\x82\xa0\x81\x60\x81\x7c" + kMiddle + "\x83\x8f\x81\x60\x81\x7c" + kSignature + time;
}

void SaveCommandsTest::report() {
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    WindowUnderTest t(false, false, At(7, 8, 9));
    t.window->SetSourceText(text);
    t.Trigger("mnuHonyakuJtoA");
    // Typing into the box, rather than calling SetSourceText, edits the source as a user would
    // without running the translation again. The cursor goes to the end first because keys are
    // inserted where it stands.
    if (!typed.isEmpty()) {
        auto* txtS = t.Child<SourceBox>("txtS");
        txtS->moveCursor(QTextCursor::End);
        QTest::keyClicks(txtS, typed);
    }
    const QString target = t.Path(QStringLiteral("report.txt"));
    // The scripted dialogs hand out these answers in order, one for each dialog opened.
    t.platform.fileDialogs.answers = {target};
    t.platform.journal.clear();
    t.Trigger("mnuPrintTEXT");
    QCOMPARE(ReadBytes(target), bytes);
    // The order counts: the dialog, a beep, the box that tells of the save, then a second beep.
    QCOMPARE(t.platform.journal, (Journal{QStringLiteral("save:テキストファイルの保存"), QStringLiteral("beep"), kSaved,
                                          QStringLiteral("beep")}));
}

void SaveCommandsTest::reportTimeIsTakenWhenTheCommandStarts() {
    // Two seconds before midnight, the ten minutes spent in the dialog lead to 0:09:58 on the next
    // day. A time read too late would therefore show in both the date and the hour.
    WindowUnderTest t(false, false, At(23, 59, 58));
    // The box is empty, but a translation of nothing still counts as one and lets the save command
    // past its guard.
    t.Trigger("mnuHonyakuJtoA");
    const QString target = t.Path(QStringLiteral("late.txt"));
    t.platform.fileDialogs.answers = {target};
    t.platform.fileDialogs.whileOpen = [&] { t.clock.now += 600; };  // ten minutes in the dialog
    t.Trigger("mnuPrintTEXT");
    // The literal is split because a hex escape takes every hex digit that follows, so the digits
    // of the year would be read as part of the last byte.
    QVERIFY(
        ReadBytes(target).endsWith("TIME=\x81\x40"
                                   "2024/03/05 23:59:58\r\n"));
}

void SaveCommandsTest::reportTimeFormats_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("ja morning") << ja << QTime(7, 8, 9) << QStringLiteral("2024/03/05 7:08:09");
    QTest::newRow("ja midnight gives the date alone") << ja << QTime(0, 0, 0) << QStringLiteral("2024/03/05");
    // Paired with the midnight row, this shows that the time is dropped only at exactly 0:00:00,
    // not throughout the first hour.
    QTest::newRow("ja one second past midnight") << ja << QTime(0, 0, 1) << QStringLiteral("2024/03/05 0:00:01");
    // The locale decides the order of the date, the digits of the year and the 12-hour clock:
    // 13:05:00 becomes 1:05:00 PM.
    QTest::newRow("en_US afternoon") << us << QTime(13, 5, 0) << QStringLiteral("3/5/24 1:05:00 PM");
    QTest::newRow("de evening") << de << QTime(21, 0, 7) << QStringLiteral("05.03.24 21:00:07");
}

void SaveCommandsTest::reportTimeFormats() {
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(FormatReportTime(QDateTime(QDate(2024, 3, 5), time, Qt::UTC), locale), text);
}

void SaveCommandsTest::htmlIsACopyOfTheResultPage() {
    WindowUnderTest t;
    // The text mixes an emoji, markup characters and a line break, so the copy is tested on more
    // than plain letters.
    t.window->SetSourceText(QStringLiteral("あ😀<b>\r\n"));
    t.Trigger("mnuHonyakuAtoJ");
    const QString target = t.Path(QStringLiteral("saved.html"));
    t.platform.fileDialogs.answers = {target};
    t.platform.journal.clear();
    t.Trigger("mnuPrintHTML");
    const QByteArray page = ReadBytes(t.window->ResultPagePath());
    // Without this check, two empty reads would pass as equal.
    QVERIFY(!page.isEmpty());
    QCOMPARE(ReadBytes(target), page);
    QCOMPARE(t.platform.journal, (Journal{QStringLiteral("save:HTMLファイルの保存"), QStringLiteral("beep"), kSaved,
                                          QStringLiteral("beep")}));
}

void SaveCommandsTest::dialogSettingsAndSharedFileName() {
    WindowUnderTest t;
    const QString in = t.Path(QStringLiteral("in.txt"));
    QVERIFY(WriteBytes(in, "a"));
    // One answer for each of the three commands below: a file to open, a name for the HTML, and a
    // cancel for the text. A cancelled dialog still records its request, which is what is checked.
    t.platform.fileDialogs.answers = {in, t.Path(QStringLiteral("a.html")), std::nullopt};
    t.Trigger("mnuFileJtoA");
    t.Trigger("mnuPrintHTML");
    t.Trigger("mnuPrintTEXT");
    const auto& r = t.platform.fileDialogs.requests;
    QCOMPARE(r.size(), 3u);
    // Request 0 is the dialog that opened in.txt. The two save dialogs follow as 1 and 2.
    QCOMPARE(r[1].mode, FileDialogRequest::Mode::Save);
    QCOMPARE(r[1].flags, 2054);
    QCOMPARE(r[1].title, QStringLiteral("HTMLファイルの保存"));
    QCOMPARE(r[1].initDir, t.folder.path());
    QCOMPARE(r[1].nameFilters, QStringList{QStringLiteral("HTMLファイル(*.html,*.htm) (*.html *.htm)")});
    // Open and save dialogs share one remembered name. The HTML dialog starts with in.txt, the
    // file just opened.
    QCOMPARE(r[1].startName, in);
    QCOMPARE(r[2].flags, 2054);
    QCOMPARE(r[2].title, QStringLiteral("テキストファイルの保存"));
    QCOMPARE(r[2].initDir, t.folder.path());
    QCOMPARE(r[2].nameFilters, QStringList{QStringLiteral("テキストファイル(*.txt) (*.txt)")});
    // The text dialog starts with a.html, the last name chosen, even though its own filter shows
    // only *.txt.
    QCOMPARE(r[2].startName, t.Path(QStringLiteral("a.html")));
}

void SaveCommandsTest::failuresBeepOnce_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("answer");  // empty: cancel
    QTest::addColumn<bool>("pageMissing");
    QTest::newRow("HTML cancel") << QByteArray("mnuPrintHTML") << QString() << false;
    QTest::newRow("text cancel") << QByteArray("mnuPrintTEXT") << QString() << false;
    QTest::newRow("HTML to a folder") << QByteArray("mnuPrintHTML") << QStringLiteral("dir") << false;
    QTest::newRow("text to a folder") << QByteArray("mnuPrintTEXT") << QStringLiteral("dir") << false;
    // "plain" is an ordinary file, so no path below it can be created.
    QTest::newRow("text under a plain file") << QByteArray("mnuPrintTEXT") << QStringLiteral("plain/x.txt") << false;
    // The source of the copy is missing while the target exists. The failure must come to light
    // before the old file is touched.
    QTest::newRow("HTML with the result page gone keeps the old file")
        << QByteArray("mnuPrintHTML") << QStringLiteral("old.html") << true;
}

void SaveCommandsTest::failuresBeepOnce() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, answer);
    QFETCH(bool, pageMissing);
    WindowUnderTest t;
    t.Trigger("mnuHonyakuJtoA");
    // The page is removed after the translation, so the command passes its guard and fails only
    // when it needs the page.
    if (pageMissing) QVERIFY(QFile::remove(t.window->ResultPagePath()));
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("dir")));
    QVERIFY(WriteBytes(t.Path(QStringLiteral("plain")), "plain"));
    QVERIFY(WriteBytes(t.Path(QStringLiteral("old.html")), "old"));
    // The list is taken once the fixtures exist and includes hidden names, so a temporary file
    // left behind under a dotted name would show up as well.
    const QStringList before = QDir(t.folder.path()).entryList(QDir::AllEntries | QDir::Hidden);
    t.platform.fileDialogs.answers = {answer.isEmpty() ? std::nullopt : std::optional<QString>(t.Path(answer))};
    t.platform.journal.clear();

    t.Trigger(entry.constData());

    // Just two entries are expected: the dialog and then one beep. A box or a second beep belongs
    // to a successful save.
    QCOMPARE(t.platform.journal.size(), 2);
    QCOMPARE(t.platform.journal.value(1), QStringLiteral("beep"));
    // Nothing written, nothing left behind, the old file as it was.
    QCOMPARE(QDir(t.folder.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    QCOMPARE(ReadBytes(t.Path(QStringLiteral("old.html"))), QByteArray("old"));
    QCOMPARE(ReadBytes(t.Path(QStringLiteral("plain"))), QByteArray("plain"));
    // The folder chosen as the target must still be a folder, not replaced by a file of that name.
    QVERIFY(QFileInfo(t.Path(QStringLiteral("dir"))).isDir());
}

void SaveCommandsTest::existingFileIsReplaced() {
    WindowUnderTest t(false, false, At(7, 8, 9));
    t.window->SetSourceText(QStringLiteral("い"));
    t.Trigger("mnuHonyakuJtoA");
    const QString target = t.Path(QStringLiteral("old.txt"));
    // The old file is far longer than the report. Writing over it without cutting it off would
    // leave a tail of "o" that the comparison catches.
    QVERIFY(WriteBytes(target, QByteArray(10000, 'o')));
    t.platform.fileDialogs.answers = {target};
    t.Trigger("mnuPrintTEXT");
    QCOMPARE(ReadBytes(target), kHead + "\x82\xa2" + kMiddle + "\x83\x7e" + kSignature + "2024/03/05 7:08:09\r\n");
}

// The result page holds the user's text: nobody else may read it. A file saved through the
// dialog is the user's to share: the umask's mode when new, the replaced file's otherwise.
void SaveCommandsTest::workingFilesAreTheUsersAloneSavedFilesAsUsual() {
    // A fixed umask makes the mode of a new file predictable: 0666 without the bits of 022 is
    // 0644. It applies to the whole process, so the former value is kept and put back.
    const mode_t before = ::umask(022);
    // The mask drops the file type and keeps the permission bits. A failed stat gives -1, which
    // equals none of the expected modes.
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    WindowUnderTest t;
    t.window->SetSourceText(QStringLiteral("い"));
    t.Trigger("mnuHonyakuJtoA");
    const int page = modeOf(t.window->ResultPagePath());
    const QString fresh = t.Path(QStringLiteral("new.html"));
    const QString shared = t.Path(QStringLiteral("shared.txt"));
    QVERIFY(WriteBytes(shared, "old"));
    // The mode 0640 differs from both the 0600 of the working page and the 0644 of a new file, so
    // finding it afterwards shows that it came from the replaced file.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    t.platform.fileDialogs.answers = {fresh, shared};
    t.Trigger("mnuPrintHTML");
    t.Trigger("mnuPrintTEXT");
    ::umask(before);
    // A failing QCOMPARE leaves the function at once, so these comparisons wait until the umask is
    // back. The mode of a file is set when it is made, so reading it now gives the same answer.
    QCOMPARE(page, 0600);
    QCOMPARE(modeOf(fresh), 0644);
    QCOMPARE(modeOf(shared), 0640);
    // The mode alone would also be right if the save had done nothing, so the content has to have
    // changed too.
    QVERIFY(ReadBytes(shared) != "old");
}

SORINA_WINDOW_TEST_MAIN(SaveCommandsTest)
#include "save_commands_test.moc"
