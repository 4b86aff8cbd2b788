/*
 * Takes PUTs over plain TCP sockets, reading each body in pieces and hashing it on the way. Every
 * socket has a Connection that switches between head and body: onReadable calls readHead until a
 * head is complete, then readBody until finishBody or a planned reset ends the PUT. The fault to
 * play is picked per bucket when the head is complete. A PUT whose head was accepted ends up in
 * received_, followed by putEnded, however it ends.
 */
#include "bucket_put_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace qv::server {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
const QString kPutPrefix = QStringLiteral("/put/");

}  // namespace

// The first header of that name wins, in any letter case. A missing header and one without a value
// both give an empty result.
QByteArray ReceivedPut::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) {
            return v;
        }
    }
    return {};
}

// The state of one socket. The head collects lines up to the blank one; the put, behaviour, kept
// bytes and hash belong to the current PUT and are set anew by readHead, so one connection can
// carry several PUTs in turn.
struct BucketPutServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray head;
    bool inBody = false;
    qint64 expected = 0;
    ReceivedPut put;
    PutBehaviour behaviour;
    QByteArray kept;
    bool keep = false;
    std::unique_ptr<QCryptographicHash> hash;
};

BucketPutServer::BucketPutServer(Store store, QObject* parent)
    : QObject(parent), store_(std::move(store)), listener_(std::make_unique<QTcpServer>()) {
    connect(listener_.get(), &QTcpServer::newConnection, this, &BucketPutServer::onConnection);
}

BucketPutServer::~BucketPutServer() {
    // The sockets go with the listener; their signals must not reach this
    // half-destroyed object.
    for (QTcpSocket* socket : connections_.keys()) {
        socket->disconnect(this);
    }
    connections_.clear();
}

// Loopback only, on a port the system picks, so port, origin and putUrl mean something only after
// this has succeeded.
bool BucketPutServer::listen() { return listener_->listen(QHostAddress::LocalHost, 0); }

bool BucketPutServer::isListening() const { return listener_->isListening(); }

quint16 BucketPutServer::port() const { return listener_->serverPort(); }

QString BucketPutServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString BucketPutServer::putUrl(const QString& bucket, const QString& key) const {
    return origin() + kPutPrefix + bucket + QLatin1Char('/') + key;
}

// Gives the fault for one PUT and uses up one of its times. With times = 2 the first PUT leaves 1,
// the second removes the entry and the third is normal; a negative count is never lowered.
PutBehaviour BucketPutServer::takeBehaviour(const QString& bucket) {
    auto it = behaviours_.find(bucket);
    if (it == behaviours_.end() || it->times == 0) {
        return {};
    }
    const PutBehaviour behaviour = *it;
    if (it->times > 0 && --it->times == 0) {
        behaviours_.erase(it);
    }
    return behaviour;
}

void BucketPutServer::onConnection() {
    // One signal can stand for several waiting connections, hence the loop.
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        connections_.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto c = connections_.take(socket);
            if (c && c->inBody) {
                received_.append(c->put);  // the client gave up halfway
                Q_EMIT putEnded();
            }
            // Deleted later, since the socket is still emitting the signal that runs this.
            socket->deleteLater();
        });
    }
}

void BucketPutServer::onReadable(QTcpSocket* socket) {
    const auto found = connections_.constFind(socket);
    if (found == connections_.constEnd()) {
        return;
    }
    // A copy of the pointer, not a reference into the map: an abort in readHead or readBody emits
    // disconnected at once, which removes the entry while the Connection is still in use.
    const std::shared_ptr<Connection> c = *found;
    while (socket->bytesAvailable() > 0 && socket->state() == QAbstractSocket::ConnectedState) {
        if (!c->inBody) {
            if (!readHead(*c)) {
                return;
            }
            // An empty body brings no further data to wait for, so the PUT ends here.
            if (c->expected == 0) {
                finishBody(*c);
            }
            continue;
        }
        readBody(*c);
    }
}

