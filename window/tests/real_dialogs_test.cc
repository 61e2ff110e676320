// The real dialogs and folders: Qt's file dialog driven through its name field, and the
// application folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include "window/app_folder.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// Runs f on the modal dialog of type T once it is open.
template <typename T>
void WhenOpen(std::function<void(T*)> f) {
    // The calls under test block in the dialog's own modal event loop, so this must be called
    // before them: the timer then fires inside that loop and looks again each 20 ms until a T is
    // the active modal widget.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before f runs, because f may open a nested event loop in which this timer
            // would fire again and call f twice. deleteLater is used since this code runs inside
            // the timer's own signal.
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start(20);
}

// The folder's permission bits and whether this user owns it; -1 when it is not a folder.
int ModeOf(const QString& folder, bool* ours = nullptr) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as that folder. On failure *ours is left as
    // it was, which is why callers start it at false.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    if (ours) *ours = st.st_uid == ::geteuid();
    // The mask keeps the set-id and sticky bits beside the nine permission bits: a sticky 0777
    // folder gives 01777, and a comparison with 0700 fails if any extra bit is set.
    return static_cast<int>(st.st_mode & 07777);
}

// The per-user folder moved under a fresh home for the test's length, and what it is there.
class PrivateHome {
public:
    // The initializers read the old environment before the body overwrites it.
    PrivateHome()
        : oldHome_(qgetenv("HOME")),
          oldData_(qgetenv("XDG_DATA_HOME")),
          hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("share"))));
        QStandardPaths::setTestModeEnabled(true);
        // Asked for last, since Qt works the location out from the home folder and test mode in
        // force at the time of the call.
        data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    ~PrivateHome() {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", oldHome_);
        // An unset variable and an empty one both read as an empty byte array, so the flag decides
        // whether to restore or to unset.
        if (hadData_)
            qputenv("XDG_DATA_HOME", oldData_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    // The added slash keeps a sibling whose name merely begins with the home's name from matching.
    // Tests check this before they create or chmod anything at data.
    bool InHome() const { return data.startsWith(home_.path() + u'/'); }
    QString Path(const QString& name) const { return home_.filePath(name); }

    QString data;

private:
    // Removes the whole fresh home when it is destroyed, which happens after the destructor body
    // has put the environment back.
    QTemporaryDir home_;
    QByteArray oldHome_, oldData_;
    bool hadData_;
};

}  // namespace

class RealDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void realFileDialogOpensAFile();
    void messageBoxes_data();
    void messageBoxes();
    void inputBox();
    void appFolder();
    void appFolderOnlyWhereNobodyElseMayWrite_data();
    void appFolderOnlyWhereNobodyElseMayWrite();
    void perUserFolderIsPrivate_data();
    void perUserFolderIsPrivate();
};

// Each style number must give its own icon, for example 48 gives Warning. An empty title stands
// for the application's name.
void RealDialogsTest::messageBoxes_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shownTitle");
    QTest::newRow("0 without a title shows the application's")
        << 0 << QString() << int(QMessageBox::NoIcon) << QStringLiteral("ソリナ語←→日本語");
    QTest::newRow("16 stop") << 16 << QStringLiteral("エラー") << int(QMessageBox::Critical)
                             << QStringLiteral("エラー");
    QTest::newRow("48 exclamation") << 48 << QStringLiteral("エラー") << int(QMessageBox::Warning)
                                    << QStringLiteral("エラー");
    QTest::newRow("64 information") << 64 << QStringLiteral("error") << int(QMessageBox::Information)
                                    << QStringLiteral("error");
}

void RealDialogsTest::messageBoxes() {
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, shownTitle);
    QtPlatform qt;
    QString seenTitle, seenText;
    // NoIcon is 0, so starting at -1 keeps the style 0 row from passing when the callback never
    // ran.
    int seenIcon = -1;
    QList<QAbstractButton*> buttons;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        // The box owns these buttons, so after Show returns the list is used for its size alone.
        buttons = box->buttons();
        // Ends the modal loop; without it Show would not return.
        box->accept();
    });
    qt.Get().messages->Show(nullptr, QStringLiteral("翻訳結果を保存しました"), style, title);
    QCOMPARE(seenTitle, shownTitle);
    QCOMPARE(seenText, QStringLiteral("翻訳結果を保存しました"));
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons.size(), 1);
}

