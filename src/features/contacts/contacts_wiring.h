#pragma once

namespace qv {

class WsClient;

// Gives the real-time client the friend service's refresh (run after every
// authentication and then every 300 s, and after friend events) and the
// local removal of a friend the server reports deleted.
void wireFriendService(WsClient& ws);

}  // namespace qv
