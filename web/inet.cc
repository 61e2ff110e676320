#include "web/inet.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "web/page_charset.h"

namespace sorina::web {

namespace {

// One line of the head or of the chunk framing; a longer one is no honest server's.
constexpr qsizetype kMaxLine = 8 * 1024;
// The whole head, status line and headers together.
constexpr qsizetype kMaxHead = 64 * 1024;
// Hex digits of a chunk size, leading zeros aside: more would not fit in 60 bits.
constexpr int kMaxChunkDigits = 15;

bool IsWebScheme(const QUrl& url) { return url.scheme() == u"http" || url.scheme() == u"https"; }

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString PastDeadline(const FetchOptions& options) {
    return QStringLiteral("the document was not whole after %1 ms").arg(options.deadline.count());
}

QString TooLarge(const FetchOptions& options) {
    return QStringLiteral("the document is larger than %1 bytes").arg(options.maxBytes);
}

struct Hop {
    int status = 0;
    QUrl location;  // empty unless the answer is a redirect
    QByteArray contentType;
    QByteArray body;
};

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1*HEXDIG, then nothing or an extension after optional blanks and ";", which we ignore.
std::optional<qint64> ParseChunkSize(QByteArrayView line) {
    qsizetype at = 0;
    while (at < line.size() && line[at] == '0') ++at;  // leading zeros add nothing
    bool any = at > 0;
    qint64 size = 0;
    for (int digits = 0; at < line.size() && HexValue(line[at]) >= 0; ++at) {
        if (++digits > kMaxChunkDigits) return std::nullopt;
        size = size * 16 + HexValue(line[at]);
        any = true;
    }
    if (!any) return std::nullopt;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at < line.size() && line[at] != ';') return std::nullopt;
    return size;
}

std::optional<qint64> ParseContentLength(QByteArrayView value) {
    if (value.isEmpty() || value.size() > 18) return std::nullopt;
    qint64 length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + (c - '0');
    }
    return length;
}

// Reads one HTTP/1.1 answer from the raw stream as it arrives and knows when it is whole:
// only a body whose framing closed properly counts as the document.
class ResponseReader {
public:
    explicit ResponseReader(const FetchOptions& options) : options_(options) {}

    // Takes what arrived; a failure is kept in failure().
    void Feed(const QByteArray& bytes) {
        if (Finished()) return;
        buffer_ += bytes;
        Parse();
    }
    // The server closed the connection.
    void EndOfStream() {
        if (Finished()) return;
        if (state_ == State::UntilClose)
            state_ = State::Done;
        else
            Fail(QStringLiteral("Connection closed before the document was whole"));
    }

    bool Finished() const { return state_ == State::Done || failure_.has_value(); }
    const std::optional<QString>& failure() const { return failure_; }
    // Whether the head is complete, so that status and headers may be looked at.
    bool HeadDone() const { return headDone_; }
    int status() const { return status_; }
    const QByteArray& reason() const { return reason_; }
    QByteArray Header(QByteArrayView name) const {
        QByteArray joined;
        for (const auto& [key, value] : headers_) {
            if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
            if (!joined.isEmpty()) joined += ", ";
            joined += value;
        }
        return joined;
    }
    QByteArray TakeBody() { return std::move(body_); }

private:
    enum class State { StatusLine, Headers, ChunkSize, ChunkData, ChunkEnd, Trailers, Length, UntilClose, Done };

    void Fail(const QString& why) {
        if (!failure_) failure_ = why;
    }

    // The next line without its end (LF, or CR LF); nullopt while it has not all arrived.
    std::optional<QByteArray> TakeLine() {
        const qsizetype lf = buffer_.indexOf('\n', at_);
        if (lf < 0) {
            if (buffer_.size() - at_ > kMaxLine) Fail(QStringLiteral("a line longer than %1 bytes").arg(kMaxLine));
            return std::nullopt;
        }
        if (lf - at_ > kMaxLine) {
            Fail(QStringLiteral("a line longer than %1 bytes").arg(kMaxLine));
            return std::nullopt;
        }
        QByteArray line = buffer_.mid(at_, lf - at_);
        if (line.endsWith('\r')) line.chop(1);
        if (line.contains('\r') || line.contains('\0')) {
            Fail(QStringLiteral("a stray control character in the answer's framing"));
            return std::nullopt;
        }
        const qsizetype taken = lf + 1 - at_;
        at_ = lf + 1;
        if (state_ == State::StatusLine || state_ == State::Headers || state_ == State::Trailers) {
            // Trailers share the cap: an endless stream of them is no document either.
            headSize_ += taken;
            if (headSize_ > kMaxHead) {
                Fail(QString::fromLatin1(state_ == State::Trailers ? "head and trailers larger than %1 bytes"
                                                                   : "a head larger than %1 bytes")
                         .arg(kMaxHead));
                return std::nullopt;
            }
        }
        return line;
    }

