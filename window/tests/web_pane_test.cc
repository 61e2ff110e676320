// WB over the real web engine: the start page, the result page in Shift_JIS, no scripts.
#include <QAction>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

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

}  // namespace

class WebPaneTest : public QObject {
    Q_OBJECT
private slots:
    void startPageAndResultPageShow();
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

SORINA_WINDOW_TEST_MAIN(WebPaneTest)
#include "web_pane_test.moc"
