// The pane's own context menu, in the locale's language, and its zoom keys, over the real web
// engine.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "window/pane_menu.h"
#include "window/testing/test_main.h"
#include "window/tests/pane_testing.h"
#include "window/tests/window_fixture.h"
#include "window/web_pane.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// A pane of its own in a window, shown and active, and a folder for its pages.
struct Pane {
    // The members are built in the order they are declared, so host exists before pane takes it
    // and pane before loaded connects to its view.
    Pane() : pane(&host), loaded(pane.View(), &QWebEngineView::loadFinished) {
        pane.SetLinkOpener([](const QUrl&) {});
        host.resize(640, 480);
        pane.View()->resize(640, 480);
        host.show();
        host.activateWindow();
    }
    // False when the page can't be written, its load fails or takes over 30 seconds, or the view
    // ends on another address.
    bool Show(const QByteArray& html, const QString& name) {
        const QString path = folder.filePath(name);
        if (!WriteBytes(path, html)) return false;
        // A signal left from the page before could end the wait below too early, so the spy is
        // emptied before navigating.
        loaded.clear();
        pane.Navigate(path);
        return WaitForLoad(loaded, 30000) && pane.View()->url() == LocalPageUrl(path);
    }
    // The web engine takes mouse and key events in this inner widget, not in the view itself, so
    // simulated input goes here. Callers use it after Show, once a page has loaded.
    QWidget* Engine() const { return pane.View()->focusProxy(); }
    qreal Zoom() const { return pane.View()->zoomFactor(); }

    QWidget host;
    WebPane pane;
    QSignalSpy loaded;
    QTemporaryDir folder;
};

// The menu a right click in the page brings up, or null if none comes.
QMenu* RightClick(Pane& p) {
    // The page handles the click in its own process and the menu comes up later, hence the polling
    // below.
    QTest::mouseClick(p.Engine(), Qt::RightButton, {}, QPoint(100, 100));
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Another kind of popup casts to null, and the wait goes on.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        10000);
    return menu;
}

// Order, wording and state in one list: a disabled Copy reads "Copy (off)", and separators are
// left out.
QStringList Entries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return texts;
}

// Waits until the menu object is deleted and no popup is up, so that the next RightClick can't
// pick up the old menu. The caller's pointer must not be used afterwards.
void CloseMenu(QMenu* menu) {
    const QPointer<QMenu> gone = menu;
    menu->close();
    (void)QTest::qWaitFor([&] { return gone.isNull() && !QApplication::activePopupWidget(); }, 5000);
}

const QByteArray kPage = "<p>一行目の文章です。</p><p>二行目の文章です。</p>";

}  // namespace

