#include "web/inet.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>
#include <vector>

#include "web/test_http_server.h"

using namespace sorina::web;
using sorina::web::testing::TestHttpServer;
using sorina::web::testing::TestProxy;
using namespace std::chrono_literals;

namespace {

const QString kText = QStringLiteral(u"<html><head></head><body>かなとカナ①～</body></html>");
const QByteArray kSjis =
    "<html><head></head><body>" + QByteArray::fromHex("82a982c882c6834a836987408160") + "</body></html>";
const QByteArray kEuc =
    "<html><head></head><body>" + QByteArray::fromHex("a4aba4caa4c8a5aba5caada1a1c1") + "</body></html>";
const QByteArray kUtf8 =
    "<html><head></head><body>" + QByteArray::fromHex("e3818be381aae381a8e382abe3838ae291a0efbd9e") + "</body></html>";
// EUC-JP's A1 C1 reads as 〜, as JIS has it, where code page 932's 81 60 is ～.
const QString kEucWithMeta =
    QStringLiteral(u"<meta charset=\"EUC-JP\"><html><head></head><body>かなとカナ①〜</body></html>");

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

// A self-signed certificate for name and its key, made on the spot with the openssl command.
void MakeCertificate(const QString& name, QSslCertificate& cert, QSslKey& key) {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name, "-keyout",
                              dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
             qPrintable("the openssl command is needed: " + openssl.errorString() + openssl.readAllStandardError()));
    QFile certFile(dir.filePath("cert.pem")), keyFile(dir.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    cert = QSslCertificate(&certFile, QSsl::Pem);
    key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    QVERIFY(!cert.isNull() && !key.isNull());
}

// The proxy variables of the environment, set for one test and put back after it; Qt is told
// to read them again each time, as it reads them when the proxy settings are first asked for.
class ProxyEnvironment {
public:
    ProxyEnvironment() {
        for (const char* name : kNames) saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        for (const char* name : kNames) qunsetenv(name);
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value, set] : saved_) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    void Set(const char* name, const QString& value) {
        if (!value.isEmpty()) qputenv(name, value.toUtf8());
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "no_proxy", "all_proxy",
                                             "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY"};
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

}  // namespace

class InetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void givesWholeDocument_data();
    void givesWholeDocument();
    void fails_data();
    void fails();
    void sendsPlainRequest_data();
    void sendsPlainRequest();
    void readsNoNetrc();
    void checksTheCertificate_data();
    void checksTheCertificate();
    void failsAtTheDeadline_data();
    void failsAtTheDeadline();
    void keepsEventsRunningWhileWaiting();
    void goesThroughTheProxy_data();
    void goesThroughTheProxy();
    void sendsPlainRequestToTheProxy_data();
    void sendsPlainRequestToTheProxy();

