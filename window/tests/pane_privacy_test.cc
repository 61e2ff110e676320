// What the pane lets out of a shown page, over the real web engine and a loopback server that
// records every connection made to it: for typed text and files nothing at all, whatever the
// markup; for a translated web page its web images, stylesheets and fonts only. No form is
// ever sent and no frame of any kind renders; a clicked web link still reaches the opener.
#include <QAction>
#include <QBuffer>
#include <QDesktopServices>
#include <QHostAddress>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "window/testing/test_main.h"
#include "window/tests/pane_testing.h"
#include "window/tests/window_fixture.h"
#include "window/web_pane.h"

using namespace sorina;
using namespace sorina::window;
using namespace sorina::window::testing;

namespace {

// A web server on loopback that keeps every connection it accepts and every request line it
// reads, and answers the paths it was given (404 otherwise). A preconnect shows as a
// connection with no request.
class Recorder : public QObject {
public:
    Recorder() {
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] { Accept(); });
    }
    bool Listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }
    void Route(const QByteArray& path, const QByteArray& type, const QByteArray& body) { routes_[path] = {type, body}; }

    int Connections() const { return connections_; }
    // "GET /path" and the like, in order.
    const QList<QByteArray>& Requests() const { return requests_; }
    QList<QByteArray> Paths() const {
        QList<QByteArray> paths;
        for (const QByteArray& line : requests_) paths << line.split(' ').value(1);
        return paths;
    }
    QString Seen() const {
        return QStringLiteral("%1 connection(s): %2").arg(connections_).arg(QString::fromLatin1(requests_.join(", ")));
    }

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->setParent(this);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
                if (received->contains("\r\n\r\n")) return;
                *received += socket->readAll();
                if (!received->contains("\r\n\r\n")) return;
                const QByteArray line = received->left(received->indexOf("\r\n"));
                requests_ << line.left(line.lastIndexOf(' '));
                const QByteArray path = line.split(' ').value(1);
                const auto route = routes_.constFind(path);
                const QByteArray head = route == routes_.cend() ? "HTTP/1.1 404 Not Found\r\n"
                                                                : "HTTP/1.1 200 OK\r\nContent-Type: " + route->first +
                                                                      "\r\nAccess-Control-Allow-Origin: *\r\n";
                const QByteArray body = route == routes_.cend() ? QByteArray() : route->second;
                socket->write(head + "Content-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    int connections_ = 0;
    QList<QByteArray> requests_;
    QMap<QByteArray, std::pair<QByteArray, QByteArray>> routes_;
};

// How often the text shows anywhere in the page as rendered, frames included.
int Matches(QWebEngineView* view, const QString& text) {
    int count = -1;
    view->page()->findText(text, {}, [&](const QWebEngineFindTextResult& r) { count = r.numberOfMatches(); });
    (void)QTest::qWaitFor([&] { return count >= 0; }, 10000);
    view->page()->findText(QString());
    return count;
}

// Long enough for a request, a refresh or a submitted form to have gone out had it been let.
constexpr int kSettleMs = 1500;

const QByteArray kNotes = "my notes: PIN 4711";
const QString kFrameText = QStringLiteral("FRAMEDTEXT");

// The user's notes after a form that would send them, under a button that covers the pane;
// a click anywhere in the pane presses it.
QByteArray FormOver(const QByteArray& form, const QByteArray& field = "<textarea name=q style=display:none>") {
    return form +
           "<button style=\"position:fixed;left:0;top:0;width:100%;height:100%;opacity:0;border:0\">"
           "</button>" +
           field + kNotes;
}

// A stylesheet with a font for each character, each from an address of its own: whichever the
// page holds are fetched.
QByteArray FontPerCharacter(const QByteArray& web) {
    QByteArray css;
    for (char c = '0'; c <= '9'; ++c)
        css += "@font-face{font-family:leak;src:url(" + web + "/c/" + c + ");unicode-range:U+" +
               QByteArray::number(c, 16) + "}";
    return css + "p,body{font-family:leak}";
}

