// The push endpoints: the client never registers a push token, it only asks
// the server to forget them, and reports push-attribution uids.

#include <QJsonObject>

#include "account_store.h"
#include "local_server.h"
#include "request_body.h"
#include "routes.h"
#include "server_values.h"

namespace qv::server {
namespace {

// Ends in a slash, so route names are appended without one.
const QString kPushApi = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/push/");

bool signedIn(LocalServer& server, const ServerRequest& request) {
    return server.accounts().userForToken(request.bearerToken()).has_value();
}

}  // namespace

void registerPushRoutes(LocalServer& server) {
    // The handlers copy this pointer and use it on each request, so the server must outlive its
    // routes.
    LocalServer* s = &server;
    // Both routes share one handler, which checks the sign-in and changes nothing: there is no
    // stored token to clear.
    for (const char* token : {"apns-token/clear", "voip-token/clear"}) {
        server.addRoute("POST", kPushApi + QLatin1String(token), [s](const ServerRequest& r) {
            return signedIn(*s, r) ? ServerResponse::ok(QJsonValue(), QStringLiteral("已清除")) : unauthorized();
        });
    }
    server.addRoute("POST", kPushApi + QStringLiteral("relvon/active"), [s](const ServerRequest& r) {
        if (!signedIn(*s, r)) {
            return unauthorized();
        }
        BodyReader body(r);
        // The returned text is not kept. The call matters for the error it leaves in body, which
        // ok() reads next.
        body.requiredString("bindingUid");
        return body.ok() ? ServerResponse::ok() : body.errorResponse();
    });
    // The answer is fixed, not bound and a count of 0, whatever uid was reported to the active
    // route.
    server.addRoute("GET", kPushApi + QStringLiteral("relvon/binding-status"), [s](const ServerRequest& r) {
        return signedIn(*s, r)
                   ? ServerResponse::ok(QJsonObject{{QStringLiteral("bound"), false}, {QStringLiteral("count"), 0}})
                   : unauthorized();
    });
    server.addRoute("GET", kPushApi + QStringLiteral("relvon/store-links"), [s](const ServerRequest& r) {
        return signedIn(*s, r) ? ServerResponse::ok(QJsonObject{}) : unauthorized();
    });
}

}  // namespace qv::server
