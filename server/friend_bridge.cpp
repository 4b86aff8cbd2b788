#include "friend_bridge.h"

#include <QJsonArray>

#include "friend_store.h"
#include "local_server.h"
#include "realtime_server.h"
#include "server_database.h"

namespace qv::server {

void connectFriendsToRealtime(LocalServer& server, RealtimeServer& realtime) {
    FriendStore* friends = &server.friends();
    RealtimeServer* rt = &realtime;
    friends->setPushSink([rt](qint64 userId, const QVariantMap& event) { rt->pushEvent(userId, event); });
    friends->setFriendshipSink([rt](qint64 a, qint64 b, const QString& conversationId) {
        rt->setConversationMembers(conversationId, {a, b});
    });
    // The friendships that exist already (the demo accounts' among them).
    Statement all = server.database().prepare(
        "SELECT user_id, friend_id, conversation_id FROM friendships WHERE user_id < friend_id");
    while (all.step()) {
        realtime.setConversationMembers(all.columnText(2), {all.columnInt(0), all.columnInt(1)});
    }
    realtime.setChatGuard([friends](qint64 sender, const QString& conversationId) -> std::optional<QVariantMap> {
        const auto users = privateConversationUsers(conversationId);
        if (!users || (users->first != sender && users->second != sender)) {
            return std::nullopt;
        }
        const qint64 peer = users->first == sender ? users->second : users->first;
        if (!friends->areFriends(sender, peer)) {
            return QVariantMap{{"code", "not_friend"}, {"message", QStringLiteral("对方不是你的好友")}};
        }
        if (friends->hasBlocked(peer, sender)) {
            return QVariantMap{{"code", "blocked"}, {"message", QStringLiteral("消息已发出，但被对方拒收了")}};
        }
        return std::nullopt;
    });
}

}  // namespace qv::server
