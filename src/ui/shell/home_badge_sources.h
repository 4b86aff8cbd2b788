#pragma once

#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv::ui {

// Where the home shell's badges read their counts: the friend requests and
// the moments of the signed-in account.
class HomeBadgeSources {
public:
    virtual ~HomeBadgeSources() = default;
    // The friend requests: {success, data | message}.
    virtual QCoro::Task<QVariantMap> friendRequests() = 0;
    // Moments: the unread count (0 on failure) and the newest timestamp.
    virtual QCoro::Task<qint64> momentsUnreadCount() = 0;
    virtual QCoro::Task<qint64> latestMomentTimestamp() = 0;
};

}  // namespace qv::ui
