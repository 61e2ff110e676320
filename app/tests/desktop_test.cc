// What the program does as a desktop application: its command line, the display check, the
// working folder of each window, files given or dropped, Qt's Japanese texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLockFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "app/app_folder.h"
#include "app/instance_folder.h"
#include "app/start_options.h"
#include "window/source_box.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::app;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

using Kind = StartRequest::Kind;

// Sets or unsets environment variables for one scope and puts them back after.
class Env {
public:
    // Records the state before changing it, so one name may be set more than once. Unset, then
    // "a", then "b" leaves the records (unset) and ("a"); the destructor walks them backwards,
    // putting back "a" first and unsetting the name last.
    void Set(const char* name, const char* value) {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive this object; the tests pass string
        // literals.
        const char* name;
        // Tells an unset variable from one set to nothing, since qgetenv returns an empty array
        // for both.
        bool was;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// The permission bits of a folder, or -1 for anything else, a missing path included. The mask
// keeps the sticky and set-id bits, so comparing with 0700 also shows that none of those is set.
int ModeOf(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// A file dragged from a file manager onto widget, dropped there.
bool DropFile(QWidget* widget, const QString& path) {
    // Lives on the stack, which is enough: sendEvent delivers each event before it returns, so
    // both are done with the data by then.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    // A widget that refuses the enter event would get no drop in a real drag, so none is sent.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    // Tells that the drop was accepted, not that the file has been read; callers wait for the text
    // with QTRY_COMPARE.
    return drop.isAccepted();
}

}  // namespace

// Qt Test runs each slot once per row of the _data slot with the same name, or once where there is
// none. The first tests call the command line functions directly, the folder tests build
// InstanceFolder objects without a window, and the file tests drive a whole window through
// WindowUnderTest, whose platform notes beeps and boxes in a journal. Tests that change the
// environment or the standard paths put them back, since all share one process.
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
    void fileThatCannotBeReadIsTold_data();
    void fileThatCannotBeReadIsTold();
    void nameThatIsNotUtf8Opens();
    void droppedFile();
    void droppedFileRefusedDuringRun();
    void foldersOfEndedWindowsAreRemoved_data();
    void foldersOfEndedWindowsAreRemoved();
    void folderMadeForARunGoesWithIt();
    void dialogStartsInTheFolderGiven();
    void japaneseLocaleLoadsQtTranslations();
};

void DesktopTest::commandLine_data() {
    // Each row gives the arguments without the program's name, as ReadStartRequest expects them.
    // The kind travels as an int and is turned back by comparing int(r.kind).
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("nothing") << QStringList{} << int(Kind::Window) << QStringList{};
    QTest::newRow("a file") << QStringList{"a.txt"} << int(Kind::Window) << QStringList{"a.txt"};
    QTest::newRow("two files, both kept")
        << QStringList{"a.txt", "b.html"} << int(Kind::Window) << QStringList{"a.txt", "b.html"};
    QTest::newRow("--help") << QStringList{"--help"} << int(Kind::Help) << QStringList{};
    // The file read before -h is dropped: ReadStartRequest returns a new request with an empty
    // file list as soon as it meets the option.
    QTest::newRow("-h after a file") << QStringList{"a.txt", "-h"} << int(Kind::Help) << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << int(Kind::Version) << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(Kind::Error) << QStringList{};
    // The first "--" only ends the options and is not kept itself; "--help" behind it is then a
    // name like any other.
    QTest::newRow("after --, a dash is a file")
        << QStringList{"--", "--help", "-"} << int(Kind::Window) << QStringList{"--help", "-"};
    QTest::newRow("a lone dash is a file name") << QStringList{"-"} << int(Kind::Window) << QStringList{"-"};
}

void DesktopTest::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    QFETCH(QStringList, files);
    std::vector<std::string> a;
    for (const QString& s : args) a.push_back(s.toStdString());
    const StartRequest r = ReadStartRequest(a);
    QCOMPARE(int(r.kind), kind);
    QStringList got;
    for (const std::string& f : r.files) got << QString::fromStdString(f);
    QCOMPARE(got, files);
    // The text is put together from SORINA_VERSION, while the number here is written out, so the
    // two have to be changed together.
    if (r.kind == Kind::Version) QCOMPARE(QString::fromStdString(r.text), QStringLiteral("sorina 1.0.0.35\n"));
    if (r.kind == Kind::Help) QVERIFY(QString::fromStdString(r.text).startsWith(QStringLiteral("Usage: sorina")));
    // The message must name the option refused; "--bogus" is the one the only Error row uses.
    if (r.kind == Kind::Error) QVERIFY(QString::fromStdString(r.text).contains(QStringLiteral("--bogus")));
}

