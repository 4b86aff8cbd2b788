#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <functional>
#include <memory>

#include "rtc_credentials.h"

class QTimer;
class QUdpSocket;
class QWebSocket;
class QWebSocketServer;

namespace qv::server {

// The real-time rooms: a control WebSocket per member (under "/rtc" of the
// real-time side, or a listener of its own) and one UDP port that forwards
// each anchor's media to the room's other members. Admits a member only with
// the credential this server issued for that user and room. 127.0.0.1 only.
class RtcRoomRelay : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/rtc";

    explicit RtcRoomRelay(const RtcCredentials& credentials, QObject* parent = nullptr);
    ~RtcRoomRelay() override;

    // Binds the UDP port; with wsPort >= 0 also a control listener of its
    // own (0: any free port). False when a port is taken.
    bool start(int wsPort = -1);
    quint16 udpPort() const;
    // "ws://127.0.0.1:<port>/rtc" of its own listener.
    QString url() const;
    // A control socket the real-time side accepted under kPath.
    void acceptSocket(QWebSocket* socket);

    int memberCount(quint32 roomId) const;
    // Fault switches, by user id in a room.
    void setDropShare(quint32 roomId, const QString& userId, double share);
    void setCut(quint32 roomId, const QString& userId, bool cut);
    void kick(quint32 roomId, const QString& userId);
    // Who may publish (be an anchor) in a room; without a gate everyone.
    using PublishGate = std::function<bool(quint32 roomId, const QString& userId)>;
    void setPublishGate(PublishGate gate) { publishGate_ = std::move(gate); }
    // Back to the audience: what he sends reaches no one any more.
    void demote(quint32 roomId, const QString& userId);
    void dissolve(quint32 roomId);

private:
    struct Member;
    void onText(Member* member, const QString& text);
    void onEnter(Member* member, const QJsonObject& frame);
    void onDatagrams();
    void leave(Member* member, int reason, bool notifySelf, int selfReason);
    void sendFrame(Member* member, const QJsonObject& frame);
    void broadcast(quint32 roomId, const Member* except, const QJsonObject& frame);
    void reportLoss();
    Member* find(quint32 roomId, const QString& userId) const;
    QJsonObject streamsFrame(const Member* member) const;

    const RtcCredentials& credentials_;
    std::unique_ptr<QWebSocketServer> wsServer_;
    QUdpSocket* udp_ = nullptr;
    QTimer* lossTimer_ = nullptr;
    QList<Member*> members_;  // entered or not yet
    QHash<quint32, Member*> byToken_;
    quint32 nextToken_ = 0;
    quint32 nextIndex_ = 1;
    QRandomGenerator random_{0x5eed};
    PublishGate publishGate_;
};

}  // namespace qv::server
