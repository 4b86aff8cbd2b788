#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/ws/chat_message_frame.h"

namespace qv {

class ImDatabase;
class WsSession;

// The chat messages on their way to the server: each is written to the
// store's outbox before its frame leaves, leaves in call order, waits for
// its acknowledgement under a time-out, and is replayed from its row on the
// next authenticated connection until the server has answered it.
//
// All members run on the UI thread.
class WsOutbox : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSendTimeoutMs = 30'000;

    // db: the store whose outbox rows are written (the process-wide one
    // when null).
    WsOutbox(WsSession& session, ImDatabase* db, QObject* parent = nullptr);
    ~WsOutbox() override;

    // Returns the clientMessageId.
    QString sendChatMessage(ChatMessageArgs args);
    // The user took an unanswered chat message back: it leaves the in-flight
    // set (so no replay, held frame or queue sends it), its time-out stops
    // and its outbox row is deleted. True when it had been written to a
    // socket already (the server may still store it).
    bool cancelChatMessage(const QString& clientMessageId);
    QHash<QString, QVariantMap> inFlightChatMessages() const { return inFlight_; }
    bool hasSendTimeout(const QString& clientMessageId) const { return sendTimeouts_.count(clientMessageId) > 0; }
    // How long a chat message waits for its acknowledgement before it is
    // failed (kSendTimeoutMs unless set, for tests of the whole client).
    void setSendTimeoutMs(qint64 ms) { sendTimeoutMs_ = ms; }

    // Puts a chat message's frame on the current connection and remembers
    // that connection, so that the outbox replay never sends it a second
    // time there. Until the connection's outbox replay has gone out the
    // frame is held, so that nothing written later overtakes the messages
    // the replay sends.
    void transmitChat(const QString& clientMessageId, const QString& text);
    // Sends, in call order, the chat messages at the head of the outbound
    // queue whose outbox rows have been written.
    void releaseOutbound();
    void forgetChat(const QString& clientMessageId);
    // Own messages that come back from the server (a push, a sync or a
    // history page) are delivered, whatever happened to their ack: their
    // time-out stops and their outbox rows go, failed ones included.
    void settleDeliveredCopies(const QString& type, const QVariantMap& event);
    // An answered send, taken or refused, leaves the in-flight set and its
    // outbox row goes.
    void endAnsweredSend(const QString& clientMessageId);
    // A server error naming a chat message in flight ends its send: it is
    // failed, its time-out stops and its row stays for a resend.
    void failOnServerError(const QString& clientMessageId);
    // Ends a chat message's life in the outbox: the row is deleted
    // (answered) or marked failed (timed out). Until that write is done the
    // replay, whose rows may have been read before it, leaves the message
    // alone.
    QCoro::Task<void> settleOutboxRow(QString clientMessageId, bool answered);
    QCoro::Task<void> removeOutboxRow(QString clientMessageId);

    // The replay after an authentication: the stored rows taken in flight
    // (or given up), sent again in the order they were written, then the
    // frames held meanwhile.
    QCoro::Task<void> flushPendingOutbox();
    void adoptOutboxRow(const QVariantMap& row, qint64 now);
    QStringList replayOrder(const QVariantList& rows) const;
    void resendInFlight(const QStringList& ids, quint64 connection);

    // Every inbound event counts: a message timed out on a connection from
    // which nothing came back after it may still have reached the server.
    void noteInboundEvent() { ++inboundEvents_; }
    // The connection was lost: answers the messages it left unconfirmed
    // (those in flight and those that timed out on it unanswered); they wait
    // for the next connection's replay.
    QStringList takeUnconfirmed(quint64 connection);
    // Their rows bring them back with the next connection's replay.
    void dropHeldChats() { heldChats_.clear(); }
    int inFlightCount() const { return static_cast<int>(inFlight_.size()); }
    // Back to the state of a new client (the next login).
    void reset();

Q_SIGNALS:
    // A "message_send_failed" event made here (a time-out, a replay that
    // gave up), for the message stream.
    void sendFailed(const QVariantMap& event);

private:
    struct QueuedFrame {
        QString text;
        QString chatClientId;
    };
    struct OutboundChat {
        QString clientMessageId;
        QString text;
        bool ready = false;
    };
    // Chat messages whose time-out ran out unanswered, with the connection
    // they were last put on. When that connection is lost without a frame
    // having come back after them, what was sent on it may still reach the
    // server while its acknowledgements go nowhere: such a message is
    // waiting, not refused, and the next connection's replay sends it again
    // (the server knows a resend by its clientMessageId and answers with the
    // stored message).
    struct TimedOut {
        quint64 connection = 0;
        quint64 inboundAtWrite = 0;
    };

    ImDatabase& db();
    void handleSendTimeout(const QString& clientMessageId);
    // Puts the messages that timed out on a lost connection back to waiting;
    // answers their ids.
    QStringList reviveTimedOutOn(quint64 connection);
    void writeChat(const QString& clientMessageId, const QString& text);
    QCoro::Task<void> settleDeliveredRows(QStringList clientMessageIds);
    // The replay of this connection is out: held chat frames follow, in
    // the order they were written.
    void openChatGate(quint64 connection);
    QCoro::Task<void> writeOutboxRow(QString clientMessageId, QVariantMap command, QString text, qint64 sentAt,
                                     QString senderId, std::optional<QString> replyToJson);

    WsSession& session_;
    ImDatabase* db_;
    QHash<QString, QVariantMap> inFlight_;
    // The connection generation each in-flight chat message was last put on.
    QHash<QString, quint64> sentOnConnection_;
    // Inbound events so far, and their count when each in-flight chat
    // message was last put on a connection.
    quint64 inboundEvents_ = 0;
    QHash<QString, quint64> inboundAtWrite_;
    QHash<QString, TimedOut> timedOutOn_;
    qint64 sendTimeoutMs_ = kSendTimeoutMs;
    // Chat messages whose outbox row is still being written: they are sent
    // once it is, never before (an ack must find the row to delete).
    QSet<QString> awaitingOutboxWrite_;
    // Of those, the ones taken back meanwhile: the row goes once written.
    QSet<QString> cancelledBeforeOutboxWrite_;
    // Chat messages in the order sendChatMessage was called. Outbox writes
    // may finish in any order; frames leave in this one.
    std::deque<OutboundChat> outbound_;
    // Chat frames wait here (in call order) until the outbox replay of the
    // connection has been sent; chatGateOpenOn_ is the connection whose
    // replay is out.
    QList<QueuedFrame> heldChats_;
    quint64 chatGateOpenOn_ = 0;
    QSet<QString> settling_;
    // sent_at of the newest outbox row written by this client: rows get
    // strictly increasing times, so the replay's order is the call order.
    qint64 lastOutboxSentAt_ = 0;
    std::map<QString, Timer> sendTimeouts_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
