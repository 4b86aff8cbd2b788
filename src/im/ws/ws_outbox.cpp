// The outbox of WsClient: the chat messages written, sent in order, timed
// out, settled by their answers and replayed on the next connection.

#include "im/ws/ws_outbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <utility>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "im/ws/ws_session.h"

namespace qv {

namespace {

constexpr qint64 kOutboxMaxAgeMs = 300'000;
constexpr qint64 kOutboxMaxRetries = 2;

// Whether an outbox payload is a chat command the server may be given: a
// "chat_message" whose picture, voice, video or file content names an
// uploaded (http or https) object. A media message's row is written before
// its upload, and a payload naming a local path must never leave.
bool isReplayableChatCommand(const QJsonObject& command) {
    if (command.value(QStringLiteral("type")).toString() != QLatin1String("chat_message")) {
        return false;
    }
    const int type = command.value(QStringLiteral("contentType")).toInt();
    if (type < 1 || type > 4) {
        return true;
    }
    const QJsonDocument content = QJsonDocument::fromJson(command.value(QStringLiteral("content")).toString().toUtf8());
    const QString url = content.isObject() ? content.object().value(QStringLiteral("url")).toString()
                                           : command.value(QStringLiteral("content")).toString();
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

}  // namespace

WsOutbox::WsOutbox(WsSession& session, ImDatabase* db, QObject* parent) : QObject(parent), session_(session), db_(db) {}

WsOutbox::~WsOutbox() { *alive_ = false; }

ImDatabase& WsOutbox::db() { return db_ ? *db_ : ImDatabase::instance(); }

QString WsOutbox::sendChatMessage(ChatMessageArgs args) {
    const QString clientId = args.clientMessageId && !args.clientMessageId->isEmpty()
                                 ? *args.clientMessageId
                                 : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantMap command = chatMessageFrame(clientId, args);
    const QString text = chatMessageFrameText(command);
    inFlight_.insert(clientId, command);
    awaitingOutboxWrite_.insert(clientId);
    outbound_.push_back({clientId, text, false});
    // No acknowledgement within the time-out: the message is marked failed
    // in the outbox so that the chat page can offer a retry.
    sendTimeouts_[clientId] =
        Clock::instance().singleShot(sendTimeoutMs_, [this, clientId] { handleSendTimeout(clientId); });
    const qint64 sentAt = std::max(Clock::instance().nowMs(), lastOutboxSentAt_ + 1);
    lastOutboxSentAt_ = sentAt;
    // The task starts at once and, before its first wait, puts the row into
    // the store's outbox journal with one plain file write: when this
    // returns the message survives a kill, while the store's own write (and
    // the frame behind it) still waits its turn on the database thread. A
    // synchronous hand-over to that thread instead would stall the key
    // press behind whatever job runs there (a whole sync page) and could
    // not wait for an exclusive lease held across awaits on this thread.
    spawn(writeOutboxRow(clientId, command, text, sentAt, args.senderId.value_or(QString()), args.replyToJson),
          QStringLiteral("chat message"));
    return clientId;
}

QCoro::Task<void> WsOutbox::writeOutboxRow(QString clientMessageId, QVariantMap command, QString text, qint64 sentAt,
                                           QString senderId, std::optional<QString> replyToJson) {
    auto alive = alive_;
    QString failure;
    try {
        PendingMessageOptions options;
        options.senderId = senderId.isEmpty() ? std::nullopt : std::optional<QString>(senderId);
        options.replyToJson = replyToJson;
        options.sentAt = sentAt;
        co_await db().outbox().savePendingMessage(clientMessageId, command.value("conversationId").toString(),
                                                  command.value("content").toString(),
                                                  command.value("contentType").toInt(), text, options);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!*alive) {
        co_return;
    }
    awaitingOutboxWrite_.remove(clientMessageId);
    if (cancelledBeforeOutboxWrite_.remove(clientMessageId)) {
        co_await removeOutboxRow(clientMessageId);
        if (!*alive) {
            co_return;
        }
    }
    if (!failure.isEmpty()) {
        // Without a row the message cannot be replayed later; it still
        // leaves now, in its place in the order.
        consoleLog(QStringLiteral("[WS] save pending failed before send: ") + failure + QStringLiteral("\n(no stack)"));
    }
    for (OutboundChat& entry : outbound_) {
        if (entry.clientMessageId == clientMessageId) {
            entry.ready = true;
            break;
        }
    }
    releaseOutbound();
}

void WsOutbox::releaseOutbound() {
    while (!outbound_.empty() && outbound_.front().ready) {
        const OutboundChat entry = outbound_.front();
        outbound_.pop_front();
        // An acknowledged, refused, timed-out or reset message stays unsent.
        if (inFlight_.contains(entry.clientMessageId)) {
            transmitChat(entry.clientMessageId, entry.text);
        }
    }
}

void WsOutbox::transmitChat(const QString& clientMessageId, const QString& text) {
    if (!session_.isConnected()) {
        session_.send(text);  // logs the drop; the outbox row waits for the replay
        return;
    }
    if (!session_.isAuthenticated() || chatGateOpenOn_ != session_.connectionGeneration()) {
        heldChats_.append({text, clientMessageId});
        consoleLog(QStringLiteral("[WS] chat message held until the outbox replay | held=%1").arg(heldChats_.size()));
        return;
    }
    writeChat(clientMessageId, text);
}

void WsOutbox::writeChat(const QString& clientMessageId, const QString& text) {
    sentOnConnection_.insert(clientMessageId, session_.connectionGeneration());
    inboundAtWrite_.insert(clientMessageId, inboundEvents_);
    session_.sendRaw(text);
}

void WsOutbox::openChatGate(quint64 connection) {
    if (connection != session_.connectionGeneration() || !session_.isAuthenticated()) {
        return;
    }
    chatGateOpenOn_ = connection;
    const QList<QueuedFrame> held = std::exchange(heldChats_, {});
    for (const QueuedFrame& frame : held) {
        // Answered meanwhile, or already sent by the replay.
        const auto sentOn = sentOnConnection_.constFind(frame.chatClientId);
        if (!inFlight_.contains(frame.chatClientId) || (sentOn != sentOnConnection_.cend() && *sentOn == connection)) {
            continue;
        }
        writeChat(frame.chatClientId, frame.text);
    }
}

QCoro::Task<void> WsOutbox::settleOutboxRow(QString clientMessageId, bool answered) {
    auto alive = alive_;
    settling_.insert(clientMessageId);
    try {
        if (answered) {
            co_await db().outbox().deletePendingMessage(clientMessageId);
        } else {
            co_await db().outbox().updatePendingSendStatus(clientMessageId, 1);
        }
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[WS] outbox row update failed: ") + QString::fromUtf8(e.what()));
    }
    if (*alive) {
        settling_.remove(clientMessageId);
    }
}

void WsOutbox::settleDeliveredCopies(const QString& type, const QVariantMap& event) {
    const QString me = session_.signedInUserId();
    if (me.isEmpty()) {
        return;
    }
    QStringList ids;
    QSet<QString> seen;
    const auto take = [&](const QVariant& value) {
        if (value.typeId() != QMetaType::QVariantMap) {
            return;
        }
        const QVariantMap message = value.toMap();
        const QVariant clientId = message.value(QStringLiteral("clientMessageId"));
        const QVariant sender = message.value(QStringLiteral("senderId"));
        if (clientId.isNull() || sender.isNull() || sender.toString() != me) {
            return;
        }
        const QString id = clientId.toString();
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    const QVariant data = event.value(QStringLiteral("data"));
    if (type == QLatin1String("v3_batch_sync_response")) {
        for (const QVariant& entry : data.toList()) {
            for (const QVariant& message : entry.toMap().value(QStringLiteral("data")).toList()) {
                take(message);
            }
        }
    } else if (data.typeId() == QMetaType::QVariantList) {
        for (const QVariant& message : data.toList()) {
            take(message);
        }
    } else {
        take(data);
    }
    if (ids.isEmpty()) {
        return;
    }
    for (const QString& id : ids) {
        forgetChat(id);
    }
    spawn(settleDeliveredRows(ids), QStringLiteral("delete delivered outbox rows"));
}

QCoro::Task<void> WsOutbox::settleDeliveredRows(QStringList clientMessageIds) {
    auto alive = alive_;
    for (const QString& id : clientMessageIds) {
        settling_.insert(id);
    }
    try {
        co_await db().outbox().deletePendingMessages(clientMessageIds);
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[WS] outbox row update failed: ") + QString::fromUtf8(e.what()));
    }
    if (*alive) {
        for (const QString& id : clientMessageIds) {
            settling_.remove(id);
        }
    }
}

void WsOutbox::forgetChat(const QString& clientMessageId) {
    inFlight_.remove(clientMessageId);
    sentOnConnection_.remove(clientMessageId);
    inboundAtWrite_.remove(clientMessageId);
    sendTimeouts_.erase(clientMessageId);
}

bool WsOutbox::cancelChatMessage(const QString& clientMessageId) {
    if (clientMessageId.isEmpty()) {
        return false;
    }
    const bool written = sentOnConnection_.contains(clientMessageId);
    forgetChat(clientMessageId);
    timedOutOn_.remove(clientMessageId);
    if (awaitingOutboxWrite_.contains(clientMessageId)) {
        // The row's own write is still running: it deletes the row once done.
        cancelledBeforeOutboxWrite_.insert(clientMessageId);
    } else {
        spawn(removeOutboxRow(clientMessageId), QStringLiteral("cancel chat message"));
    }
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("send cancelled"),
                              {{"tempId", clientMessageId}, {"written", written}});
    return written;
}

QCoro::Task<void> WsOutbox::removeOutboxRow(QString clientMessageId) {
    try {
        co_await db().outbox().deletePendingMessage(clientMessageId);
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[WS] outbox row delete failed: ") + QString::fromUtf8(e.what()));
    }
}

void WsOutbox::handleSendTimeout(const QString& clientMessageId) {
    sendTimeouts_.erase(clientMessageId);
    if (!inFlight_.contains(clientMessageId)) {
        return;
    }
    if (!session_.isAuthenticated()) {
        // Not refused, only not sent yet: it waits for the next connection,
        // whose replay sends it and starts its time-out again.
        return;
    }
    if (const auto on = sentOnConnection_.constFind(clientMessageId); on != sentOnConnection_.cend()) {
        timedOutOn_.insert(clientMessageId, {*on, inboundAtWrite_.value(clientMessageId)});
    }
    forgetChat(clientMessageId);
    ImLogger::instance().warn(QStringLiteral("IM_MSG"), QStringLiteral("send timed out"),
                              {{"tempId", clientMessageId}});
    spawn(settleOutboxRow(clientMessageId, false), QStringLiteral("mark outbox failed"));
    Q_EMIT sendFailed(
        {{"type", "message_send_failed"},
         {"data", QVariantMap{{"clientMessageId", clientMessageId},
                              {"code", "timeout"},
                              {"message", QStringLiteral("no acknowledgement within %1 ms").arg(sendTimeoutMs_)}}}});
}

QCoro::Task<void> WsOutbox::flushPendingOutbox() {
    auto alive = alive_;
    const quint64 connection = session_.connectionGeneration();
    QVariantList rows;
    try {
        rows = co_await db().outbox().getPendingMessages();
    } catch (...) {
        // The rows stay for the next replay; what was written since goes
        // out now rather than waiting for a replay that will not come.
        if (*alive) {
            openChatGate(connection);
        }
        throw;
    }
    if (!*alive) {
        co_return;
    }
    const qint64 now = Clock::instance().nowMs();
    for (const QVariant& value : rows) {
        adoptOutboxRow(value.toMap(), now);
    }
    resendInFlight(replayOrder(rows), connection);
    openChatGate(connection);
}

void WsOutbox::adoptOutboxRow(const QVariantMap& row, qint64 now) {
    const QString clientId = toStringOrEmpty(row.value("client_message_id"));
    const QString payload = toStringOrEmpty(row.value("payload"));
    if (clientId.isEmpty() || payload.isEmpty() || settling_.contains(clientId)) {
        return;
    }
    const qint64 sendStatus = toIntOr(row.value("send_status"));
    const qint64 retryCount = toIntOr(row.value("retry_count"));
    const qint64 sentAt = toIntOr(row.value("sent_at"));
    if (sendStatus == 1 || retryCount > kOutboxMaxRetries || now - sentAt > kOutboxMaxAgeMs) {
        spawn(db().outbox().updatePendingSendStatus(clientId, 1), QStringLiteral("outbox give up"));
        if (sendStatus != 1) {
            // It was shown waiting for this replay: now it shows failed.
            Q_EMIT sendFailed({{"type", "message_send_failed"},
                               {"data", QVariantMap{{"clientMessageId", clientId},
                                                    {"code", "timeout"},
                                                    {"message", "given up by the outbox replay"}}}});
        }
        return;
    }
    if (inFlight_.contains(clientId)) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8());
    if (!doc.isObject() || !isReplayableChatCommand(doc.object())) {
        return;
    }
    inFlight_.insert(clientId, doc.object().toVariantMap());
    if (sendTimeouts_.find(clientId) == sendTimeouts_.end()) {
        sendTimeouts_[clientId] =
            Clock::instance().singleShot(sendTimeoutMs_, [this, clientId] { handleSendTimeout(clientId); });
    }
    spawn(db().outbox().incrementPendingRetry(clientId), QStringLiteral("outbox retry count"));
}

QStringList WsOutbox::replayOrder(const QVariantList& rows) const {
    // Every message in flight goes out again once on this connection, in
    // the order it was written (the rows come in sent_at order).
    QSet<QString> held;
    for (const QueuedFrame& frame : heldChats_) {
        held.insert(frame.chatClientId);
    }
    QStringList ids;
    QSet<QString> listed;
    for (const QVariant& value : rows) {
        const QString id = toStringOrEmpty(value.toMap().value("client_message_id"));
        if (inFlight_.contains(id) && !listed.contains(id)) {
            ids.append(id);
            listed.insert(id);
        }
    }
    // In flight without a row (its write failed): after the rows. One held
    // for this connection keeps its place among the held frames.
    for (auto it = inFlight_.cbegin(); it != inFlight_.cend(); ++it) {
        if (!listed.contains(it.key()) && !held.contains(it.key())) {
            ids.append(it.key());
            listed.insert(it.key());
        }
    }
    return ids;
}

void WsOutbox::resendInFlight(const QStringList& ids, quint64 connection) {
    // One already put on this connection, or whose row is still being
    // written (the outbound queue sends it), is left alone.
    const bool open = session_.isAuthenticated() && connection == session_.connectionGeneration();
    for (const QString& id : ids) {
        auto it = inFlight_.constFind(id);
        if (it == inFlight_.cend() || awaitingOutboxWrite_.contains(id)) {
            continue;
        }
        const auto sentOn = sentOnConnection_.constFind(id);
        if (sentOn != sentOnConnection_.cend() && *sentOn == session_.connectionGeneration()) {
            continue;
        }
        const QString text = chatMessageFrameText(*it);
        if (open) {
            writeChat(id, text);
        } else {
            transmitChat(id, text);
        }
    }
}

QStringList WsOutbox::reviveTimedOutOn(quint64 connection) {
    QStringList revived;
    for (auto it = timedOutOn_.cbegin(); it != timedOutOn_.cend(); ++it) {
        if (it.value().connection == connection && it.value().inboundAtWrite == inboundEvents_) {
            revived.append(it.key());
        }
    }
    // Older entries were settled or given up with their own connections.
    timedOutOn_.clear();
    if (!revived.isEmpty()) {
        ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("timed-out sends wait for the replay"),
                                  {{"count", revived.size()}});
        spawn(db().outbox().updatePendingSendStatuses(revived, 0), QStringLiteral("outbox rows waiting again"));
    }
    return revived;
}

