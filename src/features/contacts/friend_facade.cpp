/*
 * Runs each screen operation on a FriendService created for that call and turns the outcome into a
 * plain map or flag. Methods with a try block convert a thrown error into a failure answer;
 * accept, reject and send have none, so an exception from them reaches whoever awaits the task.
 * Where ChatSdk::instance() is called it comes before the service is made, so an error raised
 * there takes the same route as one from the service. No state is kept beyond the client pointer.
 */
#include "features/contacts/friend_facade.h"

#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "features/contacts/friend_service.h"

namespace qv {
namespace {

// Rethrows to recover the type: a FriendError supplies its own text, anything else goes through
// describeException. The pointer must not be null, since rethrowing a null exception_ptr is
// undefined.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FriendError& e) {
        return e.text();
    } catch (...) {
        return describeException(std::current_exception());
    }
}

}  // namespace

QCoro::Task<QVariantMap> FriendFacade::pendingRequests() const {
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto list = service.pendingRequestList();
        // The await has to stay inside the try: a failure within the coroutine is stored in the
        // task and surfaces here, not at the call that created it.
        co_return resultMapFromData(co_await std::move(list));
    } catch (...) {
        co_return resultMapFromError(errorText(std::current_exception()));
    }
}

QCoro::Task<QVariantMap> FriendFacade::requestHistory() const {
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto list = service.requestHistoryList();
        co_return resultMapFromData(co_await std::move(list));
    } catch (...) {
        co_return resultMapFromError(errorText(std::current_exception()));
    }
}

// Has no try, so callers need their own, as FriendRequestsPageState::acceptRequest has. The map
// comes from ActionResult and not from the resultMap helpers.
QCoro::Task<QVariantMap> FriendFacade::acceptRequest(QString requestId) const {
    ChatSdk::instance();
    const FriendService service = FriendService::create(api_);
    auto accept = service.acceptFriendRequest(requestId);
    const ActionResult result = co_await std::move(accept);
    co_return result.toMap();
}

QCoro::Task<QVariantMap> FriendFacade::rejectRequest(QString requestId, bool permanent) const {
    ChatSdk::instance();
    const FriendService service = FriendService::create(api_);
    auto reject = service.rejectFriendRequest(requestId, permanent);
    const ActionResult result = co_await std::move(reject);
    co_return result.toMap();
}

QCoro::Task<QVariantMap> FriendFacade::checkFriend(QString userId) const {
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto check = service.checkFriendship(userId);
        const FriendCheckResult r = co_await std::move(check);
        // The conversationId key is there even when no conversation is known; its value is then
        // null.
        QVariantMap data{
            {QStringLiteral("isFriend"), r.isFriend},
            {QStringLiteral("conversationId"), r.conversationId ? QVariant(*r.conversationId) : QVariant()}};
        // The presence of the key marks a blocked pair. Its value is the flag true, not a time.
        if (r.blocked) {
            data.insert(QStringLiteral("blockedAt"), true);
        }
        // success is taken from the service's result, so a check that failed without throwing
        // still carries a data map. Readers must test success before they trust isFriend.
        co_return QVariantMap{{QStringLiteral("success"), r.success}, {QStringLiteral("data"), data}};
    } catch (...) {
        co_return resultMapFromError(errorText(std::current_exception()));
    }
}

QCoro::Task<QVariantMap> FriendFacade::loadFriends() const {
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto load = service.loadFriends();
        co_return resultMapFromData(co_await std::move(load));
    } catch (...) {
        co_return resultMapFromError(errorText(std::current_exception()));
    }
}

// An exception becomes false, so this can be run in the background without a try, as the refresh
// in FriendCheck is.
QCoro::Task<bool> FriendFacade::refreshFriendList() const {
    try {
        const FriendService service = FriendService::create(api_);
        auto run = service.refresh();
        co_return co_await std::move(run);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QVariantMap> FriendFacade::searchUsers(QString keyword) const {
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto search = service.findUsers(keyword);
        const QVariantMap reply = co_await std::move(search);
        // Kept inside the try so that a reply which requireList rejects by throwing is answered as
        // a failure map too.
        co_return resultMapFromData(FriendService::requireList(reply, QStringLiteral("搜索用户失败")));
    } catch (...) {
        co_return resultMapFromError(errorText(std::current_exception()));
    }
}

QCoro::Task<QVariantMap> FriendFacade::sendRequest(QString userId, QString message, std::optional<QString> fromGroupId,
                                                   std::optional<QString> sourceCardMessageId) const {
    ChatSdk::instance();
    const FriendService service = FriendService::create(api_);
    auto send = service.sendFriendRequest(userId, message, fromGroupId, sourceCardMessageId);
    const ApiResultMap reply = co_await std::move(send);
    co_return ActionResult::fromReply(reply).toMap();
}

QCoro::Task<QVariantMap> FriendFacade::getUserProfile(QString userId) const {
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto lookup = service.getUserProfile(userId);
        const std::optional<QVariantMap> user = co_await std::move(lookup);
        // Finding no user gives success false with null data and no message, while a thrown error
        // gives a map with a message, so the two cases can be told apart.
        co_return QVariantMap{{QStringLiteral("success"), user.has_value()},
                              {QStringLiteral("data"), user ? QVariant(*user) : QVariant()}};
    } catch (...) {
        co_return resultMapFromError(errorText(std::current_exception()));
    }
}

QVariantMap ensureUserMapIds(const QVariantMap& user, const std::optional<QString>& fallbackId) {
    QVariantMap out = user;
    // Only text counts as an id, so a number reads as blank and may be replaced. {"id": 5,
    // "userId": " u7 "} becomes {"id": "u7", "userId": " u7 "}: the inserted copy is trimmed, the
    // existing text is not.
    auto textId = [&](const char* key) -> QString {
        const QVariant v = out.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString();
    };
    QString candidate = textId("id");
    if (candidate.isEmpty()) {
        candidate = textId("userId");
    }
    if (candidate.isEmpty() && fallbackId) {
        candidate = fallbackId->trimmed();
    }
    // With no id known from either key or the fallback, the map goes back as it came instead of
    // gaining empty ids.
    if (candidate.isEmpty()) {
        return out;
    }
    for (const char* key : {"id", "userId"}) {
        if (textId(key).isEmpty()) {
            out.insert(QLatin1String(key), candidate);
        }
    }
    return out;
}

}  // namespace qv