// Checks the scan of the raw argv that main makes before Qt starts. The arguments are writable
// arrays because the function takes char**, as main gets it, and each list ends in a null pointer
// that the count passed leaves out.
void DesktopTest::helpAndVersionBeforeAnyWindow() {
    char prog[] = "sorina", help[] = "--help", version[] = "--version", file[] = "a.txt", dashes[] = "--";
    char* withHelp[] = {prog, file, help, nullptr};
    char* withVersion[] = {prog, version, nullptr};
    char* plain[] = {prog, file, nullptr};
    char* afterDashes[] = {prog, dashes, help, nullptr};
    // The file name in front of --help does not stop the scan, and the answer is the one
    // ReadStartRequest gives for --help alone.
    QCOMPARE(int(AnswerWithoutWindow(3, withHelp)->kind), int(Kind::Help));
    QCOMPARE(int(AnswerWithoutWindow(2, withVersion)->kind), int(Kind::Version));
    QVERIFY(!AnswerWithoutWindow(2, plain));
    // The scan ends at "--", so the --help behind it is left to be read as a file.
    QVERIFY(!AnswerWithoutWindow(3, afterDashes));
}

// The three environment columns use an empty value for a variable that is not set; the test turns
// it into an unset one.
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
    // The check really tries to connect, so this row and the next count on no X server listening
    // at these high numbers.
    QTest::newRow("a display nobody serves") << QByteArray() << QByteArray(":987") << QByteArray() << QStringList{}
                                             << QStringLiteral("cannot open the display :987");
    // The environment names another display, :0; finding :988 in the message shows that the option
    // was the one tried.
    QTest::newRow("-display overrides DISPLAY") << QByteArray() << QByteArray(":0") << QByteArray()
                                                << QStringList{"-display", ":988"} << QStringLiteral(":988");
    QTest::newRow("offscreen needs none")
        << QByteArray("offscreen") << QByteArray() << QByteArray() << QStringList{} << QString();
    QTest::newRow("-platform offscreen needs none")
        << QByteArray() << QByteArray() << QByteArray() << QStringList{"-platform", "offscreen"} << QString();
    QTest::newRow("wayland without its socket") << QByteArray("wayland") << QByteArray() << QByteArray()
                                                << QStringList{} << QStringLiteral("WAYLAND_DISPLAY is not set");
    // For Wayland only the variable is looked at and no connection is made, so the socket named
    // here need not exist.
    QTest::newRow("wayland with its socket")
        << QByteArray("wayland") << QByteArray() << QByteArray("wayland-0") << QStringList{} << QString();
}

void DesktopTest::missingDisplay() {
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    Env env;
    env.Set("QT_QPA_PLATFORM", platform.isEmpty() ? nullptr : platform.constData());
    env.Set("DISPLAY", display.isEmpty() ? nullptr : display.constData());
    env.Set("WAYLAND_DISPLAY", wayland.isEmpty() ? nullptr : wayland.constData());
    // Taken out so that the desktop session the tests run in has no say in which platform is
    // assumed when a row names none.
    env.Set("XDG_SESSION_TYPE", nullptr);
    // Every argument is stored before the first pointer is taken, so storage does not grow while
    // argv points into it. The first entry takes the place of the program's name, which
    // MissingDisplay skips.
    std::vector<QByteArray> storage{"sorina"};
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The count comes from storage, since argv holds one entry more, the closing null.
    const std::optional<std::string> line = MissingDisplay(static_cast<int>(storage.size()), argv.data());
    if (problem.isEmpty()) {
        QVERIFY2(!line, line ? line->c_str() : "");
    } else {
        QVERIFY(line);
        QVERIFY2(QString::fromStdString(*line).contains(problem), line->c_str());
        QVERIFY(QString::fromStdString(*line).startsWith(QStringLiteral("sorina: ")));
        // main adds the line end itself when it prints the message.
        QVERIFY(!QString::fromStdString(*line).contains(u'\n'));
    }
}