    void AddBody(qsizetype count) {
        if (count > options_.maxBytes - body_.size()) {
            Fail(TooLarge(options_));
            return;
        }
        body_.append(buffer_.constData() + at_, count);
        at_ += count;
    }

    void Parse() {
        bool progress = true;
        while (progress && !Finished()) progress = Step();
        // What has been read goes; the rest waits for more to arrive.
        buffer_.remove(0, at_);
        at_ = 0;
    }

    // One piece of the answer; false when it has to wait for more.
    bool Step() {
        switch (state_) {
            case State::StatusLine: {
                auto line = TakeLine();
                if (!line) return false;
                ParseStatusLine(*line);
                return true;
            }
            case State::Headers: {
                auto line = TakeLine();
                if (!line) return false;
                if (line->isEmpty())
                    EndOfHead();
                else
                    ParseHeader(*line);
                return true;
            }
            case State::ChunkSize: {
                auto line = TakeLine();
                if (!line) return false;
                const std::optional<qint64> size = ParseChunkSize(*line);
                if (!size) {
                    Fail(QStringLiteral("an unreadable chunk size: ") + QString::fromLatin1(line->left(40)));
                } else if (*size == 0) {
                    state_ = State::Trailers;
                } else if (*size > options_.maxBytes - body_.size()) {
                    Fail(TooLarge(options_));
                } else {
                    left_ = *size;
                    state_ = State::ChunkData;
                }
                return true;
            }
            case State::ChunkData:
            case State::Length: {
                const qsizetype count = std::min<qint64>(left_, buffer_.size() - at_);
                if (count == 0 && left_ > 0) return false;
                AddBody(count);
                left_ -= count;
                if (left_ == 0) state_ = state_ == State::ChunkData ? State::ChunkEnd : State::Done;
                return true;
            }
            case State::ChunkEnd: {
                if (buffer_.size() - at_ < 2) return false;
                if (buffer_[at_] != '\r' || buffer_[at_ + 1] != '\n') {
                    Fail(QStringLiteral("a chunk not followed by CR LF"));
                    return true;
                }
                at_ += 2;
                state_ = State::ChunkSize;
                return true;
            }
            case State::Trailers: {
                auto line = TakeLine();
                if (!line) return false;
                if (line->isEmpty()) state_ = State::Done;  // the trailer fields themselves go unread
                return true;
            }
            case State::UntilClose: {
                AddBody(buffer_.size() - at_);
                return false;
            }
            case State::Done: return false;
        }
        return false;
    }

