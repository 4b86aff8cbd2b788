// The repair jobs of WsClient after an authentication: the outbox replay,
// the resync of conversations whose writes failed, the cache warm-up, and
// the sync of conversations the list answer shows to be behind.

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/resync_marker_store.h"
#include "data/db/sqlite_connection.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::isMap;
using ws_detail::kSync;

constexpr qint64 kOutboxMaxAgeMs = 300'000;
constexpr qint64 kOutboxMaxRetries = 2;
constexpr qint64 kRequestSpacingMs = 40;
constexpr int kStaleCap = 30;
constexpr int kWarmCount = 20;

// The list's rows in list order, each a map of the named columns that are
// not null. The repairs need a few columns of every conversation; reading
// whole rows as maps would hold tens of megabytes for a large account.
QCoro::Task<QVariantList> repairListRows(ConversationDao& conversations, QStringList columns) {
    auto rows = std::make_shared<QVariantList>();
    auto visit = conversations.visitConversationList(columns, [rows, columns](const db::SqliteStatement& row) {
        QVariantMap map;
        for (int i = 0; i < columns.size(); ++i) {
            QVariant value = row.column(i);
            if (!value.isNull()) map.insert(columns[i], value);
        }
        rows->append(map);
    });
    co_await std::move(visit);
    QVariantList out = std::move(*rows);
    co_return out;
}

// A map is one-to-one when its type is 0 and it names a peer.
std::optional<QString> directPeer(const QVariantMap& row) {
    if (toIntOr(row.value("type"), -1) != 0) {
        return std::nullopt;
    }
    QString peer = toStringOrEmpty(row.value("peerUserId")).trimmed();
    if (peer.isEmpty()) {
        peer = toStringOrEmpty(row.value("peer_user_id")).trimmed();
    }
    return peer.isEmpty() ? std::nullopt : std::optional(peer);
}

