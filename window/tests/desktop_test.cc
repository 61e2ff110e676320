// What the program does as a desktop application: its command line, the display check, the
// working folder of each window, files given or dropped, Qt's Japanese texts.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLockFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

#include "window/app_folder.h"
#include "window/instance_folder.h"
#include "window/source_box.h"
#include "window/start_options.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

using Kind = StartRequest::Kind;

// Sets or unsets environment variables for one scope and puts them back after.
class Env {
public:
    // The state before the change is recorded first. A null value unsets the variable, which is
    // not the same as setting it to an empty string. Each call adds its own record, so the same
    // name may be set twice in one scope.
    void Set(const char* name, const char* value) {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag is what tells the two apart when it is put back.
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    // Goes through the records from the newest to the oldest. A name set twice has two records,
    // and the one put back last holds the value from before the scope. Being a destructor, it also
    // runs when a failed QVERIFY or QCOMPARE returns early from the test.
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    // The name is a borrowed pointer, so the string passed to Set must outlive the Env; the
    // literals used here do.
    struct Saved {
        const char* name;
        bool was;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// Permission bits of a folder, or -1 when the path is missing or is not a folder, a value no real
// mode can equal.
int ModeOf(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    // The mask keeps the setuid, setgid and sticky bits too, so a comparison with 0700 also shows
    // that none of those is set.
    return static_cast<int>(st.st_mode & 07777);
}

// A file dragged from a file manager onto widget, dropped there.
bool DropFile(QWidget* widget, const QString& path) {
    // The mime data lives on the stack for both events. sendEvent returns only after the event has
    // been handled, so data outlives its use in the handlers, but a handler must not keep the
    // pointer for later.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    // Qt sends a drop only to a widget that accepted the drag entering it, so a refusal here ends
    // the attempt as it would on a real desktop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name without the suffix, which then runs once per row. The helpers above
// return false or -1 rather than failing, so the checks stay in the slots.
class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void helpAndVersionBeforeAnyWindow();
    void missingDisplay_data();
    void missingDisplay();
    void secondWindowGetsItsOwnFolder();
    void lockOfAWindowThatDiedIsTaken();
    void fileGivenIsReadNotTranslated_data();
    void fileGivenIsReadNotTranslated();
    void fileThatCannotBeReadBeeps();
    void droppedFile();
    void droppedFileRefusedDuringRun();
    void dialogStartsInTheFolderGiven();
    void japaneseLocaleLoadsQtTranslations();
};

// The args column leaves out the program name. The kind travels as an int, so a failed comparison
// prints two numbers.
void DesktopTest::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("nothing") << QStringList{} << int(Kind::Window) << QStringList{};
    QTest::newRow("a file") << QStringList{"a.txt"} << int(Kind::Window) << QStringList{"a.txt"};
    QTest::newRow("two files, both kept")
        << QStringList{"a.txt", "b.html"} << int(Kind::Window) << QStringList{"a.txt", "b.html"};
    QTest::newRow("--help") << QStringList{"--help"} << int(Kind::Help) << QStringList{};
    // Help wins over a file named before it, and the file is dropped from the request: the
    // expected list is empty.
    QTest::newRow("-h after a file") << QStringList{"a.txt", "-h"} << int(Kind::Help) << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << int(Kind::Version) << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(Kind::Error) << QStringList{};
    // The two dashes end the options and are not themselves a file, so three arguments give two
    // files, one of them called --help.
    QTest::newRow("after --, a dash is a file")
        << QStringList{"--", "--help", "-"} << int(Kind::Window) << QStringList{"--help", "-"};
    QTest::newRow("a lone dash is a file name") << QStringList{"-"} << int(Kind::Window) << QStringList{"-"};
}

void DesktopTest::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    QFETCH(QStringList, files);
    // The request is read from std::string, so each argument goes through UTF-8 on the way in and
    // the file names come back the same way.
    std::vector<std::string> a;
    for (const QString& s : args) a.push_back(s.toStdString());
    const StartRequest r = ReadStartRequest(a);
    QCOMPARE(int(r.kind), kind);
    QStringList got;
    for (const std::string& f : r.files) got << QString::fromStdString(f);
    QCOMPARE(got, files);
    // The texts depend on the kind, so the checks below apply only to the rows that produce them.
    // The version is compared whole, its final line break included, and must be changed here
    // together with the program's.
    if (r.kind == Kind::Version) QCOMPARE(QString::fromStdString(r.text), QStringLiteral("sorina 1.0.0.35\n"));
    if (r.kind == Kind::Help) QVERIFY(QString::fromStdString(r.text).startsWith(QStringLiteral("Usage: sorina")));
    // The message has to name the option at fault. The literal matches the one Error row of the
    // table, so a further row with another option would need its own expected text.
    if (r.kind == Kind::Error) QVERIFY(QString::fromStdString(r.text).contains(QStringLiteral("--bogus")));
}

void DesktopTest::helpAndVersionBeforeAnyWindow() {
    // Arrays rather than literals, because argv holds pointers to writable characters.
    char prog[] = "sorina", help[] = "--help", version[] = "--version", file[] = "a.txt", dashes[] = "--";
    // As in a real argv, a null pointer follows the last argument and is not counted: three
    // arguments here, passed as 3.
    char* withHelp[] = {prog, file, help, nullptr};
    char* withVersion[] = {prog, version, nullptr};
    char* plain[] = {prog, file, nullptr};
    char* afterDashes[] = {prog, dashes, help, nullptr};
    QCOMPARE(int(AnswerWithoutWindow(3, withHelp)->kind), int(Kind::Help));
    QCOMPARE(int(AnswerWithoutWindow(2, withVersion)->kind), int(Kind::Version));
    // An empty answer means that a window is to open. A file alone gives that, and so does --help
    // after the two dashes, where it is a file name.
    QVERIFY(!AnswerWithoutWindow(2, plain));
    QVERIFY(!AnswerWithoutWindow(3, afterDashes));
}

// An empty value in the first three columns stands for a variable that is not set, since
// missingDisplay passes null to Env::Set for it.
void DesktopTest::missingDisplay_data() {
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");  // a part of the line, or empty for none
    QTest::newRow("no DISPLAY") << QByteArray() << QByteArray() << QByteArray() << QStringList{}
                                << QStringLiteral("DISPLAY is not set");
    QTest::newRow("xcb named, no DISPLAY")
        << QByteArray("xcb") << QByteArray() << QByteArray() << QStringList{} << QStringLiteral("DISPLAY is not set");
    // The row relies on no X server having this number on the machine that runs the test.
    QTest::newRow("a display nobody serves") << QByteArray() << QByteArray(":987") << QByteArray() << QStringList{}
                                             << QStringLiteral("cannot open the display :987");
    // Both displays are given, and the message must name the one from the command line, :988, not
    // the :0 of the environment.
    QTest::newRow("-display overrides DISPLAY") << QByteArray() << QByteArray(":0") << QByteArray()
                                                << QStringList{"-display", ":988"} << QStringLiteral(":988");
    QTest::newRow("offscreen needs none")
        << QByteArray("offscreen") << QByteArray() << QByteArray() << QStringList{} << QString();
    QTest::newRow("-platform offscreen needs none")
        << QByteArray() << QByteArray() << QByteArray() << QStringList{"-platform", "offscreen"} << QString();
    QTest::newRow("wayland without its socket") << QByteArray("wayland") << QByteArray() << QByteArray()
                                                << QStringList{} << QStringLiteral("WAYLAND_DISPLAY is not set");
    // Only the variable is set and the test creates no socket of that name, so the check must be
    // content with the name.
    QTest::newRow("wayland with its socket")
        << QByteArray("wayland") << QByteArray() << QByteArray("wayland-0") << QStringList{} << QString();
}

void DesktopTest::missingDisplay() {
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    // Declared before the first change, so the real environment is back when the row ends,
    // whichever check ends it. Later tests in the same process would otherwise see the row's
    // values.
    Env env;
    env.Set("QT_QPA_PLATFORM", platform.isEmpty() ? nullptr : platform.constData());
    env.Set("DISPLAY", display.isEmpty() ? nullptr : display.constData());
    env.Set("WAYLAND_DISPLAY", wayland.isEmpty() ? nullptr : wayland.constData());
    // Cleared so that the kind of session the tests are started from has no part in the result.
    env.Set("XDG_SESSION_TYPE", nullptr);
    // Owns the bytes that argv points into. The pointers are taken once all the strings are in,
    // and storage must not change after that.
    std::vector<QByteArray> storage{"sorina"};
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The count comes from storage because argv has one entry more, the null at its end. For the
    // row with -display it is 3.
    const std::optional<std::string> line = MissingDisplay(static_cast<int>(storage.size()), argv.data());
    if (problem.isEmpty()) {
        // The conditional keeps c_str() away from an empty optional, as the message argument needs
        // a value in either case.
        QVERIFY2(!line, line ? line->c_str() : "");
    } else {
        QVERIFY(line);
        QVERIFY2(QString::fromStdString(*line).contains(problem), line->c_str());
        QVERIFY(QString::fromStdString(*line).startsWith(QStringLiteral("sorina: ")));
        // One line without a break, not even at its end.
        QVERIFY(!QString::fromStdString(*line).contains(u'\n'));
    }
}

// Two windows never share their pages: the second gets a private folder of its own, gone
// again with it, and the first keeps the application folder.
void DesktopTest::secondWindowGetsItsOwnFolder() {
    // Has to come before the path is asked for: in test mode Qt gives a separate location, so
    // neither the folders made here nor the removal at the end touch the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QTemporaryDir app;
    // Kept outside the blocks, because the paths are checked once more after their owners are
    // gone.
    QString secondPath, thirdPath;
    {
        // Holds the lock on the application folder until the outer block ends; the windows opened
        // inside it must all find that folder taken.
        InstanceFolder first(app.path());
        QVERIFY(first.First());
        QCOMPARE(first.Path(), app.path());
        // A window open for a day: its lock is not stale for that.
        const QByteArray lockPath = QFile::encodeName(app.filePath(QString::fromLatin1(InstanceFolder::kLockName)));
        // Access and modification time, both 86400 seconds back. QLockFile judges the age of a
        // lock by its file's modification time.
        const struct timeval dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        QCOMPARE(::utimes(lockPath.constData(), dayAgo), 0);
        {
            InstanceFolder second(app.path());
            InstanceFolder third(app.path());
            QVERIFY(!second.First());
            QVERIFY(!third.First());
            secondPath = second.Path();
            thirdPath = third.Path();
            QVERIFY(secondPath != thirdPath);
            for (const QString& p : {secondPath, thirdPath}) {
                // The added slash makes sure the path lies inside the folder; a neighbour whose
                // name merely begins the same would pass without it.
                QVERIFY2(p.startsWith(perUser + u'/'), qPrintable(p));
                QCOMPARE(ModeOf(p), 0700);
            }
            // The parent folder has to be closed to others as well as the private ones.
            QCOMPARE(ModeOf(perUser), 0700);
            // Shows that the private folder can be written to. The page is removed again before
            // the folder's owner goes, and then the folder itself must disappear.
            QVERIFY(WriteBytes(secondPath + QStringLiteral("/temp.html"), "second"));
            QVERIFY(QFile::remove(secondPath + QStringLiteral("/temp.html")));  // as its window's close does
        }
        QVERIFY(!QFileInfo::exists(secondPath));
        QVERIFY(!QFileInfo::exists(thirdPath));
        // Still held by the first window, however long that has been open.
        QLockFile probe(app.filePath(QString::fromLatin1(InstanceFolder::kLockName)));
        // Zero means one attempt without waiting. The probe has QLockFile's default stale time of
        // 30 seconds, which the lock set a day back is far beyond, and it must fail all the same.
        QVERIFY(!probe.tryLock(0));
    }
    // Once the first window has gone, the next one is first again.
    InstanceFolder next(app.path());
    QVERIFY(next.First());
    // Removes the per-user folder of the test location. The window called next works in app, so
    // nothing it holds is in there.
    QDir(perUser).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

void DesktopTest::lockOfAWindowThatDiedIsTaken() {
    QTemporaryDir app;
    const QString lockPath = app.filePath(QString::fromLatin1(InstanceFolder::kLockName));
    // What QLockFile leaves behind when its process is killed: its pid, which is gone.
    pid_t gone = ::fork();
    // The child leaves through _exit, so it runs no destructors or exit handlers on its copy of
    // the parent's state, such as the removal of the temporary folder.
    if (gone == 0) ::_exit(0);
    QVERIFY(gone > 0);
    // The child has to be waited for: until then it stays as a zombie, and its pid would still
    // count as a running process.
    int status = 0;
    ::waitpid(gone, &status, 0);
    // The pid, application name and host name, each on its own line. The host must be this one,
    // because QLockFile can look up a pid only on its own machine.
    QVERIFY(
        WriteBytes(lockPath, QByteArray::number(gone) + "\nsorina\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    InstanceFolder folder(app.path());
    QVERIFY(folder.First());
    QCOMPARE(folder.Path(), app.path());
}

void DesktopTest::fileGivenIsReadNotTranslated_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("journal");
    // The second byte of ソ is 5C, which alone would be a backslash, so the pair has to be decoded
    // together. The input ends without a line break and the box text gains one.
    QTest::newRow("code page 932") << QByteArray("\x82\xa0\x82\xa2\r\n\x83\x5c") << QStringLiteral("あい\r\nソ\r\n")
                                   << QStringList{};
    // The mark EF BB BF chooses UTF-8 and does not become part of the text; the three bytes after
    // it are あ.
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xef\xbb\xbf\xe3\x81\x82") << QStringLiteral("あ\r\n") << QStringList{};
    // The byte 80 has no character in this code page. It becomes U+FFFD, its neighbours survive,
    // and the message gives the count of 1.
    QTest::newRow("bytes that do not decode are told")
        << QByteArray("a\x80z") << QStringLiteral("a\uFFFDz\r\n")
        << QStringList{QStringLiteral("box:48:ソリナ語←→日本語:ファイルをShift_JISとして読みました。読めないバイト 1 "
                                      "個を置き換えました。")};
}

void DesktopTest::fileGivenIsReadNotTranslated() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QStringList, journal);
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("given.txt"));
    QVERIFY(WriteBytes(file, bytes));
    // Opening the window has already left an entry for the start page; cleared, the journal shows
    // only what opening the file does.
    t.platform.journal.clear();
    t.window->OpenSourceFile(file);
    QCOMPARE(t.window->SourceText(), text);
    QCOMPARE(t.platform.journal, journal);  // no beep, no page shown
    QVERIFY(!t.window->Translated());
    QVERIFY(!QFileInfo::exists(t.window->ResultPagePath()));
    QVERIFY(t.Child<QWidget>("txtS")->hasFocus());
}

