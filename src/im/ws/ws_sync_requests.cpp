// Sequence sync requests, gap detection and read points of WsClient.

#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/base/spawn.h"
#include "data/db/im_database.h"
#include "im/ws/private_sync_queue.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::kSync;

// Asks the server for messages the client finds missing, and reports how far the user has read.
// initGapDetectorFromDb seeds the tracker with the highest stored seqs; onNewMessageSeq then
// checks an arriving seq against it, requests any gap found and queues the acknowledgement. A
// conversation sync goes straight out or, for a one-to-one conversation when the caller asks,
// through a private queue whose entries are later completed, retried or cleared. Read points leave
// singly through the debouncer, or in chunks read from the database. The queue and the debouncer
// are created on first use, and both send through sendMap.
constexpr qint64 kGapQueryMax = 50;

// "abcdefgh...wxyz" for ids of 9 characters or more.
QString shortUserId(const QString& id) {
    return id.size() >= 9 ? id.left(8) + QStringLiteral("...") + id.right(4) : id;
}

// The device id when this process has resolved one; never resolves it here.
QString knownDeviceId() {
    // An exception from the lookup becomes an empty id, which the callers treat as having no
    // device id.
    try {
        return DeviceId::cached();
    } catch (...) {
        return {};
    }
}

}  // namespace

// Returns what the private queue's submit answers, or true on the direct route, where it means
// only that the command was handed to sendMap. resyncDirtyConversations clears a one-to-one
// conversation's marker only on true, so a refused submit leaves the marker for a later resync.
bool WsClient::sendV3SyncRequest(const QString& conversationId, qint64 afterSeqId, SyncRequestOptions options) {
    ImLogger::instance().info(kSync, QStringLiteral("v3_sync request"),
                              {{"convId", conversationId}, {"afterSeqId", afterSeqId}, {"limit", options.limit}});
    // The private route needs type 0 and a peer id that is not blank. If either is missing the
    // request goes out directly, even with viaPrivateQueue set.
    const bool oneToOne =
        options.type && *options.type == 0 && options.peerUserId && !options.peerUserId->trimmed().isEmpty();
    if (options.viaPrivateQueue && oneToOne) {
        return privateSyncQueue().submit(afterSeqId, conversationId, 0, options.limit, *options.peerUserId);
    }
    sendMap({{"type", "v3_sync"},
             {"conversationId", conversationId},
             {"afterSeqId", afterSeqId},
             {"limit", options.limit}});
    return true;
}

