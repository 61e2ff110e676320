// A small HTTP server on loopback for the fetch tests: every path answers with a canned reply;
// and a small HTTP proxy to reach it through.
// It runs on the test's own thread; the fetcher's local event loop drives it.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <chrono>
#include <memory>

namespace sorina::web::testing {

class TestHttpServer : public QObject {
public:
    struct Reply {
        // Status line and headers, each ending in CR LF; empty: the connection is
        // accepted and never answered.
        QByteArray head;
        QByteArray body;
        // The body goes out in this many pieces with this gap between them.
        int pieces = 1;
        std::chrono::milliseconds gap{0};
    };

    static Reply Page(const QByteArray& contentType, const QByteArray& body) {
        return {"HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
                body};
    }
    static Reply Status(int code, const QByteArray& reason) {
        const QByteArray body = "<html><body>" + reason + "</body></html>";
        return {"HTTP/1.1 " + QByteArray::number(code) + " " + reason +
                    "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
                body};
    }
    static Reply Redirect(int code, const QByteArray& location) {
        return {
            "HTTP/1.1 " + QByteArray::number(code) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n",
            {}};
    }
    static Reply Silent() { return {}; }
    // body goes out as it is, after a chunked transfer header: the test writes the chunks.
    static Reply Chunked(const QByteArray& contentType, const QByteArray& body) {
        return {"HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nTransfer-Encoding: chunked\r\n", body};
    }
    // reply's body one byte at a time with gap between them.
    static Reply Drip(Reply reply, std::chrono::milliseconds gap) {
        reply.pieces = static_cast<int>(reply.body.size());
        reply.gap = gap;
        return reply;
    }

    // Plain HTTP on address.
    bool Listen(const QHostAddress& address = QHostAddress::LocalHost) {
        Start(std::make_unique<QTcpServer>());
        return server_->listen(address, 0);
    }
    // HTTPS on 127.0.0.1 with tls's certificate and key; urlHost is the name Url() puts
    // in the address (the one the certificate is checked against).
    bool ListenTls(const QSslConfiguration& tls, const QString& urlHost) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(tls);
        Start(std::move(server));
        tls_ = true;
        urlHost_ = urlHost;
        return server_->listen(QHostAddress::LocalHost, 0);
    }
    QString Url(const QString& path) const {
        QString host = urlHost_;
        if (host.isEmpty())
            host = server_->serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                       ? "[" + server_->serverAddress().toString() + "]"
                       : server_->serverAddress().toString();
        return QStringLiteral("%1://%2:%3%4").arg(tls_ ? "https" : "http", host).arg(server_->serverPort()).arg(path);
    }
    quint16 Port() const { return server_->serverPort(); }
    void Route(const QByteArray& path, Reply reply) { routes_[path] = std::move(reply); }
    // The paths asked for, in order.
    const QList<QByteArray>& Requests() const { return requests_; }
    // The whole heads of the requests, in order.
    const QList<QByteArray>& RequestHeads() const { return heads_; }

private:
    void Start(std::unique_ptr<QTcpServer> server) {
        server_ = std::move(server);
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { Accept(); });
    }

    void Accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
                if (received->contains("\r\n\r\n")) return;  // answered already
                *received += socket->readAll();
                if (!received->contains("\r\n\r\n")) return;
                const QByteArray path = received->split(' ').value(1);
                requests_ << path;
                heads_ << received->left(received->indexOf("\r\n\r\n") + 4);
                Answer(socket, routes_.value(path, Status(404, "Not Found")));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void Answer(QTcpSocket* socket, const Reply& reply) {
        if (reply.head.isEmpty()) return;
        socket->write(reply.head + "Connection: close\r\n\r\n");
        const int pieces = std::max(reply.pieces, 1);
        const qsizetype size = (reply.body.size() + pieces - 1) / pieces;
        QPointer<QTcpSocket> guard(socket);
        for (int i = 0; i < pieces; ++i) {
            const QByteArray piece = reply.body.mid(i * size, size);
            const bool last = i == pieces - 1;
            auto send = [guard, piece, last] {
                if (!guard) return;
                guard->write(piece);
                if (last) guard->disconnectFromHost();
            };
            if (reply.gap.count() == 0)
                send();
            else
                QTimer::singleShot(reply.gap * i, this, send);
        }
    }

    std::unique_ptr<QTcpServer> server_ = std::make_unique<QTcpServer>();  // not listening yet
    bool tls_ = false;
    QString urlHost_;
    QMap<QByteArray, Reply> routes_;
    QList<QByteArray> requests_;
    QList<QByteArray> heads_;
};

