/*
 * Holds conversation sync requests and sends them one by one through a callback, moving each entry
 * from the pending list to the in-flight map and out again on an answer, a timeout or a lost
 * connection. New, retried, continued and returned entries go through enqueue, which merges by
 * conversation and arms the single drain timer; drain picks the next ready entry. Nothing is sent
 * while the queue is stopped, so start must follow requeueInFlight before sending resumes.
 */
#include "im/ws/private_sync_queue.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qv {

PrivateSyncQueue::PrivateSyncQueue(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

int PrivateSyncQueue::pendingIndex(const QString& conversationId) const {
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].conversationId == conversationId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Counts the union: with 3 pending and 2 in flight, one conversation being in both, the result is
// 4.
int PrivateSyncQueue::trackedCount() const {
    QSet<QString> ids;
    for (const PrivateSyncEntry& e : pending_) {
        ids.insert(e.conversationId);
    }
    for (auto it = inFlight_.cbegin(); it != inFlight_.cend(); ++it) {
        ids.insert(it.key());
    }
    return static_cast<int>(ids.size());
}

std::optional<PrivateSyncEntry> PrivateSyncQueue::pendingEntry(const QString& conversationId) const {
    const int i = pendingIndex(conversationId);
    return i < 0 ? std::nullopt : std::optional(pending_[static_cast<size_t>(i)]);
}

std::optional<PrivateSyncEntry> PrivateSyncQueue::inFlightEntry(const QString& conversationId) const {
    auto it = inFlight_.constFind(conversationId);
    return it == inFlight_.cend() ? std::nullopt : std::optional(*it);
}

bool PrivateSyncQueue::submit(qint64 afterSeqId, const QString& conversationId, int type, int limit,
                              const QString& peerUserId) {
    const QString id = conversationId.trimmed();
    // Only type 0 with a peer is accepted. False can also come from enqueue, when the queue is
    // full.
    if (id.isEmpty() || afterSeqId < 0 || limit <= 0 || type != 0 || peerUserId.trimmed().isEmpty()) {
        return false;
    }
    PrivateSyncEntry entry;
    entry.conversationId = id;
    entry.afterSeqId = afterSeqId;
    entry.limit = limit;
    entry.type = type;
    entry.peerUserId = peerUserId.trimmed();
    return enqueue(std::move(entry));
}

bool PrivateSyncQueue::enqueue(PrivateSyncEntry entry) {
    entry.requestId.clear();
    const int index = pendingIndex(entry.conversationId);
    if (index >= 0) {
        PrivateSyncEntry& old = pending_[static_cast<size_t>(index)];
        // The lower start and the larger limit cover both requests: after 120, limit 50 merged
        // with after 80, limit 200 gives after 80, limit 200. Keeping the higher attempts and the
        // later notBefore stops a new submit from cutting a back-off short.
        old.afterSeqId = std::min(old.afterSeqId, entry.afterSeqId);
        old.limit = std::max(old.limit, entry.limit);
        old.attempts = std::max(old.attempts, entry.attempts);
        old.notBefore = std::max(old.notBefore, entry.notBefore);
        old.requestId.clear();
    } else {
        // A conversation only in flight is always accepted: its new entry
        // waits until the in-flight request ends.
        if (!inFlight_.contains(entry.conversationId) && trackedCount() >= kMaxTracked) {
            if (callbacks_.overflow) {
                callbacks_.overflow(entry.conversationId);
            }
            return false;
        }
        pending_.push_back(std::move(entry));
    }
    reschedule();
    return true;
}

void PrivateSyncQueue::reschedule() {
    if (pending_.empty()) {
        return;
    }
    const qint64 t = now();
    std::optional<qint64> earliest;
    for (const PrivateSyncEntry& e : pending_) {
        // Such an entry cannot go yet, so it must not arm a timer; the end of the in-flight
        // request schedules the next drain.
        if (inFlight_.contains(e.conversationId)) {
            continue;
        }
        if (e.notBefore <= t) {
            scheduleDrain(0);
            return;
        }
        earliest = earliest ? std::min(*earliest, e.notBefore) : e.notBefore;
    }
    if (earliest) {
        scheduleDrain(std::max<qint64>(*earliest - t, 1));
    }
}

void PrivateSyncQueue::scheduleDrain(qint64 delayMs) {
    if (!running_ || !canSend() || pending_.empty()) {
        return;
    }
    const qint64 delay = std::max<qint64>(delayMs, 0);
    const qint64 due = now() + delay;
    // An earlier timer wins. With one due at 10000, a call at 9700 with delay 500 (due 10200)
    // changes nothing, while delay 0 replaces it.
    if (drainTimer_.active() && drainDueAt_ <= due) {
        return;
    }
    drainTimer_.cancel();
    drainDueAt_ = due;
    drainTimer_ = Clock::instance().singleShot(delay, [this] { drain(); });
}

void PrivateSyncQueue::drain() {
    drainTimer_ = Timer();
    if (!running_ || !canSend() || pending_.empty()) {
        return;
    }
    const qint64 t = now();
    // A zero lastSentAt_ means no send to keep apart from. If the last send was 200 ms ago, the
    // drain is put off by the remaining 300 ms.
    if (lastSentAt_ >= 1 && t - lastSentAt_ < kSpacingMs) {
        scheduleDrain(kSpacingMs - (t - lastSentAt_));
        return;
    }
    std::optional<qint64> earliest;
    int taken = -1;
    for (size_t i = 0; i < pending_.size(); ++i) {
        const PrivateSyncEntry& e = pending_[i];
        if (inFlight_.contains(e.conversationId)) {
            continue;
        }
        // The first ready entry in list order is taken; those in back-off or already in flight are
        // passed over without blocking the ones behind them.
        if (e.notBefore <= t) {
            taken = static_cast<int>(i);
            break;
        }
        earliest = earliest ? std::min(*earliest, e.notBefore) : e.notBefore;
    }
    if (taken < 0) {
        if (earliest) {
            scheduleDrain(std::max<qint64>(*earliest - t, 1));
        }
        return;
    }
    PrivateSyncEntry entry = pending_[static_cast<size_t>(taken)];
    pending_.erase(pending_.begin() + taken);
    sentCounter_ += 1;
    // The counter keeps ids distinct even when two are made in the same millisecond.
    entry.requestId = QStringLiteral("private-sync-%1-%2").arg(now()).arg(sentCounter_);
    inFlight_.insert(entry.conversationId, entry);
    lastSentAt_ = t;
    const QString id = entry.conversationId;
    try {
        if (callbacks_.send) {
            callbacks_.send(entry);
        }
    } catch (const std::exception&) {
        // Must leave the in-flight map before enqueue, or reschedule would skip the entry. A
        // failed send leaves attempts unchanged and waits a fixed second.
        inFlight_.remove(id);
        entry.notBefore = now() + kSendFailureRetryMs;
        enqueue(std::move(entry));
        return;
    }
    // The connection may have gone during send. The entry returns to pending, with no timeout
    // started for it.
    if (!running_ || !canSend()) {
        inFlight_.remove(id);
        enqueue(std::move(entry));
        return;
    }
    const QString requestId = entry.requestId;
    timeouts_.erase(id);
    timeouts_[id] =
        Clock::instance().singleShot(kInFlightTimeoutMs, [this, id, requestId] { onTimeout(id, requestId); });
    scheduleDrain(kSpacingMs);
}

void PrivateSyncQueue::onTimeout(const QString& conversationId, const QString& requestId) {
    timeouts_.erase(conversationId);
    auto it = inFlight_.find(conversationId);
    // The request id keeps an old timer from ending a newer request of the same conversation.
    if (it == inFlight_.end() || it->requestId != requestId) {
        return;
    }
    PrivateSyncEntry entry = *it;
    inFlight_.erase(it);
    enqueue(std::move(entry));
}

bool PrivateSyncQueue::complete(const QString& conversationId, bool retry, const QString& requestId,
                                std::optional<qint64> retryAfterMs, bool advance,
                                std::optional<qint64> targetAfterSeqId) {
    auto it = inFlight_.find(conversationId);
    if (it == inFlight_.end()) {
        return false;
    }
    const QString answered = requestId.trimmed();
    // An empty request id matches whatever is in flight; a different one is a late answer and
    // leaves the current request alone.
    if (!answered.isEmpty() && answered != it->requestId) {
        return false;
    }
    PrivateSyncEntry entry = *it;
    inFlight_.erase(it);
    timeouts_.erase(conversationId);
    if (retry) {
        // The target must be strictly higher, so a page that makes no progress ends the sync
        // instead of repeating it. In flight after 100, a target of 300 queues the next page from
        // 300, while 100 finishes.
        scheduleRetry(std::move(entry), retryAfterMs);
    } else if (advance && targetAfterSeqId && *targetAfterSeqId > entry.afterSeqId) {
        entry.afterSeqId = *targetAfterSeqId;
        entry.notBefore = 0;
        enqueue(std::move(entry));
    } else {
        scheduleDrain(0);
    }
    return true;
}

void PrivateSyncQueue::scheduleRetry(PrivateSyncEntry entry, std::optional<qint64> retryAfterMs) {
    // Attempts 0, 1, 2 give 1, 2, 4 s; from 5 on, 32 s is capped to 30 s. The server's hint, held
    // between 500 ms and 30 s, can only lengthen this.
    qint64 delay = std::min<qint64>((qint64(1) << std::min(entry.attempts, 5)) * 1000, kMaxBackoffMs);
    if (retryAfterMs) {
        delay = std::max(delay, std::clamp<qint64>(*retryAfterMs, kMinRetryHintMs, kMaxBackoffMs));
    }
    // Adds up to a fifth of the delay, so a 1000 ms delay becomes 1000 to 1200 ms and the cap can
    // reach 36 s. Hashing the id spreads conversations refused together.
    const qint64 spread = std::llround(static_cast<double>(delay) * kJitterRatio);
    qint64 jitter = 0;
    if (spread > 0) {
        const qint64 hash = static_cast<qint64>(qHash(entry.conversationId) & 0x7fffffff);
        jitter = (hash + entry.attempts + 1) % (spread + 1);
    }
    entry.attempts += 1;
    entry.notBefore = now() + delay + jitter;
    enqueue(std::move(entry));
}

bool PrivateSyncQueue::retryFromServerError(const QString& requestId, const QString& requestType,
                                            std::optional<qint64> retryAfterMs) {
    const QString kind = requestType.trimmed();
    if (!kind.isEmpty() && kind != QLatin1String("v3_sync")) {
        return false;
    }
    const QString wanted = requestId.trimmed();
    QString conversationId;
    // Without a request id the error can be assigned only when exactly one request is in flight;
    // otherwise it is refused rather than guessed.
    if (!wanted.isEmpty()) {
        for (auto it = inFlight_.cbegin(); it != inFlight_.cend(); ++it) {
            if (it->requestId == wanted) {
                conversationId = it.key();
                break;
            }
        }
    } else if (inFlight_.size() == 1) {
        conversationId = inFlight_.cbegin().key();
    }
    if (conversationId.isEmpty()) {
        return false;
    }
    complete(conversationId, true, QString(), retryAfterMs);
    return true;
}

void PrivateSyncQueue::start() {
    running_ = true;
    scheduleDrain(0);
}

void PrivateSyncQueue::requeueInFlight() {
    // Stopping first keeps the enqueue calls below from arming the drain timer. Entries keep their
    // attempts and back-off.
    running_ = false;
    drainTimer_.cancel();
    const QList<PrivateSyncEntry> taken = inFlight_.values();
    inFlight_.clear();
    timeouts_.clear();
    for (PrivateSyncEntry entry : taken) {
        enqueue(std::move(entry));
    }
}

void PrivateSyncQueue::clear() {
    drainTimer_.cancel();
    timeouts_.clear();
    pending_.clear();
    inFlight_.clear();
    // Lets the next send go without spacing. The running state and the send counter are kept, so
    // request ids do not start over.
    lastSentAt_ = 0;
}

}  // namespace qv
