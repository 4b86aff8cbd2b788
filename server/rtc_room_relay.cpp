/*
 * Runs real-time rooms on loopback: JSON text frames on a WebSocket carry membership and stream
 * state, UDP datagrams carry the media. acceptSocket makes a Member for a connection, onEnter
 * admits it and issues the token its datagrams must carry, and leave tells the room and deletes
 * it. onDatagrams forwards media to the rest of the room with the token replaced by the sender's
 * index. members_ and byToken_ hold raw pointers to the same objects, so a member must be out of
 * both before it is deleted.
 */
#include "rtc_room_relay.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include "platform/rtc/rtc_relay_wire.h"

namespace qv::server {

namespace wire = qv::platform::rtc_wire;

namespace {
// A member whose control socket says nothing this long has timed out.
constexpr qint64 kSilenceTimeoutMs = 6000;
}  // namespace

// One control connection, alive from acceptSocket until leave or the destructor deletes it. The
// user, room, token and index mean something only once entered is true.
struct RtcRoomRelay::Member {
    QPointer<QWebSocket> socket;
    QString userId;
    quint32 roomId = 0;
    bool anchor = true;
    bool entered = false;
    // Odd once admitted, so 0 marks a member that has no token yet.
    quint32 token = 0;
    quint32 index = 0;
    QHostAddress address;
    // Stays 0 until a datagram with this member's token arrives; until then there is nowhere to
    // send media to.
    quint16 port = 0;
    bool audio = false;
    bool video = false;
    bool sub = false;
    // Compared with a random number in [0, 1): 0 drops nothing, 1 drops every media packet of this
    // sender.
    double dropShare = 0;
    // Frames and datagrams are ignored in both directions while set, but the socket stays open and
    // the member keeps its place.
    bool cut = false;
    qint64 lastHeardMs = 0;
    // Uplink loss of this reporting period: what arrived, and what was lost
    // on the way or dropped here by a fault switch.
    int received = 0;
    int lost = 0;
    // Indexed by the header's kind, as each stream numbers its own packets. -1 means none seen
    // yet, so a first packet counts no loss.
    int lastSequence[3] = {-1, -1, -1};
};

RtcRoomRelay::RtcRoomRelay(const RtcCredentials& credentials, QObject* parent)
    : QObject(parent), credentials_(credentials) {
    // The low bit makes the token odd, and onEnter adds 2 each time, so no token is ever 0, even
    // after the counter wraps.
    nextToken_ = random_.generate() | 1u;
}

RtcRoomRelay::~RtcRoomRelay() {
    for (Member* m : members_) {
        if (m->socket) {
            // Must come before abort: a disconnected signal would otherwise run leave, which
            // changes members_ under this loop and deletes the member a second time.
            m->socket->disconnect(this);
            m->socket->abort();
            m->socket->deleteLater();
        }
        delete m;
    }
}

bool RtcRoomRelay::start(int wsPort) {
    udp_ = new QUdpSocket(this);
    // Port 0 lets the system pick a free port; members learn the number from their "entered"
    // frame.
    if (!udp_->bind(QHostAddress::LocalHost, 0)) {
        return false;
    }
    connect(udp_, &QUdpSocket::readyRead, this, &RtcRoomRelay::onDatagrams);
    lossTimer_ = new QTimer(this);
    // This period is also the grain of the silence check, so a time-out is noticed up to about a
    // second late.
    lossTimer_->setInterval(1000);
    connect(lossTimer_, &QTimer::timeout, this, &RtcRoomRelay::reportLoss);
    lossTimer_->start();
    if (wsPort >= 0) {
        wsServer_ = std::make_unique<QWebSocketServer>(QStringLiteral("quorvane-rtc"), QWebSocketServer::NonSecureMode);
        if (!wsServer_->listen(QHostAddress::LocalHost, quint16(wsPort))) {
            return false;
        }
        connect(wsServer_.get(), &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QWebSocket* s = wsServer_->nextPendingConnection()) {
                acceptSocket(s);
            }
        });
    }
    return true;
}