void RealDialogsTest::inputBox() {
    QtPlatform qt;
    QString seenTitle;
    // The first call has an empty title, so the application's name must show, and the accepted
    // text must be the edited one rather than the initial one.
    WhenOpen<QInputDialog>([&](QInputDialog* d) {
        seenTitle = d->windowTitle();
        QCOMPARE(d->textValue(), QStringLiteral("https://example.org/"));
        d->setTextValue(QStringLiteral("https://example.org/ja"));
        d->accept();
    });
    QCOMPARE(qt.Get().input->Ask(nullptr, QStringLiteral("URL"), QString(), QStringLiteral("https://example.org/")),
             QStringLiteral("https://example.org/ja"));
    QCOMPARE(seenTitle, QStringLiteral("ソリナ語←→日本語"));
    // Rejecting must give an empty string even though the field still holds the initial address.
    WhenOpen<QInputDialog>([](QInputDialog* d) { d->reject(); });
    QCOMPARE(qt.Get().input->Ask(nullptr, QStringLiteral("URL"), QStringLiteral("t"),
                                 QStringLiteral("https://example.org/")),
             QString());
}

void RealDialogsTest::realFileDialogOpensAFile() {
    WindowUnderTest t;
    QtPlatform qt;
    // A copy of the scripted platform with just the file dialogs swapped for the real ones, so
    // beeps still land in the journal and can be counted.
    Platform mixed = t.platform.Get();
    mixed.fileDialogs = qt.Get().fileDialogs;
    frmMain window(mixed, t.folder.path(), t.clock);
    window.show();
    const QString file = t.Path(QStringLiteral("chosen.txt"));
    QVERIFY(WriteBytes(file, "\x82\xa0\x82\xa2"));

    QString title;
    QStringList filters;
    bool warned = false;
    WhenOpen<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        // This is the object name in Qt's own file dialog; a native dialog would have no such
        // child.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // A name in a folder that does not exist is refused with a warning; the dialog stays.
        name->setText(t.Path(QStringLiteral("nofolder/x.txt")));
        // Set up before accept is invoked, because the warning opens from within that call and
        // blocks it until the box is closed.
        WhenOpen<QMessageBox>([&, d, name](QMessageBox* box) {
            warned = true;
            box->accept();
            // The second accept waits for the event loop so that the warning's call can unwind
            // first. With d as context the step is dropped if the dialog is gone.
            QTimer::singleShot(0, d, [d, name, &file] {
                name->setText(file);
                QMetaObject::invokeMethod(d, "accept");
            });
        });
        // Invoked by name because accept is a protected slot in QFileDialog.
        QMetaObject::invokeMethod(d, "accept");
    });
    t.platform.journal.clear();
    // Returns after the dialog has closed and the translation has run, so the results can be
    // checked at once.
    window.findChild<QAction*>(QStringLiteral("mnuFileJtoA"))->trigger();

    QCOMPARE(title, QStringLiteral("テキストファイルの翻訳"));
    QCOMPARE(filters, QStringList{QStringLiteral("テキストファイル(*.html,*.htm,*.txt) (*.html *.htm *.txt)")});
    QVERIFY(warned);
    QCOMPARE(window.CD().FileName, file);
    // The file holds four bytes and no line break; the CR LF at the end comes from loading it.
    QCOMPARE(window.SourceText(), QStringLiteral("あい\r\n"));
    QVERIFY(window.Translated());
    QCOMPARE(t.platform.Beeps(), 2);
}

void RealDialogsTest::appFolder() {
    QTemporaryDir dir;
    QCOMPARE(ChooseAppFolder(dir.path()), dir.path());
    QCOMPARE(ChooseAppFolder(dir.path() + u'/'), dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});  // the probe leaves nothing behind

    // A folder no file can be created in: the per-user data folder, created.
    QStandardPaths::setTestModeEnabled(true);
    // Test mode must already be on here, or the recursive removals below would hit the user's real
    // data folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Removes what an earlier run left, so the folder found later must have been created by
    // ChooseAppFolder.
    QDir(data).removeRecursively();
    // A path below a plain file cannot be created by any user, root included, whereas a read-only
    // folder would not stop root.
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("plainfile")), "x"));
    const QString chosen = ChooseAppFolder(dir.filePath(QStringLiteral("plainfile/bin")));
    QCOMPARE(chosen, data);
    QVERIFY(QFileInfo(chosen).isDir());
    // Installed: root owns /usr/bin and may write there, but the files go to the per-user folder.
    QCOMPARE(ChooseAppFolder(QStringLiteral("/usr/bin")), data);
    QDir(data).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