// markup in the body of a page, unless it is a page of its own.
QByteArray Page(const QByteArray& markup) {
    return markup.startsWith("<html")
               ? markup
               : "<html><head></head><body style=margin:0>" + markup + "<p>shown</p></body></html>";
}

// A pane of its own in a window, a folder for its pages and the recording server.
struct PaneUnderTest {
    PaneUnderTest() : pane(&host), loaded(pane.View(), &QWebEngineView::loadFinished) {
        pane.SetLinkOpener([this](const QUrl& url) { opened << url; });
        host.resize(640, 480);
        pane.View()->resize(640, 480);
        host.show();
    }

    // Writes the page under name, has the pane show it as the window does, and waits for it.
    bool Show(const QByteArray& html, const QString& name) {
        const QString path = folder.filePath(name);
        if (!WriteBytes(path, html)) return false;
        loaded.clear();
        pane.Navigate(path);
        shown = LocalPageUrl(path);
        return WaitForLoad(loaded) && pane.View()->url() == shown;
    }
    void Click(QPoint at) {
        QTRY_VERIFY_WITH_TIMEOUT(pane.View()->focusProxy(), 10000);
        QTest::mouseClick(pane.View()->focusProxy(), Qt::LeftButton, {}, at);
    }
    QWebEngineView* View() const { return pane.View(); }

    QWidget host;
    WebPane pane;
    QSignalSpy loaded;
    QList<QUrl> opened;
    QTemporaryDir folder;
    QUrl shown;
};

const QString kTypedPage = QStringLiteral("temp.html");
const QString kWebPage = QStringLiteral("web.html");

struct Case {
    const char* name;
    QByteArray markup;              // {W} stands for the server's address, without a trailing slash
    bool click;                     // in the middle of the pane, once the page shows
    QList<QByteArray> wanted = {};  // paths a translated web page asks for
};

// What only a translated web page may load.
QList<Case> LookCases() {
    return {
        {"image", "<img src={W}/pic.png>", false, {"/pic.png"}},
        {"tracking pixel", "<img src=\"{W}/pixel.gif?id=1\" width=1 height=1>", false, {"/pixel.gif?id=1"}},
        {"image srcset", "<img srcset=\"{W}/set.png 1x\">", false, {"/set.png"}},
        {"picture source", "<picture><source srcset={W}/source.png><img></picture>", false, {"/source.png"}},
        {"svg image", "<svg width=9 height=9><image href={W}/svg.png width=9 height=9 /></svg>", false, {"/svg.png"}},
        {"video poster", "<video poster={W}/poster.png></video>", false, {"/poster.png"}},
        {"input image", "<input type=image src={W}/input.png>", false, {"/input.png"}},
        {"css background", "<div style=\"width:9px;height:9px;background:url({W}/bg.png)\"></div>", false, {"/bg.png"}},
        {"base and a relative image", "<base href={W}/dir/><img src=rel.png>", false, {"/dir/rel.png"}},
        {"stylesheet", "<link rel=stylesheet href={W}/style.css>", false, {"/style.css"}},
        {"css import", "<style>@import url({W}/import.css);</style>", false, {"/import.css"}},
        {"font per character, linked",
         "<link rel=stylesheet href={W}/leak.css><p>" + kNotes + "</p>",
         false,
         {"/leak.css", "/c/4", "/c/7", "/c/1"}},
        {"font per character, inline",
         "<style>" + FontPerCharacter("{W}") + "</style><p>" + kNotes + "</p>",
         false,
         {"/c/4", "/c/7", "/c/1"}},
        {"preload", "<link rel=preload as=style href={W}/preload.css>", false, {"/preload.css"}},
    };
}