// Two windows never share their pages: the second gets a private folder of its own, gone
// again with it, and the first keeps the application folder.
void DesktopTest::secondWindowGetsItsOwnFolder() {
    // Moves the standard folders to Qt's test location. It has to come before the path is asked
    // for, and stay on while InstanceFolder objects are made, since they ask for the same path
    // themselves.
    QStandardPaths::setTestModeEnabled(true);
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QTemporaryDir app;
    // Kept outside the inner scopes so that the folders can be looked for after their objects have
    // gone.
    QString secondPath, thirdPath;
    {
        InstanceFolder first(app.path());
        QVERIFY(first.First());
        QCOMPARE(first.Path(), app.path());
        // A window open for a day: its lock is not stale for that.
        const QByteArray lockPath = QFile::encodeName(app.filePath(QString::fromLatin1(InstanceFolder::kLockName)));
        // Sets the access and the modification time 86400 seconds back. The age would matter if
        // the lock had a stale time; InstanceFolder sets it to 0, which leaves age out of it.
        const struct timeval dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        QCOMPARE(::utimes(lockPath.constData(), dayAgo), 0);
        {
            // Both are open at once while the first holds the lock, so each must get a folder of
            // its own from mkdtemp, not merely one that differs from the first window's.
            InstanceFolder second(app.path());
            InstanceFolder third(app.path());
            QVERIFY(!second.First());
            QVERIFY(!third.First());
            secondPath = second.Path();
            thirdPath = third.Path();
            QVERIFY(secondPath != thirdPath);
            for (const QString& p : {secondPath, thirdPath}) {
                QVERIFY2(p.startsWith(perUser + u'/'), qPrintable(p));
                QCOMPARE(ModeOf(p), 0700);
            }
            // PerUserFolder closes the parent too, not only the folders made in it.
            QCOMPARE(ModeOf(perUser), 0700);
            // A window's page has to be deleted before its InstanceFolder goes: the destructor
            // releases the lock and then calls rmdir, which leaves a folder that still holds a
            // file.
            QVERIFY(WriteBytes(secondPath + QStringLiteral("/temp.html"), "second"));
            QVERIFY(QFile::remove(secondPath + QStringLiteral("/temp.html")));  // as its window's close does
        }
        QVERIFY(!QFileInfo::exists(secondPath));
        QVERIFY(!QFileInfo::exists(thirdPath));
        // Still held by the first window, however long that has been open.
        QLockFile probe(app.filePath(QString::fromLatin1(InstanceFolder::kLockName)));
        // The further windows tried this same lock and failed; their destructors must neither
        // release nor delete it. Only the object that is First unlocks it.
        QVERIFY(!probe.tryLock(0));
    }
    // Once the first window has gone, the next one is first again.
    InstanceFolder next(app.path());
    QVERIFY(next.First());
    // The folder may go while next is still alive, because next holds its lock in app and made
    // nothing under perUser.
    QDir(perUser).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

// The lock lies in the application folder itself, so here QLockFile judges whether it is stale,
// when the constructor calls tryLock; the sweep for folders of ended windows plays no part.
void DesktopTest::lockOfAWindowThatDiedIsTaken() {
    QTemporaryDir app;
    const QString lockPath = app.filePath(QString::fromLatin1(InstanceFolder::kLockName));
    // What QLockFile leaves behind when its process is killed: its pid, which is gone.
    pid_t gone = ::fork();
    // _exit ends the copy at once, without running the exit handlers or flushing the output
    // buffers it shares in copy with the test.
    if (gone == 0) ::_exit(0);
    QVERIFY(gone > 0);
    // The child is waited for before its id is used: until it is reaped, an ended process still
    // has its entry and would count as running.
    int status = 0;
    ::waitpid(gone, &status, 0);
    QVERIFY(
        WriteBytes(lockPath, QByteArray::number(gone) + "\nsorina\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    InstanceFolder folder(app.path());
    QVERIFY(folder.First());
    QCOMPARE(folder.Path(), app.path());
}

// The texts expected end in a line break even where the bytes have none, and the journal column
// lists the beeps and boxes the window should cause, empty for a clean read.
void DesktopTest::fileGivenIsReadNotTranslated_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("journal");
    // The second byte of ソ in this code page is 0x5c, the ASCII backslash, so the row also shows
    // that the byte is read as half of a character.
    QTest::newRow("code page 932") << QByteArray("\x82\xa0\x82\xa2\r\n\x83\x5c") << QStringLiteral("あい\r\nソ\r\n")
                                   << QStringList{};
    // The mark settles the encoding and must not show up in the text.
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xef\xbb\xbf\xe3\x81\x82") << QStringLiteral("あ\r\n") << QStringList{};
    // The 0x80 turns into one U+FFFD and is counted as one byte in the box. The file is read all
    // the same, so there is a box but no beep.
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
    // Whatever the window's start put in the journal is dropped, so that the comparison sees the
    // reading alone.
    t.platform.journal.clear();
    t.window->OpenSourceFile(file);
    QCOMPARE(t.window->SourceText(), text);
    QCOMPARE(t.platform.journal, journal);  // no beep, no page shown
    QVERIFY(!t.window->Translated());
    // A translation would leave a result page; its absence backs up what Translated() says.
    QVERIFY(!QFileInfo::exists(t.window->ResultPagePath()));
    QVERIFY(t.Child<QWidget>("txtS")->hasFocus());
}

// A file given or dropped that cannot be read: a beep, then a box with its name and why; the
// text box as it was.
void DesktopTest::fileThatCannotBeReadIsTold_data() {
    QTest::addColumn<QString>("name");  // in the test's folder, or a full path
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << QStringLiteral("missing.txt") << QStringLiteral("見つかりません。");
    QTest::newRow("a folder") << QStringLiteral("a folder") << QStringLiteral("フォルダーです。");
    // The refusal has to come from the kind of file: reading /dev/zero would never reach an end.
    QTest::newRow("an endless device") << QStringLiteral("/dev/zero") << QStringLiteral("通常のファイルではありません。");
    // The file made for this row has 2048 bytes, twice the limit of 1024 the test sets.
    QTest::newRow("too large") << QStringLiteral("big.txt")
                               << QStringLiteral("大きすぎます。読み込めるのは 1024 バイトまでです。");
    // The system's own words for EACCES are fetched here rather than written out, since they
    // depend on the locale.
    QTest::newRow("closed to its owner") << QStringLiteral("closed.txt")
                                         << QStringLiteral("読み込めません: %1").arg(QString::fromLocal8Bit(std::strerror(EACCES)));
}

void DesktopTest::fileThatCannotBeReadIsTold() {
    QFETCH(QString, name);
    QFETCH(QString, why);
    WindowUnderTest t;
    // A text to lose: if the failed read cleared or replaced it, the comparison below would show
    // it.
    t.window->SetSourceText(QStringLiteral("前の文"));
    QVERIFY(QDir(t.folder.path()).mkdir(QStringLiteral("a folder")));
    // The files are made for every row and the row only picks a name; missing.txt is the one never
    // made.
    QVERIFY(WriteBytes(t.Path(QStringLiteral("big.txt")), QByteArray(2048, 'a')));
    QVERIFY(WriteBytes(t.Path(QStringLiteral("closed.txt")), "a"));
    QCOMPARE(::chmod(QFile::encodeName(t.Path(QStringLiteral("closed.txt"))).constData(), 0), 0);
    if (name == QStringLiteral("closed.txt") && ::geteuid() == 0) QSKIP("root reads whatever the mode says");
    t.window->SetMaxSourceFileBytes(1024);
    const QString path = name.startsWith(u'/') ? name : t.Path(name);
    t.platform.journal.clear();
    t.window->OpenSourceFile(path);
    // The whole journal is compared, so the order counts, and a second box or beep would fail the
    // test. The box names the full path first and the reason on the next line.
    QCOMPARE(t.platform.journal, (QStringList{QStringLiteral("beep"),
                                              QStringLiteral("box:48:ソリナ語←→日本語:%1\n%2").arg(path, why)}));
    QCOMPARE(t.window->SourceText(), QStringLiteral("前の文"));
    QVERIFY(t.Child<QWidget>("txtS")->isEnabled());
}

// A Shift_JIS name from an old archive, given as the file system holds it or dropped from a
// file manager, opens like any other; a box about it shows the name as best it can.
void DesktopTest::nameThatIsNotUtf8Opens() {
    WindowUnderTest t;
    // Put together as bytes from start to end. Taking the name through a QString would replace the
    // bytes that are not UTF-8, and the result would no longer name this file.
    const QByteArray name = QFile::encodeName(t.folder.path()) + "/\x83\x5c\x83\x8a\x83\x69.txt";  // ソリナ.txt
    // Makes sure the name really is damaged by decoding here; if it were not, the rest would pass
    // without testing anything.
    QVERIFY(QFile::decodeName(name).contains(QChar(0xFFFD)));  // what decoding would make of it
    {
        // The system call is used because QFile takes its name as a QString, which cannot hold
        // these bytes.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "\x82\xa0", 2), 2);
        ::close(fd);
    }
    t.platform.journal.clear();
    t.window->OpenSourceFileBytes(name);
    QCOMPARE(t.window->SourceText(), QStringLiteral("あ\r\n"));
    QVERIFY(t.platform.journal.isEmpty());

    // Emptied so that the text found after the drop can only come from the drop.
    t.window->SetSourceText(QString());
    QMimeData data;
    // Each byte outside the plain characters becomes a percent code while the slashes stay: 0x83
    // 0x5c turns into %83%5C. Set as raw text/uri-list data, the bytes reach the window as a file
    // manager would send them; DropFile, which starts from a QString, could not do this.
    const QByteArray asLatin1 = "file://" + name.toPercentEncoding("/") + "\r\n";
    data.setData(QStringLiteral("text/uri-list"), asLatin1);
    // In a scrolling widget such as QPlainTextEdit the drag events go to the viewport, not to the
    // widget itself.
    QWidget* box = t.Child<QPlainTextEdit>("txtS")->viewport();
    const QPoint at = box->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    // Waits while events are handled, since the read a drop starts need not be over when sendEvent
    // returns.
    QTRY_COMPARE(t.window->SourceText(), QStringLiteral("あ\r\n"));
    QVERIFY(t.platform.journal.isEmpty());

    // Gone, it is told by a name that can be read.
    QCOMPARE(::unlink(name.constData()), 0);
    t.platform.journal.clear();
    t.window->OpenSourceFileBytes(name);
    // A beep and then the box, as for other unreadable files. Checking the count first also keeps
    // at(1) within the list.
    QCOMPARE(t.platform.journal.size(), 2);
    // The name in the box is the decoded one, with replacement characters where bytes could not be
    // read.
    QVERIFY(t.platform.journal.at(1).contains(QDir::toNativeSeparators(QFile::decodeName(name))));
}

void DesktopTest::droppedFile() {
    WindowUnderTest t;
    const QString file = t.Path(QStringLiteral("dropped.txt"));
    QVERIFY(WriteBytes(file, "\x83\x5c\x83\x8a\x83\x69"));
    auto* box = t.Child<QPlainTextEdit>("txtS");
    // Dropping on any of these three must have the same effect. The viewport stands for the text
    // box, as that is where its drag events arrive.
    for (QWidget* target : {box->viewport(), t.Child<QWidget>("WB"), t.Child<QWidget>("Frame2")}) {
        // Without this the text from the target before would satisfy the wait at once.
        t.window->SetSourceText(QString());
        QVERIFY2(DropFile(target, file), qPrintable(target->objectName()));
        QTRY_COMPARE(t.window->SourceText(), QStringLiteral("ソリナ\r\n"));
    }
    QVERIFY(!t.window->Translated());
    QCOMPARE(t.platform.Beeps(), 0);

    // Dragged text is the box's own business still.
    QMimeData text;
    // Data with text and no file address: the window's handling of files must let it through, so
    // the enter event is still accepted.
    text.setText(QStringLiteral("文字"));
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
    // Locks the source box without starting a run, which keeps the test free of timing.
    t.window->Access().SetEnabled(Lockable::Source, false);
    t.platform.journal.clear();
    // False here means that either the enter or the drop event was refused; both count as the file
    // not being taken.
    QVERIFY(!DropFile(t.Child<QPlainTextEdit>("txtS")->viewport(), file));
    t.window->OpenSourceFile(file);
    // One beep for the two attempts together, and no box about the file, since the file itself is
    // not at fault.
    QCOMPARE(t.platform.journal, QStringList{QStringLiteral("beep")});
    // A plain wait, because nothing is meant to happen: it gives a read started by mistake the
    // time to change the text, where QTRY_COMPARE would pass at its first look.
    QTest::qWait(50);
    QCOMPARE(t.window->SourceText(), QStringLiteral("走っている"));
    t.window->Access().SetEnabled(Lockable::Source, true);
}

// What a killed window leaves: its folder with its page and a lock whose process is gone.
// Only such folders, by the names the windows give them, go at the next start.
void DesktopTest::foldersOfEndedWindowsAreRemoved_data() {
    QTest::addColumn<QString>("where");  // "per-user" or "temp"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lock");  // "dead", "alive" (this process's, not held), "held", "none", "empty"
    QTest::addColumn<QString>("extra");  // a further file, or empty
    QTest::addColumn<bool>("link");      // the name is a symbolic link to such a folder
    QTest::addColumn<bool>("removed");
    // The one row in the per-user folder where all conditions hold: the prefix with six letters or
    // digits, only working files inside, and a lock whose process is gone. The rows that are kept
    // each break one of them.
    QTest::newRow("killed window") << "per-user" << "window-a1B2c3" << "dead" << "" << false << true;
    QTest::newRow("killed window under the temporary folder")
        << "temp" << "sorina-window-a1B2c3" << "dead" << "" << false << true;
    // Matches the shorter prefix "sorina-" with six characters after it, the name PerUserFolder
    // gives its fallback.
    QTest::newRow("killed first window in a folder of its own")
        << "temp" << "sorina-Zz09aa" << "dead" << "" << false << true;
    QTest::newRow("window still open") << "per-user" << "window-a1B2c3" << "held" << "" << false << false;
    // No one holds this lock file, so the process id in it has to be what saves the folder.
    QTest::newRow("lock of a process that runs") << "per-user" << "window-a1B2c3" << "alive" << "" << false << false;
    // An empty lock gives no process id to ask about, which counts as still in use.
    QTest::newRow("lock being written") << "per-user" << "window-a1B2c3" << "empty" << "" << false << false;
    QTest::newRow("no lock") << "per-user" << "window-a1B2c3" << "none" << "" << false << false;
    QTest::newRow("a file of the user's besides")
        << "per-user" << "window-a1B2c3" << "dead" << "notes.txt" << false << false;
    // The target would qualify for removal in every way; it is kept because the sweep opens names
    // without following links.
    QTest::newRow("a symbolic link by that name") << "per-user" << "window-a1B2c3" << "dead" << "" << true << false;
    // Four characters follow the prefix instead of six.
    QTest::newRow("not a name a window gives") << "per-user" << "window-a1B2" << "dead" << "" << false << false;
    // Begins with "sorina-", but what follows, "e2e-a1B2c3", has ten characters and a dash in it.
    QTest::newRow("another program's name") << "temp" << "sorina-e2e-a1B2c3" << "dead" << "" << false << false;
}

void DesktopTest::foldersOfEndedWindowsAreRemoved() {
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, lock);
    QFETCH(QString, extra);
    QFETCH(bool, link);
    QFETCH(bool, removed);
    // temp takes the place of the temporary folder, elsewhere holds the target of the link,
    // outside both places swept, and app is the new window's application folder. They are made
    // before TMPDIR changes, so none of them lies inside temp.
    QTemporaryDir temp, elsewhere, app;
    Env env;
    // QDir::tempPath follows TMPDIR, so the sweep stays away from the machine's real temporary
    // folder and sees only what the row puts there.
    env.Set("TMPDIR", QFile::encodeName(temp.path()).constData());
    QStandardPaths::setTestModeEnabled(true);
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QFile::remove(perUser);  // left as a file by a failed run of the test below
    QDir(perUser).removeRecursively();
    QVERIFY(QDir().mkpath(perUser));
    const QString parent = where == QStringLiteral("temp") ? temp.path() : perUser;
    const QString entry = parent + u'/' + name;
    // In the link row the real folder lies elsewhere and entry only points to it; in the others
    // the two are the same.
    const QString folder = link ? elsewhere.filePath(QStringLiteral("target")) : entry;
    QVERIFY(QDir().mkdir(folder));
    // Sets the mode regardless of the umask. A folder open to others is left alone by the sweep,
    // so without this the rows that keep the folder could pass for the wrong reason.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    if (link) QVERIFY(QFile::link(folder, entry));
    QVERIFY(WriteBytes(folder + QStringLiteral("/temp.html"), "the user's text"));
    QVERIFY(WriteBytes(folder + QStringLiteral("/web.html"), "a page"));
    if (!extra.isEmpty()) QVERIFY(WriteBytes(folder + u'/' + extra, "keep"));
    const QString lockPath = folder + u'/' + QString::fromLatin1(InstanceFolder::kLockName);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    std::unique_ptr<QLockFile> held;
    if (lock == QStringLiteral("dead")) {
        // Gives an id that belonged to a real process and is free again once the child has been
        // waited for.
        pid_t gone = ::fork();
        if (gone == 0) ::_exit(0);
        QVERIFY(gone > 0);
        int status = 0;
        ::waitpid(gone, &status, 0);
        QVERIFY(WriteBytes(lockPath, QByteArray::number(gone) + "\nsorina\n" + host + "\n"));
    } else if (lock == QStringLiteral("alive")) {
        // The id of the test itself, which surely runs. It is written as a plain file, so no
        // QLockFile has hold of it.
        QVERIFY(WriteBytes(lockPath, QByteArray::number(::getpid()) + "\nsorina\n" + host + "\n"));
    } else if (lock == QStringLiteral("held")) {
        // Declared outside this branch so that the lock is still held while the next window starts
        // and sweeps.
        held = std::make_unique<QLockFile>(lockPath);
        QVERIFY(held->tryLock(0));
    } else if (lock == QStringLiteral("empty")) {
        QVERIFY(WriteBytes(lockPath, QByteArray()));
    }

    {
        // The constructor does the sweep before it tries its own lock. The block ends the object
        // again, so the checks below see the state after a complete run.
        InstanceFolder next(app.path());
        QVERIFY(next.First());
    }
    // exists() follows links and would call a link with a missing target gone, so the link itself
    // is asked for as well.
    QCOMPARE(!QFileInfo::exists(entry) && !QFileInfo(entry).isSymLink(), removed);
    if (!removed) {
        // Being kept means untouched: the sweep makes all its checks before it deletes the first
        // file, so the page must still have its contents.
        QCOMPARE(ReadBytes(folder + QStringLiteral("/temp.html")), QByteArray("the user's text"));
        if (!extra.isEmpty()) QCOMPARE(ReadBytes(folder + u'/' + extra), QByteArray("keep"));
    }
    // Released before the folder is deleted, while its lock file is still there.
    held.reset();
    QDir(perUser).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

// When the per-user folder cannot be had, a run makes a private folder of its own under the
// temporary folder; a normal close removes it, for the first window and a further one alike.
void DesktopTest::folderMadeForARunGoesWithIt() {
    QTemporaryDir temp;
    Env env;
    env.Set("TMPDIR", QFile::encodeName(temp.path()).constData());
    QStandardPaths::setTestModeEnabled(true);
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir(perUser).removeRecursively();
    // Only the parent is made, because the path itself is to be taken by a file.
    QVERIFY(QDir().mkpath(QFileInfo(perUser).absolutePath()));
    // With a file in its place, mkdir reports that the path exists and the check for a folder then
    // fails, so PerUserFolder turns to a fresh folder under TMPDIR.
    QVERIFY(WriteBytes(perUser, "a file where the folder should be"));
    // Put back however the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> putBack(&env, [perUser](void*) {
        // A failed check returns from the test in the middle, and this still runs. unique_ptr
        // calls it only for a pointer that is not null; &env serves as such a value and is not
        // deleted.
        QFile::remove(perUser);
        QStandardPaths::setTestModeEnabled(false);
    });

    // A system folder is never used for working files, so this goes straight to PerUserFolder and
    // its fallback.
    const QString appFolder = ChooseAppFolder(QStringLiteral("/usr/bin"));
    QVERIFY2(appFolder.startsWith(temp.path() + u'/'), qPrintable(appFolder));
    QString second;
    {
        // This window holds the lock and still removes the folder at its end, because
        // MadeForThisRun knows the path.
        InstanceFolder first(appFolder);
        QVERIFY(first.First());
        QCOMPARE(first.Path(), appFolder);
        {
            // Asks PerUserFolder again and so gets a second fresh folder, which it uses as it is,
            // with no window- folder inside.
            InstanceFolder further(appFolder);
            QVERIFY(!further.First());
            second = further.Path();
            QVERIFY2(second.startsWith(temp.path() + u'/'), qPrintable(second));
            QCOMPARE(ModeOf(second), 0700);
            QVERIFY(WriteBytes(second + QStringLiteral("/temp.html"), "x"));
            QVERIFY(QFile::remove(second + QStringLiteral("/temp.html")));  // as its window's close does
        }
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(WriteBytes(appFolder + QStringLiteral("/temp.html"), "x"));
        QVERIFY(QFile::remove(appFolder + QStringLiteral("/temp.html")));
    }
    // The lock file has to go before the folder can: the destructor unlocks first, and rmdir then
    // finds it empty.
    QVERIFY(!QFileInfo::exists(appFolder));
    // Hidden names are listed too, so a leftover lock or a folder made along the way would show.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

void DesktopTest::dialogStartsInTheFolderGiven() {
    WindowUnderTest t;
    t.window->SetDialogFolder(QDir::homePath());
    // Two dialogs are answered, each without a file, so the commands end there and only their
    // requests are of interest.
    t.platform.fileDialogs.answers = {std::nullopt, std::nullopt};
    t.Trigger("mnuFileJtoA");
    t.window->SetSourceText(QStringLiteral("あ"));
    t.Trigger("mnuHonyakuJtoA");
    t.Trigger("mnuPrintHTML");
    // Three commands are triggered and two requests expected in all. The count is checked first,
    // since the loop below would pass on an empty list.
    QCOMPARE(t.platform.fileDialogs.requests.size(), std::size_t{2});
    for (const FileDialogRequest& r : t.platform.fileDialogs.requests) QCOMPARE(r.initDir, QDir::homePath());
}

void DesktopTest::japaneseLocaleLoadsQtTranslations() {
    // Read before SetUpApplication, because a translator once installed changes every later
    // lookup.
    const QString before = QCoreApplication::translate("QPlatformTheme", "Cancel");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const bool loaded = SetUpApplication();
    // Put back before the result is checked, so a failure does not leave the Japanese default to
    // the rest of the process.
    QLocale::setDefault(QLocale::system());
    QVERIFY2(loaded, "qtbase_ja.qm is missing (Debian package qt6-translations-l10n)");
    // Shows that no Japanese translation was in place beforehand, so the change seen next comes
    // from the call above.
    QCOMPARE(before, QStringLiteral("Cancel"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(SORINA_APP_ID));
}

SORINA_WINDOW_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
