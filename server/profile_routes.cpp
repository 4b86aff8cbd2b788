// The profile endpoint: name, gender, bio, avatar, moments cover and moments
// visibility of the signed-in user. Only the fields the body carries (not
// null) change.

#include "account_store.h"
#include <QUrl>

#include "local_server.h"
#include "moment_store.h"
#include "protocol/moments_wire.h"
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
    // A field sent as null is not given: a cover-only update (the other
    // fields null) must not empty the name or reset the gender.
    auto given = [&fields](const char* key) {
        const QJsonValue v = fields.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    if (given("displayName")) change.displayName = body.string("displayName").trimmed();
    if (given("bio")) change.bio = body.string("bio");
    if (given("avatarUrl")) change.avatarUrl = body.string("avatarUrl").trimmed();
    if (given("gender")) change.gender = static_cast<int>(body.integer("gender", 0));
    std::optional<QString> cover;
    std::optional<QString> visibility;
    if (given("momentsBgUrl")) cover = body.string("momentsBgUrl").trimmed();
    if (given("momentsVisibility")) {
        const QJsonValue v = fields.value(QStringLiteral("momentsVisibility"));
        // The wire text, or the old numeric form of the account's update.
        visibility = v.isDouble() ? QString() : body.string("momentsVisibility");
    }
    if (!body.ok()) {
        return body.errorResponse();
    }
    if (cover && !cover->isEmpty()) {
        const QUrl url(*cover, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
            return ServerResponse::error(400, QStringLiteral("资料内容不合法"), QStringLiteral("INVALID_PROFILE"));
        }
    }
    if ((change.displayName && change.displayName->size() > 50) || (change.bio && change.bio->size() > 500) ||
        (change.gender && (*change.gender < 0 || *change.gender > 2))) {
        return ServerResponse::error(400, QStringLiteral("资料内容不合法"), QStringLiteral("INVALID_PROFILE"));
    }
    server.accounts().updateProfile(user->id, change);
    if (cover) server.moments().setCover(user->id, *cover);
    if (visibility && moments_wire::visibilityDays(*visibility) != -1)
        server.moments().setVisibility(user->id, *visibility);
    if (visibility && *visibility == QLatin1String(moments_wire::kVisibilityForever)) {
        server.moments().setVisibility(user->id, *visibility);
    }
    QJsonObject answer = server.accounts().userById(user->id)->toJson();
    const QJsonObject extra = server.moments().profileFields(user->id);
    for (auto it = extra.begin(); it != extra.end(); ++it) answer.insert(it.key(), it.value());
    return ServerResponse::ok(answer, QStringLiteral("保存成功"));
}

}  // namespace

void registerProfileRoutes(LocalServer& server) {
    LocalServer* s = &server;
    server.addRoute("POST", QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/user/update"),
                    [s](const ServerRequest& r) { return updateProfile(*s, r); });
}

}  // namespace qv::server