// What no page may do.
QList<Case> NeverCases() {
    return {
        {"form get", FormOver("<form action={W}/x>"), true},
        {"form post", FormOver("<form method=post action={W}/x>"), true},
        {"form in a new window", FormOver("<form action={W}/x target=_blank>"), true},
        {"form post in a new window", FormOver("<form method=post action={W}/x target=_blank>"), true},
        {"button's own action",
         FormOver("<form>", "<input type=hidden name=q value=secret>")
             .replace("<button ", "<button formaction={W}/x formtarget=_blank "),
         true},
        {"image button",
         FormOver("<form action={W}/x>", "<textarea name=q style=display:none>")
             .replace("<button ", "<input type=image alt=go ")
             .replace("</button>", ""),
         true},
        {"link ping", "<a href=http://example.org/ ping={W}/ping style=\"position:fixed;inset:0\">link</a>", true},
        {"frame", "<iframe src={W}/frame.html></iframe>", false},
        {"srcdoc frame's image", "<iframe srcdoc=\"<img src={W}/inframe.png>\"></iframe>", false},
        {"frameset", "<html><frameset><frame src={W}/frame.html></frameset></html>", false},
        {"object", "<object data={W}/object.html type=text/html></object>", false},
        {"embed", "<embed src={W}/embed.swf>", false},
        {"media", "<video src={W}/video.mp4 autoplay></video><audio src={W}/audio.ogg autoplay></audio>", false},
        {"script", "<script src={W}/script.js></script>", false},
        {"icon", "<link rel=icon href={W}/icon.png>", false},
        {"prefetch", "<link rel=prefetch href={W}/prefetch>", false},
        {"prerender", "<link rel=prerender href={W}/prerender>", false},
        {"manifest and module", "<link rel=manifest href={W}/manifest><link rel=modulepreload href={W}/module.js>",
         false},
        {"dns prefetch and preconnect", "<link rel=dns-prefetch href={W}/><link rel=preconnect href={W}/>", false},
        {"refresh", "<meta http-equiv=refresh content=\"0;url={W}/refresh\">", false},
    };
}

}  // namespace

class PanePrivacyTest : public QObject {
    Q_OBJECT
private slots:
    void nothingLeaves_data();
    void nothingLeaves();
    void webPageKeepsItsLook_data();
    void webPageKeepsItsLook();
    void noFrameRenders_data();
    void noFrameRenders();
    void formInTheUsersTextSendsNothing_data();
    void formInTheUsersTextSendsNothing();
    void pageLooksAsItWould_data();
    void pageLooksAsItWould();
};

void PanePrivacyTest::nothingLeaves_data() {
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("click");
    for (const Case& c : LookCases()) QTest::addRow("typed text: %s", c.name) << c.markup << kTypedPage << c.click;
    for (const QString& page : {kTypedPage, kWebPage})
        for (const Case& c : NeverCases())
            QTest::addRow("%s: %s", page == kWebPage ? "web page" : "typed text", c.name)
                << c.markup << page << c.click;
}

void PanePrivacyTest::nothingLeaves() {
    QFETCH(QByteArray, markup);
    QFETCH(QString, page);
    QFETCH(bool, click);
    PaneUnderTest t;
    Recorder server;
    QVERIFY(server.Listen());
    server.Route("/leak.css", "text/css", FontPerCharacter(server.Url()));
    server.Route("/frame.html", "text/html", "<p>" + kFrameText.toLatin1() + "</p>");
    markup.replace("{W}", server.Url());
    QVERIFY(t.Show(Page(markup), page));
    QTRY_VERIFY_WITH_TIMEOUT(t.View()->focusProxy(), 10000);
    QTest::qWait(300);
    if (click) t.Click(QPoint(320, 240));
    QTest::qWait(kSettleMs);
    QVERIFY2(server.Connections() == 0 && server.Requests().isEmpty(), qPrintable(server.Seen()));
    QCOMPARE(t.View()->url(), t.shown);
    // Only a link's own address, and only for a link.
    const QList<QUrl> link =
        markup.contains("ping=") ? QList<QUrl>{QUrl(QStringLiteral("http://example.org/"))} : QList<QUrl>{};
    QCOMPARE(t.opened, link);
    QCOMPARE(Matches(t.View(), kFrameText), 0);
}

