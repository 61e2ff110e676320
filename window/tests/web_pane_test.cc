// The real pieces: WB over the web engine (start page, result page in Shift_JIS, no scripts),
// Qt's file dialog driven through its name field, and the application folder.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app_folder.h"
#include "test_main.h"
#include "window_fixture.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

QString PageText(QWebEngineView* view) {
    QString text;
    bool done = false;
    view->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000)) return QStringLiteral("<no answer>");
    return text;
}

bool WaitForLoad(QSignalSpy& loaded) {
    return QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000) &&
           loaded.takeFirst().at(0).toBool();
}

// Runs f on the modal dialog of type T once it is open.
template <typename T>
void WhenOpen(std::function<void(T*)> f) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start(20);
}

}  // namespace

class WebPaneTest : public QObject {
    Q_OBJECT
private slots:
    void startPageAndResultPageShow();
    void realFileDialogOpensAFile();
    void appFolder();
};

void WebPaneTest::startPageAndResultPageShow() {
    WindowUnderTest t(false, /*realBrowser=*/true);
    auto* view = t.window->findChild<QWebEngineView*>(QStringLiteral("WB"));
    QVERIFY(view);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(WaitForLoad(loaded) || view->url().scheme() == QStringLiteral("data"));
    QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains(QStringLiteral("ソリナ・日本語翻訳機")), 10000);
    QVERIFY(PageText(view).contains(QStringLiteral("version:1.0.35")));
    QVERIFY(!view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!view->page()->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));

    // Markup renders, scripts do not run, and the Shift_JIS page decodes as Japanese.
    t.window->SetSourceText(QStringLiteral("あいう<b id=x>太字</b><script>document.title='ran'</script>"));
    loaded.clear();
    t.window->findChild<QAction*>(QStringLiteral("mnuHonyakuJtoA"))->trigger();
    QVERIFY(WaitForLoad(loaded));
    QCOMPARE(view->url(), LocalPageUrl(t.window->ResultPagePath()));
    QCOMPARE(view->title(), QStringLiteral("日本語からソリナ語への翻訳結果"));
    const QString text = PageText(view);
    QVERIFY2(text.contains(QStringLiteral("あいう太字")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ワミフ太字")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("<b")));

    // Only the pages the window showed are served.
    QVERIFY(WriteBytes(t.Path(QStringLiteral("other.html")), "<title>secret</title>"));
    loaded.clear();
    view->load(LocalPageUrl(t.Path(QStringLiteral("other.html"))));
    QVERIFY(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
    QVERIFY(view->title() != QStringLiteral("secret"));
}

void WebPaneTest::realFileDialogOpensAFile() {
    WindowUnderTest t;
    QtPlatform qt;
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
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // A name in a folder that does not exist is refused with a warning; the dialog stays.
        name->setText(t.Path(QStringLiteral("nofolder/x.txt")));
        WhenOpen<QMessageBox>([&, d, name](QMessageBox* box) {
            warned = true;
            box->accept();
            QTimer::singleShot(0, d, [d, name, &file] {
                name->setText(file);
                QMetaObject::invokeMethod(d, "accept");
            });
        });
        QMetaObject::invokeMethod(d, "accept");
    });
    t.platform.journal.clear();
    window.findChild<QAction*>(QStringLiteral("mnuFileJtoA"))->trigger();

    QCOMPARE(title, QStringLiteral("テキストファイルの翻訳"));
    QCOMPARE(filters,
             QStringList{QStringLiteral("テキストファイル(*.html,*.htm,*.txt) (*.html *.htm *.txt)")});
    QVERIFY(warned);
    QCOMPARE(window.CD().FileName, file);
    QCOMPARE(window.SourceText(), QStringLiteral("あい\r\n"));
    QVERIFY(window.Translated());
    QCOMPARE(t.platform.Beeps(), 2);
}

void WebPaneTest::appFolder() {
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
    QDir(data).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

SORINA_WINDOW_TEST_MAIN(WebPaneTest)
#include "web_pane_test.moc"
