#pragma once

namespace qv::server {

class LocalServer;
class RealtimeServer;

// "POST /control/push" {"userId": n (0: every authenticated socket),
// "event": {...}}: writes the event to that user's sockets, for tests that
// run the server out of process (a log-pull command, for one).
void registerRealtimeControl(LocalServer& server, RealtimeServer& realtime);

}  // namespace qv::server
