#pragma once

namespace qv::server {

class LocalServer;
class RealtimeServer;

// Joins the friend store of the REST side to the real-time side: friend
// events are pushed to the users' sockets, each friendship's one-to-one
// conversation reaches only its two users, and a chat message in such a
// conversation is refused while the two are not friends (or the peer has
// blocked the sender). Conversations with other ids are left alone, so a
// real-time server without this bridge, or tests that message between
// accounts in conversations of their own, deliver as before.
void connectFriendsToRealtime(LocalServer& server, RealtimeServer& realtime);

}  // namespace qv::server
