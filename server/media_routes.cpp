// Media routes: the current media key set for signed-in clients.

#include "account_store.h"
#include "local_server.h"
#include "media_store.h"
#include "routes.h"

namespace qv::server {

void registerMediaRoutes(LocalServer& server) {
    LocalServer* s = &server;
    const QString base = QString::fromLatin1(LocalServer::kApiBasePath);
    server.addRoute("GET", base + QStringLiteral("/api/media/keys/current"),
                    [s](const ServerRequest& request) {
                        if (!s->accounts().userForToken(request.bearerToken())) {
                            return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"),
                                                         QStringLiteral("UNAUTHORIZED"));
                        }
                        MediaStore& media = s->media();
                        if (media.keyAnswerStatus() != 0) {
                            return ServerResponse::json(media.keyAnswerStatus(),
                                                        media.keyAnswerBody());
                        }
                        return ServerResponse::ok(media.keySet());
                    });
}

}  // namespace qv::server
