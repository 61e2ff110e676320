// WB over the real web engine: the start page, the result page in Shift_JIS, no scripts; what
// a shown page may load (web images and stylesheets) and where it may not go (local files,
// other pages of the local scheme, navigations the window did not start).
#include <signal.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QSignalSpy>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "engine/quiet_window.h"
#include "engine/result_page.h"
#include "web/test_http_server.h"
#include "window/testing/test_main.h"
#include "window/tests/pane_testing.h"
#include "window/tests/window_fixture.h"
#include "window/web_pane.h"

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

// How often the text shows anywhere in the page as rendered, frames included.
int Matches(QWebEngineView* view, const QString& text) {
    int count = -1;
    view->page()->findText(text, {}, [&](const QWebEngineFindTextResult& r) { count = r.numberOfMatches(); });
    (void)QTest::qWaitFor([&] { return count >= 0; }, 10000);
    view->page()->findText(QString());
    return count;
}

QByteArray Png() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Long enough for a refused refresh or click to have shown itself had it been followed.
constexpr int kSettleMs = 3000;

const QString kMarker = QStringLiteral("LEAKEDMARKER");

// A pane of its own in a window, a folder for its pages and a loopback web server.
struct PaneUnderTest {
    PaneUnderTest() : pane(&host), loaded(pane.View(), &QWebEngineView::loadFinished) {
        pane.SetLinkOpener([this](const QUrl& url) { opened << url; });
        host.resize(640, 480);
        pane.View()->resize(640, 480);
        host.show();
        server.Route("/marker.html",
                     web::testing::TestHttpServer::Page("text/html", "<p>" + kMarker.toLatin1() + "</p>"));
        server.Route("/pic.png", web::testing::TestHttpServer::Page("image/png", Png()));
    }

    QString Write(const QString& name, const QByteArray& html) const {
        const QString path = folder.filePath(name);
        return WriteBytes(path, html) ? path : QString();
    }
    // Writes the page, has the pane show it as the window does, and waits for it.
    bool Show(const QByteArray& html, const QString& name = QStringLiteral("temp.html")) {
        const QString path = Write(name, html);
        loaded.clear();
        pane.Navigate(path);
        shown = LocalPageUrl(path);
        return WaitForLoad(loaded) && View()->url() == shown;
    }
    QByteArray Port() const { return QByteArray::number(QUrl(server.Url({})).port()); }
    QByteArray Web(const char* path) const { return server.Url(QString::fromLatin1(path)).toLatin1(); }
    bool Requested(const char* path) const { return server.Requests().contains(path); }
    QWebEngineView* View() const { return pane.View(); }

    QWidget host;
    WebPane pane;
    QSignalSpy loaded;
    QList<QUrl> opened;
    QTemporaryDir folder;
    web::testing::TestHttpServer server;
    QUrl shown;
};

}  // namespace