void PanePrivacyTest::webPageKeepsItsLook_data() {
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<QList<QByteArray>>("wanted");
    for (const Case& c : LookCases()) QTest::addRow("%s", c.name) << c.markup << c.wanted;
}

// The same markup in a translated web page loads: the server sent that page anyway.
void PanePrivacyTest::webPageKeepsItsLook() {
    QFETCH(QByteArray, markup);
    QFETCH(QList<QByteArray>, wanted);
    PaneUnderTest t;
    Recorder server;
    QVERIFY(server.Listen());
    server.Route("/leak.css", "text/css", FontPerCharacter(server.Url()));
    markup.replace("{W}", server.Url());
    QVERIFY(t.Show(Page(markup), kWebPage));
    for (const QByteArray& path : wanted)
        QTRY_VERIFY2_WITH_TIMEOUT(server.Paths().contains(path), qPrintable(path + " not asked; " + server.Seen()),
                                  10000);
    QCOMPARE(t.View()->url(), t.shown);
}

// Frames that need no request render nothing either: their text is not found, and the page
// holds no frame.
void PanePrivacyTest::noFrameRenders_data() {
    QTest::addColumn<QByteArray>("markup");
    const QByteArray inner = "<p>" + kFrameText.toLatin1() + "</p>";
    QTest::newRow("srcdoc") << QByteArray("<iframe srcdoc=\"" + inner + "\"></iframe>");
    QTest::newRow("data frame") << QByteArray("<iframe src=\"data:text/html," + inner + "\"></iframe>");
    QTest::newRow("about:blank frame") << QByteArray("<iframe src=about:blank></iframe>");
    QTest::newRow("frameset") << QByteArray("<html><frameset><frame src=\"data:text/html," + inner +
                                            "\"></frameset></html>");
    QTest::newRow("object") << QByteArray("<object data=\"data:text/html," + inner + "\" type=text/html></object>");
    QTest::newRow("embed") << QByteArray("<embed src=\"data:text/html," + inner + "\" type=text/html>");
    QTest::newRow("srcdoc in a web page") << QByteArray("web:<iframe srcdoc=\"" + inner + "\"></iframe>");
}

void PanePrivacyTest::noFrameRenders() {
    QFETCH(QByteArray, markup);
    PaneUnderTest t;
    const bool web = markup.startsWith("web:");
    if (web) markup.remove(0, 4);
    QVERIFY(t.Show(Page(markup), web ? kWebPage : kTypedPage));
    QTest::qWait(kSettleMs);
    QCOMPARE(Matches(t.View(), kFrameText), 0);
    // The page holds no frame, blank or not, and no element of one takes room in it (an
    // object that loads nothing may show its own content).
    const QString frames = QStringLiteral(
        "(function(){var held=0,boxes=0;"
        "for(var e of document.querySelectorAll('iframe,frame,frameset,object,embed')){"
        "if(e.nodeName!=='OBJECT'&&e.getClientRects().length>0)++boxes;"
        "try{var d=e.contentDocument;if(d&&d.documentElement&&d.documentElement.textContent.indexOf('%1')>=0)++held;}"
        "catch(x){}}"
        "return window.frames.length+' frames, '+held+' held, '+boxes+' shown';})()");
    QCOMPARE(Evaluate(t.View(), frames.arg(kFrameText)), QStringLiteral("0 frames, 0 held, 0 shown"));
}

// The fault as a user meets it: notes after a form and a button over the pane, typed or in a
// file, then translated; a click in the pane sends nothing, and the default browser is never
// asked.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

void PanePrivacyTest::formInTheUsersTextSendsNothing_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("typed text") << QByteArray("mnuHonyakuJtoA");
    QTest::newRow("a file") << QByteArray("mnuFileJtoA");
}

