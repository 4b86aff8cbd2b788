#pragma once

#include <QHostAddress>
#include <QTcpSocket>

namespace qv::test {

// A loopback port that refuses connections for as long as this lives: it is
// bound, exclusively, and never listens. A port merely found free and closed
// again can be taken by another test's server in the meantime.
class RefusedPort {
public:
    RefusedPort() { socket_.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }
    bool ok() const { return socket_.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return socket_.localPort(); }

private:
    QTcpSocket socket_;
};

}  // namespace qv::test
