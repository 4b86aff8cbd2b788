#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "core/base/clock.h"

namespace qv {

// Coalesces the read points of each conversation: one report 800 ms after
// the last raise. A point never moves backwards within a pending period and
// 0 or less is never recorded. Timers are dropped when the socket drops
// while the values stay, so the next authentication's flushAll() sends them;
// a manual disconnect, a reset or a forced logout forgets them, so that they
// never reach another account's session.
class ReadPointDebouncer {
public:
    static constexpr qint64 kDelayMs = 800;
    using SendFn = std::function<void(const QString& conversationId, qint64 seqId)>;

    explicit ReadPointDebouncer(SendFn send) : send_(std::move(send)) {}

    void update(const QString& conversationId, qint64 seqId = 0);
    void flushAll();
    void cancelTimers() { timers_.clear(); }
    // Forgets the values too: they belong to the account that is signing out.
    void clear() {
        timers_.clear();
        pending_.clear();
    }

    qint64 pending(const QString& conversationId) const;
    int pendingCount() const { return static_cast<int>(pending_.size()); }

private:
    void fire(const QString& conversationId);

    SendFn send_;
    std::vector<std::pair<QString, qint64>> pending_;  // insertion order
    std::map<QString, Timer> timers_;
};

}  // namespace qv