    void ParseStatusLine(const QByteArray& line) {
        // HTTP/1.x SP 3DIGIT SP reason; some servers leave out the blank before an empty reason.
        const bool ok = line.size() >= 12 && (line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) &&
                        std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }) &&
                        (line.size() == 12 || line[12] == ' ');
        if (!ok) {
            Fail(QStringLiteral("not an HTTP/1.1 status line: ") + QString::fromLatin1(line.left(40)));
            return;
        }
        status_ = line.mid(9, 3).toInt();
        reason_ = line.mid(13);
        headers_.clear();
        state_ = State::Headers;
    }

    void ParseHeader(const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
            // Folded lines and names with blanks included: they are how requests get smuggled.
            Fail(QStringLiteral("a malformed header line: ") + QString::fromLatin1(line.left(40)));
            return;
        }
        headers_.emplace_back(name, line.mid(colon + 1).trimmed());
    }

    void EndOfHead() {
        if (status_ >= 100 && status_ < 200) {
            // An interim answer (103 Early Hints and the like): the real one follows.
            if (status_ == 101) {
                Fail(QStringLiteral("the server switched protocols"));
                return;
            }
            state_ = State::StatusLine;
            return;
        }
        headDone_ = true;
        const QByteArray coding = Header("Transfer-Encoding").trimmed();
        const QList<QByteArray> lengths = Header("Content-Length").split(',');
        if (status_ == 204 || status_ == 304) {
            state_ = State::Done;
        } else if (!coding.isEmpty()) {
            if (coding.compare("chunked", Qt::CaseInsensitive) != 0) {
                Fail(QStringLiteral("an unsupported transfer coding: ") + QString::fromLatin1(coding.left(40)));
                return;
            }
            state_ = State::ChunkSize;
        } else if (!Header("Content-Length").isEmpty()) {
            std::optional<qint64> length;
            for (const QByteArray& each : lengths) {
                const std::optional<qint64> one = ParseContentLength(each.trimmed());
                if (!one || (length && *length != *one)) {
                    Fail(QStringLiteral("an unreadable Content-Length"));
                    return;
                }
                length = one;
            }
            if (*length > options_.maxBytes) {
                Fail(TooLarge(options_));
                return;
            }
            // Bytes past the declared length are not the document's; browsers drop them too.
            left_ = *length;
            state_ = left_ == 0 ? State::Done : State::Length;
        } else {
            state_ = State::UntilClose;
        }
    }

    const FetchOptions& options_;
    State state_ = State::StatusLine;
    QByteArray buffer_;
    qsizetype at_ = 0;        // what of buffer_ has been read
    qsizetype headSize_ = 0;  // bytes of the head so far, interim answers and trailers included
    qint64 left_ = 0;         // bytes of the chunk or body still to come
    bool headDone_ = false;
    int status_ = 0;
    QByteArray reason_;
    std::vector<std::pair<QByteArray, QByteArray>> headers_;
    QByteArray body_;
    std::optional<QString> failure_;
};

