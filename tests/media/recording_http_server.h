#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace qv::test {

// A bare HTTP server on loopback that counts the requests it gets and
// answers each with one canned behaviour: a small body, a redirect, or a
// body that never ends (written in chunks for as long as the client
// reads, the way a hostile host would fill a disk).
class RecordingHttpServer : public QObject {
public:
    enum class Mode { smallBody, redirect, endlessBody, announcedHugeBody };

    explicit RecordingHttpServer(Mode mode = Mode::smallBody) : mode_(mode) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections_;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onRequest(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QString url(const QString& path) const { return origin() + path; }
    int requests() const { return requests_; }
    // Every connection, whether or not a request came over it (a TLS
    // hello never completes one here).
    int connections() const { return connections_; }
    qint64 bytesSent() const { return sent_; }
    void setRedirectTarget(const QString& target) { redirectTarget_ = target.toUtf8(); }

private:
    void onRequest(QTcpSocket* s) {
        buffer_ += s->readAll();
        if (!buffer_.contains("\r\n\r\n")) {
            return;
        }
        buffer_.clear();
        ++requests_;
        switch (mode_) {
            case Mode::smallBody:
                s->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5\r\nConnection: "
                    "close\r\n\r\nhello");
                s->disconnectFromHost();
                break;
            case Mode::redirect:
                s->write("HTTP/1.1 302 Found\r\nLocation: " + redirectTarget_ +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
                break;
            case Mode::announcedHugeBody:
                s->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 2147483648\r\n\r\n");
                pump(s);
                break;
            case Mode::endlessBody:
                // No length: the body ends only when the connection does.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n");
                pump(s);
                break;
        }
    }
    // Keeps about 1 MiB in flight, topped up as the client reads.
    void pump(QTcpSocket* s) {
        static const QByteArray chunk(256 * 1024, 'z');
        QPointer<QTcpSocket> guard(s);
        const auto top = [this, guard] {
            while (guard && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < 1024 * 1024 &&
                   sent_ < kMaxBody) {
                guard->write(chunk);
                sent_ += chunk.size();
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, this, top);
        top();
    }

    static constexpr qint64 kMaxBody = 2LL * 1024 * 1024 * 1024;
    QTcpServer server_;
    Mode mode_;
    QByteArray buffer_;
    QByteArray redirectTarget_;
    int requests_ = 0;
    int connections_ = 0;
    qint64 sent_ = 0;
};

}  // namespace qv::test