class WebPaneTest : public QObject {
    Q_OBJECT
private slots:
    void startPageAndResultPageShow();
    void webImagesAndStylesheetsLoad_data();
    void webImagesAndStylesheetsLoad();
    void otherRequestsRefused();
    void framesAndRefreshesStayOut_data();
    void framesAndRefreshesStayOut();
    void typedTextShowsNoLocalFile();
    void clickedLinks_data();
    void clickedLinks();
    void ownSchemeNotASubResource();
    void largePageLoadsOutOfSight();
    void endedRendererLeavesAUsablePane();
    void longCellsLookAsTheyWouldWhole_data();
    void longCellsLookAsTheyWouldWhole();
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

// The translated web page keeps its look: images and stylesheets from the web, relative ones
// through the page's base.
void WebPaneTest::webImagesAndStylesheetsLoad_data() {
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<QByteArray>("path");  // what the server must be asked for
    QTest::addColumn<QString>("check");    // a script that answers "yes" once it shows
    QTest::newRow("relative image") << QByteArray("<img id=i src=pic.png>") << QByteArray("/dir/pic.png")
                                    << QStringLiteral("document.getElementById('i').naturalWidth == 8 ? 'yes' : 'no'");
    QTest::newRow("absolute image") << QByteArray("<img id=i src=%WEB%/abs.png>") << QByteArray("/abs.png")
                                    << QStringLiteral("document.getElementById('i').naturalHeight == 6 ? 'yes' : 'no'");
    QTest::newRow("stylesheet")
        << QByteArray("<link rel=stylesheet href=style.css><p id=p>x</p>") << QByteArray("/dir/style.css")
        << QStringLiteral("getComputedStyle(document.getElementById('p')).color == 'rgb(1, 2, 3)' ? 'yes' : 'no'");
    QTest::newRow("stylesheet import")
        << QByteArray("<style>@import url(%WEB%/dir/style.css);</style><p id=p>x</p>") << QByteArray("/dir/style.css")
        << QStringLiteral("getComputedStyle(document.getElementById('p')).color == 'rgb(1, 2, 3)' ? 'yes' : 'no'");
    QTest::newRow("css background") << QByteArray("<div style=\"width:9px;height:9px;background:url(bg.png)\"></div>")
                                    << QByteArray("/dir/bg.png") << QString();
}

void WebPaneTest::webImagesAndStylesheetsLoad() {
    QFETCH(QByteArray, markup);
    QFETCH(QByteArray, path);
    QFETCH(QString, check);
    PaneUnderTest t;
    QVERIFY(t.server.Listen());
    using Server = web::testing::TestHttpServer;
    t.server.Route("/dir/pic.png", Server::Page("image/png", Png()));
    t.server.Route("/abs.png", Server::Page("image/png", Png()));
    t.server.Route("/dir/bg.png", Server::Page("image/png", Png()));
    t.server.Route("/dir/style.css", Server::Page("text/css", "#p { color: rgb(1, 2, 3) }"));
    markup.replace("%WEB%", t.Web(""));
    QVERIFY(t.Show("<html><head><base href=\"" + t.Web("/dir/") + "\"></head><body>" + markup + "</body></html>",
                   QStringLiteral("web.html")));
    QTRY_VERIFY_WITH_TIMEOUT(t.Requested(path), 10000);
    if (!check.isEmpty()) QTRY_COMPARE_WITH_TIMEOUT(Evaluate(t.View(), check), QStringLiteral("yes"), 10000);
    QCOMPARE(t.View()->url(), t.shown);
}

// Anything else a translated web page might ask the web for is not asked: frames, objects,
// media, scripts, prefetches. The page's own image shows it could reach the server.
void WebPaneTest::otherRequestsRefused() {
    PaneUnderTest t;
    QVERIFY(t.server.Listen());
    QByteArray page =
        "<html><head><link rel=prefetch href=@/prefetch><link rel=icon href=@/icon.png>"
        "<script src=@/script.js></script></head><body>"
        "<iframe src=@/marker.html></iframe><object data=@/object.html type=text/html></object>"
        "<embed src=@/embed.swf><video src=@/video.mp4 autoplay></video><audio src=@/audio.ogg autoplay></audio>"
        "<img src=@/pic.png></body></html>";
    page.replace("@", t.Web(""));
    QVERIFY(t.Show(page, QStringLiteral("web.html")));
    QTRY_VERIFY_WITH_TIMEOUT(t.Requested("/pic.png"), 10000);
    QTest::qWait(kSettleMs);
    QCOMPARE(t.server.Requests(), QList<QByteArray>{"/pic.png"});
    QCOMPARE(Matches(t.View(), kMarker), 0);
}

// A shown page reads no local file and no other page, and the pane does not leave it.
void WebPaneTest::framesAndRefreshesStayOut_data() {
    QTest::addColumn<QByteArray>("markup");  // @file: the marker file's URL, @web: the server's
    QTest::newRow("frame of a file") << QByteArray("<iframe src=\"@file\"></iframe>");
    QTest::newRow("object of a file") << QByteArray("<object data=\"@file\" type=text/html></object>");
    QTest::newRow("frame of a page of ours") << QByteArray("<iframe src=\"@ours\"></iframe>");
    QTest::newRow("frame of a web page") << QByteArray("<iframe src=\"@web/marker.html\"></iframe>");
    QTest::newRow("refresh to a file") << QByteArray("<meta http-equiv=refresh content=\"0;url=@file\">");
    QTest::newRow("refresh to a page of ours") << QByteArray("<meta http-equiv=refresh content=\"0;url=@ours\">");
    QTest::newRow("refresh to the web") << QByteArray("<meta http-equiv=refresh content=\"0;url=@web/marker.html\">");
    QTest::newRow("refresh to itself") << QByteArray("<meta http-equiv=refresh content=\"0\">");
}

void WebPaneTest::framesAndRefreshesStayOut() {
    QFETCH(QByteArray, markup);
    PaneUnderTest t;
    QVERIFY(t.server.Listen());
    const QString file = t.Write(QStringLiteral("secret.html"), "<p>" + kMarker.toLatin1() + "</p>");
    // A page the pane showed before.
    QVERIFY(t.Show("<p>" + kMarker.toLatin1() + "</p>", QStringLiteral("earlier.html")));
    markup.replace("@file", QUrl::fromLocalFile(file).toEncoded());
    markup.replace("@ours", t.shown.toEncoded());
    markup.replace("@web", t.Web(""));
    QSignalSpy urls(t.View(), &QWebEngineView::urlChanged);
    QVERIFY(t.Show("<html><head>" + markup + "</head><body>" + markup + "<p>shown</p></body></html>"));
    QCOMPARE(Matches(t.View(), QStringLiteral("shown")), 1);
    QTest::qWait(kSettleMs);
    QCOMPARE(t.View()->url(), t.shown);
    QCOMPARE(urls.count(), 1);
    QCOMPARE(Matches(t.View(), kMarker), 0);
    QVERIFY(!PageText(t.View()).contains(kMarker));
    QCOMPARE(t.server.Requests(), QList<QByteArray>{});
}

// The same through the window: a typed text is the page, markup and all.
void WebPaneTest::typedTextShowsNoLocalFile() {
    WindowUnderTest t(false, /*realBrowser=*/true);
    auto* view = t.window->findChild<QWebEngineView*>(QStringLiteral("WB"));
    QVERIFY(view);
    const QString file = t.Path(QStringLiteral("secret.txt"));
    QVERIFY(WriteBytes(file, kMarker.toLatin1()));
    const QString fileUrl = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded());
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    const QUrl result = LocalPageUrl(t.window->ResultPagePath());

