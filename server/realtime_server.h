#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace qv::server {

class AccountStore;

// One frame a client sent after it authenticated.
struct RealtimeFrame {
    qint64 userId = 0;
    QVariantMap event;
    bool binary = false;
};

// The real-time side of the local server: WebSocket "/v3" on 127.0.0.1.
// The first frame of a socket must be the JSON authentication frame with the
// client's bearer token; the answer negotiates the framing (JSON text, or
// binary envelopes when the client asks for them and the server offers them).
// Chat messages get a per-conversation sequence number, an acknowledgement to
// the sender and a "new_message" to every other member that is connected.
// The switches below let tests break the connection on purpose.
class RealtimeServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/v3";

    explicit RealtimeServer(AccountStore& accounts, QObject* parent = nullptr);
    ~RealtimeServer() override;

    // Listens on 127.0.0.1:port (0: any free port).
    bool start(quint16 port = 0, QString* error = nullptr);
    quint16 port() const;
    // "ws://127.0.0.1:<port>/v3".
    QString url() const;

    // Fault switches.
    void setOfferProtobuf(bool offer) { offerProtobuf_ = offer; }
    // Reads frames but writes nothing at all (no pong, no answers).
    void setSilent(bool silent) { silent_ = silent; }
    // Every outbound frame leaves this much later (real time).
    void setFrameDelayMs(int ms) { delayMs_ = ms; }
    // Commands other than pings are refused with an "error" "rate_limited".
    void setRateLimited(bool limited) { rateLimited_ = limited; }
    // Closes every socket.
    void dropAll();
    // Writes an event to the sockets of a user (0: every authenticated
    // socket) in each socket's framing.
    void pushEvent(qint64 userId, const QVariantMap& event);
    void pushRawText(qint64 userId, const QString& text);
    void pushRawBinary(qint64 userId, const QByteArray& bytes);

    // Only these users receive the conversation's messages; without an
    // entry every other connected user does.
    void setConversationMembers(const QString& conversationId, const QList<qint64>& userIds);
    // Stores count messages of senderId in the conversation (seqs after the
    // current ones) without sending them to anyone.
    void seedMessages(const QString& conversationId, qint64 senderId, int count);

    // Observation.
    QList<QVariantMap> authFrames() const { return authFrames_; }
    QList<RealtimeFrame> frames() const { return frames_; }
    QList<RealtimeFrame> framesOfType(const QString& type) const;
    void clearFrames() { frames_.clear(); }
    int openSockets() const;
    int authenticatedSockets() const;
    int socketsAccepted() const { return accepted_; }
    QVariantList storedMessages(const QString& conversationId) const;

Q_SIGNALS:
    void frameReceived(qint64 userId, const QVariantMap& event);

private:
    struct Session;

    void onNewConnection();
    void acceptSocket(QWebSocket* socket);
    void onText(Session* session, const QString& text);
    void onBinary(Session* session, const QByteArray& bytes);
    void handleAuth(Session* session, const QVariantMap& frame);
    void handleBatchSync(Session* session, const QVariantMap& command);
    void handleCommand(Session* session, const QVariantMap& command);
    void handleChatMessage(Session* session, const QVariantMap& command);
    QVariantList conversationList(qint64 userId) const;
    void write(Session* session, const QVariantMap& event);
    void writeNow(QWebSocket* socket, bool binary, const QByteArray& payload);
    QList<Session*> recipients(qint64 userId) const;

    AccountStore& accounts_;
    std::unique_ptr<QWebSocketServer> server_;
    QList<Session*> sessions_;
    QList<QVariantMap> authFrames_;
    QList<RealtimeFrame> frames_;
    QHash<QString, QList<qint64>> members_;
    QHash<QString, qint64> seqs_;
    QHash<QString, QVariantList> messages_;
    qint64 nextMessageId_ = 1;
    int accepted_ = 0;
    bool offerProtobuf_ = true;
    bool silent_ = false;
    bool rateLimited_ = false;
    int delayMs_ = 0;
};

}  // namespace qv::server
