// The application folder and the per-user folder: where the working files may go, and that
// nobody else may write there.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/app_folder.h"
#include "window/testing/test_main.h"
#include "window/tests/window_fixture.h"

using namespace sorina::app;
using namespace sorina::window::testing;

namespace {

// The folder's permission bits and whether this user owns it; -1 when it is not a folder.
int ModeOf(const QString& folder, bool* ours = nullptr) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    if (ours) *ours = st.st_uid == ::geteuid();
    return static_cast<int>(st.st_mode & 07777);
}

// The per-user folder moved under a fresh home for the test's length, and what it is there.
class PrivateHome {
public:
    PrivateHome()
        : oldHome_(qgetenv("HOME")),
          oldData_(qgetenv("XDG_DATA_HOME")),
          hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("share"))));
        QStandardPaths::setTestModeEnabled(true);
        data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    ~PrivateHome() {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", oldHome_);
        if (hadData_)
            qputenv("XDG_DATA_HOME", oldData_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    bool InHome() const { return data.startsWith(home_.path() + u'/'); }
    QString Path(const QString& name) const { return home_.filePath(name); }

    QString data;

private:
    QTemporaryDir home_;
    QByteArray oldHome_, oldData_;
    bool hadData_;
};

}  // namespace

class AppFolderTest : public QObject {
    Q_OBJECT
private slots:
    void appFolder();
    void appFolderOnlyWhereNobodyElseMayWrite_data();
    void appFolderOnlyWhereNobodyElseMayWrite();
    void perUserFolderIsPrivate_data();
    void perUserFolderIsPrivate();
};

void AppFolderTest::appFolder() {
    QTemporaryDir dir;
    QCOMPARE(ChooseAppFolder(dir.path()), dir.path());
    QCOMPARE(ChooseAppFolder(dir.path() + u'/'), dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});  // the probe leaves nothing behind

    // A folder no file can be created in: the per-user data folder, created.
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir(data).removeRecursively();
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
void AppFolderTest::appFolderOnlyWhereNobodyElseMayWrite_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("kept");
    QTest::newRow("own 0755") << 0755 << false << true;
    QTest::newRow("own 0700") << 0700 << false << true;
    QTest::newRow("own 0777") << 0777 << false << false;
    QTest::newRow("own 0775, group may write") << 0775 << false << false;
    QTest::newRow("own 1777, sticky like /tmp") << 01777 << false << false;
    QTest::newRow("another user's 0755") << 0755 << true << false;
}

void AppFolderTest::appFolderOnlyWhereNobodyElseMayWrite() {
    QFETCH(int, mode);
    QFETCH(bool, foreign);
    QFETCH(bool, kept);
    PrivateHome home;
    QVERIFY2(home.InHome(), qPrintable(home.data));
    const QString program = home.Path(QStringLiteral("bin"));
    QVERIFY(QDir().mkdir(program));
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), static_cast<mode_t>(mode)), 0);
    if (foreign && (::geteuid() == 65534 || ::chown(QFile::encodeName(program).constData(), 65534, 65534) != 0))
        QSKIP("giving a folder to another user needs root");

    const QString chosen = ChooseAppFolder(program);
    if (kept) {
        QCOMPARE(chosen, program);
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
void AppFolderTest::perUserFolderIsPrivate_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreign");
    QTest::newRow("ours at 0755") << 0755 << false;
    QTest::newRow("ours at 0777") << 0777 << false;
    QTest::newRow("another user's at 0700") << 0700 << true;
}

void AppFolderTest::perUserFolderIsPrivate() {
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
    QCOMPARE(ModeOf(chosen, &ours), 0700);
    QVERIFY(ours);
    if (!foreign) {
        QCOMPARE(chosen, home.data);
        return;
    }
    QVERIFY(chosen != home.data);
    QVERIFY(!chosen.startsWith(home.data + u'/'));
    QCOMPARE(ModeOf(home.data), mode);  // someone else's folder is left alone
    QVERIFY(QDir(chosen).rmdir(chosen));
}

SORINA_WINDOW_TEST_MAIN(AppFolderTest)
#include "app_folder_test.moc"
