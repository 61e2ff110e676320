#include "web/inet.h"

#include <QTcpServer>
#include <QTest>

#include "web/test_http_server.h"

using namespace sorina::web;
using sorina::web::testing::TestHttpServer;
using namespace std::chrono_literals;

namespace {

const QString kText = QStringLiteral(u"<html><head></head><body>かなとカナ①～</body></html>");
const QByteArray kSjis = "<html><head></head><body>" +
                         QByteArray::fromHex("82a982c882c6834a836987408160") + "</body></html>";
const QByteArray kEuc = "<html><head></head><body>" +
                        QByteArray::fromHex("a4aba4caa4c8a5aba5caada1a1c1") + "</body></html>";
const QByteArray kUtf8 = "<html><head></head><body>" +
                         QByteArray::fromHex("e3818be381aae381a8e382abe3838ae291a0efbd9e") +
                         "</body></html>";
const QString kEucWithMeta = QStringLiteral(u"<meta charset=\"EUC-JP\">") + kText;

constexpr qint64 kCap = 64 * 1024;

// Short enough for a test, long enough for a loaded machine to answer a loopback request.
FetchOptions TestOptions() {
    FetchOptions o;
    o.idleTimeout = 700ms;
    o.maxBytes = kCap;
    return o;
}

TestHttpServer::Reply CloseDelimited(const QByteArray& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", body};
}

// A whole document goes on arriving, a byte every 100 ms, for far longer than this.
constexpr auto kTestDeadline = 1500ms;

}  // namespace

class InetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void givesWholeDocument_data();
    void givesWholeDocument();
    void fails_data();
    void fails();
    void failsAtTheDeadline_data();
    void failsAtTheDeadline();
    void keepsEventsRunningWhileWaiting();

private:
    TestHttpServer server_;
    QString refusedAddress_;
};

