/*
 * Binds the friend feature into the running client: FriendService is given the account's events
 * and stores first, then the socket client receives an adapter that forwards its refresh and
 * removal calls to the friend service's free functions.
 */
#include "features/contacts/contacts_wiring.h"

#include "features/contacts/friend_service.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// The friend service's refresh and local removal, over the signed-in
// account's store and the server.
class FriendServiceSync final : public FriendListSync {
public:
    QCoro::Task<void> refreshFriendList() override {
        // The qv:: qualifier picks the free function; unqualified, the name would find this method
        // and recurse.
        auto run = qv::refreshFriendList();
        co_await std::move(run);
    }
    QCoro::Task<void> removeDeletedFriend(QString friendId, QString conversationId) override {
        return removeDeletedFriendLocally(std::move(friendId), std::move(conversationId));
    }
};

}  // namespace

void wireFriendService(WsClient& ws, std::shared_ptr<FriendEvents> events, std::shared_ptr<FriendStore> store,
                       std::shared_ptr<ConversationStore> conversations) {
    FriendService::attach(std::move(events), std::move(store), std::move(conversations));
    ws.attachFriendList(std::make_shared<FriendServiceSync>());
}

}  // namespace qv