private:
    TestHttpServer server_;
    TestHttpServer server6_;  // on ::1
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
    server_.Route("/chunked",
                  TestHttpServer::Chunked("text/html; charset=Shift_JIS",
                                          "5\r\n" + kSjis.first(5) + "\r\n" + QByteArray::number(kSjis.size() - 5, 16) +
                                              "\r\n" + kSjis.sliced(5) + "\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-bad", TestHttpServer::Chunked("text/html", "zz\r\nhello\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-bad-later",
                  TestHttpServer::Chunked("text/html", "5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-minus", TestHttpServer::Chunked("text/html", "-5\r\nhello\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-tail", TestHttpServer::Chunked("text/html", "5x\r\nhello\r\n0\r\n\r\n"));
    server_.Route("/chunk-size-huge", TestHttpServer::Chunked("text/html", "10000000000000000\r\nhello\r\n0\r\n\r\n"));
    // The chunk's bytes themselves go past the cap, before its end ever comes.
    server_.Route("/chunk-size-over-cap",
                  TestHttpServer::Chunked("text/html", QByteArray::number(kCap + 1, 16) + "\r\n" + QByteArray(kCap + 1, 'a')));
    server_.Route("/chunk-size-empty", TestHttpServer::Chunked("text/html", "\r\nhello\r\n0\r\n\r\n"));
    server_.Route("/chunk-crlf-bad", TestHttpServer::Chunked("text/html", "5\r\nhelloXY0\r\n\r\n"));
    server_.Route("/chunk-crlf-lf", TestHttpServer::Chunked("text/html", "5\r\nhello\n0\r\n\r\n"));
    server_.Route("/chunk-trailer-cut", TestHttpServer::Chunked("text/html", "5\r\nhello\r\n0\r\nX-Sum: 1\r\n"));
    server_.Route("/chunk-ext-trailer", TestHttpServer::Chunked("text/html",
                                                                "5;name=\"v\"\r\nhello\r\n006 ; x\r\n world\r\n"
                                                                "0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n"));
    server_.Route("/chunked-and-length", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n",
                                          "5\r\nhello\r\n0\r\n\r\n"});
    server_.Route("/length-short", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "hello and more"});
    server_.Route("/early-hints", {"HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                                   "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
                                   "hello"});
    QByteArray bigHead;
    for (int i = 0; i < 10; ++i) bigHead += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(7000, 'f') + "\r\n";
    server_.Route("/head-over-cap", {"HTTP/1.1 200 OK\r\n" + bigHead + "Content-Length: 5\r\n", "hello"});
    server_.Route("/trailers-over-cap", TestHttpServer::Chunked("text/html", "5\r\nhello\r\n0\r\n" + bigHead + "\r\n"));
    server_.Route("/header-line-over-cap",
                  {"HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(9000, 'f') + "\r\nContent-Length: 5\r\n", "hello"});
    server_.Route("/status-bad", {"HTTP/1.1 2x0 OK\r\nContent-Length: 5\r\n", "hello"});
    server_.Route("/not-http", {"ICY 200 OK\r\nContent-Length: 5\r\n", "hello"});
    server_.Route("/header-no-colon", {"HTTP/1.1 200 OK\r\nContent-Length 5\r\n", "hello"});
    server_.Route("/header-folded", {"HTTP/1.1 200 OK\r\nX-A: b\r\n c\r\nContent-Length: 5\r\n", "hello"});
    server_.Route("/length-bad", {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n", "hello"});
    server_.Route("/length-twice", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 4\r\n", "hello"});
    server_.Route("/coding-gzip", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n", "hello"});
    server_.Route("/compressed", {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n", "hello"});
    server_.Route("/chunked-cut", TestHttpServer::Chunked("text/html", "10\r\nhello"));
    server_.Route("/chunked-no-last", TestHttpServer::Chunked("text/html", "5\r\nhello\r\n"));
    server_.Route("/length-cut",
                  {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n", "only twenty bytes.."});
    server_.Route("/redirect-cut", {"HTTP/1.1 302 Found\r\nLocation: /utf8\r\nContent-Length: 100\r\n", "cut"});
    server_.Route("/to-ftp-with-credentials", TestHttpServer::Redirect(302, "ftp://user:s3cret@127.0.0.1/file"));

    const QByteArray drip(40, 'a');  // 4 s at a byte every 100 ms
    server_.Route("/drip", TestHttpServer::Drip(TestHttpServer::Page("text/plain", drip), 100ms));
    server_.Route("/drip-close-delimited", TestHttpServer::Drip(CloseDelimited(drip), 100ms));
    // Four redirects of 0.7 s each: every one within the deadline, all of them far past it.
    for (int i = 0; i < 4; ++i) {
        const QByteArray body(7, 'r');
        server_.Route("/drip-chain/" + QByteArray::number(i),
                      TestHttpServer::Drip({"HTTP/1.1 302 Found\r\nLocation: /drip-chain/" + QByteArray::number(i + 1) +
                                                "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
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

    server_.Route("/proxied", TestHttpServer::Page("text/plain", "through the proxy"));
    server_.Route("/proxied-redirect", TestHttpServer::Redirect(302, "/proxied"));

    QVERIFY(server6_.Listen(QHostAddress::LocalHostIPv6));
    server6_.Route("/v6", TestHttpServer::Page("text/plain", "six"));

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
    QTest::newRow("body without a length") << "/close-delimited"
                                           << "plain text to the end";
    QTest::newRow("exactly the cap") << "/at-cap" << QString(kCap, u'a');
    QTest::newRow("slow page that keeps arriving") << "/slow" << kText;
    QTest::newRow("ten redirects of every kind") << "/chain/1" << kText;
    QTest::newRow("relative redirect") << "/relative" << kText;
    QTest::newRow("chunked body") << "/chunked" << kText;
    // Chrome and Firefox alike take the declared length and drop what follows.
    QTest::newRow("Content-Length shorter than the body") << "/length-short"
                                                          << "hello";
    QTest::newRow("chunk extensions and trailers") << "/chunk-ext-trailer"
                                                   << "hello world";
    QTest::newRow("chunked wins over Content-Length") << "/chunked-and-length"
                                                      << "hello";
    QTest::newRow("interim answer first") << "/early-hints"
                                          << "hello";
    // libcurl reads the chunked framing as browsers do: what follows the size's digits is an
    // extension, a bare LF ends a line. The chunks' bytes come through as they are, no more.
    QTest::newRow("chunk size with a tail read as an extension") << "/chunk-size-tail"
                                                                 << "hello";
    QTest::newRow("chunk followed by a bare LF") << "/chunk-crlf-lf"
                                                 << "hello";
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
    QTest::newRow("bad chunk size") << server_.Url("/chunk-size-bad") << "unreadable chunk size";
    QTest::newRow("bad chunk size after a good chunk")
        << server_.Url("/chunk-size-bad-later") << "unreadable chunk size";
    QTest::newRow("negative chunk size") << server_.Url("/chunk-size-minus") << "unreadable chunk size";
    QTest::newRow("chunk size past 60 bits") << server_.Url("/chunk-size-huge") << "unreadable chunk size";
    QTest::newRow("empty chunk size") << server_.Url("/chunk-size-empty") << "unreadable chunk size";
    QTest::newRow("chunk size over the cap") << server_.Url("/chunk-size-over-cap") << "larger than";
    QTest::newRow("chunk followed by other bytes than CR LF")
        << server_.Url("/chunk-crlf-bad") << "not followed by CR LF";
    QTest::newRow("trailers cut off") << server_.Url("/chunk-trailer-cut") << "Connection closed";
    QTest::newRow("head over the cap") << server_.Url("/head-over-cap") << "head larger than";
    QTest::newRow("trailers over the cap") << server_.Url("/trailers-over-cap") << "trailers larger than";
    QTest::newRow("header line over the cap") << server_.Url("/header-line-over-cap") << "line longer than";
    QTest::newRow("unreadable status code") << server_.Url("/status-bad") << "status line";
    QTest::newRow("not an HTTP answer") << server_.Url("/not-http") << "status line";
    QTest::newRow("header line without a colon") << server_.Url("/header-no-colon") << "malformed header";
    QTest::newRow("folded header line") << server_.Url("/header-folded") << "malformed header";
    QTest::newRow("unreadable Content-Length") << server_.Url("/length-bad") << "Content-Length";
    QTest::newRow("two Content-Lengths that differ") << server_.Url("/length-twice") << "Content-Length";
    QTest::newRow("transfer coding other than chunked") << server_.Url("/coding-gzip") << "transfer coding";
    QTest::newRow("compressed though not asked for") << server_.Url("/compressed") << "compressed";
    QTest::newRow("chunk cut off") << server_.Url("/chunked-cut") << "Connection closed";
    QTest::newRow("chunked body without its last chunk") << server_.Url("/chunked-no-last") << "Connection closed";
    QTest::newRow("body cut short of its Content-Length") << server_.Url("/length-cut") << "Connection closed";
    QTest::newRow("redirect with its body cut short") << server_.Url("/redirect-cut") << "Connection closed";
    QTest::newRow("connection refused") << refusedAddress_ << "refused";
    QTest::newRow("empty address") << QString() << "not an http or https address";
    QTest::newRow("no scheme") << server_.Url("/sjis").mid(7) << "not an http or https address";
    QTest::newRow("file scheme") << "file:///etc/hostname"
                                 << "not an http or https address";
    QTest::newRow("ftp scheme") << server_.Url("/sjis").replace("http:", "ftp:") << "not an http or https address";
    QTest::newRow("http without a host") << "http:///sjis"
                                         << "not an http or https address";
    QTest::newRow("ftp scheme with credentials") << "ftp://user:s3cret@127.0.0.1/file"
                                                 << "not an http or https address";
    QTest::newRow("404 of an address with credentials")
        << server_.Url("/no-such-page").replace("http://", "http://user:s3cret@") << "Not Found";
    QTest::newRow("refused address with credentials")
        << QString(refusedAddress_).replace("http://", "http://user:s3cret@") << "refused";
    QTest::newRow("redirect to ftp with credentials") << server_.Url("/to-ftp-with-credentials")
                                                      << "a redirect to ftp:";
}

void InetTest::fails() {
    QFETCH(QString, address);
    QFETCH(QString, reason);
    try {
        const QString text = Inet(TestOptions()).OpenURL(address);
        QFAIL(qPrintable("a document of " + QString::number(text.size()) + " characters"));
    } catch (const FetchError& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(reason), e.what());
        // A password in an address is never in a message.
        QVERIFY2(!QString::fromStdString(e.what()).contains("s3cret"), e.what());
    }
}

// Only what we mean to send: no compression we would have to undo, no connection kept open.
void InetTest::sendsPlainRequest_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");  // what follows GET
    QTest::addColumn<QString>("host");    // the Host header, {P} the port

    // As QUrl writes it: an escaped letter comes out plain, an escaped slash stays escaped.
    QTest::newRow("path and query, fragment left out") << server_.Url("/utf8?a=1&b=%2F%41#part") << "/utf8?a=1&b=%2FA"
                                                       << "127.0.0.1:{P}";
    QTest::newRow("no path") << server_.Url("") << "/"
                             << "127.0.0.1:{P}";
    QTest::newRow("non-ASCII path and query percent-encoded")
        << server_.Url(QStringLiteral(u"/ぺーじ 1?q=値")) << "/%E3%81%BA%E3%83%BC%E3%81%98%201?q=%E5%80%A4"
        << "127.0.0.1:{P}";
    QTest::newRow("IPv6 literal") << server6_.Url("/v6") << "/v6"
                                  << "[::1]:{P}";
    // A user name and password in the address are not sent, as no Authorization ever was.
    QTest::newRow("credentials in the address") << server_.Url("/utf8").replace("http://", "http://user:s3cret@")
                                                << "/utf8"
                                                << "127.0.0.1:{P}";
}

void InetTest::sendsPlainRequest() {
    QFETCH(QString, address);
    QFETCH(QString, target);
    QFETCH(QString, host);
    TestHttpServer& server = address.contains("[::1]") ? server6_ : server_;
    const qsizetype before = server.RequestHeads().size();
    try {
        Inet(TestOptions()).OpenURL(address);
    } catch (const FetchError&) {
        // a 404 is as good as a page here: the request is what is looked at
    }
    QCOMPARE(server.RequestHeads().size(), before + 1);
    const QString expected = "GET " + target +
                             " HTTP/1.1\r\nHost: " + QString(host).replace("{P}", QString::number(server.Port())) +
                             "\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\n"
                             "Connection: close\r\n\r\n";
    QCOMPARE(QString::fromLatin1(server.RequestHeads().last()), expected);
}

// A ~/.netrc with a password for the host changes nothing in what is sent.
void InetTest::readsNoNetrc() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QFile netrc(home.filePath(".netrc"));
    QVERIFY(netrc.open(QIODevice::WriteOnly));
    netrc.write("machine 127.0.0.1 login user password s3cret\n");
    netrc.close();
    netrc.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    struct Restore {
        QByteArray home;
        ~Restore() { qputenv("HOME", home); }
    } restore{savedHome};

    QCOMPARE(Inet(TestOptions()).OpenURL(server_.Url("/utf8")), kText);
    QVERIFY2(!server_.RequestHeads().last().contains("Authorization"), server_.RequestHeads().last().constData());
}

// A loopback HTTPS server with a certificate made on the spot: the fetch trusts only what the
// system trusts, and only for the name in the address.
void InetTest::checksTheCertificate_data() {
    QTest::addColumn<QString>("certifiedName");
    QTest::addColumn<bool>("trusted");    // the certificate added to the trusted ones for the test
    QTest::addColumn<QString>("reason");  // empty: the page arrives

    QTest::newRow("self-signed, untrusted") << "localhost" << false << "self-signed";
    QTest::newRow("trusted, for another name") << "other.invalid" << true << "host name";
    QTest::newRow("trusted, for this name") << "localhost" << true << "";
}

void InetTest::checksTheCertificate() {
    QFETCH(QString, certifiedName);
    QFETCH(bool, trusted);
    QFETCH(QString, reason);

    QSslCertificate cert;
    QSslKey key;
    MakeCertificate(certifiedName, cert, key);
    if (QTest::currentTestFailed()) return;
    QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
    serverSide.setLocalCertificate(cert);
    serverSide.setPrivateKey(key);
    serverSide.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server asks for no client certificate
    TestHttpServer https;
    QVERIFY(https.ListenTls(serverSide, "localhost"));
    https.Route("/page", TestHttpServer::Page("text/plain", "over TLS"));

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration withOurs = saved;
        withOurs.addCaCertificate(cert);
        QSslConfiguration::setDefaultConfiguration(withOurs);
    }
    struct Restore {
        QSslConfiguration saved;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(saved); }
    } restore{saved};

    FetchOptions options = TestOptions();
    options.idleTimeout = 5s;  // a TLS handshake on a loaded machine
    try {
        const QString text = Inet(options).OpenURL(https.Url("/page"));
        QVERIFY2(reason.isEmpty(), qPrintable("a document of " + QString::number(text.size()) + " characters"));
        QCOMPARE(text, QStringLiteral("over TLS"));
    } catch (const FetchError& e) {
        QVERIFY2(!reason.isEmpty() && QString::fromStdString(e.what()).contains(reason), e.what());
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

// The proxy the environment names, for a host that resolves nowhere: only the proxy (which takes
// every name to loopback) can reach it, so the page arriving shows the proxy was used. Loopback
// addresses themselves Qt never sends through a proxy.
void InetTest::goesThroughTheProxy_data() {
    QTest::addColumn<QString>("httpProxy");  // {P} the proxy's port, {R} a closed port
    QTest::addColumn<QString>("httpsProxy");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("required");  // credentials the proxy asks for, base64
    QTest::addColumn<bool>("refuses");         // the proxy answers everything with 407
    QTest::addColumn<QString>("certifiedName");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QStringList>("seen");  // the distinct request lines at the proxy, {S} the server's port
    QTest::addColumn<QString>("reason");    // empty: the page arrives

    const QString proxy = "http://127.0.0.1:{P}";
    const QString withUser = "http://user:s3cret@127.0.0.1:{P}";
    const QString wrongUser = "http://user:wr0ng@127.0.0.1:{P}";
    const QString closed = "http://127.0.0.1:{R}";
    const QByteArray basic = QByteArray("user:s3cret").toBase64();
    const QString get = "GET http://origin.invalid:{S}/proxied HTTP/1.1";
    const QString connect = "CONNECT origin.invalid:{S} HTTP/1.1";
    const QString name = "origin.invalid";

    QTest::newRow("http in absolute form")
        << proxy << ""
        << ""
        << "http"
        << "/proxied" << QByteArray() << false << "" << false << QStringList{get} << "";
    QTest::newRow("http redirect through the proxy too")
        << proxy << ""
        << ""
        << "http"
        << "/proxied-redirect" << QByteArray() << false << "" << false
        << QStringList{"GET http://origin.invalid:{S}/proxied-redirect HTTP/1.1", get} << "";
    QTest::newRow("http with the address's credentials")
        << withUser << ""
        << ""
        << "http"
        << "/proxied" << basic << false << "" << false << QStringList{get} << "";
    QTest::newRow("http without the credentials asked for")
        << proxy << ""
        << ""
        << "http"
        << "/proxied" << basic << false << "" << false << QStringList{get} << "407";
    QTest::newRow("http with wrong credentials")
        << wrongUser << ""
        << ""
        << "http"
        << "/proxied" << basic << false << "" << false << QStringList{get} << "407";
    QTest::newRow("http, no_proxy names the host")
        << proxy << "" << name << "http"
        << "/proxied" << QByteArray() << false << "" << false << QStringList{} << "not found";
    QTest::newRow("http, no_proxy names another host")
        << proxy << ""
        << "other.invalid"
        << "http"
        << "/proxied" << QByteArray() << false << "" << false << QStringList{get} << "";
    QTest::newRow("http, no proxy set") << ""
                                        << ""
                                        << ""
                                        << "http"
                                        << "/proxied" << QByteArray() << false << "" << false << QStringList{}
                                        << "not found";
    QTest::newRow("http, proxy refuses connections")
        << closed << ""
        << ""
        << "http"
        << "/proxied" << QByteArray() << false << "" << false << QStringList{} << "refused";
    QTest::newRow("https tunnel, trusted certificate")
        << "" << proxy << ""
        << "https"
        << "/page" << QByteArray() << false << name << true << QStringList{connect} << "";
    QTest::newRow("https tunnel, self-signed certificate")
        << "" << proxy << ""
        << "https"
        << "/page" << QByteArray() << false << name << false << QStringList{connect} << "self-signed";
    QTest::newRow("https tunnel, certificate for another name")
        << "" << proxy << ""
        << "https"
        << "/page" << QByteArray() << false << "other.invalid" << true << QStringList{connect} << "host name";
    QTest::newRow("https tunnel with the address's credentials")
        << "" << withUser << ""
        << "https"
        << "/page" << basic << false << name << true << QStringList{connect} << "";
    QTest::newRow("https tunnel refused with 407")
        << "" << withUser << ""
        << "https"
        << "/page" << QByteArray() << true << name << true << QStringList{connect} << "Authentication required";
    QTest::newRow("https, no_proxy names the host")
        << "" << proxy << name << "https"
        << "/page" << QByteArray() << false << name << true << QStringList{} << "not found";
    const QString socks = "socks5://127.0.0.1:{P}";
    const QString socksUser = "socks5://user:s3cret@127.0.0.1:{P}";
    const QString socksConnect = "SOCKS5 CONNECT origin.invalid:{S}";
    QTest::newRow("http through SOCKS5") << socks << ""
                                         << ""
                                         << "http"
                                         << "/proxied" << QByteArray() << false << "" << false
                                         << QStringList{socksConnect} << "";
    QTest::newRow("http through SOCKS5 with the address's credentials")
        << socksUser << ""
        << ""
        << "http"
        << "/proxied" << basic << false << "" << false << QStringList{socksConnect} << "";
    QTest::newRow("https through SOCKS5, trusted certificate")
        << "" << socks << ""
        << "https"
        << "/page" << QByteArray() << false << name << true << QStringList{socksConnect} << "";
    QTest::newRow("https through SOCKS5, self-signed certificate")
        << "" << socks << ""
        << "https"
        << "/page" << QByteArray() << false << name << false << QStringList{socksConnect} << "self-signed";
    QTest::newRow("SOCKS5 proxy that accepts no method")
        << socksUser << ""
        << ""
        << "http"
        << "/proxied" << QByteArray() << true << "" << false << QStringList{} << "Proxy authentication failed";
    QTest::newRow("SOCKS5 with wrong credentials")
        << "socks5://user:wr0ng@127.0.0.1:{P}"
        << ""
        << ""
        << "http"
        << "/proxied" << basic << false << "" << false << QStringList{} << "Proxy authentication failed";
    QTest::newRow("https, proxy refuses connections")
        << "" << closed << ""
        << "https"
        << "/page" << QByteArray() << false << name << true << QStringList{} << "refused";
}

void InetTest::goesThroughTheProxy() {
    QFETCH(QString, httpProxy);
    QFETCH(QString, httpsProxy);
    QFETCH(QString, noProxy);
    QFETCH(QString, scheme);
    QFETCH(QString, path);
    QFETCH(QByteArray, required);
    QFETCH(bool, refuses);
    QFETCH(QString, certifiedName);
    QFETCH(bool, trusted);
    QFETCH(QStringList, seen);
    QFETCH(QString, reason);

    TestProxy proxy;
    QVERIFY(proxy.Listen());
    proxy.RequireCredentials(required);
    proxy.AlwaysRefuseCredentials(refuses);
    const QString refusedPort = QUrl(refusedAddress_).port() > 0 ? QString::number(QUrl(refusedAddress_).port()) : "";
    auto fill = [&](QString text) {
        return text.replace("{P}", QString::number(proxy.Port())).replace("{R}", refusedPort);
    };

    TestHttpServer https;
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    struct Restore {
        QSslConfiguration saved;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(saved); }
    } restore{saved};
    QString address;
    quint16 serverPort = server_.Port();
    if (scheme == u"https") {
        QSslCertificate cert;
        QSslKey key;
        MakeCertificate(certifiedName, cert, key);
        if (QTest::currentTestFailed()) return;
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(cert);
        serverSide.setPrivateKey(key);
        serverSide.setPeerVerifyMode(QSslSocket::VerifyNone);
        QVERIFY(https.ListenTls(serverSide, "origin.invalid"));
        https.Route("/page", TestHttpServer::Page("text/plain", "through the proxy"));
        if (trusted) {
            QSslConfiguration withOurs = saved;
            withOurs.addCaCertificate(cert);
            QSslConfiguration::setDefaultConfiguration(withOurs);
        }
        address = https.Url(path);
        serverPort = https.Port();
    } else {
        address = QStringLiteral("http://origin.invalid:%1%2").arg(server_.Port()).arg(path);
    }

    ProxyEnvironment environment;
    environment.Set("http_proxy", fill(httpProxy));
    environment.Set("https_proxy", fill(httpsProxy));
    environment.Set("no_proxy", noProxy);

    FetchOptions options = TestOptions();
    options.idleTimeout = 5s;  // a TLS handshake on a loaded machine
    try {
        const QString text = Inet(options).OpenURL(address);
        QVERIFY2(reason.isEmpty(), qPrintable("a document of " + QString::number(text.size()) + " characters"));
        QCOMPARE(text, QStringLiteral("through the proxy"));
    } catch (const FetchError& e) {
        const QString what = QString::fromStdString(e.what());
        QVERIFY2(!reason.isEmpty() && what.contains(reason), e.what());
        // The proxy's password is never in a message.
        QVERIFY2(!what.contains("s3cret") && !what.contains("wr0ng"), e.what());
    }
    QStringList lines;
    for (const QByteArray& line : proxy.RequestLines()) lines << QString::fromLatin1(line);
    lines.removeDuplicates();  // a tunnel asked again with the credentials after a 407
    for (QString& line : seen) line.replace("{S}", QString::number(serverPort));
    QCOMPARE(lines, seen);
}

// In absolute form the proxy sees the request itself: the same few headers as a server does,
// the credentials in Basic right after Host, nothing of the proxy's own keep-alive.
void InetTest::sendsPlainRequestToTheProxy_data() {
    QTest::addColumn<QString>("httpProxy");  // {P} the proxy's port
    QTest::addColumn<QByteArray>("required");
    QTest::addColumn<QString>("authorization");  // the header line the head must hold, if any

    QTest::newRow("no credentials") << "http://127.0.0.1:{P}" << QByteArray() << "";
    QTest::newRow("the address's credentials")
        << "http://user:s3cret@127.0.0.1:{P}" << QByteArray("user:s3cret").toBase64()
        << QString::fromLatin1("Proxy-Authorization: Basic " + QByteArray("user:s3cret").toBase64() + "\r\n");
}

void InetTest::sendsPlainRequestToTheProxy() {
    QFETCH(QString, httpProxy);
    QFETCH(QByteArray, required);
    QFETCH(QString, authorization);

    TestProxy proxy;
    QVERIFY(proxy.Listen());
    proxy.RequireCredentials(required);
    ProxyEnvironment environment;
    environment.Set("http_proxy", QString(httpProxy).replace("{P}", QString::number(proxy.Port())));

    const QString origin = QStringLiteral("origin.invalid:%1").arg(server_.Port());
    QCOMPARE(Inet(TestOptions()).OpenURL("http://" + origin + "/proxied"), QStringLiteral("through the proxy"));
    QCOMPARE(proxy.RequestHeads().size(), 1);
    QCOMPARE(QString::fromLatin1(proxy.RequestHeads().first()),
             "GET http://" + origin + "/proxied HTTP/1.1\r\nHost: " + origin + "\r\n" + authorization +
                 "User-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

QTEST_GUILESS_MAIN(InetTest)
#include "inet_test.moc"
