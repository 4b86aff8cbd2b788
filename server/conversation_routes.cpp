// The conversation endpoints: a user deletes a conversation from his list
// or clears its history. Both act on that user's view only.

#include <QJsonObject>
#include <QUrl>

#include "account_store.h"
#include "local_server.h"
#include "realtime_server.h"
#include "routes.h"
#include "server_values.h"

namespace qv::server {

namespace {

const QString kPrefix = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/conversation/");

}  // namespace

void registerConversationRoutes(LocalServer& server, RealtimeServer& realtime) {
    LocalServer* s = &server;
    RealtimeServer* rt = &realtime;
    server.addPrefixRoute("DELETE", kPrefix, [s, rt](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return unauthorized();
        const QString id = r.path.mid(kPrefix.size());
        if (id.isEmpty() || id.contains(QLatin1Char('/'))) {
            return ServerResponse::error(404, QStringLiteral("接口不存在"), QStringLiteral("NOT_FOUND"));
        }
        const QVariantMap result = rt->deleteConversationFor(user->id, id);
        if (!result.value("deleted").toBool()) {
            return ServerResponse::error(404, QStringLiteral("会话不存在"), QStringLiteral("NOT_FOUND"));
        }
        return ServerResponse::ok(QJsonObject::fromVariantMap(result));
    });
    server.addPrefixRoute("POST", kPrefix, [s, rt](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return unauthorized();
        const QString rest = r.path.mid(kPrefix.size());
        const QString suffix = QStringLiteral("/clear-history");
        if (!rest.endsWith(suffix) || rest.size() == suffix.size()) {
            return ServerResponse::error(404, QStringLiteral("接口不存在"), QStringLiteral("NOT_FOUND"));
        }
        const QString id = rest.left(rest.size() - suffix.size());
        const std::optional<QVariantMap> cleared = rt->clearHistoryFor(user->id, id);
        if (!cleared) {
            return ServerResponse::error(404, QStringLiteral("会话不存在"), QStringLiteral("NOT_FOUND"));
        }
        return ServerResponse::ok(QJsonObject::fromVariantMap(*cleared));
    });
}

}  // namespace qv::server
