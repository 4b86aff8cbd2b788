#pragma once

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace qv {

// Refreshes the friend list at once and then every 300 s. A refresh still
// running makes the next tick do nothing; failures are swallowed (the next
// tick tries again).
class FriendListRefresher {
public:
    static constexpr qint64 kPeriodMs = 300'000;
    using RefreshFn = std::function<QCoro::Task<void>()>;

    // Stops the previous refresher first.
    void start(RefreshFn refresh);
    void stop();
    bool active() const { return timer_.active(); }

private:
    static QCoro::Task<void> refreshOnce(RefreshFn refresh, std::shared_ptr<bool> running);
    void tick();

    RefreshFn refresh_;
    std::shared_ptr<bool> running_;
    Timer timer_;
};

}  // namespace qv