// An integer value (not a text or a real), when there is one.
std::optional<qint64> strictInt(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (d == static_cast<double>(static_cast<qint64>(d))) {
                return static_cast<qint64>(d);
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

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

ResyncMarkerStore& WsClient::resyncMarkers() {
    if (!db_) {
        return ResyncMarkerStore::instance();
    }
    if (!ownMarkers_) {
        ImDatabase* store = db_;
        ownMarkers_ = std::make_unique<ResyncMarkerStore>([store] { return store->currentUserId(); });
    }
    return *ownMarkers_;
}

QCoro::Task<void> WsClient::flushPendingOutbox() {
    auto alive = alive_;
    const quint64 connection = connectionGeneration_;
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

void WsClient::adoptOutboxRow(const QVariantMap& row, qint64 now) {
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
            Q_EMIT messageEvent({{"type", "message_send_failed"},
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

QStringList WsClient::replayOrder(const QVariantList& rows) const {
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

void WsClient::resendInFlight(const QStringList& ids, quint64 connection) {
    // One already put on this connection, or whose row is still being
    // written (the outbound queue sends it), is left alone.
    const bool open = isAuthenticated() && connection == connectionGeneration_;
    for (const QString& id : ids) {
        auto it = inFlight_.constFind(id);
        if (it == inFlight_.cend() || awaitingOutboxWrite_.contains(id)) {
            continue;
        }
        const auto sentOn = sentOnConnection_.constFind(id);
        if (sentOn != sentOnConnection_.cend() && *sentOn == connectionGeneration_) {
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

QCoro::Task<void> WsClient::resyncDirtyConversations() {
    auto alive = alive_;
    const quint64 connection = connectionGeneration_;
    try {
        const QSet<QString> dirty = co_await resyncMarkers().getDirtyConversationIds();
        if (!*alive || dirty.isEmpty()) {
            co_return;
        }
        QStringList ids(dirty.cbegin(), dirty.cend());
        ids.sort();
        ImLogger::instance().event(kSync, QStringLiteral("resync dirty convs"),
                                   {{"count", ids.size()}, {"convIds", QStringList(ids.mid(0, 20))}});
        for (const QString& id : ids) {
            const std::optional<QVariantMap> row = co_await db().conversations().getConversation(id);
            if (!*alive) {
                co_return;
            }
            const std::optional<QString> peer = row ? directPeer(*row) : std::nullopt;
            if (peer) {
                SyncRequestOptions options;
                options.viaPrivateQueue = true;
                options.type = 0;
                options.peerUserId = *peer;
                if (sendV3SyncRequest(id, 0, options)) {
                    co_await resyncMarkers().clear(id);
                }
            } else {
                sendV3SyncRequest(id, 0);
                co_await resyncMarkers().clear(id);
            }
            if (!*alive) {
                co_return;
            }
            co_await Clock::instance().sleep(kRequestSpacingMs);
            // The rest waits for the next connection's resync.
            if (!*alive || connection != connectionGeneration_) {
                co_return;
            }
        }
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[Resync] dirty conv resync error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> WsClient::warmCache() {
    auto alive = alive_;
    try {
        auto read = repairListRows(db().conversations(), {QStringLiteral("id")});
        const QVariantList list = co_await std::move(read);
        if (!*alive) {
            co_return;
        }
        int warmed = 0;
        for (const QVariant& value : list.mid(0, kWarmCount)) {
            const QVariant id = value.toMap().value("id");
            if (id.typeId() != QMetaType::QString) {
                continue;
            }
            MessageSeqQuery query;
            query.limit = 1;
            co_await db().messages().queryMessagesBySeq(id.toString(), query);
            if (!*alive) {
                co_return;
            }
            ++warmed;
        }
        debugConsolePrint(QStringLiteral("[CacheWarm] warmed %1 conversations").arg(warmed));
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[CacheWarm] error: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// A conversation of the server's list whose newest message is later than
// the local row's, by lag.
struct StaleConversation {
    QString id;
    qint64 lag = 0;
    QVariantMap entry;
};

QHash<QString, QVariantMap> rowsById(const QVariantList& rows) {
    QHash<QString, QVariantMap> byId;
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        const QString id = toStringOrEmpty(row.value("id"));
        if (!id.isEmpty()) {
            byId.insert(id, row);
        }
    }
    return byId;
}

// The server's entries that are ahead of the local rows, furthest behind
// first; equal lags keep the list's order.
QList<StaleConversation> staleConversations(const QVariantList& serverList, const QHash<QString, QVariantMap>& local) {
    QList<StaleConversation> stale;
    for (const QVariant& value : serverList) {
        if (!isMap(value)) {
            continue;
        }
        const QVariantMap entry = value.toMap();
        const QVariant idValue = entry.value("id");
        if (idValue.typeId() != QMetaType::QString || idValue.toString().isEmpty()) {
            continue;
        }
        const QString id = idValue.toString();
        const qint64 serverTime = strictInt(entry.value("lastMessageTime")).value_or(0);
        const qint64 localTime = local.contains(id) ? toIntOr(local.value(id).value("last_message_time")) : 0;
        if (localTime < serverTime) {
            stale.append({id, serverTime - localTime, entry});
        }
    }
    std::stable_sort(stale.begin(), stale.end(),
                     [](const StaleConversation& a, const StaleConversation& b) { return a.lag > b.lag; });
    return stale;
}

// How a stale conversation is synced from `after`: a one-to-one one whose
// server seq is ahead of it through the private queue, any other directly.
// The server's entry wins over the local row.
SyncRequestOptions staleSyncOptions(const QVariantMap& localRow, const QVariantMap& entry, qint64 after) {
    QVariantMap merged = localRow;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        merged.insert(it.key(), it.value());
    }
    const std::optional<QString> peer = directPeer(merged);
    QVariant serverMax = merged.value("serverMaxSeqId");
    if (!merged.contains("serverMaxSeqId")) {
        serverMax = merged.value("server_max_seq_id");
    }
    const std::optional<qint64> serverMaxSeq = strictInt(serverMax);
    SyncRequestOptions options;
    if (peer && serverMaxSeq && *serverMaxSeq > after) {
        options.viaPrivateQueue = true;
        options.type = 0;
        options.peerUserId = *peer;
    }
    return options;
}

}  // namespace

QCoro::Task<void> WsClient::syncStaleConversations(QVariantList serverList) {
    auto alive = alive_;
    try {
        const QMap<QString, qint64> maxSeq = co_await db().messages().getMaxSeqIdPerConversation();
        if (!*alive) {
            co_return;
        }
        // What the comparison and the request need of the local rows.
        auto read = repairListRows(db().conversations(),
                                   {QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("peer_user_id"),
                                    QStringLiteral("last_message_time"), QStringLiteral("server_max_seq_id")});
        const QVariantList localList = co_await std::move(read);
        if (!*alive) {
            co_return;
        }
        const QHash<QString, QVariantMap> local = rowsById(localList);
        const QList<StaleConversation> stale = staleConversations(serverList, local);
        if (stale.isEmpty()) {
            co_return;
        }
        // Only conversations with a stored seq to sync from.
        QList<StaleConversation> eligible;
        for (const StaleConversation& s : stale) {
            if (maxSeq.value(s.id, 0) > 0) {
                eligible.append(s);
            }
        }
        const QList<StaleConversation> syncing = eligible.mid(0, kStaleCap);
        const qint64 capped = eligible.size() > kStaleCap ? eligible.size() - kStaleCap : 0;
        ImLogger::instance().event(kSync, QStringLiteral("stale conv reconnect sync"),
                                   {{"staleTotal", stale.size()},
                                    {"eligible", eligible.size()},
                                    {"syncing", syncing.size()},
                                    {"cappedDropped", capped},
                                    {"skippedNoLocalSeq", stale.size() - eligible.size()}});
        QString line =
            QStringLiteral("[GapSync] %1 stale conversations, syncing %2").arg(stale.size()).arg(syncing.size());
        if (capped > 0) {
            line += QStringLiteral(" (capped, %1 deferred)").arg(capped);
        }
        debugConsolePrint(line);
        for (const StaleConversation& s : syncing) {
            const qint64 after = maxSeq.value(s.id, 0);
            sendV3SyncRequest(s.id, after, staleSyncOptions(local.value(s.id), s.entry, after));
            co_await Clock::instance().sleep(kRequestSpacingMs);
            if (!*alive) {
                co_return;
            }
        }
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[GapSync] stale conversation sync error: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace qv