// The callbacks capture this, so the queue must not outlive the client, which owns it through
// syncQueue_.
PrivateSyncQueue& WsClient::privateSyncQueue() {
    if (!syncQueue_) {
        PrivateSyncQueue::Callbacks callbacks;
        callbacks.canSend = [this] { return isAuthenticated(); };
        // Unlike the direct request, a queued one carries a requestId; completePrivateSync and
        // retryThrottledSync hand such an id back to the queue.
        callbacks.send = [this](const PrivateSyncEntry& e) {
            sendMap({{"type", "v3_sync"},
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

// Never creates the queue: when no private sync was ever submitted there is nothing to complete,
// and the answer is false.
bool WsClient::completePrivateSync(const QString& conversationId, bool retry, const QString& requestId,
                                   std::optional<qint64> retryAfterMs, bool advance,
                                   std::optional<qint64> targetAfterSeqId) {
    return syncQueue_ &&
           syncQueue_->complete(conversationId, retry, requestId, retryAfterMs, advance, targetAfterSeqId);
}

bool WsClient::retryThrottledSync(const QString& requestId, const QString& requestType,
                                  std::optional<qint64> retryAfterMs) {
    return syncQueue_ && syncQueue_->retryFromServerError(requestId, requestType, retryAfterMs);
}

// Empties the queue but keeps the object, so later submits use the same callbacks.
void WsClient::clearSyncQueue() {
    if (syncQueue_) {
        syncQueue_->clear();
    }
}

void WsClient::onNewMessageSeq(const QString& conversationId, qint64 seqId) {
    // Both ends of the gap are themselves missing: a gap from 5 to 7 has size 7 - 5 + 1 = 3.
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
    // Acknowledged on receipt, written or not: the acknowledgement is not
    // what the server resends by. A write the full disk refused is kept and
    // written once there is room; should the process end first, the next
    // sync asks for what follows the highest seq the store holds, so the
    // server sends the message again. Nothing is lost either way.
    queueAck(seqId, conversationId);
}

// Takes an inclusive range and sends one request for it, chosen by the size of the gap.
void WsClient::requestGapSync(const QString& conversationId, qint64 fromSeq, qint64 toSeq) {
    const qint64 size = toSeq - fromSeq + 1;
    // A gap of exactly 50 still takes the plain sync below; 51 is the first size to take the
    // query.
    if (size > kGapQueryMax) {
        consoleLog(QStringLiteral("[v3 GapSync] large gap (%1) in %2, paginating with maxCount=%3")
                       .arg(size)
                       .arg(conversationId)
                       .arg(kGapQueryMax));
        // The query runs backwards from the newest missing message. For a gap of 101 to 160, size
        // 60, it asks for at most 50 messages before seq 161, so that 160 itself is included.
        sendMap({{"type", "v3_query_messages"},
                 {"conversationId", conversationId},
                 {"beforeSeqId", toSeq + 1},
                 {"maxCount", kGapQueryMax},
                 {"descending", true}});
        return;
    }
    // The sync asks for what follows a seq, hence the minus one: for a gap of 11 to 13 it sends
    // afterSeqId 10.
    sendMap({{"type", "v3_sync"}, {"conversationId", conversationId}, {"afterSeqId", fromSeq - 1}});
}

QCoro::Task<void> WsClient::initGapDetectorFromDb() {
    auto alive = alive_;
    try {
        const QMap<QString, qint64> maxima = co_await db().messages().getMaxSeqIdPerConversation();
        // The client may be gone when the read finishes. The coroutine's own copy of alive_ tells,
        // and must be checked before any member is touched.
        if (!*alive) {
            co_return;
        }
        seqTracker_.seed(maxima);
        debugConsolePrint(QStringLiteral("[GapDetect] initialized %1 conversations from DB").arg(maxima.size()));
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[GapDetect] init error: ") + QString::fromUtf8(e.what()));
    }
}

ReadPointDebouncer& WsClient::readPointDebouncer() {
    if (!readPoints_) {
        readPoints_ = std::make_unique<ReadPointDebouncer>(
            [this](const QString& conversationId, qint64 seqId) { sendReadPoint(conversationId, seqId); });
    }
    return *readPoints_;
}

// Runs as the debouncer's callback. The user id is looked up for the log alone and is not part of
// the command.
void WsClient::sendReadPoint(const QString& conversationId, qint64 seqId) {
    QVariantMap command{{"type", "update_read_point"}, {"conversationId", conversationId}, {"seqId", seqId}};
    const QString deviceId = knownDeviceId();
    // Without a device id the command goes out without that field, and this device's own read seq
    // is not recorded locally. The local write is spawned, so sending does not wait for it.
    if (!deviceId.isEmpty()) {
        command.insert("deviceId", deviceId);
        spawn(db().conversations().updateMyDeviceReadSeqId(conversationId, seqId), QStringLiteral("my device read"));
    }
    const QString userId = currentUserInfo_ ? currentUserInfo_->value("id").toString() : QString();
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("read point send"),
                              {{"convId", conversationId},
                               {"seqId", seqId},
                               {"source", "sdk_debouncer"},
                               {"userId", shortUserId(userId)},
                               {"hasDeviceId", !deviceId.isEmpty()}});
    sendMap(command);
}

// Sends every read point that getReadPoints returns, in commands of up to 50. No rows means no
// command at all.
QCoro::Task<void> WsClient::batchUpdateReadPoints() {
    auto alive = alive_;
    try {
        const QVariantList rows = co_await db().conversations().getReadPoints();
        if (!*alive || rows.isEmpty()) {
            co_return;
        }
        // No co_await inside a conditional expression: GCC 12 destroys its
        // temporaries twice.
        QString userId;
        // The id is wanted only for the log lines below. The provider comes first; the stored
        // preference is read only when none is set.
        if (userIdProvider_) {
            userId = userIdProvider_();
        } else {
            std::optional<QString> stored = co_await prefsGetString(QStringLiteral("userId"));
            // The preference read is a second suspension, so the check made after the database
            // read no longer holds and is repeated.
            if (!*alive) {
                co_return;
            }
            userId = stored.value_or(QString());
        }
        const QString deviceId = knownDeviceId();
        constexpr int kChunk = 50;
        // With 120 rows the chunks start at 0, 50 and 100 and carry 50, 50 and 20 points; the min
        // stops the last one at the end of the list.
        for (qsizetype start = 0; start < rows.size(); start += kChunk) {
            QVariantList points;
            for (qsizetype i = start; i < std::min<qsizetype>(rows.size(), start + kChunk); ++i) {
                const QVariantMap row = rows.at(i).toMap();
                points.append(QVariantMap{{"conversationId", row.value("id").toString()},
                                          {"seqId", row.value("read_seq_id").toLongLong()}});
            }
            QVariantMap command{{"type", "batch_update_read_points"}, {"points", points}};
            if (!deviceId.isEmpty()) {
                command.insert("deviceId", deviceId);
            }
            // Logged once per chunk: pointCount is the size of this chunk, totalCount that of the
            // whole batch.
            ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("read point send"),
                                      {{"source", "auth_batch_sync"},
                                       {"userId", shortUserId(userId)},
                                       {"hasDeviceId", !deviceId.isEmpty()},
                                       {"pointCount", points.size()},
                                       {"totalCount", rows.size()}});
            sendMap(command);
        }
        debugConsolePrint(QStringLiteral("[ReadSync] batch synced %1 read points").arg(rows.size()));
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[ReadSync] batch sync error: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace qv