// The first of the proxies Qt's proxy settings give for url that we can talk through, as the
// network access manager picks it (a name in no_proxy or a loopback host gives NoProxy).
QNetworkProxy ProxyFor(const QUrl& url) {
    const bool tls = url.scheme() == u"https";
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        switch (proxy.type()) {
            case QNetworkProxy::NoProxy:
            case QNetworkProxy::HttpProxy:
            case QNetworkProxy::Socks5Proxy: return proxy;
            case QNetworkProxy::HttpCachingProxy:
                if (!tls) return proxy;  // it cannot tunnel
                break;
            default: break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// A plain http address through an HTTP proxy: the request goes to the proxy in absolute form.
// Tunnelling it with CONNECT instead would fail on most proxies, which tunnel to port 443 alone.
bool AsksProxyInAbsoluteForm(const QUrl& url, const QNetworkProxy& proxy) {
    return url.scheme() == u"http" &&
           (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy);
}

QByteArray RequestHead(const QUrl& url, const QNetworkProxy& proxy) {
    const bool absolute = AsksProxyInAbsoluteForm(url, proxy);
    QByteArray target;
    if (absolute) {
        QUrl whole = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        if (whole.path().isEmpty()) whole.setPath(QStringLiteral("/"));
        target = whole.toEncoded();
    } else {
        target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty()) target = "/";
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';  // an IPv6 address
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort) host += ':' + QByteArray::number(url.port());
    QByteArray credentials;
    if (absolute && !proxy.user().isEmpty())
        credentials =
            "Proxy-Authorization: Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    // The same User-Agent as the browser engine's fetches have always sent.
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + credentials +
           "User-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

// One request and its answer, without following a redirect; fails at deadline.
Hop FetchOnce(const QUrl& url, const FetchOptions& options, const QDeadlineTimer& deadline) {
    if (deadline.hasExpired()) throw FetchError(PastDeadline(options).toStdString());
    const bool tls = url.scheme() == u"https";
    std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    const QNetworkProxy proxy = ProxyFor(url);
    const bool absolute = AsksProxyInAbsoluteForm(url, proxy);
    // Through a tunnel (CONNECT or SOCKS5) the socket still talks to the server in the address, and
    // TLS checks that server's certificate and name; in absolute form we talk to the proxy itself.
    socket->setProxy(absolute ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    // Never the proxy's address with its credentials: only where it is.
    const QString through = proxy.type() == QNetworkProxy::NoProxy
                                ? QString()
                                : QStringLiteral("through the proxy %1:%2: ").arg(proxy.hostName()).arg(proxy.port());

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(options.idleTimeout);
    // The idle time-out alone lets a server that sends a byte now and then hold us for ever.
    QTimer overall;
    overall.setSingleShot(true);
    overall.setTimerType(Qt::PreciseTimer);
    overall.setInterval(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)));

    ResponseReader reader(options);
    std::optional<QString> failure;
    bool over = false;
    auto finish = [&] {
        if (over) return;
        over = true;
        idle.stop();
        overall.stop();
        socket->abort();
        loop.quit();
    };
    auto fail = [&](const QString& why) {
        if (!failure) failure = why;
        finish();
    };
    auto check = [&] {
        if (reader.failure())
            fail(*reader.failure());
        else if (reader.HeadDone() && !(reader.status() >= 200 && reader.status() <= 299) &&
                 !IsRedirect(reader.status()))
            finish();  // the status alone fails the fetch; its body does not matter
        else if (reader.Finished())
            finish();
    };
    auto read = [&] {
        if (over) return;
        idle.start();
        reader.Feed(socket->readAll());
        check();
    };
    auto endOfStream = [&] {
        if (over) return;
        reader.Feed(socket->readAll());
        reader.EndOfStream();
        check();
    };

    QObject::connect(&idle, &QTimer::timeout, &loop,
                     [&] { fail(QStringLiteral("nothing arrived for %1 ms").arg(options.idleTimeout.count())); });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] { fail(PastDeadline(options)); });
    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, read);
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, endOfStream);
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (over) return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            endOfStream();
            return;
        }
        QString why = through + socket->errorString();
        if (tls) {
            const QList<QSslError> errors = static_cast<QSslSocket*>(socket.get())->sslHandshakeErrors();
            for (const QSslError& e : errors) why += QStringLiteral("; ") + e.errorString();
        }
        fail(why);
    });
    const QByteArray request = RequestHead(url, proxy);
    auto send = [&] {
        idle.start();
        socket->write(request);
    };
    const QString host = url.host(QUrl::FullyEncoded);
    const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        QObject::connect(ssl, &QSslSocket::encrypted, &loop, send);
        // The name to check the certificate against, and sent as SNI.
        ssl->connectToHostEncrypted(host, port);
    } else {
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, send);
        if (absolute)
            socket->connectToHost(proxy.hostName(), proxy.port());
        else
            socket->connectToHost(host, port);
    }

    idle.start();
    if (!deadline.isForever()) overall.start();
    if (!over) loop.exec();

    if (!over) {
        // The loop was ended from outside: the application is quitting.
        socket->abort();
        throw ProgramClosing();
    }
    if (failure) throw FetchError(failure->toStdString());

    Hop hop;
    hop.status = reader.status();
    if (IsRedirect(hop.status)) {
        const QByteArray location = reader.Header("Location");
        if (location.isEmpty()) throw FetchError("a redirect without a Location header");
        hop.location = url.resolved(QUrl(QString::fromUtf8(location)));
        if (hop.location.isEmpty()) throw FetchError("a redirect without a Location header");
        return hop;
    }
    if (hop.status < 200 || hop.status > 299)
        throw FetchError(
            ((hop.status == 407 ? through : QString()) +
             QStringLiteral("HTTP status %1 %2").arg(hop.status).arg(QString::fromLatin1(reader.reason().left(80))))
                .toStdString());
    const QByteArray coding = reader.Header("Content-Encoding").trimmed();
    if (!coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0)
        throw FetchError("a compressed document (" + coding.left(40).toStdString() + ") although none was asked for");
    hop.contentType = reader.Header("Content-Type");
    hop.body = reader.TakeBody();
    return hop;
}

}  // namespace

QString Inet::OpenURL(const QString& address) {
    QUrl url(address);
    if (!url.isValid() || !IsWebScheme(url) || url.host().isEmpty())
        throw FetchError("not an http or https address: " + address.toStdString());

    const QDeadlineTimer deadline(options_.deadline, Qt::PreciseTimer);
    for (int redirects = 0;; ++redirects) {
        Hop hop = FetchOnce(url, options_, deadline);
        if (hop.location.isEmpty()) return DecodePage(hop.body, hop.contentType);
        // A page may send the browser on to another web page, never to a file or a program.
        if (!hop.location.isValid() || !IsWebScheme(hop.location))
            throw FetchError("a redirect to " + hop.location.toString().toStdString());
        if (redirects >= options_.maxRedirects)
            throw FetchError("more than " + std::to_string(options_.maxRedirects) + " redirects");
        url = hop.location;
    }
}

}  // namespace sorina::web
