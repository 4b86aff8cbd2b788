#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/api_result_map.h"

namespace qv {

class ApiClient;

// The friend and user REST calls. Each answers the reply body as a map,
// the failure map of an HTTP error, or {"success": false, "message":
// "Unknown Error: ..."}; none throws. Ids go into paths as one encoded
// segment; an id that cannot be one is refused without a request.
class FriendApi {
public:
    explicit FriendApi(ApiClient* api = nullptr);

    QCoro::Task<ApiResultMap> getFriendList() const;
    QCoro::Task<ApiResultMap> getPendingRequests() const;
    QCoro::Task<ApiResultMap> getAllRequests() const;
    QCoro::Task<ApiResultMap> searchUsers(QString keyword) const;
    QCoro::Task<ApiResultMap> getUser(QString userId) const;
    QCoro::Task<ApiResultMap> sendFriendRequest(QString toUserId, QString message,
                                                std::optional<QString> fromGroupId = std::nullopt,
                                                std::optional<QString> sourceCardMessageId = std::nullopt) const;
    QCoro::Task<ApiResultMap> acceptRequest(QString requestId) const;
    QCoro::Task<ApiResultMap> rejectRequest(QString requestId, bool permanent = false) const;
    QCoro::Task<ApiResultMap> checkFriend(QString userId) const;
    QCoro::Task<ApiResultMap> deleteFriend(QString friendId) const;
    QCoro::Task<ApiResultMap> blockFriend(QString friendId) const;
    QCoro::Task<ApiResultMap> unblockFriend(QString friendId) const;
    QCoro::Task<ApiResultMap> setRemark(QString friendId, QString remark) const;
    // Whom the moments of the two are hidden from: {hideMyMoments,
    // hideHisMoments} in data.
    QCoro::Task<ApiResultMap> getRelationSetting(QString userId) const;
    QCoro::Task<ApiResultMap> updateRelationSetting(QString userId, bool hideMyMoments, bool hideHisMoments) const;

    // The account generation after the stored token was read again: the
    // same value before and after a wait means the same account.
    QCoro::Task<qint64> currentAccountGeneration() const;
    // True without a generation; else whether it is still current.
    QCoro::Task<bool> isAccountGenerationCurrent(std::optional<qint64> generation) const;
    // Whether a token is stored for the current account (none after logout).
    bool hasToken() const;

    ApiClient& client() const { return *api_; }

private:
    // A JSON POST of body to path, answered as a result map.
    QCoro::Task<ApiResultMap> postJson(QString path, QVariantMap body) const;

    ApiClient* api_;
};

}  // namespace qv