void PanePrivacyTest::formInTheUsersTextSendsNothing() {
    QFETCH(QByteArray, command);
    Recorder server;
    QVERIFY(server.Listen());
    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    WindowUnderTest t(false, /*realBrowser=*/true);
    auto* view = t.window->findChild<QWebEngineView*>(QStringLiteral("WB"));
    QVERIFY(view);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    const QString text = QStringLiteral("あいう<a href=http://example.org/ style=\"position:fixed;left:0;"
                                        "top:0;width:40px;height:20px;z-index:9\">link</a>\r\n") +
                         QString::fromLatin1("<img src=" + server.Url() + "/pic.png><link rel=stylesheet href=" +
                                             server.Url() + "/style.css>" +
                                             FormOver("<form action=" + server.Url() + "/x target=_blank>"));
    if (command == "mnuFileJtoA") {
        const QString file = t.Path(QStringLiteral("notes.txt"));
        QVERIFY(WriteBytes(file, text.toUtf8()));
        t.platform.fileDialogs.answers = {file};
    } else {
        t.window->SetSourceText(text);
    }
    t.Trigger(command.constData());
    QVERIFY(t.window->Translated());
    QTRY_VERIFY_WITH_TIMEOUT(view->url() == LocalPageUrl(t.window->ResultPagePath()) && !loaded.isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(view->focusProxy(), 10000);
    QTest::qWait(kSettleMs / 2);
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(view->width() / 2, view->height() / 2));
    QTest::qWait(kSettleMs);
    QCOMPARE(browser.urls, QList<QUrl>{});
    QVERIFY2(server.Connections() == 0, qPrintable(server.Seen()));
    // A link is still a link.
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(browser.urls, QList<QUrl>{QUrl(QStringLiteral("http://example.org/"))}, 10000);
    QCOMPARE(server.Connections(), 0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// The pane's rules go in the view's copy where they change nothing a page shows: its mode
// (standards with a doctype, quirks without), its inline styles and its data: images.
void PanePrivacyTest::pageLooksAsItWould_data() {
    QTest::addColumn<QByteArray>("head");  // what the page starts with
    QTest::addColumn<QString>("mode");
    QTest::newRow("no doctype") << QByteArray("<html>") << QStringLiteral("BackCompat");
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><html>") << QStringLiteral("CSS1Compat");
    QTest::newRow("space, comments, doctype")
        << QByteArray(
               "\r\n <!-- a -- b --><!--c-->\n<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
               "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>")
        << QStringLiteral("CSS1Compat");
    QTest::newRow("xml declaration, doctype")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE html>") << QStringLiteral("CSS1Compat");
    QTest::newRow("byte order mark, doctype")
        << QByteArray("\xEF\xBB\xBF<!DOCTYPE html>") << QStringLiteral("CSS1Compat");
    QTest::newRow("quirky doctype") << QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">")
                                    << QStringLiteral("BackCompat");
    QTest::newRow("comment, no doctype") << QByteArray("<!-- <!DOCTYPE html> --><html>")
                                         << QStringLiteral("BackCompat");
}

void PanePrivacyTest::pageLooksAsItWould() {
    QFETCH(QByteArray, head);
    QFETCH(QString, mode);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray body =
        "<head><style>#s{color:rgb(1,2,3)}</style></head><body><p id=s>styled</p>"
        "<p id=a style=\"color:rgb(4,5,6)\">attribute</p><img id=i src=\"data:image/png;base64," +
        png.toBase64() + "\"></body></html>";
    const QString look = QStringLiteral(
        "[document.compatMode, getComputedStyle(document.getElementById('s')).color,"
        " getComputedStyle(document.getElementById('a')).color,"
        " document.getElementById('i').naturalWidth].join()");
    for (const QString& page : {kTypedPage, kWebPage}) {
        PaneUnderTest t;
        QVERIFY(t.Show(head + body, page));
        QTRY_COMPARE_WITH_TIMEOUT(Evaluate(t.View(), look), mode + QStringLiteral(",rgb(1, 2, 3),rgb(4, 5, 6),8"),
                                  10000);
    }
}

SORINA_WINDOW_TEST_MAIN(PanePrivacyTest)
#include "pane_privacy_test.moc"
