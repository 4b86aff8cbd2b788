// The sync requests and repairs of the messaging core: "v3_sync" and its
// private queue, gap fills, and the jobs after an authentication that fetch
// again what the store lacks.

#include "im/ws/sync_repair.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/resync_marker_store.h"
#include "data/db/sqlite_connection.h"
#include "im/ws/private_sync_queue.h"
#include "im/ws/ws_session.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::isMap;
using ws_detail::kSync;

// The largest hole requested with a plain v3_sync, and the page size used for a larger one.
constexpr qint64 kGapQueryMax = 50;
// The pause after each request in the repair loops, so that a long list does not go out in one
// burst: 30 conversations spread over at least 1.2 s.
constexpr qint64 kRequestSpacingMs = 40;
// The most stale conversations synced for one server list; the furthest behind are taken first.
constexpr int kStaleCap = 30;
// How many rows from the top of the local list are warmed, with one awaited query after another.
constexpr int kWarmCount = 20;

// The list's rows in list order, each a map of the named columns that are
// not null. The repairs need a few columns of every conversation; reading
// whole rows as maps would hold tens of megabytes for a large account.
QCoro::Task<QVariantList> repairListRows(ConversationDao& conversations, QStringList columns) {
    // Shared with the visitor, so the list lives as long as either the lambda or this frame holds
    // it.
    auto rows = std::make_shared<QVariantList>();
    auto visit = conversations.visitConversationList(columns, [rows, columns](const db::SqliteStatement& row) {
        QVariantMap map;
        for (int i = 0; i < columns.size(); ++i) {
            QVariant value = row.column(i);
            // A null column leaves its key out, so contains() is false for it and value() gives an
            // invalid QVariant.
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
    // The default of -1 keeps a row without a type from passing as type 0.
    if (toIntOr(row.value("type"), -1) != 0) {
        return std::nullopt;
    }
    // Both spellings are tried because a merged row can carry the server's keys beside the store's
    // column names. A peer made of spaces counts as none.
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
        // A whole double passes and any other does not, since the value must survive the round
        // trip through qint64: 5.0 gives 5, 5.5 gives nothing.
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (d == static_cast<double>(static_cast<qint64>(d))) {
                return static_cast<qint64>(d);
            }
            return std::nullopt;
        }
        // A text such as "5" is not converted; the caller gets nothing and applies its own
        // default.
        default:
            return std::nullopt;
    }
}

}  // namespace

SyncRepair::SyncRepair(WsSession& session, ImDatabase* db) : session_(session), db_(db) {}

// Tells the suspended coroutines, which share the flag, to stop before they use a member.
SyncRepair::~SyncRepair() { *alive_ = false; }

ImDatabase& SyncRepair::db() { return db_ ? *db_ : ImDatabase::instance(); }

// Returns whether the request was taken. It goes through the private queue only when the caller
// asks for that and the options hold type 0 and a peer that is not blank; every other request is
// sent directly, without a requestId, and reports true.
bool SyncRepair::sendV3SyncRequest(const QString& conversationId, qint64 afterSeqId, SyncRequestOptions options) {
    ImLogger::instance().info(kSync, QStringLiteral("v3_sync request"),
                              {{"convId", conversationId}, {"afterSeqId", afterSeqId}, {"limit", options.limit}});
    const bool oneToOne =
        options.type && *options.type == 0 && options.peerUserId && !options.peerUserId->trimmed().isEmpty();
    if (options.viaPrivateQueue && oneToOne) {
        // False here means the queue did not take the request, so a caller must not treat the
        // conversation as requested.
        return privateSyncQueue().submit(afterSeqId, conversationId, 0, options.limit, *options.peerUserId);
    }
    session_.sendMap({{"type", "v3_sync"},
                      {"conversationId", conversationId},
                      {"afterSeqId", afterSeqId},
                      {"limit", options.limit}});
    return true;
}

// Creates the queue on first use and returns the same one afterwards. Its callbacks capture this
// object, which also owns the queue.
PrivateSyncQueue& SyncRepair::privateSyncQueue() {
    if (!syncQueue_) {
        PrivateSyncQueue::Callbacks callbacks;
        callbacks.canSend = [this] { return session_.isAuthenticated(); };
        // The requestId travels with the request; completePrivateSync() and retryThrottledSync()
        // pass one back to the queue.
        callbacks.send = [this](const PrivateSyncEntry& e) {
            session_.sendMap({{"type", "v3_sync"},
                              {"conversationId", e.conversationId},
                              {"afterSeqId", e.afterSeqId},
                              {"limit", e.limit},
                              {"requestId", e.requestId}});
        };
        callbacks.overflow = [](const QString& id) {
            ImLogger::instance().warn(kSync, QStringLiteral("private sync queue overflow"), {{"convId", id}});
        };
        syncQueue_ = std::make_unique<PrivateSyncQueue>(std::move(callbacks));
    }
    return *syncQueue_;
}