quint16 RtcRoomRelay::udpPort() const { return udp_ ? udp_->localPort() : 0; }

QString RtcRoomRelay::url() const {
    return wsServer_ ? QStringLiteral("ws://127.0.0.1:%1%2").arg(wsServer_->serverPort()).arg(QLatin1String(kPath))
                     : QString();
}

// Takes charge of the socket, which leave or the destructor later hands to deleteLater. The member
// belongs to no room until its "enter" frame is accepted.
void RtcRoomRelay::acceptSocket(QWebSocket* socket) {
    auto* member = new Member;
    member->socket = socket;
    member->lastHeardMs = QDateTime::currentMSecsSinceEpoch();
    members_.append(member);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, member](const QString& t) { onText(member, t); });
    connect(socket, &QWebSocket::disconnected, this, [this, member] {
        // Compares the pointer without following it, so a member that is already deleted is not
        // touched.
        if (members_.contains(member)) {
            // Gone without saying goodbye: the others see a time-out.
            leave(member, 1, false, 0);
        }
    });
}

// Sees entered members only. onEnter removes an earlier holder of the same user and room, so there
// is at most one match.
RtcRoomRelay::Member* RtcRoomRelay::find(quint32 roomId, const QString& userId) const {
    for (Member* m : members_) {
        if (m->entered && m->roomId == roomId && m->userId == userId) {
            return m;
        }
    }
    return nullptr;
}

int RtcRoomRelay::memberCount(quint32 roomId) const {
    int n = 0;
    for (const Member* m : members_) {
        n += m->entered && m->roomId == roomId ? 1 : 0;
    }
    return n;
}

