/*
 * Adds a route that checks a posted JSON body and passes its event on to the sockets of one user,
 * or to every authenticated socket when userId is 0.
 */
#include "realtime_control.h"

#include "local_server.h"
#include "realtime_server.h"
#include "request_body.h"

namespace qv::server {

void registerRealtimeControl(LocalServer& server, RealtimeServer& realtime) {
    RealtimeServer* target = &realtime;
    // The handler runs after this function has returned, so it keeps a pointer to the real-time
    // server, which must outlive the route.
    server.addRoute("POST", QStringLiteral("/control/push"), [target](const ServerRequest& request) {
        BodyReader body(request);
        const qint64 userId = body.integer("userId", 0);
        if (!body.ok()) {
            return body.errorResponse();
        }
        const QJsonValue event = body.object().value(QStringLiteral("event"));
        if (!event.isObject() || event.toObject().value(QStringLiteral("type")).toString().isEmpty()) {
            return ServerResponse::error(400, QStringLiteral("event must be an object with a type"),
                                         QStringLiteral("BAD_REQUEST"));
        }
        target->pushEvent(userId, event.toObject().toVariantMap());
        return ServerResponse::ok();
    });
}

}  // namespace qv::server