// Never creates the queue: without one there is no queued request to complete, and the result is
// false.
bool SyncRepair::completePrivateSync(const QString& conversationId, bool retry, const QString& requestId,
                                     std::optional<qint64> retryAfterMs, bool advance,
                                     std::optional<qint64> targetAfterSeqId) {
    return syncQueue_ &&
           syncQueue_->complete(conversationId, retry, requestId, retryAfterMs, advance, targetAfterSeqId);
}

// Without a queue there is nothing to retry, so the result is false and none is created.
bool SyncRepair::retryThrottledSync(const QString& requestId, const QString& requestType,
                                    std::optional<qint64> retryAfterMs) {
    return syncQueue_ && syncQueue_->retryFromServerError(requestId, requestType, retryAfterMs);
}

// Empties the queue but keeps the object, so a reference from privateSyncQueue() stays valid.
void SyncRepair::clearSyncQueue() {
    if (syncQueue_) {
        syncQueue_->clear();
    }
}

// Asks for a hole as soon as a message reveals it. The tracker has already moved on by then, so a
// hole is requested once: after 5, a 9 asks for 6 to 8, while a following 10, or a late 7, asks
// for nothing.
void SyncRepair::noteMessageSeq(const QString& conversationId, qint64 seqId) {
    const SeqGap gap = seqTracker_.observe(conversationId, seqId);
    if (gap.hasGap) {
        consoleLog(QStringLiteral("[GapDetect] gap in %1: missing %2-%3 (size=%4)")
                       .arg(conversationId)
                       .arg(gap.fromSeq)
                       .arg(gap.toSeq)
                       .arg(gap.toSeq - gap.fromSeq + 1));
        ImLogger::instance().info(kSync, QStringLiteral("gap fill sync"),
                                  {{"convId", conversationId}, {"missingFrom", gap.fromSeq}, {"missingTo", gap.toSeq}});
        requestGapSync(conversationId, gap.fromSeq, gap.toSeq);
    }
}

// Both bounds belong to the hole. 6 to 8 is 3 messages and goes out as a v3_sync after 5; 6 to 55
// is 50 and still does; 6 to 56 is 51 and takes the paged query.
void SyncRepair::requestGapSync(const QString& conversationId, qint64 fromSeq, qint64 toSeq) {
    const qint64 size = toSeq - fromSeq + 1;
    if (size > kGapQueryMax) {
        consoleLog(QStringLiteral("[v3 GapSync] large gap (%1) in %2, paginating with maxCount=%3")
                       .arg(size)
                       .arg(conversationId)
                       .arg(kGapQueryMax));
        // Asks for one page counted back from the end of the hole, so the newest missing messages
        // come first. The bound is one past toSeq so that toSeq itself is included.
        session_.sendMap({{"type", "v3_query_messages"},
                          {"conversationId", conversationId},
                          {"beforeSeqId", toSeq + 1},
                          {"maxCount", kGapQueryMax},
                          {"descending", true}});
        return;
    }
    session_.sendMap({{"type", "v3_sync"}, {"conversationId", conversationId}, {"afterSeqId", fromSeq - 1}});
}

// Replaces the tracker's contents with the highest stored seq of each conversation, so that the
// next pushed message is compared with what the store holds. After an error the tracker keeps what
// it had, and the caller's sequence goes on.
QCoro::Task<void> SyncRepair::initGapDetectorFromDb() {
    auto alive = alive_;
    try {
        const QMap<QString, qint64> maxima = co_await db().messages().getMaxSeqIdPerConversation();
        if (!*alive) {
            co_return;
        }
        seqTracker_.seed(maxima);
        debugConsolePrint(QStringLiteral("[GapDetect] initialized %1 conversations from DB").arg(maxima.size()));
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[GapDetect] init error: ") + QString::fromUtf8(e.what()));
    }
}

// Picks the markers that match the database: the process-wide ones with the process-wide store, or
// an own set that takes its user from the database given to the constructor.
ResyncMarkerStore& SyncRepair::resyncMarkers() {
    if (!db_) {
        return ResyncMarkerStore::instance();
    }
    if (!ownMarkers_) {
        // Copied so that the lambda captures the database pointer and not this object.
        ImDatabase* store = db_;
        ownMarkers_ = std::make_unique<ResyncMarkerStore>([store] { return store->currentUserId(); });
    }
    return *ownMarkers_;
}

