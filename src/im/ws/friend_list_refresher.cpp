#include "im/ws/friend_list_refresher.h"

#include "core/base/spawn.h"

namespace qv {

void FriendListRefresher::start(RefreshFn refresh) {
    stop();
    refresh_ = std::move(refresh);
    // A fresh flag per refresher: a refresh of the previous one that is
    // still running does not hold this one back.
    running_ = std::make_shared<bool>(false);
    timer_ = Clock::instance().repeating(kPeriodMs, [this] { tick(); });
    tick();
}

void FriendListRefresher::stop() {
    timer_.cancel();
    refresh_ = nullptr;
}

void FriendListRefresher::tick() {
    if (!refresh_ || !running_ || *running_) {
        return;
    }
    *running_ = true;
    spawn(refreshOnce(refresh_, running_), QStringLiteral("friend list refresh"));
}

QCoro::Task<void> FriendListRefresher::refreshOnce(RefreshFn refresh, std::shared_ptr<bool> running) {
    try {
        co_await refresh();
    } catch (...) {
        // Swallowed: the next period refreshes again.
    }
    *running = false;
}

}  // namespace qv