// As the file commands do when the chosen file cannot be read: one beep, the box as it was.
void DesktopTest::fileThatCannotBeReadBeeps() {
    WindowUnderTest t;
    t.window->SetSourceText(QStringLiteral("前の文"));
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("a folder")));
    QVERIFY(WriteBytes(t.Path(QStringLiteral("big.txt")), QByteArray(2048, 'a')));
    // The limit is lowered so that a file of 2048 bytes is already too large, and the test need
    // not write a huge one.
    t.window->SetMaxSourceFileBytes(1024);
    for (const QString& name : {QStringLiteral("missing.txt"), QStringLiteral("a folder"), QStringLiteral("big.txt")}) {
        // Cleared for each name, so that every kind of failure must give exactly one beep of its
        // own.
        t.platform.journal.clear();
        t.window->OpenSourceFile(t.Path(name));
        QCOMPARE(t.platform.journal, QStringList{QStringLiteral("beep")});
        QCOMPARE(t.window->SourceText(), QStringLiteral("前の文"));
    }
}

void DesktopTest::droppedFile() {
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("dropped.txt"));
    QVERIFY(WriteBytes(file, "\x83\x5c\x83\x8a\x83\x69"));
    auto* box = t.Child<QPlainTextEdit>("txtS");
    // The viewport stands for the text box, since that child widget is what receives drags in a
    // scroll area. The other two targets show that the result side takes files as well.
    for (QWidget* target : {box->viewport(), t.Child<QWidget>("WB"), t.Child<QWidget>("Frame2")}) {
        // Emptied before each drop, so that the text found afterwards cannot come from the target
        // before.
        t.window->SetSourceText(QString());
        QVERIFY2(DropFile(target, file), qPrintable(target->objectName()));
        // Waits for the text, because the file may be read only after the drop event has returned.
        QTRY_COMPARE(t.window->SourceText(), QStringLiteral("ソリナ\r\n"));
    }
    QVERIFY(!t.window->Translated());
    QCOMPARE(t.platform.Beeps(), 0);

    // Dragged text is the box's own business still.
    QMimeData text;
    text.setText(QStringLiteral("文字"));
    // This drag offers text and no file address, so it must be accepted by the box as an ordinary
    // text drag.
    QDragEnterEvent enter(box->viewport()->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &enter);
    QVERIFY(enter.isAccepted());
}

