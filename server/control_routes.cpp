// The test control API, for tests that run the server out of process: the
// same switches that in-process tests reach through ServerControl.

#include <QJsonArray>
#include <QJsonDocument>

#include "local_server.h"
#include "request_body.h"
#include "routes.h"
#include "server_control.h"

namespace qv::server {
namespace {

ServerResponse badRequest(const QString& message) {
    return ServerResponse::error(400, message, QStringLiteral("BAD_REQUEST"));
}

}  // namespace

void registerControlRoutes(LocalServer& server) {
    ServerControl* control = &server.control();
    server.addRoute("GET", QStringLiteral("/control/received"), [control](const ServerRequest&) {
        QJsonArray list;
        for (const ReceivedRequest& r : control->received()) {
            list.append(r.toJson());
        }
        return ServerResponse::ok(list);
    });
    server.addRoute("DELETE", QStringLiteral("/control/received"), [control](const ServerRequest&) {
        control->clearReceived();
        return ServerResponse::ok();
    });
    server.addRoute("POST", QStringLiteral("/control/faults"), [control](const ServerRequest& r) {
        BodyReader body(r);
        if (!body.ok()) {
            return body.errorResponse();
        }
        QString error;
        std::optional<FaultRule> rule = FaultRule::fromJson(body.object(), &error);
        if (!rule) {
            return badRequest(error);
        }
        control->addFault(std::move(*rule));
        return ServerResponse::ok();
    });
    server.addRoute("DELETE", QStringLiteral("/control/faults"), [control](const ServerRequest&) {
        control->clearFaults();
        return ServerResponse::ok();
    });
    server.addRoute("POST", QStringLiteral("/control/scripts"), [control](const ServerRequest& r) {
        BodyReader body(r);
        if (!body.ok()) {
            return body.errorResponse();
        }
        QString error;
        std::optional<ScriptedAnswer> answer = ScriptedAnswer::fromJson(body.object(), &error);
        if (!answer) {
            return badRequest(error);
        }
        control->addScript(std::move(*answer));
        return ServerResponse::ok();
    });
    server.addRoute("DELETE", QStringLiteral("/control/scripts"), [control](const ServerRequest&) {
        control->clearScripts();
        return ServerResponse::ok();
    });
    LocalServer* owner = &server;
    // The files received at the upload endpoint, with their bytes (Base64).
    server.addRoute("GET", QStringLiteral("/control/uploads"), [owner](const ServerRequest&) {
        QJsonArray list;
        for (const StoredUpload& u : owner->uploads()) {
            QJsonObject fields;
            for (auto it = u.fields.cbegin(); it != u.fields.cend(); ++it) {
                fields.insert(it.key(), it.value());
            }
            list.append(QJsonObject{{QStringLiteral("objectKey"), u.objectKey},
                                    {QStringLiteral("category"), u.category},
                                    {QStringLiteral("fileName"), u.fileName},
                                    {QStringLiteral("fields"), fields},
                                    {QStringLiteral("userId"), u.userId},
                                    {QStringLiteral("size"), u.data.size()},
                                    {QStringLiteral("dataBase64"), QString::fromLatin1(u.data.toBase64())}});
        }
        return ServerResponse::ok(list);
    });
    server.addRoute("PUT", QStringLiteral("/control/node-list"), [control](const ServerRequest& r) {
        BodyReader body(r);
        if (!body.ok()) {
            return body.errorResponse();
        }
        control->setNodeList(body.object());
        return ServerResponse::ok();
    });
    server.addRoute("DELETE", QStringLiteral("/control/node-list"), [control](const ServerRequest&) {
        control->resetNodeList();
        return ServerResponse::ok();
    });
    server.addRoute("PUT", QStringLiteral("/control/register-config"), [control](const ServerRequest& r) {
        BodyReader body(r);
        const std::optional<bool> visible = body.boolean("inviteCodeVisible");
        const std::optional<bool> required = body.boolean("inviteCodeRequired");
        if (!body.ok()) {
            return body.errorResponse();
        }
        RegisterConfig& config = control->registerConfig();
        config.inviteCodeVisible = visible.value_or(config.inviteCodeVisible);
        config.inviteCodeRequired = required.value_or(config.inviteCodeRequired);
        return ServerResponse::ok();
    });
}

}  // namespace qv::server