    t.window->SetSourceText(QStringLiteral("あ<iframe src=\"%1\"></iframe>い").arg(fileUrl));
    loaded.clear();
    t.Trigger("mnuHonyakuJtoA");
    QTRY_VERIFY_WITH_TIMEOUT(view->url() == result && !loaded.isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Matches(view, QStringLiteral("ワ")), 1, 10000);
    QCOMPARE(Matches(view, kMarker), 0);

    t.window->SetSourceText(QStringLiteral("<meta http-equiv=refresh content=\"0;url=%1\">う").arg(fileUrl));
    loaded.clear();
    t.Trigger("mnuHonyakuJtoA");
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QTest::qWait(kSettleMs);
    QCOMPARE(view->url(), result);
    QVERIFY(!PageText(view).contains(kMarker));
}

namespace {

// A page of n lines of kana, about 30 characters each, that takes the engine a while to load.
QByteArray LongPage(int lines) {
    QByteArray page = "<html><body>";
    // Shift_JIS bytes, as the pane serves its pages.
    const QByteArray sjis = QByteArray::fromHex(
        "82a082a282a482a682a882a982ab82ad82af82b182b382b582b782b982bb82bd82bf82c282c482c682c882c982ca82cb82cc82cd82d082"
        "d382d682d9");
    for (int i = 0; i < lines; ++i) page += sjis + "<br>\r\n";
    return page + "<p id=end>end</p></body></html>";
}

}  // namespace

// A web link the user clicks opens in the user's browser; the pane keeps the result. Other
// links go nowhere. After each, a web link below shows the clicks were taken.
void WebPaneTest::clickedLinks_data() {
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::addColumn<int>("earlierLines");  // of a large page shown before, if any
    const QUrl sentinel(QStringLiteral("http://127.0.0.1:1/sentinel"));
    QTest::newRow("http") << QByteArray("http://example.org/a?b=c")
                          << QList<QUrl>{QUrl(QStringLiteral("http://example.org/a?b=c")), sentinel} << 0;
    QTest::newRow("https") << QByteArray("https://example.org/")
                           << QList<QUrl>{QUrl(QStringLiteral("https://example.org/")), sentinel} << 0;
    QTest::newRow("file") << QByteArray("@file") << QList<QUrl>{sentinel} << 0;
    QTest::newRow("page of ours") << QByteArray("@ours") << QList<QUrl>{sentinel} << 0;
    QTest::newRow("web, new window") << QByteArray("http://example.org/\" target=\"_blank")
                                     << QList<QUrl>{QUrl(QStringLiteral("http://example.org/")), sentinel} << 0;
    QTest::newRow("file, new window") << QByteArray("@file\" target=\"_blank") << QList<QUrl>{sentinel} << 0;
    // The page after a large one comes in a page of the pane's own making.
    QTest::newRow("http, after a large page")
        << QByteArray("http://example.org/") << QList<QUrl>{QUrl(QStringLiteral("http://example.org/")), sentinel}
        << 40000;
    QTest::newRow("file, after a large page") << QByteArray("@file") << QList<QUrl>{sentinel} << 40000;
}