// An HTTP and SOCKS5 proxy on 127.0.0.1 for the fetch tests. Whatever host a request names, it
// reaches the port named on 127.0.0.1: an absolute-form GET is passed on in origin form, a CONNECT
// or a SOCKS5 connect becomes a tunnel. It can ask for credentials (Basic, or SOCKS5's user name
// and password), or refuse every request (407, or no acceptable SOCKS5 method).
class TestProxy : public QObject {
public:
    bool Listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return server_.serverPort(); }
    // base64 of "user:password" the proxy asks for; empty: none asked for.
    void RequireCredentials(const QByteArray& basic) { basic_ = basic; }
    void AlwaysRefuseCredentials(bool refuse) { refuseAll_ = refuse; }
    // The first line of every request, in order; "SOCKS5 CONNECT host:port" for a SOCKS5 one.
    const QList<QByteArray>& RequestLines() const { return lines_; }
    // The whole heads of the HTTP requests (GET or CONNECT), in order.
    const QList<QByteArray>& RequestHeads() const { return heads_; }

    TestProxy() {
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] { Accept(); });
    }

private:
    void Accept() {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            client->setParent(this);
            auto received = std::make_shared<QByteArray>();
            auto upstream = std::make_shared<QPointer<QTcpSocket>>();
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, received, upstream] {
                if (*upstream) {
                    (*upstream)->write(client->readAll());
                    return;
                }
                *received += client->readAll();
                if (client->property("socks").toBool() || received->startsWith('\x05')) {
                    client->setProperty("socks", true);
                    Socks(client, *received, upstream);
                    return;
                }
                const qsizetype end = received->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = received->left(end + 4);
                const QByteArray rest = received->mid(end + 4);
                received->clear();
                lines_ << head.left(head.indexOf("\r\n"));
                heads_ << head;
                Handle(client, head, rest, upstream);
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    void Handle(QTcpSocket* client, const QByteArray& head, const QByteArray& rest,
                const std::shared_ptr<QPointer<QTcpSocket>>& upstream) {
        QByteArray authorization;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("proxy-authorization:")) authorization = line.mid(20).trimmed();
        if (refuseAll_ || (!basic_.isEmpty() && authorization != "Basic " + basic_)) {
            client->write(
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                "realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        const bool tunnel = words.value(0) == "CONNECT";
        const QUrl target(QString::fromLatin1(tunnel ? "http://" + words.value(1) : words.value(1)));
        QByteArray forward;
        if (!tunnel) {
            QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            forward = words.value(0) + ' ' + path + ' ' + words.value(2) + head.mid(head.indexOf("\r\n")) + rest;
        }
        Connect(client, static_cast<quint16>(target.port()),
                tunnel ? QByteArray("HTTP/1.1 200 Connection established\r\n\r\n") : QByteArray(),
                tunnel ? rest : forward, upstream);
    }

    // SOCKS5: greeting, then user name and password if asked for, then the connect request.
    // Consumes from received what it has read; waits while a step has not all arrived.
    void Socks(QTcpSocket* client, QByteArray& received, const std::shared_ptr<QPointer<QTcpSocket>>& upstream) {
        auto fail = [client](const QByteArray& answer) {
            client->write(answer);
            client->disconnectFromHost();
        };
        if (!client->property("greeted").toBool()) {
            if (received.size() < 2 || received.size() < 2 + static_cast<quint8>(received[1])) return;
            const QByteArray methods = received.mid(2, static_cast<quint8>(received[1]));
            received.remove(0, 2 + methods.size());
            const char wanted = basic_.isEmpty() ? '\x00' : '\x02';
            if (refuseAll_ || !methods.contains(wanted)) return fail(QByteArray("\x05\xff", 2));
            client->write(QByteArray("\x05", 1) + wanted);
            client->setProperty("greeted", true);
            client->setProperty("authenticated", basic_.isEmpty());
        }
        if (!client->property("authenticated").toBool()) {
            // 0x01, user name length, user name, password length, password
            if (received.size() < 2) return;
            const int userSize = static_cast<quint8>(received[1]);
            if (received.size() < 3 + userSize) return;
            const int passSize = static_cast<quint8>(received[2 + userSize]);
            if (received.size() < 3 + userSize + passSize) return;
            const QByteArray pair = received.mid(2, userSize) + ':' + received.mid(3 + userSize, passSize);
            received.remove(0, 3 + userSize + passSize);
            if (pair.toBase64() != basic_) return fail(QByteArray("\x01\x01", 2));
            client->write(QByteArray("\x01\x00", 2));
            client->setProperty("authenticated", true);
        }
        // 0x05, 0x01 (connect), 0x00, address type, address, port
        if (received.size() < 5) return;
        QByteArray host;
        qsizetype at = 4;
        switch (received[3]) {
            case '\x01':
                if (received.size() < 10) return;
                host = QHostAddress(qFromBigEndian<quint32>(received.constData() + 4)).toString().toLatin1();
                at = 8;
                break;
            case '\x03':
                if (received.size() < 7 + static_cast<quint8>(received[4])) return;
                host = received.mid(5, static_cast<quint8>(received[4]));
                at = 5 + host.size();
                break;
            default: return fail(QByteArray("\x05\x08\x00\x01\0\0\0\0\0\0", 10));
        }
        const quint16 port = qFromBigEndian<quint16>(received.constData() + at);
        const QByteArray rest = received.mid(at + 2);
        received.clear();
        lines_ << "SOCKS5 CONNECT " + host + ':' + QByteArray::number(port);
        Connect(client, port, QByteArray("\x05\x00\x00\x01\0\0\0\0\0\0", 10), rest, upstream);
    }

    // A connection to port on 127.0.0.1 piped to client: toClient goes back once it is made,
    // toServer is sent on, then whatever comes either way.
    void Connect(QTcpSocket* client, quint16 port, const QByteArray& toClient, const QByteArray& toServer,
                 const std::shared_ptr<QPointer<QTcpSocket>>& upstream) {
        auto* server = new QTcpSocket(client);
        server->setProxy(QNetworkProxy::NoProxy);
        *upstream = server;
        QPointer<QTcpSocket> guard(client);
        QObject::connect(server, &QTcpSocket::connected, this, [guard, server, toClient, toServer] {
            if (!guard) return;
            guard->write(toClient);
            server->write(toServer);
        });
        QObject::connect(server, &QTcpSocket::readyRead, this, [guard, server] {
            if (guard) guard->write(server->readAll());
        });
        QObject::connect(server, &QTcpSocket::disconnected, this, [guard] {
            if (guard) guard->disconnectFromHost();
        });
        QObject::connect(server, &QTcpSocket::errorOccurred, this, [guard](QAbstractSocket::SocketError error) {
            if (guard && error != QAbstractSocket::RemoteHostClosedError) guard->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, port);
    }

    QTcpServer server_;
    QByteArray basic_;
    bool refuseAll_ = false;
    QList<QByteArray> lines_;
    QList<QByteArray> heads_;
};

}  // namespace sorina::web::testing