// A run reads the box for its page: a file dropped meanwhile must not change it.
void DesktopTest::droppedFileRefusedDuringRun() {
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("dropped.txt"));
    QVERIFY(WriteBytes(file, "abc"));
    t.window->SetSourceText(QStringLiteral("走っている"));
    // Stands in for a run, which disables the text box in the same way while it works.
    t.window->Access().SetEnabled(Lockable::Source, false);
    t.platform.journal.clear();
    QVERIFY(!DropFile(t.Child<QPlainTextEdit>("txtS")->viewport(), file));
    // The direct call is refused with a beep. As the journal was cleared before the drop too, the
    // single entry also shows that the refused drop made no sound.
    t.window->OpenSourceFile(file);
    QCOMPARE(t.platform.journal, QStringList{QStringLiteral("beep")});
    // Lets the event loop turn for 50 milliseconds, so that a file load put off until later would
    // show up in the check that follows.
    QTest::qWait(50);
    QCOMPARE(t.window->SourceText(), QStringLiteral("走っている"));
    t.window->Access().SetEnabled(Lockable::Source, true);
}

void DesktopTest::dialogStartsInTheFolderGiven() {
    WindowUnderTest t;
    t.window->SetDialogFolder(QDir::homePath());
    // Two answers without a file, one for each dialog, so neither command goes on to read or write
    // anything.
    t.platform.fileDialogs.answers = {std::nullopt, std::nullopt};
    t.Trigger("mnuFileJtoA");
    // Saving needs a finished translation: without one, the command shows a message and asks for
    // no file, and the second request would be missing.
    t.window->SetSourceText(QStringLiteral("あ"));
    t.Trigger("mnuHonyakuJtoA");
    t.Trigger("mnuPrintHTML");
    QCOMPARE(t.platform.fileDialogs.requests.size(), std::size_t{2});
    for (const FileDialogRequest& r : t.platform.fileDialogs.requests) QCOMPARE(r.initDir, QDir::homePath());
}

void DesktopTest::japaneseLocaleLoadsQtTranslations() {
    // Read before the set-up below, so it holds the text as it is without a translation. It is
    // compared later to prove that the set-up made the difference.
    const QString before = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // The default locale has to be Japanese before SetUpApplication runs, as that call is what
    // loads the translations.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const bool loaded = SetUpApplication();
    // Put back before the first check, since a failed check leaves the function and later code
    // would keep the Japanese default.
    QLocale::setDefault(QLocale::system());
    QVERIFY2(loaded, "qtbase_ja.qm is missing (Debian package qt6-translations-l10n)");
    QCOMPARE(before, QStringLiteral("Cancel"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(SORINA_APP_ID));
}

SORINA_WINDOW_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