void WebPaneTest::clickedLinks() {
    QFETCH(QByteArray, href);
    QFETCH(QList<QUrl>, opened);
    QFETCH(int, earlierLines);
    PaneUnderTest t;
    const QString file = t.Write(QStringLiteral("secret.html"), "<p>" + kMarker.toLatin1() + "</p>");
    QVERIFY(t.Show(earlierLines ? LongPage(earlierLines) : "<p>" + kMarker.toLatin1() + "</p>",
                   QStringLiteral("earlier.html")));
    href.replace("@file", QUrl::fromLocalFile(file).toEncoded());
    href.replace("@ours", t.shown.toEncoded());
    const QByteArray box = "position:absolute;left:0;width:300px;height:100px;display:block;";
    QVERIFY(t.Show("<body style=margin:0><a style=\"" + box + "top:0\" href=\"" + href +
                   "\">one</a>"
                   "<a style=\"" +
                   box + "top:200px\" href=\"http://127.0.0.1:1/sentinel\">two</a></body>"));
    QTRY_VERIFY_WITH_TIMEOUT(t.View()->focusProxy(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Matches(t.View(), QStringLiteral("two")), 1, 10000);
    QWidget* surface = t.View()->focusProxy();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 250));
    QTRY_VERIFY_WITH_TIMEOUT(t.opened.contains(opened.last()), 10000);
    QCOMPARE(t.opened, opened);
    QCOMPARE(t.View()->url(), t.shown);
    QVERIFY(PageText(t.View()).contains(QStringLiteral("one")));
}

// The local scheme serves the page the window navigated to, not a part of another page: an
// image shown before is not served again as the current page's image.
void WebPaneTest::ownSchemeNotASubResource() {
    PaneUnderTest t;
    const QString picture = t.Write(QStringLiteral("pic.png"), Png());
    QVERIFY(!picture.isEmpty());
    t.loaded.clear();
    t.pane.Navigate(picture);
    QVERIFY(QTest::qWaitFor([&] { return !t.loaded.isEmpty(); }, 20000));
    const QByteArray url = LocalPageUrl(picture).toEncoded();
    QVERIFY(
        t.Show("<img id=i src=\"" + url + "\"><img id=j src=\"" + kLocalPageScheme + ":/etc/passwd\"><p>shown</p>"));
    QCOMPARE(Matches(t.View(), QStringLiteral("shown")), 1);
    const QString script = QStringLiteral(
        "[document.getElementById('i').complete, "
        "document.getElementById('i').naturalWidth, "
        "document.getElementById('j').complete].join()");
    QTRY_VERIFY_WITH_TIMEOUT(Evaluate(t.View(), script).startsWith(QStringLiteral("true,")), 10000);
    QCOMPARE(Evaluate(t.View(), script), QStringLiteral("true,0,true"));
}

