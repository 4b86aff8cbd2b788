#pragma once

#include <memory>

namespace qv {

class FriendEvents;
class WsClient;

// Gives the real-time client the friend service's refresh (run after every
// authentication and then every 300 s, and after friend events) and the
// local removal of a friend the server reports deleted, and the friend
// service the account's friend events.
void wireFriendService(WsClient& ws, std::shared_ptr<FriendEvents> events);

}  // namespace qv
