#include "web/inet.h"

#include <curl/curl.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "web/page_charset.h"

namespace sorina::web {

namespace {

using Clock = std::chrono::steady_clock;

// One line of the head or of the trailers; a longer one is no honest server's.
constexpr qsizetype kMaxLine = 8 * 1024;
// The whole head, status line and headers together (trailers share it).
constexpr qsizetype kMaxHead = 64 * 1024;

bool IsWebScheme(const QUrl& url) { return url.scheme() == u"http" || url.scheme() == u"https"; }

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An address as a message may show it: never with its user name and password.
QString Shown(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo); }

QString PastDeadline(const FetchOptions& options) {
    return QStringLiteral("the document was not whole after %1 ms").arg(options.deadline.count());
}

QString TooLarge(const FetchOptions& options) {
    return QStringLiteral("the document is larger than %1 bytes").arg(options.maxBytes);
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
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

struct Hop {
    int status = 0;
    QUrl location;  // empty unless the answer is a redirect
    QByteArray contentType;
    QByteArray body;
};

// The first of the proxies Qt's proxy settings give for url (the environment's or the
// desktop's) that we can talk through, as the network access manager picks it (a name in
// no_proxy or a loopback host gives NoProxy).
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

// The certificates a server may be vouched for by: the system's, and any the program's TLS
// settings add to them (Qt loads the system's only on demand, so its list holds just those).
QByteArray TrustedCertificatesPem() {
    QByteArray pem;
    for (const QSslCertificate& cert : QSslConfiguration::systemCaCertificates()) pem += cert.toPem();
    for (const QSslCertificate& cert : QSslConfiguration::defaultConfiguration().caCertificates()) pem += cert.toPem();
    return pem;
}

void InitialiseCurl() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) throw FetchError(std::string("libcurl: ") + curl_easy_strerror(initialised));
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One request and its answer, without following a redirect. libcurl reads the framing and
// finds a body cut short; the head it hands over line by line is held here to the rules the
// answers of a page's server must keep, which libcurl lets pass.
// Run() works on its own thread; the rest is the caller's, before Run() and after it.
class Transfer {
public:
    Transfer(const FetchOptions& options, const QDeadlineTimer& deadline) : options_(options), deadline_(deadline) {}

