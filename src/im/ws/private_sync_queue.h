#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/base/clock.h"

namespace qv {

// One one-to-one conversation waiting for, or being fetched by, a "v3_sync".
struct PrivateSyncEntry {
    QString conversationId;
    qint64 afterSeqId = 0;
    int limit = 200;
    int type = 0;
    QString peerUserId;
    int attempts = 0;
    qint64 notBefore = 0;  // epoch ms; 0 = at once
    QString requestId;     // set while in flight
};

// Spreads the sequence sync requests of one-to-one conversations out: one
// request in flight per conversation, at most one send every 500 ms, at most
// 200 conversations tracked, server paging followed page by page, back-off
// on busy answers, a retry after 30 s without an answer, and in-flight
// requests put back when the socket is lost. Runs on the UI thread; time
// through Clock::instance().
class PrivateSyncQueue {
public:
    static constexpr int kDefaultLimit = 200;
    static constexpr qint64 kSpacingMs = 500;
    static constexpr qint64 kInFlightTimeoutMs = 30'000;
    static constexpr int kMaxTracked = 200;
    static constexpr qint64 kMaxBackoffMs = 30'000;
    static constexpr qint64 kMinRetryHintMs = 500;
    static constexpr double kJitterRatio = 0.2;
    static constexpr qint64 kSendFailureRetryMs = 1'000;

    struct Callbacks {
        std::function<bool()> canSend;
        // Throws when the frame could not be written.
        std::function<void(const PrivateSyncEntry&)> send;
        std::function<void(const QString&)> overflow;
    };

    explicit PrivateSyncQueue(Callbacks callbacks);

    bool submit(qint64 afterSeqId, const QString& conversationId, int type, int limit, const QString& peerUserId);
    bool enqueue(PrivateSyncEntry entry);
    // True when the answer was taken as the answer of the conversation's
    // in-flight request.
    bool complete(const QString& conversationId, bool retry, const QString& requestId,
                  std::optional<qint64> retryAfterMs, bool advance = false,
                  std::optional<qint64> targetAfterSeqId = std::nullopt);
    bool retryFromServerError(const QString& requestId, const QString& requestType, std::optional<qint64> retryAfterMs);
    void start();
    void requeueInFlight();
    void clear();

    bool running() const { return running_; }
    int pendingCount() const { return static_cast<int>(pending_.size()); }
    int inFlightCount() const { return static_cast<int>(inFlight_.size()); }
    int trackedCount() const;
    int sentCounter() const { return sentCounter_; }
    std::optional<PrivateSyncEntry> pendingEntry(const QString& conversationId) const;
    std::optional<PrivateSyncEntry> inFlightEntry(const QString& conversationId) const;

private:
    qint64 now() const { return Clock::instance().nowMs(); }
    int pendingIndex(const QString& conversationId) const;
    void reschedule();
    void scheduleDrain(qint64 delayMs = 0);
    void drain();
    void onTimeout(const QString& conversationId, const QString& requestId);
    void scheduleRetry(PrivateSyncEntry entry, std::optional<qint64> retryAfterMs);
    bool canSend() const { return !callbacks_.canSend || callbacks_.canSend(); }

    Callbacks callbacks_;
    bool running_ = true;
    std::vector<PrivateSyncEntry> pending_;  // in order; a merged entry keeps its place
    QHash<QString, PrivateSyncEntry> inFlight_;
    std::map<QString, Timer> timeouts_;
    Timer drainTimer_;
    qint64 drainDueAt_ = 0;
    qint64 lastSentAt_ = 0;
    int sentCounter_ = 0;
};

}  // namespace qv
