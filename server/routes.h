#pragma once

namespace qv::server {

class LocalServer;
class RealtimeServer;

// Each registers one group of endpoints on the server.
void registerAuthRoutes(LocalServer& server);
void registerConfigRoutes(LocalServer& server);
void registerControlRoutes(LocalServer& server);
void registerPushRoutes(LocalServer& server);
void registerProfileRoutes(LocalServer& server);
void registerUploadRoutes(LocalServer& server);
void registerFriendRoutes(LocalServer& server);
void registerMediaRoutes(LocalServer& server);
void registerStickerRoutes(LocalServer& server);
void registerMomentRoutes(LocalServer& server);
// A deleted moment is pushed as "moment_deleted" to the users' sockets.
void connectMomentsToRealtime(LocalServer& server, RealtimeServer& realtime);
// The conversation endpoints act on the real-time side's conversations.
void registerConversationRoutes(LocalServer& server, RealtimeServer& realtime);

}  // namespace qv::server