    // Everything but the options of the address and its proxy; false if libcurl is short of memory.
    bool Open() {
        easy_.reset(curl_easy_init());
        multi_.reset(curl_multi_init());
        if (!easy_ || !multi_) return false;
        errors_[0] = '\0';
        CURL* e = easy_.get();
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errors_);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // A page may send the browser on to another web page, never to a file or a program;
        // redirects are followed by OpenURL, one request at a time, each with its own proxy.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        // The bytes as they arrive: no compression is asked for, none is undone.
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBytes));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // The same User-Agent as the browser engine's fetches have always sent, and nothing
        // more than the request has always said.
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/5.0");
        curl_slist* list = nullptr;
        for (const char* header : {"Accept:", "Accept-Encoding: identity", "Connection: close", "Proxy-Connection:"}) {
            curl_slist* more = curl_slist_append(list, header);
            if (!more) {
                curl_slist_free_all(list);
                return false;
            }
            list = more;
        }
        headers_.reset(list);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());
        curl_easy_setopt(e, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::HeaderCallback);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::WriteCallback);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        return true;
    }

    CURL* easy() const { return easy_.get(); }

    // Runs the request to its end, a failure of ours, the idle time-out, the deadline or Cancel().
    void Run() {
        CURLM* multi = multi_.get();
        if (curl_multi_add_handle(multi, easy_.get()) != CURLM_OK) {
            Fail(QStringLiteral("libcurl could not start the request"));
            return;
        }
        lastArrival_ = Clock::now();
        const auto idle = std::chrono::duration_cast<Clock::duration>(options_.idleTimeout);
        for (;;) {
            int running = 0;
            const CURLMcode performed = curl_multi_perform(multi, &running);
            if (performed != CURLM_OK) {
                Fail(QString::fromLatin1(curl_multi_strerror(performed)));
                break;
            }
            if (running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left))
                    if (message->msg == CURLMSG_DONE) result_ = message->data.result;
                break;
            }
            if (cancelled_.load() || failure_ || stoppedAtStatus_) break;
            if (deadline_.hasExpired()) {
                Fail(PastDeadline(options_));
                break;
            }
            const Clock::duration quiet = Clock::now() - lastArrival_;
            if (quiet >= idle) {
                Fail(QStringLiteral("nothing arrived for %1 ms").arg(options_.idleTimeout.count()));
                break;
            }
            const qint64 untilDeadline = deadline_.isForever() ? 1000 : deadline_.remainingTime();
            const qint64 wait = std::min<qint64>(
                {std::chrono::ceil<std::chrono::milliseconds>(idle - quiet).count(), untilDeadline, 1000});
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<qint64>(wait, 1)), nullptr);
            if (cancelled_.load()) break;
        }
        curl_multi_remove_handle(multi, easy_.get());
    }

    // From any thread: Run() ends soon after.
    void Cancel() {
        cancelled_.store(true);
        curl_multi_wakeup(multi_.get());
    }

    // After Run(): the answer, or FetchError with why there is none. through names the proxy.
    Hop Answer(const QUrl& url, const QString& through) {
        if (failure_) throw FetchError(failure_->toStdString());
        if (stoppedAtStatus_ || result_ == CURLE_OK) {
            Hop hop;
            hop.status = status_;
            if (IsRedirect(status_)) {
                const QByteArray location = Header("Location");
                if (location.isEmpty()) throw FetchError("a redirect without a Location header");
                hop.location = url.resolved(QUrl(QString::fromUtf8(location)));
                if (hop.location.isEmpty()) throw FetchError("a redirect without a Location header");
                return hop;
            }
            if (status_ < 200 || status_ > 299)
                throw FetchError(((status_ == 407 ? through : QString()) +
                                  QStringLiteral("HTTP status %1 %2").arg(status_).arg(QString::fromLatin1(reason_)))
                                     .toStdString());
            hop.contentType = Header("Content-Type");
            hop.body = std::move(body_);
            return hop;
        }
        throw FetchError(CurlFailure(url, through).toStdString());
    }

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const auto bytes = static_cast<qsizetype>(size * count);
        transfer->lastArrival_ = Clock::now();
        transfer->OnHeaderLine(QByteArrayView(data, bytes));
        return transfer->failure_ || transfer->stoppedAtStatus_ ? 0 : size * count;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const auto bytes = static_cast<qsizetype>(size * count);
        transfer->lastArrival_ = Clock::now();
        if (bytes > transfer->options_.maxBytes - transfer->body_.size()) transfer->Fail(TooLarge(transfer->options_));
        if (transfer->failure_) return bytes == 0 ? 1 : 0;
        transfer->body_.append(data, bytes);
        return size * count;
    }

    void Fail(const QString& why) {
        if (!failure_) failure_ = why;
    }

    void OnHeaderLine(QByteArrayView raw) {
        QByteArrayView line = raw;
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.size() > kMaxLine) return Fail(QStringLiteral("a line longer than %1 bytes").arg(kMaxLine));
        if (line.contains('\r') || line.contains('\0'))
            return Fail(QStringLiteral("a stray control character in the answer's framing"));
        headSize_ += raw.size();
        if (headSize_ > kMaxHead)
            return Fail(QString::fromLatin1(headDone_ ? "head and trailers larger than %1 bytes"
                                                      : "a head larger than %1 bytes")
                            .arg(kMaxHead));
        if (headDone_) return;  // a trailer: counted, not read
        if (expectStatus_) return OnStatusLine(line.toByteArray());
        if (line.isEmpty()) return OnEndOfHead();
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), IsTokenChar))
            // Folded lines and names with blanks included: they are how requests get smuggled.
            return Fail(QStringLiteral("a malformed header line: ") + QString::fromLatin1(line.first(std::min<qsizetype>(line.size(), 40))));
        headers_in_.emplace_back(name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray());
    }

    void OnStatusLine(const QByteArray& line) {
        // HTTP/1.x SP 3DIGIT SP reason; some servers leave out the blank before an empty reason.
        const bool ok = line.size() >= 12 && (line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) &&
                        std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }) &&
                        (line.size() == 12 || line[12] == ' ');
        if (!ok) return Fail(QStringLiteral("not an HTTP/1.1 status line: ") + QString::fromLatin1(line.first(std::min<qsizetype>(line.size(), 40))));
        status_ = line.mid(9, 3).toInt();
        reason_ = line.mid(13, 80);
        headers_in_.clear();
        expectStatus_ = false;
    }

    void OnEndOfHead() {
        if (status_ >= 100 && status_ < 200) {
            // An interim answer (103 Early Hints and the like): the real one follows.
            if (status_ == 101) return Fail(QStringLiteral("the server switched protocols"));
            expectStatus_ = true;
            return;
        }
        headDone_ = true;
        const QByteArray coding = Header("Transfer-Encoding").trimmed();
        if (!coding.isEmpty()) {
            if (coding.compare("chunked", Qt::CaseInsensitive) != 0)
                return Fail(QStringLiteral("an unsupported transfer coding: ") + QString::fromLatin1(coding.left(40)));
        } else if (const QByteArray lengths = Header("Content-Length"); !lengths.isEmpty()) {
            std::optional<qint64> length;
            for (const QByteArray& each : lengths.split(',')) {
                const std::optional<qint64> one = ParseContentLength(each.trimmed());
                if (!one || (length && *length != *one)) return Fail(QStringLiteral("an unreadable Content-Length"));
                length = one;
            }
            if (*length > options_.maxBytes) return Fail(TooLarge(options_));
        }
        if (!(status_ >= 200 && status_ <= 299) && !IsRedirect(status_)) {
            stoppedAtStatus_ = true;  // the status alone fails the fetch; its body does not matter
            return;
        }
        const QByteArray encoding = Header("Content-Encoding").trimmed();
        if (status_ <= 299 && !encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
            Fail(QStringLiteral("a compressed document (%1) although none was asked for")
                     .arg(QString::fromLatin1(encoding.left(40))));
    }

    QByteArray Header(QByteArrayView name) const {
        QByteArray joined;
        for (const auto& [key, value] : headers_in_) {
            if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
            if (!joined.isEmpty()) joined += ", ";
            joined += value;
        }
        return joined;
    }

    // Why libcurl ended the request, in the words the fetch has always used where it has them.
    QString CurlFailure(const QUrl& url, const QString& through) const {
        const QString detail = QString::fromUtf8(errors_[0] ? errors_ : curl_easy_strerror(result_));
        long connectCode = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
        long proxyError = CURLPX_OK;
        curl_easy_getinfo(easy_.get(), CURLINFO_PROXY_ERROR, &proxyError);
        long osError = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osError);
        switch (result_) {
            case CURLE_PARTIAL_FILE:
            case CURLE_GOT_NOTHING: return QStringLiteral("Connection closed before the document was whole");
            case CURLE_FILESIZE_EXCEEDED: return TooLarge(options_);
            case CURLE_OPERATION_TIMEDOUT: return PastDeadline(options_);
            case CURLE_COULDNT_RESOLVE_HOST:
                return QStringLiteral("Host %1 not found").arg(url.host(QUrl::FullyDecoded));
            case CURLE_COULDNT_RESOLVE_PROXY: return through + QStringLiteral("Proxy host not found");
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_UNSUPPORTED_PROTOCOL:
                // What libcurl refuses before it hands the line over.
                return (expectStatus_ ? QStringLiteral("not an HTTP/1.1 status line (%1)")
                                      : QStringLiteral("a malformed header line (%1)"))
                    .arg(detail);
            case CURLE_RECV_ERROR:
                // libcurl's words for the chunked framing it refuses.
                if (detail.contains(u"hexadecimal")) return QStringLiteral("an unreadable chunk size (%1)").arg(detail);
                // Its trailers have a cap of their own, which comes first.
                if (detail.contains(u"Out of memory in chunked"))
                    return QStringLiteral("head and trailers larger than %1 bytes (%2)").arg(kMaxHead).arg(detail);
                if (detail.contains(u"chunked")) return QStringLiteral("a chunk not followed by CR LF (%1)").arg(detail);
                break;
            case CURLE_PROXY:
                switch (proxyError) {
                    case CURLPX_NO_AUTH:
                    case CURLPX_USER_REJECTED:
                    case CURLPX_SEND_AUTH:
                    case CURLPX_RECV_AUTH:
                    case CURLPX_LONG_USER:
                    case CURLPX_LONG_PASSWD:
                        return through + QStringLiteral("Proxy authentication failed (%1)").arg(detail);
                    default: break;
                }
                break;
            default: break;
        }
        if (connectCode == 407)
            return through + QStringLiteral("Authentication required: the proxy refused the tunnel with HTTP status 407");
        QString why = through + detail;
        // "Couldn't connect to server" says less than the system's reason.
        if (osError != 0) {
            const QString system = QString::fromLocal8Bit(std::strerror(static_cast<int>(osError)));
            if (!why.contains(system)) why += QStringLiteral(" (%1)").arg(system);
        }
        return why;
    }

    const FetchOptions& options_;
    const QDeadlineTimer deadline_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<curl_slist, ListDeleter> headers_;
    char errors_[CURL_ERROR_SIZE] = {};
    std::atomic<bool> cancelled_{false};

    // Written by Run() on its thread.
    Clock::time_point lastArrival_;
    CURLcode result_ = CURLE_OK;
    std::optional<QString> failure_;  // our own reason to end the request
    bool stoppedAtStatus_ = false;
    bool expectStatus_ = true;
    bool headDone_ = false;
    qsizetype headSize_ = 0;  // the head's bytes so far, interim answers and trailers included
    int status_ = 0;
    QByteArray reason_;
    std::vector<std::pair<QByteArray, QByteArray>> headers_in_;
    QByteArray body_;
};