void RtcRoomRelay::sendFrame(Member* member, const QJsonObject& frame) {
    if (member->socket && !member->cut) {
        member->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
}

// Pass nullptr as except to reach the whole room, as reportLoss does.
void RtcRoomRelay::broadcast(quint32 roomId, const Member* except, const QJsonObject& frame) {
    for (Member* m : members_) {
        if (m != except && m->entered && m->roomId == roomId) {
            sendFrame(m, frame);
        }
    }
}

QJsonObject RtcRoomRelay::streamsFrame(const Member* m) const {
    return {{"op", "streams"}, {"userId", m->userId}, {"audio", m->audio}, {"video", m->video}, {"sub", m->sub}};
}

// Text that is not a JSON object gives an empty op and matches no branch, yet it still counts as a
// sign of life.
void RtcRoomRelay::onText(Member* member, const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString op = frame.value("op").toString();
    if (member->cut) {
        return;  // a cut member is unheard both ways
    }
    member->lastHeardMs = QDateTime::currentMSecsSinceEpoch();
    if (op == QLatin1String("enter")) {
        onEnter(member, frame);
    } else if (!member->entered) {
        return;
    } else if (op == QLatin1String("ping")) {
        sendFrame(member, {{"op", "pong"}, {"t", frame.value("t")}});
    } else if (op == QLatin1String("streams")) {
        member->audio = frame.value("audio").toBool();
        member->video = frame.value("video").toBool();
        member->sub = frame.value("sub").toBool();
        // An audience member's flags are kept but not announced; the role branch sends them if he
        // becomes an anchor.
        if (member->anchor) {
            broadcast(member->roomId, member, streamsFrame(member));
        }
    } else if (op == QLatin1String("role")) {
        const bool anchor = frame.value("role").toString() == QLatin1String("anchor");
        // The gate is asked only on the step from audience to anchor. An anchor that asks again is
        // simply answered with code 0.
        if (anchor && !member->anchor && publishGate_ && !publishGate_(member->roomId, member->userId)) {
            sendFrame(member, {{"op", "role"}, {"code", -1}});
            return;
        }
        if (anchor != member->anchor) {
            member->anchor = anchor;
            if (anchor) {
                // The others must learn of the member and its index before its streams are
                // described.
                broadcast(member->roomId, member,
                          {{"op", "memberEnter"}, {"userId", member->userId}, {"index", qint64(member->index)}});
                broadcast(member->roomId, member, streamsFrame(member));
            } else {
                // To the others, stepping down looks like leaving, although the connection and the
                // incoming media go on.
                broadcast(member->roomId, member, {{"op", "memberLeave"}, {"userId", member->userId}, {"reason", 0}});
            }
        }
        sendFrame(member, {{"op", "role"}, {"code", 0}});
    } else if (op == QLatin1String("exit")) {
        // Deletes member, so nothing after this branch may use it.
        leave(member, 0, false, 0);
    }
}

void RtcRoomRelay::onEnter(Member* member, const QJsonObject& frame) {
    const QString userId = frame.value("userId").toString();
    const auto roomId = quint32(frame.value("roomId").toInteger());
    const auto sdkAppId = quint32(frame.value("sdkAppId").toInteger());
    // A second "enter" on the same connection is refused too. A missing or non-numeric roomId
    // reads as 0 and fails here.
    if (member->entered || userId.isEmpty() || roomId == 0 ||
        !credentials_.verify(sdkAppId, userId, roomId, frame.value("userSig").toString())) {
        // The refusal names neither the credential nor what was wrong with it.
        sendFrame(member, {{"op", "refused"}, {"code", -100018}});
        return;
    }
    // Cannot find this member itself, because entered is still false at this point.
    if (Member* earlier = find(roomId, userId)) {
        // The same user from another connection takes the place over.
        leave(earlier, -1, true, 1);
    }
    member->userId = userId;
    member->roomId = roomId;
    // Any role but "audience" asks to be an anchor. If the gate says no, the member is still
    // admitted, as audience.
    member->anchor =
        frame.value("role").toString() != QLatin1String("audience") && (!publishGate_ || publishGate_(roomId, userId));
    member->entered = true;
    member->token = nextToken_;
    nextToken_ += 2;
    member->index = nextIndex_++;
    byToken_.insert(member->token, member);
    QJsonArray others;
    for (const Member* m : members_) {
        // Only anchors are listed; audience members stay invisible to the room.
        if (m != member && m->entered && m->roomId == roomId && m->anchor) {
            others.append(QJsonObject{{"userId", m->userId},
                                      {"index", qint64(m->index)},
                                      {"audio", m->audio},
                                      {"video", m->video},
                                      {"sub", m->sub}});
        }
    }
    sendFrame(member,
              {{"op", "entered"}, {"token", qint64(member->token)}, {"udpPort", udpPort()}, {"members", others}});
    if (member->anchor) {
        broadcast(roomId, member, {{"op", "memberEnter"}, {"userId", userId}, {"index", qint64(member->index)}});
    }
}

// reason goes to the room and selfReason to the leaving member. A negative reason keeps the room
// from being told, as in a takeover or when the whole room is dissolved. The member is deleted on
// return.
void RtcRoomRelay::leave(Member* member, int reason, bool notifySelf, int selfReason) {
    if (notifySelf) {
        sendFrame(member, {{"op", "exit"}, {"reason", selfReason}});
    }
    if (member->entered && member->anchor && reason >= 0) {
        broadcast(member->roomId, member, {{"op", "memberLeave"}, {"userId", member->userId}, {"reason", reason}});
    }
    byToken_.remove(member->token);
    members_.removeOne(member);
    if (member->socket) {
        // Cuts the handlers before close, so that the disconnected signal cannot call leave again
        // with a deleted member.
        member->socket->disconnect(this);
        member->socket->close();
        member->socket->deleteLater();
    }
    delete member;
}

void RtcRoomRelay::onDatagrams() {
    // Reads until nothing is pending, since readyRead is not repeated while a datagram is left
    // unread.
    while (udp_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_->receiveDatagram();
        QByteArray data = datagram.data();
        wire::Header header;
        if (!wire::readHeader(data.constData(), data.size(), &header)) {
            continue;
        }
        // On the way in the id is the sender's token; unknown ones are ignored.
        Member* sender = byToken_.value(header.id);
        if (!sender || sender->cut) {
            continue;
        }
        // Refreshed by every accepted datagram, keep-alives included. That is how an audience
        // member, who sends no media that counts, gets an address to receive at.
        sender->address = datagram.senderAddress();
        sender->port = quint16(datagram.senderPort());
        if (header.kind > wire::kSub || !sender->anchor) {
            continue;  // keep-alive, or an audience member, who reaches no one
        }
        int& last = sender->lastSequence[header.kind];
        if (last >= 0) {
            // Counts the packets skipped, across the 16-bit wrap: last 65534 and now 1 gives 2,
            // for 65535 and 0. A late or repeated packet gives a huge gap (last 10, now 9: 65534),
            // which the limit of 1000 turns into no loss.
            const int gap = (int(header.sequence) - last - 1 + 65536) % 65536;
            sender->lost += gap < 1000 ? gap : 0;
        }
        // Set before the drop switch, so a packet dropped here is counted once and does not show
        // up again as a gap.
        last = header.sequence;
        if (sender->dropShare > 0 && random_.generateDouble() < sender->dropShare) {
            ++sender->lost;
            continue;
        }
        ++sender->received;
        // Receivers know the sender by index; the token stays between the sender and the relay.
        header.id = sender->index;
        wire::writeHeader(data.data(), header);
        for (Member* m : members_) {
            if (m != sender && m->entered && m->roomId == sender->roomId && !m->cut && m->port != 0) {
                udp_->writeDatagram(data, m->address, m->port);
            }
        }
    }
}

void RtcRoomRelay::reportLoss() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A copy, because leave removes entries from members_ during the loop.
    const QList<Member*> members = members_;
    for (Member* m : members) {
        // The contains test has to come first: a pointer in the copy may belong to a deleted
        // member and must not be read.
        if (!members_.contains(m) || !m->entered) {
            continue;
        }
        // A cut member cannot be heard, so its silence is not held against it.
        if (!m->cut && now - m->lastHeardMs > kSilenceTimeoutMs) {
            leave(m, 1, true, 1);
            continue;
        }
        const int total = m->received + m->lost;
        if (total > 0 && m->anchor) {
            // Whole percent, rounded down: 47 received and 3 lost give 3 * 100 / 50 = 6. With no
            // packets in the period nothing is sent.
            const int percent = m->lost * 100 / total;
            broadcast(m->roomId, nullptr, {{"op", "loss"}, {"userId", m->userId}, {"percent", percent}});
        }
        m->received = 0;
        m->lost = 0;
    }
}

