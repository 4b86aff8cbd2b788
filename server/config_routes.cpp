// What the server publishes to clients that are not signed in: the node
// list, the client configuration, and the ping and speed-test targets.

#include <QDateTime>
#include <QJsonDocument>

#include "local_server.h"
#include "routes.h"
#include "server_control.h"

namespace qv::server {
namespace {

const QString kApiBase = QString::fromLatin1(LocalServer::kApiBasePath);

// The paths under which clients look for the node list: the object-storage
// path, the same below the published "oss_url", and the CDN path.
const QStringList kNodeListPaths{QStringLiteral("/config/cdn.json"), QStringLiteral("/oss/config/cdn.json"),
                                 QStringLiteral("/cdn/quorvane/cdn.json")};

ServerResponse nodeList(LocalServer& server) {
    ServerResponse response = ServerResponse::json(200, QJsonDocument(server.nodeListDocument()));
    response.setHeader("Cache-Control", "no-cache");
    return response;
}

ServerResponse monitoringConfig() {
    // No error-monitoring service runs behind the local server: an empty
    // DSN, switched off.
    return ServerResponse::ok(QJsonObject{{QStringLiteral("dsn"), QString()},
                                          {QStringLiteral("enabled"), false},
                                          {QStringLiteral("environment"), QStringLiteral("local")},
                                          {QStringLiteral("tracesSampleRate"), 0.0}});
}

ServerResponse registerConfig(LocalServer& server) {
    const RegisterConfig& config = server.control().registerConfig();
    return ServerResponse::ok(QJsonObject{{QStringLiteral("inviteCodeVisible"), config.inviteCodeVisible},
                                          {QStringLiteral("inviteCodeRequired"), config.inviteCodeRequired}});
}

ServerResponse ping() {
    ServerResponse response = ServerResponse::ok(
        QJsonObject{{QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch()}}, QStringLiteral("pong"));
    response.setHeader("Cache-Control", "no-store");
    return response;
}

}  // namespace

void registerConfigRoutes(LocalServer& server) {
    LocalServer* s = &server;
    for (const QString& path : kNodeListPaths) {
        server.addRoute("GET", path, [s](const ServerRequest&) { return nodeList(*s); });
    }
    server.addRoute("GET", kApiBase + QStringLiteral("/api/client/config/monitoring"),
                    [](const ServerRequest&) { return monitoringConfig(); });
    server.addRoute("GET", kApiBase + QStringLiteral("/api/client/config/register"),
                    [s](const ServerRequest&) { return registerConfig(*s); });
    server.addRoute("GET", kApiBase + QStringLiteral("/ping"), [](const ServerRequest&) { return ping(); });
    server.addRoute("GET", QStringLiteral("/speedtest/"), [](const ServerRequest&) { return ping(); });
}

}  // namespace qv::server