// Gives libcurl the proxy Qt's settings name for url; returns how a message names it (never
// with its credentials: only where it is).
QString UseProxy(CURL* easy, const QUrl& url) {
    const QNetworkProxy proxy = ProxyFor(url);
    // Empty: no proxy at all, whatever libcurl would read from the environment itself.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (proxy.type() == QNetworkProxy::NoProxy) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return {};
    }
    QString host = proxy.hostName();
    if (host.contains(u':')) host = u'[' + host + u']';  // an IPv6 address
    curl_easy_setopt(easy, CURLOPT_PROXY, host.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxy.port()));
    if (proxy.type() == QNetworkProxy::Socks5Proxy) {
        // The server's name goes to the proxy, which resolves it, as Qt's SOCKS5 does.
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5_HOSTNAME));
        curl_easy_setopt(easy, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
    } else {
        // http in absolute form; https through a CONNECT tunnel, in which TLS checks the
        // certificate and name of the server in the address, not the proxy's.
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    if (!proxy.user().isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
    }
    return QStringLiteral("through the proxy %1:%2: ").arg(proxy.hostName()).arg(proxy.port());
}

// Runs transfer on a thread of its own while the caller's events go on in a local event loop;
// an end of that loop from outside (the application quitting) cancels the request.
void RunWhileEventsGoOn(Transfer& transfer) {
    QEventLoop loop;
    QObject notifier;  // before the loop goes: a finish posted to it is dropped with it
    std::atomic<bool> done{false};
    std::thread worker([&] {
        transfer.Run();
        done.store(true);
        QMetaObject::invokeMethod(&notifier, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done.load()) loop.exec();
    if (!done.load()) {
        transfer.Cancel();
        worker.join();
        throw ProgramClosing();
    }
    worker.join();
}

Hop FetchOnce(const QUrl& url, const FetchOptions& options, const QDeadlineTimer& deadline,
              const QByteArray& trustedPem) {
    if (deadline.hasExpired()) throw FetchError(PastDeadline(options).toStdString());
    Transfer transfer(options, deadline);
    if (!transfer.Open()) throw FetchError("libcurl is out of memory");
    CURL* easy = transfer.easy();
    // User name and password in the address go nowhere: no Authorization was ever sent.
    const QByteArray address = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_blob trusted{const_cast<char*>(trustedPem.constData()), static_cast<size_t>(trustedPem.size()),
                      CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &trusted);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    const QString through = UseProxy(easy, url);
    RunWhileEventsGoOn(transfer);
    return transfer.Answer(url, through);
}

}  // namespace

QString Inet::OpenURL(const QString& address) {
    QUrl url(address);
    if (!url.isValid() || !IsWebScheme(url) || url.host().isEmpty())
        throw FetchError("not an http or https address" +
                         (url.isValid() && !url.host().isEmpty() ? ": " + Shown(url).toStdString() : std::string()));

    InitialiseCurl();
    const QByteArray trusted = TrustedCertificatesPem();
    const QDeadlineTimer deadline(options_.deadline, Qt::PreciseTimer);
    for (int redirects = 0;; ++redirects) {
        Hop hop = FetchOnce(url, options_, deadline, trusted);
        if (hop.location.isEmpty()) return DecodePage(hop.body, hop.contentType);
        // A page may send the browser on to another web page, never to a file or a program.
        if (!hop.location.isValid() || !IsWebScheme(hop.location))
            throw FetchError("a redirect to " + Shown(hop.location).toStdString());
        if (redirects >= options_.maxRedirects)
            throw FetchError("more than " + std::to_string(options_.maxRedirects) + " redirects");
        url = hop.location;
    }
}

}  // namespace sorina::web