void RtcRoomRelay::setDropShare(quint32 roomId, const QString& userId, double share) {
    if (Member* m = find(roomId, userId)) {
        m->dropShare = share;
    }
}

void RtcRoomRelay::setCut(quint32 roomId, const QString& userId, bool cut) {
    if (Member* m = find(roomId, userId)) {
        m->cut = cut;
        // Restarts the silence clock, so that lifting a long cut does not time the member out at
        // the next tick.
        m->lastHeardMs = QDateTime::currentMSecsSinceEpoch();
    }
}

void RtcRoomRelay::kick(quint32 roomId, const QString& userId) {
    if (Member* m = find(roomId, userId)) {
        leave(m, 2, true, 1);
    }
}

// The others see him leave, but he keeps his connection and goes on receiving. His stream flags
// stay for a later return to anchor.
void RtcRoomRelay::demote(quint32 roomId, const QString& userId) {
    Member* m = find(roomId, userId);
    if (!m || !m->anchor) {
        return;
    }
    m->anchor = false;
    broadcast(roomId, m, {{"op", "memberLeave"}, {"userId", m->userId}, {"reason", 0}});
}

void RtcRoomRelay::dissolve(quint32 roomId) {
    // Iterates over a copy, as leave shrinks members_. The room gets no memberLeave frames because
    // each member is sent its own exit.
    const QList<Member*> members = members_;
    for (Member* m : members) {
        if (m->entered && m->roomId == roomId) {
            leave(m, -1, true, 2);
        }
    }
}

}  // namespace qv::server
