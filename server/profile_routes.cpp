// The profile endpoint: name, gender, bio and avatar of the signed-in user.
// Only the fields the body carries change.

#include "account_store.h"
#include "local_server.h"
#include "request_body.h"
#include "routes.h"

namespace qv::server {
namespace {

ServerResponse updateProfile(LocalServer& server, const ServerRequest& request) {
    const std::optional<UserRecord> user = server.accounts().userForToken(request.bearerToken());
    if (!user) {
        return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
    }
    BodyReader body(request);
    AccountStore::ProfileChange change;
    const QJsonObject& fields = body.object();
    if (fields.contains(QStringLiteral("displayName"))) change.displayName = body.string("displayName").trimmed();
    if (fields.contains(QStringLiteral("bio"))) change.bio = body.string("bio");
    if (fields.contains(QStringLiteral("avatarUrl"))) change.avatarUrl = body.string("avatarUrl").trimmed();
    if (fields.contains(QStringLiteral("gender"))) change.gender = static_cast<int>(body.integer("gender", 0));
    if (!body.ok()) {
        return body.errorResponse();
    }
    if ((change.displayName && change.displayName->size() > 50) || (change.bio && change.bio->size() > 500) ||
        (change.gender && (*change.gender < 0 || *change.gender > 2))) {
        return ServerResponse::error(400, QStringLiteral("资料内容不合法"), QStringLiteral("INVALID_PROFILE"));
    }
    server.accounts().updateProfile(user->id, change);
    return ServerResponse::ok(server.accounts().userById(user->id)->toJson(), QStringLiteral("保存成功"));
}

}  // namespace

void registerProfileRoutes(LocalServer& server) {
    LocalServer* s = &server;
    server.addRoute("POST", QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/user/update"),
                    [s](const ServerRequest& r) { return updateProfile(*s, r); });
}

}  // namespace qv::server
