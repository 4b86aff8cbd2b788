/*
 * Turns each friend or user operation into a call of ApiClient::requestAsResultMap, which is
 * handed a lambda that builds the HTTP request. Reads go out as GET, changes as POST through
 * postJson, and deletion as DELETE. Methods that put an id in the path first pass it through
 * pathWithId and answer a failure map when it yields nothing. The object holds just a client
 * pointer, which is copied to a local before a wait, so the calls work on a temporary FriendApi
 * too.
 */
#include "features/contacts/friend_api.h"

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/path_segment.h"

namespace qv {
namespace {

// Gives a refusal the same awaited shape as a server reply, so callers need no separate branch for
// an unusable id. It finishes without suspending.
QCoro::Task<ApiResultMap> refused(QString id) {
    co_return unknownErrorResult(QStringLiteral("the id \"%1\" cannot be a path segment").arg(id));
}

}  // namespace

// A null client selects the shared ApiClient instance, so api_ is never null afterwards. The
// pointer is not owned: a client passed in must outlive the calls started on it.
FriendApi::FriendApi(ApiClient* api) : api_(api ? api : &ApiClient::instance()) {}

QCoro::Task<ApiResultMap> FriendApi::getFriendList() const {
    ApiClient* api = api_;
    // The lambda captures the local pointer and not this, so it stays valid if it is called after
    // the FriendApi is destroyed.
    auto reply = api->requestAsResultMap([api] { return api->httpClient().get(QStringLiteral("/api/friend/list")); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::getPendingRequests() const {
    ApiClient* api = api_;
    auto reply =
        api->requestAsResultMap([api] { return api->httpClient().get(QStringLiteral("/api/friend/requests")); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::getAllRequests() const {
    ApiClient* api = api_;
    auto reply =
        api->requestAsResultMap([api] { return api->httpClient().get(QStringLiteral("/api/friend/requests/all")); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::searchUsers(QString keyword) const {
    ApiClient* api = api_;
    // The keyword travels as a query parameter, so unlike an id in a path it needs no pathWithId
    // check. It is captured by copy so that the lambda owns its text.
    auto reply = api->requestAsResultMap([api, keyword] {
        return api->httpClient().get(QStringLiteral("/api/user/search"), {{QStringLiteral("keyword"), keyword}});
    });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::getUser(QString userId) const {
    const std::optional<QString> path = pathWithId(QStringLiteral("/api/user/"), userId);
    if (!path) {
        auto no = refused(userId);
        co_return co_await std::move(no);
    }
    ApiClient* api = api_;
    const QString p = *path;
    auto reply = api->requestAsResultMap([api, p] { return api->httpClient().get(p); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::sendFriendRequest(QString toUserId, QString message,
                                                       std::optional<QString> fromGroupId,
                                                       std::optional<QString> sourceCardMessageId) const {
    QVariantMap body{{QStringLiteral("toUserId"), toUserId}, {QStringLiteral("message"), message}};
    // An absent optional leaves its key out of the body instead of sending null. A present but
    // empty string is still sent.
    if (fromGroupId) {
        body.insert(QStringLiteral("fromGroupId"), *fromGroupId);
    }
    if (sourceCardMessageId) {
        body.insert(QStringLiteral("sourceCardMessageId"), *sourceCardMessageId);
    }
    auto reply = postJson(QStringLiteral("/api/friend/request"), body);
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::acceptRequest(QString requestId) const {
    const QVariantMap body{{QStringLiteral("requestId"), requestId}};
    auto reply = postJson(QStringLiteral("/api/friend/accept"), body);
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::rejectRequest(QString requestId, bool permanent) const {
    const QVariantMap body{{QStringLiteral("requestId"), requestId}, {QStringLiteral("permanent"), permanent}};
    auto reply = postJson(QStringLiteral("/api/friend/reject"), body);
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::checkFriend(QString userId) const {
    const std::optional<QString> path = pathWithId(QStringLiteral("/api/friend/check/"), userId);
    if (!path) {
        auto no = refused(userId);
        co_return co_await std::move(no);
    }
    ApiClient* api = api_;
    const QString p = *path;
    auto reply = api->requestAsResultMap([api, p] { return api->httpClient().get(p); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::deleteFriend(QString friendId) const {
    const std::optional<QString> path = pathWithId(QStringLiteral("/api/friend/"), friendId);
    if (!path) {
        auto no = refused(friendId);
        co_return co_await std::move(no);
    }
    ApiClient* api = api_;
    const QString p = *path;
    // The path is the bare prefix plus the id, so the DELETE verb alone marks this as a removal:
    // the id "42" gives DELETE /api/friend/42.
    auto reply = api->requestAsResultMap([api, p] { return api->httpClient().del(p); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::blockFriend(QString friendId) const {
    const QVariantMap body{{QStringLiteral("friendId"), friendId}};
    auto reply = postJson(QStringLiteral("/api/friend/block"), body);
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::unblockFriend(QString friendId) const {
    const QVariantMap body{{QStringLiteral("friendId"), friendId}};
    auto reply = postJson(QStringLiteral("/api/friend/unblock"), body);
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::setRemark(QString friendId, QString remark) const {
    const QVariantMap body{{QStringLiteral("friendId"), friendId}, {QStringLiteral("remark"), remark}};
    auto reply = postJson(QStringLiteral("/api/friend/remark"), body);
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::getRelationSetting(QString userId) const {
    const std::optional<QString> path = pathWithId(QStringLiteral("/api/moments/privacy/relation/"), userId);
    if (!path) {
        auto no = refused(userId);
        co_return co_await std::move(no);
    }
    ApiClient* api = api_;
    const QString p = *path;
    auto reply = api->requestAsResultMap([api, p] { return api->httpClient().get(p); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> FriendApi::updateRelationSetting(QString userId, bool hideMyMoments,
                                                           bool hideHisMoments) const {
    // The id goes into the body as targetUserId here, while getRelationSetting puts it in the
    // path. Both flags are sent each time, so a caller that changes one must pass the present
    // value of the other.
    const QVariantMap body{{QStringLiteral("targetUserId"), userId},
                           {QStringLiteral("hideMyMoments"), hideMyMoments},
                           {QStringLiteral("hideHisMoments"), hideHisMoments}};
    auto reply = postJson(QStringLiteral("/api/moments/privacy/relation"), body);
    co_return co_await std::move(reply);
}

// Path and body are taken by value and copied into the lambda, so neither depends on the caller's
// locals. A QCoro task starts running when it is called, so api_ is read while the object still
// exists.
QCoro::Task<ApiResultMap> FriendApi::postJson(QString path, QVariantMap body) const {
    ApiClient* api = api_;  // the FriendApi may be gone after the wait
    auto reply =
        api->requestAsResultMap([api, path, body] { return api->httpClient().post(path, HttpBody::json(body)); });
    co_return co_await std::move(reply);
}

QCoro::Task<qint64> FriendApi::currentAccountGeneration() const {
    ApiClient* api = api_;  // the FriendApi may be gone after the wait
    auto reload = api->reloadToken();
    co_await std::move(reload);
    // Read after the await on purpose: before it, the value would not yet reflect the reloaded
    // token.
    co_return api->tokenGeneration();
}

// Meant to be paired with currentAccountGeneration around a wait: a caller that noted 7 gets true
// if the generation is still 7 after the reload, and false if it is now 8.
QCoro::Task<bool> FriendApi::isAccountGenerationCurrent(std::optional<qint64> generation) const {
    if (!generation) {
        co_return true;
    }
    ApiClient* api = api_;
    auto reload = api->reloadToken();
    co_await std::move(reload);
    co_return api->tokenGeneration() == *generation;
}

// A missing token and an empty one both count as none. This looks at the client's token as it
// stands, without the reload that the two generation calls make.
bool FriendApi::hasToken() const { return api_->token() && !api_->token()->isEmpty(); }

}  // namespace qv