QStringList WsOutbox::takeUnconfirmed(quint64 connection) {
    const QStringList revived = reviveTimedOutOn(connection);
    if (inFlight_.isEmpty() && revived.isEmpty()) {
        return {};
    }
    QStringList ids = inFlight_.keys();
    for (const QString& id : revived) {
        if (!ids.contains(id)) {
            ids.append(id);
        }
    }
    // A message whose outbox row is still being written stays in
    // flight: the replay cannot see it yet, so the outbound queue
    // sends it once the row exists.
    for (const QString& id : ids) {
        if (!awaitingOutboxWrite_.contains(id)) {
            forgetChat(id);
        }
    }
    return ids;
}

void WsOutbox::endAnsweredSend(const QString& clientMessageId) {
    if (!clientMessageId.isEmpty()) {
        forgetChat(clientMessageId);
        spawn(settleOutboxRow(clientMessageId, true), QStringLiteral("delete outbox row"));
    }
}

void WsOutbox::failOnServerError(const QString& clientMessageId) {
    if (!clientMessageId.isEmpty() && inFlight_.contains(clientMessageId)) {
        forgetChat(clientMessageId);
        spawn(settleOutboxRow(clientMessageId, false), QStringLiteral("mark outbox failed"));
    }
}

void WsOutbox::reset() {
    inFlight_.clear();
    sentOnConnection_.clear();
    outbound_.clear();
    sendTimeouts_.clear();
    timedOutOn_.clear();
    inboundAtWrite_.clear();
}

}  // namespace qv