// Returns true once a head is complete and accepted, false when more data is needed or the request
// was refused. Partial lines stay in the socket's buffer until their end arrives.
bool BucketPutServer::readHead(Connection& c) {
    while (c.socket->canReadLine() && !c.inBody) {
        const QByteArray line = c.socket->readLine();
        c.head += line;
        if (line != "\r\n" && line != "\n") {
            continue;
        }
        const QList<QByteArray> lines = c.head.trimmed().split('\n');
        c.head.clear();
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        // The query is cut off before decoding, so an encoded question mark in a key, as in
        // "a%3Fb", stays part of the key.
        const QString path = QUrl::fromPercentEncoding(start.value(1).split('?').value(0));
        c.put = ReceivedPut{};
        bool lengthKnown = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray l = lines.at(i).trimmed();
            const int colon = l.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = l.left(colon).trimmed();
            const QByteArray value = l.mid(colon + 1).trimmed();
            c.put.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                c.expected = value.toLongLong(&lengthKnown);
            }
        }
        // A missing or unreadable length answers 411, whatever the method; a wrong method, path or
        // negative length answers 405. Such requests are not recorded and emit no putEnded.
        if (start.value(0) != "PUT" || !path.startsWith(kPutPrefix) || !lengthKnown || c.expected < 0) {
            answer(c.socket, lengthKnown ? 405 : 411, 0);
            c.socket->disconnectFromHost();
            return false;
        }
        const QString rest = path.mid(kPutPrefix.size());
        // Only the first segment is the bucket: "/put/avatars/a/b.png" gives the bucket "avatars"
        // and the key "a/b.png".
        c.put.bucket = rest.section(QLatin1Char('/'), 0, 0);
        c.put.key = rest.section(QLatin1Char('/'), 1);
        c.behaviour = takeBehaviour(c.put.bucket);
        c.keep = c.expected <= kKeptBytes;
        c.kept.clear();
        if (c.keep) {
            c.kept.reserve(c.expected);
        }
        c.hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
        c.inBody = true;
        return true;
    }
    if (c.head.size() > kMaxHeadBytes) {
        c.socket->abort();
    }
    return c.inBody;
}

void BucketPutServer::readBody(Connection& c) {
    // Never reads past this body, as the bytes after it belong to the next head. With a reset
    // after 1000 of 5000 bytes, count and hash cover exactly 1000.
    qint64 want = c.expected - c.put.bytes;
    if (c.behaviour.resetAfterBytes >= 0) {
        want = std::min(want, c.behaviour.resetAfterBytes - c.put.bytes);
    }
    const QByteArray chunk = c.socket->read(std::min<qint64>(want, 256 * 1024));
    c.put.bytes += chunk.size();
    c.hash->addData(chunk);
    if (c.keep) {
        c.kept.append(chunk);
    }
    if (c.behaviour.resetAfterBytes >= 0 && c.put.bytes >= c.behaviour.resetAfterBytes) {
        c.put.sha256 = c.hash->result().toHex();
        // Cleared before the abort, whose disconnected handler would otherwise record the same PUT
        // a second time.
        c.inBody = false;
        received_.append(c.put);
        c.socket->abort();
        Q_EMIT putEnded();
        return;
    }
    if (c.put.bytes >= c.expected) {
        finishBody(c);
    }
}

void BucketPutServer::finishBody(Connection& c) {
    c.inBody = false;
    c.put.sha256 = c.hash->result().toHex();
    // Recorded with status 0 and not stored; the connection stays open until the client closes it.
    if (c.behaviour.hang) {
        received_.append(c.put);
        Q_EMIT putEnded();
        return;
    }
    int status = c.behaviour.refuseStatus != 0 ? c.behaviour.refuseStatus : 200;
    // A refused body is not stored. One above kKeptBytes is still answered with 200, but only its
    // count and hash remain.
    if (status == 200 && c.keep) {
        store_(c.put.bucket, c.put.key, c.kept, c.put.header("content-type"));
    }
    // Frees the body now, because the Connection lives on as long as its socket.
    c.kept = QByteArray();
    c.put.status = status;
    received_.append(c.put);
    // With a delay this only starts a timer, so putEnded is emitted before the answer is written.
    answer(c.socket, status, c.behaviour.delayMs);
    Q_EMIT putEnded();
}

void BucketPutServer::answer(QTcpSocket* socket, int status, int delayMs) {
    const QByteArray body = status == 200 ? QByteArray() : QByteArray("<Error>") + reasonPhrase(status) + "</Error>";
    const QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                             "\r\nContent-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
                             "\r\n\r\n" + body;
    // The socket may be gone when the timer fires; the guarded pointer is then null and nothing is
    // written.
    QPointer<QTcpSocket> target(socket);
    const auto write = [target, bytes] {
        if (target && target->state() == QAbstractSocket::ConnectedState) {
            target->write(bytes);
        }
    };
    if (delayMs > 0) {
        QTimer::singleShot(delayMs, this, write);
    } else {
        write();
    }
}

}  // namespace qv::server
