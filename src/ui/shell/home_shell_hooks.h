#pragma once

#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ui {

// What the home shell asks of the subsystems around it. Each is empty until
// the subsystem that provides it binds it; an empty hook leaves its badge or
// prompt as it is.
struct HomeShellHooks {
    // The friend requests: {success, data | message}.
    std::function<QCoro::Task<QVariantMap>()> getFriendRequests;
    // Moments: the unread count (0 on failure) and the newest timestamp.
    std::function<QCoro::Task<qint64>()> getMomentsUnreadCount;
    std::function<QCoro::Task<qint64>()> getLatestMomentTimestamp;
    // The start-up version check: an update description, or none.
    std::function<QCoro::Task<std::optional<QVariantMap>>()> checkForUpdate;
    // Logs this instance's account out and leaves the login page as the only
    // page.
    std::function<void()> logoutToLogin;
    // Starts the running executable again, detached, without arguments.
    std::function<void()> launchNewInstance;

    static HomeShellHooks& instance();
};

}  // namespace qv::ui