// While a large page loads it is out of sight, and a panel with the load's progress covers the
// pane; once loaded the page shows and the panel goes.
void WebPaneTest::largePageLoadsOutOfSight() {
    PaneUnderTest t;
    QSignalSpy progress(t.View(), &QWebEngineView::loadProgress);
    const QString path = t.Write(QStringLiteral("temp.html"), LongPage(40000));
    t.loaded.clear();
    t.pane.Navigate(path);
    bool coveredWhileHidden = false, barFollowed = true;
    QElapsedTimer waited;
    waited.start();
    while (t.loaded.isEmpty() && waited.elapsed() < 60000) {
        QTest::qWait(5);
        if (!t.loaded.isEmpty()) break;
        if (t.pane.LoadingPanel()->isVisible()) {
            coveredWhileHidden = coveredWhileHidden || !t.View()->page()->isVisible();
            if (!progress.isEmpty() && t.pane.LoadingBar()->value() != progress.last().at(0).toInt())
                barFollowed = false;
        }
    }
    QVERIFY(WaitForLoad(t.loaded));
    QVERIFY2(coveredWhileHidden, "the panel never covered the hidden page");
    QVERIFY(barFollowed);
    QVERIFY(!t.pane.LoadingPanel()->isVisible());
    QVERIFY(t.View()->page()->isVisible());
    QCOMPARE(Matches(t.View(), QStringLiteral("end")), 1);

    // A short page right after shows as well, and the panel stays away. It comes in a renderer
    // of its own, which the large page never slowed, with the pane's settings and zoom.
    const qint64 large = t.View()->page()->renderProcessPid();
    t.View()->setZoomFactor(1.25);
    QVERIFY(t.Show("<title>short</title><p>short</p><script>document.title = 'ran'</script>"));
    QVERIFY(t.View()->page()->isVisible());
    QVERIFY(!t.pane.LoadingPanel()->isVisible());
    QCOMPARE(Matches(t.View(), QStringLiteral("short")), 1);
    QVERIFY(t.View()->page()->renderProcessPid() != large);
    QCOMPARE(t.View()->zoomFactor(), 1.25);
    QCOMPARE(t.View()->title(), QStringLiteral("short"));
    QVERIFY(!t.View()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));

    // A page asked for while a large one is still being read takes its place.
    t.pane.Navigate(path);
    QVERIFY(t.Show("<p>instead</p>", QStringLiteral("instead.html")));
    QTest::qWait(500);
    QCOMPARE(t.View()->url(), t.shown);
    QCOMPARE(Matches(t.View(), QStringLiteral("instead")), 1);
    QCOMPARE(Matches(t.View(), QStringLiteral("end")), 0);
}

// A renderer that ends (here killed; a page beyond its memory ends it too) is told in a box,
// the pane shows the start page again, and the next result shows in it.
void WebPaneTest::endedRendererLeavesAUsablePane() {
    WindowUnderTest t(false, /*realBrowser=*/true);
    auto* view = t.window->findChild<QWebEngineView*>(QStringLiteral("WB"));
    QProgressBar* bar = view->findChild<QProgressBar*>(QStringLiteral("WBProgress"));
    QVERIFY(bar);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains(QStringLiteral("version:1.0.35")), 20000);

    // Killed in the middle of loading a large page out of sight.
    t.window->SetSourceText(
        QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ\r\n").repeated(40000));
    t.Trigger("mnuHonyakuJtoA");
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 20000);
    const qint64 pid = view->page()->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(t.platform.Entries(QStringLiteral("box:")).size(), 1, 20000);
    QVERIFY2(t.platform.Entries(QStringLiteral("box:"))[0].startsWith(QStringLiteral("box:48:ソリナ語←→日本語:")),
             qPrintable(t.platform.Entries(QStringLiteral("box:"))[0]));
    QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains(QStringLiteral("version:1.0.35")), 20000);
    QVERIFY(!bar->isVisible());
    QVERIFY(view->page()->isVisible());

    t.window->SetSourceText(QStringLiteral("あいう"));
    loaded.clear();
    t.Trigger("mnuHonyakuJtoA");
    QTRY_VERIFY_WITH_TIMEOUT(PageText(view).contains(QStringLiteral("ワミフ")), 20000);
    QCOMPARE(t.platform.Entries(QStringLiteral("box:")).size(), 1);
}

