#pragma once

#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/ws/seq_tracker.h"

namespace qv {

class ImDatabase;
class PrivateSyncQueue;
class ResyncMarkerStore;
class WsSession;

// How one "v3_sync" is sent: through the private queue (one-to-one
// conversations only, when asked) or directly.
struct SyncRequestOptions {
    bool viaPrivateQueue = false;
    std::optional<int> type;
    std::optional<QString> peerUserId;
    int limit = 200;
};

// Keeps the store's messages complete: the "v3_sync" requests and their
// private queue, gap detection on the seqs that arrive, and the repairs run
// after an authentication (the resync of conversations whose writes failed,
// the cache warm-up, the sync of conversations the list shows behind).
class SyncRepair {
public:
    // db: the store repaired (the process-wide one when null).
    SyncRepair(WsSession& session, ImDatabase* db);
    ~SyncRepair();

    // The single entry point of "v3_sync" requests; false when the private
    // queue refused the conversation (full).
    bool sendV3SyncRequest(const QString& conversationId, qint64 afterSeqId, SyncRequestOptions options = {});
    PrivateSyncQueue& privateSyncQueue();
    bool hasPrivateSyncQueue() const { return syncQueue_ != nullptr; }
    bool completePrivateSync(const QString& conversationId, bool retry, const QString& requestId,
                             std::optional<qint64> retryAfterMs, bool advance, std::optional<qint64> targetAfterSeqId);
    bool retryThrottledSync(const QString& requestId, const QString& requestType, std::optional<qint64> retryAfterMs);
    void clearSyncQueue();

    SeqTracker& seqTracker() { return seqTracker_; }
    // A message's seq arrived: a gap before it is asked for at once.
    void noteMessageSeq(const QString& conversationId, qint64 seqId);
    void requestGapSync(const QString& conversationId, qint64 fromSeq, qint64 toSeq);
    QCoro::Task<void> initGapDetectorFromDb();

    // The conversations whose store writes failed, fetched again.
    ResyncMarkerStore& resyncMarkers();
    QCoro::Task<void> resyncDirtyConversations();
    QCoro::Task<void> warmCache();
    // Asks for the missing messages of the conversations whose newest
    // message the store does not have yet; run before the list is merged.
    QCoro::Task<void> syncStaleConversations(QVariantList serverList);

private:
    ImDatabase& db();

    WsSession& session_;
    ImDatabase* db_;
    std::unique_ptr<PrivateSyncQueue> syncQueue_;
    std::unique_ptr<ResyncMarkerStore> ownMarkers_;
    SeqTracker seqTracker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
