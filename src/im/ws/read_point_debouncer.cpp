/*
 * Keeps one pending seq and one timer per conversation; update() raises the value and restarts the
 * timer, and either fire() or flushAll() removes the value before handing it to send_.
 */
#include "im/ws/read_point_debouncer.h"

#include <algorithm>

namespace qv {

qint64 ReadPointDebouncer::pending(const QString& conversationId) const {
    for (const auto& [id, seq] : pending_) {
        if (id == conversationId) {
            return seq;
        }
    }
    return 0;
}

void ReadPointDebouncer::update(const QString& conversationId, qint64 seqId) {
    // An unknown id counts as 0, so a first 5 is recorded, while a second 5 or a 3 returns without
    // restarting the timer.
    if (pending(conversationId) >= seqId || seqId <= 0) {
        return;
    }
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == conversationId; });
    if (it == pending_.end()) {
        pending_.emplace_back(conversationId, seqId);
    } else {
        it->second = seqId;
    }
    timers_.erase(conversationId);
    timers_[conversationId] = Clock::instance().singleShot(kDelayMs, [this, conversationId] { fire(conversationId); });
}

void ReadPointDebouncer::fire(const QString& conversationId) {
    timers_.erase(conversationId);
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == conversationId; });
    if (it == pending_.end()) {
        return;
    }
    const qint64 seq = it->second;
    pending_.erase(it);
    if (seq > 0 && send_) {
        send_(conversationId, seq);
    }
}

void ReadPointDebouncer::flushAll() {
    // Moved out first, so an update() made from send_ cannot disturb this loop.
    const auto due = std::move(pending_);
    pending_.clear();
    timers_.clear();
    for (const auto& [id, seq] : due) {
        if (send_) {
            send_(id, seq);
        }
    }
}

}  // namespace qv