namespace {

// A result page as the window writes it, whose two cells hold `lines` lines: kana, lines
// long enough to wrap, an unbroken run of letters wider than a short line, an empty line,
// and stray tags as manual pages have them, which the page never closes. `lead` goes first
// in each cell, as markup at the start of a text would; a template nothing closes goes
// before line `templateAt`, if any.
QByteArray ResultPageWithCells(int lines, const QString& lead, int templateAt = -1) {
    const QString kana = QStringLiteral("あいうえお");
    QString cell = lead;
    for (int i = 0; i < lines; ++i) {
        if (i == templateAt) cell += QStringLiteral("<template>");
        if (i % 41 == 3) cell += QStringLiteral("<https://www.gnu.org/software/coreutils/id> ");
        if (i % 53 == 9) cell += QStringLiteral("<host name> <x a='1>2' b=\"<c>\"/>");
        if (i == lines / 3) cell += QStringLiteral("<foo.zip や gunzip ");  // ends at the line break's ">"
        if (i % 97 == 5)
            cell += kana.repeated(60);
        else if (i == lines / 2)
            cell +=
                QStringLiteral("see https://lines.example/") + QString(90, QLatin1Char('x')) + QStringLiteral(" there");
        else if (i % 13 != 7)
            cell += kana.repeated(1 + i % 7) + QStringLiteral(" line ") + QString::number(i);
        cell += QStringLiteral("\r\n");
    }
    cell += QStringLiteral("last line");

    // Written by the page writer, both cells the same text.
    const std::u16string text = cell.toStdU16String();
    QTemporaryDir folder;
    QuietWindow window(text, QFile::encodeName(folder.path()).toStdString());
    WriteResultPage(window, text, kDirectionJtoA, u"0時間0分1", 5);
    QFile page(QString::fromStdString(ResultPagePath(window)));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

}  // namespace

// A long cell of plain lines is laid out where it is seen, in blocks of whole lines, its
// stray tags handed to the view as comments; the page is the same page as the engine's own
// reading of the file: the text a user copies off it, the columns' widths, and once every
// block is shown the place of every line. A cell with markup before its lines is left to
// the engine whole, stray tags and all.
void WebPaneTest::longCellsLookAsTheyWouldWhole_data() {
    QTest::addColumn<int>("templateAt");
    QTest::newRow("stray tags") << -1;
    QTest::newRow("the rest hidden by a template") << 2000;
}

void WebPaneTest::longCellsLookAsTheyWouldWhole() {
    QFETCH(int, templateAt);
    PaneUnderTest t;
    const QString geometry = QStringLiteral(
        "(function(){var r=[];for(var e of document.querySelectorAll('table,th,td'))"
        "r.push(e.getBoundingClientRect().width.toFixed(2));return r.join(' ');})()");
    // Shows every block as it would be shown when scrolled to, then where the lines are.
    const QString allShown = QStringLiteral(
        "(function(){for(var d of document.querySelectorAll('td div'))"
        "if(d.style.contentVisibility)d.style.contentVisibility='visible';"
        "var y=function(e){return (e.getBoundingClientRect().top+window.scrollY).toFixed(2);};"
        "var r=[y(document.querySelector('table'))+'-'+document.querySelector('table').offsetHeight],i=0;"
        "for(var b of document.querySelectorAll('br'))if(i++<400||i%20===0)r.push(y(b));return r.join(' ');})()");
    const QString blocks = QStringLiteral(
        "(function(){var n=0;for(var d of document.querySelectorAll('td div'))"
        "if(d.style.contentVisibility==='auto')++n;return String(n);})()");

    // Markup first that the copy leaves the page as written after: the engine's own layout of
    // the whole page, to compare against. An empty template shows nothing.
    const QString markupFirst = QStringLiteral("<template></template>");
    QVERIFY(t.Show(ResultPageWithCells(3000, markupFirst, templateAt), QStringLiteral("whole.html")));
    QCOMPARE(Evaluate(t.View(), blocks), QStringLiteral("0"));
    const QString wholeText = AllSelected(t.View());
    const QString wholeGeometry = Evaluate(t.View(), geometry);
    const int wholeFound[] = {Matches(t.View(), QStringLiteral("line 1990")),
                              Matches(t.View(), QStringLiteral("line 2990")),
                              Matches(t.View(), QStringLiteral("https://lines.example/"))};
    QCOMPARE(wholeFound[0], templateAt < 0 ? 2 : 1);

    QVERIFY(t.Show(ResultPageWithCells(3000, QString(), templateAt)));
    QVERIFY2(Evaluate(t.View(), blocks).toInt() > 30, qPrintable(Evaluate(t.View(), blocks)));
    QCOMPARE(AllSelected(t.View()), wholeText);
    QCOMPARE(Evaluate(t.View(), geometry), wholeGeometry);
    // Found where it is not laid out yet, and once only (the hidden copy of the widest lines
    // is not found).
    QCOMPARE(Matches(t.View(), QStringLiteral("line 1990")), wholeFound[0]);
    QCOMPARE(Matches(t.View(), QStringLiteral("line 2990")), wholeFound[1]);
    QCOMPARE(Matches(t.View(), QStringLiteral("https://lines.example/")), wholeFound[2]);
    const QString cutPlaces = Evaluate(t.View(), allShown);

    QVERIFY(t.Show(ResultPageWithCells(3000, markupFirst, templateAt), QStringLiteral("whole.html")));
    QCOMPARE(Evaluate(t.View(), allShown), cutPlaces);

    // Short cells are left whole.
    QVERIFY(t.Show(ResultPageWithCells(50, QString())));
    QCOMPARE(Evaluate(t.View(), blocks), QStringLiteral("0"));
}

SORINA_WINDOW_TEST_MAIN(WebPaneTest)
#include "web_pane_test.moc"
