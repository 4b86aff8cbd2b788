#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "server_http.h"

class QTcpServer;
class QTcpSocket;

namespace qv::server {

// How a bucket takes PUTs: normally, or with a fault. times counts the PUTs
// the fault still applies to (-1: all); a spent fault leaves normal PUTs.
struct PutBehaviour {
    int refuseStatus = 0;         // answered once the whole body has arrived
    qint64 resetAfterBytes = -1;  // close the connection after this much body
    int delayMs = 0;              // hold the answer back
    bool hang = false;            // take the body, never answer
    int times = -1;
};

// One PUT the server took (or refused), for tests to read back.
struct ReceivedPut {
    QString bucket;
    QString key;
    HeaderList headers;
    qint64 bytes = 0;   // body bytes received
    QByteArray sha256;  // of the body received
    int status = 0;     // 0: no answer (reset, hang)

    QByteArray header(const QByteArray& name) const;
};

// The object-storage upload side: PUTs to pre-signed URLs, on a listener of
// its own, so that a body is streamed in pieces rather than held whole by
// the HTTP parser (a 20 GiB file must not pass through memory). A body of up
// to kKeptBytes becomes an object that "/oss/<bucket>/<key>" serves; a
// larger one is counted and hashed only. URLs: "<origin>/put/<bucket>/<key>".
class BucketPutServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kKeptBytes = 64LL * 1024 * 1024;

    // store(bucket, key, bytes, content type): where a kept body goes.
    using Store = std::function<void(const QString&, const QString&, const QByteArray&, const QByteArray&)>;
    explicit BucketPutServer(Store store, QObject* parent = nullptr);
    ~BucketPutServer() override;

    bool listen();
    bool isListening() const;
    quint16 port() const;
    QString origin() const;
    QString putUrl(const QString& bucket, const QString& key) const;

    void setBehaviour(const QString& bucket, PutBehaviour behaviour) { behaviours_.insert(bucket, behaviour); }
    void clearBehaviours() { behaviours_.clear(); }
    const QList<ReceivedPut>& received() const { return received_; }
    void clearReceived() { received_.clear(); }

Q_SIGNALS:
    // A PUT ended (answered, refused or reset).
    void putEnded();

private:
    struct Connection;
    void onConnection();
    void onReadable(QTcpSocket* socket);
    bool readHead(Connection& c);
    void readBody(Connection& c);
    void finishBody(Connection& c);
    void answer(QTcpSocket* socket, int status, int delayMs);
    PutBehaviour takeBehaviour(const QString& bucket);

    Store store_;
    std::unique_ptr<QTcpServer> listener_;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
    QHash<QString, PutBehaviour> behaviours_;
    QList<ReceivedPut> received_;
};

}  // namespace qv::server