// Requests each marked conversation again from seq 0. A marker is cleared only once its request
// was taken, so those the loop does not reach stay for a later run.
QCoro::Task<void> SyncRepair::resyncDirtyConversations() {
    auto alive = alive_;
    // Read before the first wait, so that a change of socket during the store reads is noticed
    // too.
    const quint64 connection = session_.connectionGeneration();
    try {
        const QSet<QString> dirty = co_await resyncMarkers().getDirtyConversationIds();
        if (!*alive || dirty.isEmpty()) {
            co_return;
        }
        QStringList ids(dirty.cbegin(), dirty.cend());
        // A QSet has no fixed order; sorting makes the requests and the log repeatable.
        ids.sort();
        ImLogger::instance().event(kSync, QStringLiteral("resync dirty convs"),
                                   {{"count", ids.size()}, {"convIds", QStringList(ids.mid(0, 20))}});
        for (const QString& id : ids) {
            const std::optional<QVariantMap> row = co_await db().conversations().getConversation(id);
            if (!*alive) {
                co_return;
            }
            // A conversation without a local row has no known peer and takes the direct branch.
            const std::optional<QString> peer = row ? directPeer(*row) : std::nullopt;
            if (peer) {
                SyncRequestOptions options;
                options.viaPrivateQueue = true;
                options.type = 0;
                options.peerUserId = *peer;
                // When the queue refuses the request, the marker stays and the conversation is
                // tried again by a later resync.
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
            if (!*alive || connection != session_.connectionGeneration()) {
                co_return;
            }
        }
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[Resync] dirty conv resync error: ") + QString::fromUtf8(e.what()));
    }
}

// Reads one message from each of the first conversations and discards the result; running the
// query is the whole purpose. Errors stop here, because the sign-in sequence awaits this task.
QCoro::Task<void> SyncRepair::warmCache() {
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
            // A row skipped here still uses up one of the 20 places, as the list is cut before the
            // test.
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
    // Server time minus local time, above 0 for every entry that staleConversations() adds.
    qint64 lag = 0;
    // The server's entry as received; staleSyncOptions() lays it over the local row.
    QVariantMap entry;
};

// Rows without an id are left out, and the last of several rows with the same id wins.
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
        // A time that is no integer counts as 0, so such an entry is not ahead of a local time of
        // 0 or more. With 5000 on the server and 3000 here the lag is 2000. A conversation unknown
        // here has the local time 0, so its lag is the whole server time and it sorts towards the
        // front.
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
    // insert() replaces a value under the same key, but keys spelled differently stay side by
    // side, which is why both spellings are looked up below.
    QVariantMap merged = localRow;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        merged.insert(it.key(), it.value());
    }
    const std::optional<QString> peer = directPeer(merged);
    QVariant serverMax = merged.value("serverMaxSeqId");
    // The presence of the key decides, not its value: a null from the server does not fall back to
    // the stored column.
    if (!merged.contains("serverMaxSeqId")) {
        serverMax = merged.value("server_max_seq_id");
    }
    const std::optional<qint64> serverMaxSeq = strictInt(serverMax);
    SyncRequestOptions options;
    // From 40, a server seq of 42 goes through the queue; a 40 or an unknown seq leaves the
    // default options.
    if (peer && serverMaxSeq && *serverMaxSeq > after) {
        options.viaPrivateQueue = true;
        options.type = 0;
        options.peerUserId = *peer;
    }
    return options;
}

}  // namespace

// Finds the conversations whose server time is later than the local one and requests what follows
// their highest stored seq. The list is taken by value because the coroutine still needs it after
// its first wait.
QCoro::Task<void> SyncRepair::syncStaleConversations(QVariantList serverList) {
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
        // Filtering comes before the cap, so conversations without a stored seq do not use up
        // places; the log counts them as skippedNoLocalSeq.
        for (const StaleConversation& s : stale) {
            if (maxSeq.value(s.id, 0) > 0) {
                eligible.append(s);
            }
        }
        const QList<StaleConversation> syncing = eligible.mid(0, kStaleCap);
        // With 45 eligible, 30 are synced and 15 left out; the order by lag makes those 15 the
        // least behind.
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
            // A conversation without a local row gets an empty map here, and the server's entry
            // alone then decides the route.
            sendV3SyncRequest(s.id, after, staleSyncOptions(local.value(s.id), s.entry, after));
            co_await Clock::instance().sleep(kRequestSpacingMs);
            // The object may be destroyed during the pause, and the next request would use its
            // members.
            if (!*alive) {
                co_return;
            }
        }
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[GapSync] stale conversation sync error: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace qv
