#pragma once

namespace qv::server {

class LocalServer;

// Each registers one group of endpoints on the server.
void registerAuthRoutes(LocalServer& server);
void registerConfigRoutes(LocalServer& server);
void registerControlRoutes(LocalServer& server);
void registerPushRoutes(LocalServer& server);
void registerUploadRoutes(LocalServer& server);
void registerFriendRoutes(LocalServer& server);

}  // namespace qv::server
