#include "web/inet.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "web/page_charset.h"
#include "engine/run.h"

namespace sorina::web {

namespace {

bool IsWebScheme(const QUrl& url) {
    return url.scheme() == u"http" || url.scheme() == u"https";
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

struct Hop {
    int status = 0;
    QUrl location;  // empty unless the answer is a redirect
    QByteArray contentType;
    QByteArray body;
};

QString PastDeadline(const FetchOptions& options) {
    return QStringLiteral("the document was not whole after %1 ms").arg(options.deadline.count());
}

// One request and its answer, without following a redirect; fails at deadline.
Hop FetchOnce(QNetworkAccessManager& manager, const QUrl& url, const FetchOptions& options,
              const QDeadlineTimer& deadline) {
    if (deadline.hasExpired()) throw FetchError(PastDeadline(options).toStdString());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);  // ours below restarts with every piece that arrives

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(options.idleTimeout);
    // The idle time-out alone lets a server that sends a byte now and then hold us for ever.
    QTimer overall;
    overall.setSingleShot(true);
    overall.setTimerType(Qt::PreciseTimer);
    overall.setInterval(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT_MAX)));

    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(request));
    Hop hop;
    std::optional<QString> failure;
    auto fail = [&](const QString& why) {
        if (failure) return;
        failure = why;
        reply->abort();
    };
    auto tooLarge = [&] {
        fail(QStringLiteral("the document is larger than %1 bytes").arg(options.maxBytes));
    };

    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("nothing arrived for %1 ms").arg(options.idleTimeout.count()));
    });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] { fail(PastDeadline(options)); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options.maxBytes) tooLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        if (failure) return;
        if (reply->bytesAvailable() > options.maxBytes - hop.body.size()) {
            tooLarge();
            return;
        }
        hop.body += reply->readAll();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&] { idle.start(); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    idle.start();
    if (!deadline.isForever()) overall.start();
    if (!reply->isFinished()) loop.exec();

    if (!reply->isFinished()) {
        // The loop was ended from outside: the application is quitting.
        reply->abort();
        throw ProgramClosing();
    }
    if (failure) throw FetchError(failure->toStdString());
    if (reply->bytesAvailable() > 0) {
        if (reply->bytesAvailable() > options.maxBytes - hop.body.size())
            throw FetchError("the document is too large");
        hop.body += reply->readAll();
    }

    // Before the redirect: a transfer cut short is a failure whatever its status.
    if (reply->error() != QNetworkReply::NoError)
        throw FetchError(reply->errorString().toStdString());
    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (IsRedirect(hop.status)) {
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (!target.isValid() || target.toUrl().isEmpty())
            throw FetchError("a redirect without a Location header");
        hop.location = url.resolved(target.toUrl());
        return hop;
    }
    if (hop.status < 200 || hop.status > 299)
        throw FetchError(QStringLiteral("HTTP status %1").arg(hop.status).toStdString());
    hop.contentType = reply->rawHeader("Content-Type");
    return hop;
}

}  // namespace

QString Inet::OpenURL(const QString& address) {
    QUrl url(address);
    if (!url.isValid() || !IsWebScheme(url) || url.host().isEmpty())
        throw FetchError("not an http or https address: " + address.toStdString());

    const QDeadlineTimer deadline(options_.deadline, Qt::PreciseTimer);
    QNetworkAccessManager manager;
    for (int redirects = 0;; ++redirects) {
        Hop hop = FetchOnce(manager, url, options_, deadline);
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
