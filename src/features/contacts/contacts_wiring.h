#pragma once

#include <memory>

namespace qv {

class ConversationStore;
class FriendEvents;
class FriendStore;
class WsClient;

// Gives the real-time client the friend service's refresh (run after every
// authentication and then every 300 s, and after friend events) and the
// local removal of a friend the server reports deleted, and the friend
// service the account's friend events, its friends table and the
// conversations table its friends' chats are read from.
void wireFriendService(WsClient& ws, std::shared_ptr<FriendEvents> events, std::shared_ptr<FriendStore> store,
                       std::shared_ptr<ConversationStore> conversations);

}  // namespace qv
