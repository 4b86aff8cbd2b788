#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// The screens' friend operations. Each first checks the SDK, then answers
// a result map: {"success": true, "data": ...} or {"success": false,
// "message": "Unknown Error: " + the failure's text}. Only accept and
// reject answer the action's own map (and raise what the store raises
// inside the refresh after an accepted request).
class FriendFacade {
public:
    explicit FriendFacade(ApiClient* api = nullptr) : api_(api) {}

    QCoro::Task<QVariantMap> pendingRequests() const;
    QCoro::Task<QVariantMap> requestHistory() const;
    QCoro::Task<QVariantMap> acceptRequest(QString requestId) const;
    QCoro::Task<QVariantMap> rejectRequest(QString requestId, bool permanent) const;
    // data: {"isFriend", "conversationId", and "blockedAt": true only when
    // blocked}.
    QCoro::Task<QVariantMap> checkFriend(QString userId) const;
    QCoro::Task<QVariantMap> loadFriends() const;
    QCoro::Task<bool> refreshFriendList() const;
    QCoro::Task<QVariantMap> searchUsers(QString keyword) const;
    // {success, message, data}: the server's answer to a friend request.
    QCoro::Task<QVariantMap> sendRequest(QString userId, QString message,
                                         std::optional<QString> fromGroupId = std::nullopt,
                                         std::optional<QString> sourceCardMessageId = std::nullopt) const;
    // {success: a user was found, data: the user map or null}.
    QCoro::Task<QVariantMap> getUserProfile(QString userId) const;

private:
    ApiClient* api_;
};

// A copy of a user map with "id" and "userId" both filled (from each other,
// else from the fallback) where any id is known; an existing non-blank text
// id stays. The input is not changed.
QVariantMap ensureUserMapIds(const QVariantMap& user, const std::optional<QString>& fallbackId = std::nullopt);

}  // namespace qv
