// The friend events' handling: a deletion announced by the server drops the
// friend from the local cache before the list is refreshed, and every
// friend change ends with the conversations-changed signal.

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

namespace qv {
namespace {

using ws_detail::textOf;

}  // namespace

QCoro::Task<void> WsClient::handleFriendDeleted(QVariantMap data) {
    auto alive = alive_;
    QString friendId = textOf(data.value(QStringLiteral("friendId")));
    if (friendId.isEmpty()) {
        friendId = textOf(data.value(QStringLiteral("userId")));
    }
    QString conversationId;
    for (const char* key : {"conversationId", "convId", "conversation_id"}) {
        conversationId = textOf(data.value(QLatin1String(key)));
        if (!conversationId.isEmpty()) {
            break;
        }
    }
    if (!friendId.isEmpty()) {
        // Held for the call: a later wiring may replace the friend list.
        const std::shared_ptr<FriendListSync> friends = friends_;
        try {
            auto remove = friends->removeDeletedFriend(friendId, conversationId);
            co_await std::move(remove);
        } catch (...) {
            ImLogger::instance().warn(QStringLiteral("IM_WS"), QStringLiteral("friend deleted: local removal failed"),
                                      {{"friendId", friendId}, {"error", describeException(std::current_exception())}});
        }
        if (!*alive) {
            co_return;
        }
    }
    auto refresh = refreshFriendsThenNotify();
    co_await std::move(refresh);
}

QCoro::Task<void> WsClient::refreshFriendsThenNotify() {
    auto alive = alive_;
    const std::shared_ptr<FriendListSync> friends = friends_;
    try {
        auto run = friends->refreshFriendList();
        co_await std::move(run);
    } catch (...) {
        // The refresher tries again on its next period.
    }
    if (!*alive) {
        co_return;
    }
    notifyConversationsChanged();
}

}  // namespace qv
