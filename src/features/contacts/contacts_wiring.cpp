#include "features/contacts/contacts_wiring.h"

#include "features/contacts/friend_service.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

QCoro::Task<void> refreshForRefresher() {
    auto run = refreshFriendList();
    co_await std::move(run);
}

}  // namespace

void wireFriendService(WsClient& ws, std::shared_ptr<FriendEvents> events) {
    FriendService::attach(std::move(events));
    WsSyncSeams seams = ws.syncSeams();
    seams.refreshFriendList = [] { return refreshForRefresher(); };
    seams.removeDeletedFriend = [](QString friendId, QString conversationId) {
        return removeDeletedFriendLocally(std::move(friendId), std::move(conversationId));
    };
    ws.setSyncSeams(std::move(seams));
}

}  // namespace qv