class PaneMenuTest : public QObject {
    Q_OBJECT

private slots:
    // The default locale belongs to the whole process; without this reset a row's language would
    // carry over into the tests after it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // What the menu holds, before and after the text is selected and once zoomed in.
    void contextMenuInTheLocalesLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("fresh");
        QTest::addColumn<QStringList>("selectedAndZoomed");
        // On a fresh page nothing is selected and the factor is 1, so Copy and the reset are off;
        // both come on later.
        QTest::newRow("ja_JP") << "ja_JP"
                               << QStringList{"コピー (off)", "すべて選択", "拡大", "縮小", "元のサイズ (off)"}
                               << QStringList{"コピー", "すべて選択", "拡大", "縮小", "元のサイズ"};
        QTest::newRow("C") << "C" << QStringList{"Copy (off)", "Select All", "Zoom In", "Zoom Out", "Reset Zoom (off)"}
                           << QStringList{"Copy", "Select All", "Zoom In", "Zoom Out", "Reset Zoom"};
        QTest::newRow("en_US") << "en_US"
                               << QStringList{"Copy (off)", "Select All", "Zoom In", "Zoom Out", "Reset Zoom (off)"}
                               << QStringList{"Copy", "Select All", "Zoom In", "Zoom Out", "Reset Zoom"};
    }
    void contextMenuInTheLocalesLanguage() {
        QFETCH(QString, locale);
        QFETCH(QStringList, fresh);
        QFETCH(QStringList, selectedAndZoomed);
        // Set before the pane exists, so that it holds whether the locale is read at construction
        // or when the menu opens.
        QLocale::setDefault(QLocale(locale));
        Pane p;
        QVERIFY(p.Show(kPage, QStringLiteral("page.html")));
        QVERIFY(QTest::qWaitForWindowActive(&p.host));
        p.Engine()->setFocus();
        QMenu* menu = RightClick(p);
        QVERIFY(menu);
        QCOMPARE(Entries(menu), fresh);
        // Select all from the menu, then zoom in from it.
        QAction* all = menu->findChild<QAction*>(QStringLiteral("WBSelectAll"));
        QVERIFY(all);
        all->trigger();
        CloseMenu(menu);
        // The selection is reported back by the page's process after a delay; a menu opened sooner
        // could still have Copy off.
        QVERIFY(QTest::qWaitFor([&] { return p.pane.View()->hasSelection(); }, 10000));
        menu = RightClick(p);
        QVERIFY(menu);
        // Found by object name, since the text changes with the locale.
        QAction* in = menu->findChild<QAction*>(QStringLiteral("WBZoomIn"));
        QVERIFY(in);
        in->trigger();
        CloseMenu(menu);
        QVERIFY(QTest::qWaitFor([&] { return qFuzzyCompare(p.Zoom(), 1.1); }, 5000));
        menu = RightClick(p);
        QVERIFY(menu);
        QCOMPARE(Entries(menu), selectedAndZoomed);
        CloseMenu(menu);
    }

    // Each key from the factor before, and the factor kept on the next pages, a small one that
    // keeps its page and a large one that gets a page of its own.
    void zoomKeysKeptOnTheNextPages_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("ctrl+plus") << QList<int>{Qt::Key_Plus} << 1.1;
        QTest::newRow("ctrl+equal") << QList<int>{Qt::Key_Equal} << 1.1;
        // Three steps up from 1.0: 1.1, 1.25, 1.5.
        QTest::newRow("ctrl+plus thrice") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus} << 1.5;
        QTest::newRow("ctrl+minus") << QList<int>{Qt::Key_Minus} << 0.9;
        QTest::newRow("ctrl+minus twice") << QList<int>{Qt::Key_Minus, Qt::Key_Minus} << 0.8;
        // Two steps up reach 1.25, and Ctrl+0 goes straight back to 1.0.
        QTest::newRow("ctrl+plus, ctrl+0") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_0} << 1.0;
    }
    void zoomKeysKeptOnTheNextPages() {
        QFETCH(QList<int>, keys);
        QFETCH(qreal, zoom);
        Pane p;
        QVERIFY(p.Show(kPage, QStringLiteral("page.html")));
        QVERIFY(QTest::qWaitForWindowActive(&p.host));
        p.Engine()->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return p.Engine()->hasFocus(); }, 5000));
        // Sent without a pause, so a press must count from the factor the one before it set, even
        // if the page has yet to catch up.
        for (int key : keys) QTest::keyClick(p.Engine(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        QVERIFY2(QTest::qWaitFor([&] { return qFuzzyCompare(p.Zoom(), zoom); }, 5000),
                 qPrintable(QString::number(p.Zoom())));
        QVERIFY(p.Show("<p>次のページ</p>", QStringLiteral("next.html")));
        // Checked without waiting: the factor must already be in place when the load finishes.
        QVERIFY(qFuzzyCompare(p.Zoom(), zoom));
        // 1 << 20 is 1,048,576 characters, enough for the large case.
        QVERIFY(p.Show("<pre>" + QByteArray(1 << 20, 'x') + "</pre>", QStringLiteral("large.html")));
        QVERIFY(qFuzzyCompare(p.Zoom(), zoom));
    }

    // The steps stop at both ends and start from a factor between two steps.
    void zoomSteps_data() {
        QTest::addColumn<qreal>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<qreal>("to");
        QTest::newRow("1 up") << 1.0 << 1 << 1.1;
        QTest::newRow("1 down") << 1.0 << -1 << 0.9;
        QTest::newRow("top stays") << 5.0 << 1 << 5.0;
        QTest::newRow("bottom stays") << 0.25 << -1 << 0.25;
        // 1.2 lies between the steps 1.1 and 1.25, so up gives 1.25 and down 1.1.
        QTest::newRow("between, up") << 1.2 << 1 << 1.25;
        QTest::newRow("between, down") << 1.2 << -1 << 1.1;
        // Just under 1.1, this must count as 1.1 and go on to 1.25; taking the next larger step
        // literally would give 1.1, and the key would seem dead.
        QTest::newRow("read back inexactly") << 1.0999999 << 1 << 1.25;
    }
    void zoomSteps() {
        QFETCH(qreal, from);
        QFETCH(int, direction);
        QFETCH(qreal, to);
        // A plain function of factor and direction, so this test needs no pane or page.
        QCOMPARE(NextZoom(from, direction), to);
    }
};

// The class has Q_OBJECT in a .cc file, so the generated code is included below; without it the
// meta-object would be undefined at link time.
SORINA_WINDOW_TEST_MAIN(PaneMenuTest)
#include "pane_menu_test.moc"
