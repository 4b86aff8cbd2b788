#pragma once

// A TCP relay on loopback that can stall like a network that has gone
// quiet: while stalled nothing passes in either direction and a side's close
// is held back too; once it flows again, what was held goes on in order and
// a held close follows its bytes, as TCP delivers what was sent before a FIN.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace qv::test {

class StallingProxy {
public:
    StallingProxy() = default;
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;
    ~StallingProxy() {
        // Quiet first: a socket's destructor closes it, and its close would
        // otherwise reach the relay's handlers, which touch the other side
        // while it is being destroyed too.
        for (const auto& link : links_) {
            for (QTcpSocket* socket : {link->downstream.data(), link->upstream.data()}) {
                if (socket) QObject::disconnect(socket, nullptr, nullptr, nullptr);
            }
        }
        for (const auto& link : links_) {
            delete link->downstream;
            delete link->upstream;
        }
    }

    // Listens on a free loopback port and relays each connection to the
    // upstream port; false when it cannot listen.
    bool start(quint16 upstreamPort) {
        upstreamPort_ = upstreamPort;
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }
    int connectionsAccepted() const { return accepted_; }

    void setStalled(bool stalled) {
        stalled_ = stalled;
        if (!stalled_) {
            for (const auto& link : links_) flush(*link);
        }
    }

    // The connections open now stay stalled after the network flows again,
    // until released: a new route heals while the old one still holds what
    // was sent on it, so that the old bytes arrive after the new
    // connection's own traffic.
    void holdOpenLinks() {
        for (const auto& link : links_) link->held = true;
    }
    void releaseHeldLinks() {
        for (const auto& link : links_) {
            link->held = false;
            flush(*link);
        }
    }

private:
    struct Side {
        QByteArray held;      // bytes read from this side, not yet passed on
        bool closed = false;  // this side has closed; the other follows once flushed
    };
    struct Link {
        QPointer<QTcpSocket> downstream;  // the client's socket
        QPointer<QTcpSocket> upstream;    // ours to the server
        Side fromDown;
        Side fromUp;
        bool upstreamConnected = false;
        bool held = false;  // stalled on its own (holdOpenLinks)
    };

    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++accepted_;
            auto link = std::make_shared<Link>();
            link->downstream = socket;
            link->upstream = new QTcpSocket;
            Link* raw = link.get();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, raw] {
                raw->fromDown.held += raw->downstream->readAll();
                flush(*raw);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, raw] {
                raw->fromDown.closed = true;
                flush(*raw);
            });
            QObject::connect(raw->upstream, &QTcpSocket::connected, raw->upstream, [this, raw] {
                raw->upstreamConnected = true;
                flush(*raw);
            });
            QObject::connect(raw->upstream, &QTcpSocket::readyRead, raw->upstream, [this, raw] {
                raw->fromUp.held += raw->upstream->readAll();
                flush(*raw);
            });
            QObject::connect(raw->upstream, &QTcpSocket::disconnected, raw->upstream, [this, raw] {
                raw->fromUp.closed = true;
                flush(*raw);
            });
            links_.append(link);
            raw->upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
        }
    }

    void flush(Link& link) {
        if (stalled_ || link.held) return;
        if (link.upstreamConnected && link.upstream) {
            pass(link.fromDown, link.upstream);
        }
        if (link.downstream) {
            pass(link.fromUp, link.downstream);
        }
    }
    static void pass(Side& from, QTcpSocket* to) {
        if (!from.held.isEmpty() && to->state() == QAbstractSocket::ConnectedState) {
            to->write(from.held);
            from.held.clear();
        }
        if (from.closed && from.held.isEmpty() && to->state() == QAbstractSocket::ConnectedState) {
            to->disconnectFromHost();  // after what was written has gone
        }
    }

    QTcpServer server_;
    QList<std::shared_ptr<Link>> links_;
    quint16 upstreamPort_ = 0;
    bool stalled_ = false;
    int accepted_ = 0;
};

}  // namespace qv::test