void InetTest::initTestCase() {
    QVERIFY(server_.Listen());
    server_.Route("/sjis", TestHttpServer::Page("text/html; charset=Shift_JIS", kSjis));
    server_.Route("/euc-meta", TestHttpServer::Page("text/html", "<meta charset=\"EUC-JP\">" + kEuc));
    server_.Route("/utf8", TestHttpServer::Page("text/html;charset=UTF-8", kUtf8));
    server_.Route("/empty", TestHttpServer::Page("text/html", {}));
    server_.Route("/close-delimited", CloseDelimited("plain text to the end"));
    server_.Route("/at-cap", TestHttpServer::Page("text/plain", QByteArray(kCap, 'a')));
    server_.Route("/over-cap-declared", TestHttpServer::Page("text/plain", QByteArray(kCap + 1, 'a')));
    server_.Route("/over-cap-undeclared", CloseDelimited(QByteArray(kCap + 1, 'a')));
    TestHttpServer::Reply slow = TestHttpServer::Page("text/html; charset=Shift_JIS", kSjis);
    slow.pieces = 6;
    slow.gap = 250ms;  // 1.25 s in all, far past the idle time-out, but never idle for long
    server_.Route("/slow", slow);
    server_.Route("/silent", TestHttpServer::Silent());
    server_.Route("/chunked", TestHttpServer::Chunked("text/html; charset=Shift_JIS",
                                                      "5\r\n" + kSjis.first(5) + "\r\n" +
                                                          QByteArray::number(kSjis.size() - 5, 16) +
                                                          "\r\n" + kSjis.sliced(5) + "\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-bad", TestHttpServer::Chunked("text/html", "zz\r\nhello\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-bad-later",
                  TestHttpServer::Chunked("text/html", "5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n"));
    server_.Route("/chunked-cut", TestHttpServer::Chunked("text/html", "10\r\nhello"));
    server_.Route("/chunked-no-last", TestHttpServer::Chunked("text/html", "5\r\nhello\r\n"));
    server_.Route("/length-cut", {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n",
                                  "only twenty bytes.."});
    server_.Route("/redirect-cut", {"HTTP/1.1 302 Found\r\nLocation: /utf8\r\nContent-Length: 100\r\n",
                                    "cut"});

    const QByteArray drip(40, 'a');  // 4 s at a byte every 100 ms
    server_.Route("/drip", TestHttpServer::Drip(TestHttpServer::Page("text/plain", drip), 100ms));
    server_.Route("/drip-close-delimited", TestHttpServer::Drip(CloseDelimited(drip), 100ms));
    // Four redirects of 0.7 s each: every one within the deadline, all of them far past it.
    for (int i = 0; i < 4; ++i) {
        const QByteArray body(7, 'r');
        server_.Route("/drip-chain/" + QByteArray::number(i),
                      TestHttpServer::Drip({"HTTP/1.1 302 Found\r\nLocation: /drip-chain/" +
                                                QByteArray::number(i + 1) + "\r\nContent-Length: " +
                                                QByteArray::number(body.size()) + "\r\n",
                                            body},
                                           100ms));
    }
    server_.Route("/drip-chain/4", TestHttpServer::Page("text/plain", "end"));
    server_.Route("/500", TestHttpServer::Status(500, "Internal Server Error"));
    // /chain/1 to /chain/11 is ten redirects, /chain/0 eleven.
    const int codes[] = {301, 302, 303, 307, 308};
    for (int i = 0; i <= 10; ++i)
        server_.Route("/chain/" + QByteArray::number(i),
                      TestHttpServer::Redirect(codes[i % 5], "/chain/" + QByteArray::number(i + 1)));
    server_.Route("/chain/11", TestHttpServer::Page("text/html; charset=utf-8", kUtf8));
    server_.Route("/relative", TestHttpServer::Redirect(302, "utf8"));
    server_.Route("/to-ftp", TestHttpServer::Redirect(302, server_.Url("/sjis").replace("http:", "ftp:").toUtf8()));
    server_.Route("/to-file", TestHttpServer::Redirect(301, "file:///etc/hostname"));
    server_.Route("/to-data", TestHttpServer::Redirect(302, "data:text/html,hello"));
    server_.Route("/no-location", {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n", {}});

    // A port that was open a moment ago and is closed now.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    refusedAddress_ = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
}

void InetTest::givesWholeDocument_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Shift_JIS by header") << "/sjis" << kText;
    QTest::newRow("EUC-JP by meta") << "/euc-meta" << kEucWithMeta;
    QTest::newRow("UTF-8 by header") << "/utf8" << kText;
    QTest::newRow("empty document") << "/empty" << QString();
    QTest::newRow("body without a length") << "/close-delimited" << "plain text to the end";
    QTest::newRow("exactly the cap") << "/at-cap" << QString(kCap, u'a');
    QTest::newRow("slow page that keeps arriving") << "/slow" << kText;
    QTest::newRow("ten redirects of every kind") << "/chain/1" << kText;
    QTest::newRow("relative redirect") << "/relative" << kText;
    QTest::newRow("chunked body") << "/chunked" << kText;
}

void InetTest::givesWholeDocument() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(Inet(TestOptions()).OpenURL(server_.Url(path)), expected);
}

void InetTest::fails_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");  // a part of what() that tells the failures apart

    QTest::newRow("404") << server_.Url("/no-such-page") << "Not Found";
    QTest::newRow("500") << server_.Url("/500") << "Internal Server Error";
    QTest::newRow("server that never answers") << server_.Url("/silent") << "nothing arrived";
    QTest::newRow("declared length over the cap") << server_.Url("/over-cap-declared") << "larger than";
    QTest::newRow("body over the cap") << server_.Url("/over-cap-undeclared") << "larger than";
    QTest::newRow("eleven redirects") << server_.Url("/chain/0") << "more than 10 redirects";
    QTest::newRow("redirect to ftp") << server_.Url("/to-ftp") << "a redirect to ftp:";
    QTest::newRow("redirect to a local file") << server_.Url("/to-file") << "a redirect to file:";
    QTest::newRow("redirect to a data address") << server_.Url("/to-data") << "a redirect to data:";
    QTest::newRow("redirect without Location") << server_.Url("/no-location") << "without a Location";
    QTest::newRow("bad chunk size") << server_.Url("/chunk-size-bad") << "";
    QTest::newRow("bad chunk size after a good chunk") << server_.Url("/chunk-size-bad-later") << "";
    QTest::newRow("chunk cut off") << server_.Url("/chunked-cut") << "Connection closed";
    QTest::newRow("chunked body without its last chunk") << server_.Url("/chunked-no-last")
                                                         << "Connection closed";
    QTest::newRow("body cut short of its Content-Length") << server_.Url("/length-cut")
                                                          << "Connection closed";
    QTest::newRow("redirect with its body cut short") << server_.Url("/redirect-cut")
                                                      << "Connection closed";
    QTest::newRow("connection refused") << refusedAddress_ << "refused";
    QTest::newRow("empty address") << QString() << "not an http or https address";
    QTest::newRow("no scheme") << server_.Url("/sjis").mid(7) << "not an http or https address";
    QTest::newRow("file scheme") << "file:///etc/hostname" << "not an http or https address";
    QTest::newRow("ftp scheme") << server_.Url("/sjis").replace("http:", "ftp:")
                                << "not an http or https address";
    QTest::newRow("http without a host") << "http:///sjis" << "not an http or https address";
}

void InetTest::fails() {
    QFETCH(QString, address);
    QFETCH(QString, reason);
    // Qt 6.4 reads a chunk size it cannot parse as 0, the last chunk, and reports no error;
    // only a fetcher that reads the raw stream itself could tell.
    QEXPECT_FAIL("bad chunk size", "Qt takes an unreadable chunk size for the end", Abort);
    QEXPECT_FAIL("bad chunk size after a good chunk", "Qt takes an unreadable chunk size for the end",
                 Abort);
    try {
        const QString text = Inet(TestOptions()).OpenURL(address);
        QFAIL(qPrintable("a document of " + QString::number(text.size()) + " characters"));
    } catch (const FetchError& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(reason), e.what());
    }
}

void InetTest::failsAtTheDeadline_data() {
    QTest::addColumn<QString>("path");

    QTest::newRow("drip with a length") << "/drip";
    QTest::newRow("drip without a length") << "/drip-close-delimited";
    QTest::newRow("redirects that add up") << "/drip-chain/0";
}

void InetTest::failsAtTheDeadline() {
    QFETCH(QString, path);
    FetchOptions options = TestOptions();
    options.deadline = kTestDeadline;
    try {
        const QString text = Inet(options).OpenURL(server_.Url(path));
        QFAIL(qPrintable("a document of " + QString::number(text.size()) + " characters"));
    } catch (const FetchError& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains("not whole after 1500 ms"), e.what());
    }
}

void InetTest::keepsEventsRunningWhileWaiting() {
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(50ms);
    QCOMPARE(Inet(TestOptions()).OpenURL(server_.Url("/slow")), kText);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

QTEST_GUILESS_MAIN(InetTest)
#include "inet_test.moc"