// Another user able to write in the program folder could plant a link where temp.html goes:
// such a folder gives way to the per-user one, made for this user alone.
void RealDialogsTest::appFolderOnlyWhereNobodyElseMayWrite_data() {
    // A folder is kept when it is ours and mode & 0022 is zero: 0755 gives 0, 0775 gives 0020 and
    // 0777 gives 0022.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("kept");
    QTest::newRow("own 0755") << 0755 << false << true;
    QTest::newRow("own 0700") << 0700 << false << true;
    QTest::newRow("own 0777") << 0777 << false << false;
    QTest::newRow("own 0775, group may write") << 0775 << false << false;
    // The sticky bit limits who may remove entries, not who may create them, so this folder still
    // counts as writable by others.
    QTest::newRow("own 1777, sticky like /tmp") << 01777 << false << false;
    QTest::newRow("another user's 0755") << 0755 << true << false;
}

void RealDialogsTest::appFolderOnlyWhereNobodyElseMayWrite() {
    QFETCH(int, mode);
    QFETCH(bool, foreign);
    QFETCH(bool, kept);
    PrivateHome home;
    QVERIFY2(home.InHome(), qPrintable(home.data));
    const QString program = home.Path(QStringLiteral("bin"));
    QVERIFY(QDir().mkdir(program));
    // mkdir's result depends on the umask; chmod sets the exact bits of the row.
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), static_cast<mode_t>(mode)), 0);
    // If this user already has id 65534, the chown would give the folder to its present owner and
    // prove nothing, so the row is skipped then too.
    if (foreign && (::geteuid() == 65534 || ::chown(QFile::encodeName(program).constData(), 65534, 65534) != 0))
        QSKIP("giving a folder to another user needs root");

    const QString chosen = ChooseAppFolder(program);
    if (kept) {
        QCOMPARE(chosen, program);
        // Keeping the program folder must not create the per-user one as a side effect.
        QVERIFY(!QFileInfo::exists(home.data));
    } else {
        QCOMPARE(chosen, home.data);
        bool ours = false;
        QCOMPARE(ModeOf(chosen, &ours), 0700);
        QVERIFY(ours);
    }
}

// The per-user folder as it may already stand: a looser one of ours is tightened, and one that
// is someone else's is not used; a fresh private folder is.
void RealDialogsTest::perUserFolderIsPrivate_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreign");
    QTest::newRow("ours at 0755") << 0755 << false;
    QTest::newRow("ours at 0777") << 0777 << false;
    // The mode is already right here and root could write there anyway, so ownership alone must
    // rule the folder out.
    QTest::newRow("another user's at 0700") << 0700 << true;
}

void RealDialogsTest::perUserFolderIsPrivate() {
    QFETCH(int, mode);
    QFETCH(bool, foreign);
    PrivateHome home;
    QVERIFY2(home.InHome(), qPrintable(home.data));
    QVERIFY(QDir().mkpath(home.data));
    const QByteArray data = QFile::encodeName(home.data);
    QCOMPARE(::chmod(data.constData(), static_cast<mode_t>(mode)), 0);
    if (foreign && (::geteuid() == 65534 || ::chown(data.constData(), 65534, 65534) != 0))
        QSKIP("giving a folder to another user needs root");
    // A program folder no file can be created in.
    QVERIFY(WriteBytes(home.Path(QStringLiteral("plainfile")), "x"));

    const QString chosen = ChooseAppFolder(home.Path(QStringLiteral("plainfile/bin")));
    bool ours = false;
    // Holds for both outcomes: whichever folder is chosen, it is ours and exactly 0700.
    QCOMPARE(ModeOf(chosen, &ours), 0700);
    QVERIFY(ours);
    if (!foreign) {
        QCOMPARE(chosen, home.data);
        return;
    }
    QVERIFY(chosen != home.data);
    // A folder inside someone else's would not do either, since the owner of the parent can rename
    // or replace what is in it.
    QVERIFY(!chosen.startsWith(home.data + u'/'));
    QCOMPARE(ModeOf(home.data), mode);  // someone else's folder is left alone
    // The fresh folder need not lie under the temporary home, so it is removed here. rmdir also
    // fails if anything was left inside.
    QVERIFY(QDir(chosen).rmdir(chosen));
}

SORINA_WINDOW_TEST_MAIN(RealDialogsTest)
#include "real_dialogs_test.moc"
