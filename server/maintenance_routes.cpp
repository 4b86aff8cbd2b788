/*
 * Answers the feedback and version-check routes of the local server and lets tests read what came
 * in. Each register function hangs a named state object on the server and captures it in its
 * route; the handler writes into that object, and the free functions find it again by name.
 * Registration must therefore come before the accessors, which otherwise give an empty list or do
 * nothing. Register each set of routes once per server, since a second state object would bear the
 * same name.
 */
#include "maintenance_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "account_store.h"
#include "local_server.h"
#include "server_http.h"

namespace qv::server {
namespace {

// Held by the server as a child object, so that it lives and goes with it.
class FeedbackInbox : public QObject {
public:
    using QObject::QObject;
    QList<ReceivedFeedback> reports;
};

// What the version route sends, kept as raw bytes, so that a body need not be valid JSON.
class VersionAnswer : public QObject {
public:
    using QObject::QObject;
    int status = 200;
    QByteArray body = R"({"success":true,"message":"ok","data":{"hasUpdate":false}})";
    QStringList queries;
};

// Neither state class has Q_OBJECT, so findChild matches on the object name alone and casts the
// child it finds. No other direct child of the server may bear this name. Null until
// registerVersionRoutes has run.
VersionAnswer* versionOf(const LocalServer& server) {
    return server.findChild<VersionAnswer*>(QStringLiteral("versionAnswer"), Qt::FindDirectChildrenOnly);
}

FeedbackInbox* inboxOf(const LocalServer& server) {
    return server.findChild<FeedbackInbox*>(QStringLiteral("feedbackInbox"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void registerFeedbackRoutes(LocalServer& server) {
    auto* inbox = new FeedbackInbox(&server);
    inbox->setObjectName(QStringLiteral("feedbackInbox"));
    LocalServer* owner = &server;
    server.addRoute("POST", QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/feedback"),
                    [owner, inbox](const ServerRequest& request) {
                        const auto user = owner->accounts().userForToken(request.bearerToken());
                        if (!user) {
                            return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"),
                                                         QStringLiteral("UNAUTHORIZED"));
                        }
                        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
                        const QJsonObject body = doc.object();
                        const QJsonValue content = body.value(QStringLiteral("content"));
                        const QJsonValue images = body.value(QStringLiteral("images"));
                        // A body that is no JSON object fails here, because doc.object() is then
                        // empty and content undefined. The length is that of the text as sent:
                        // 2000 units pass, 2001 do not, surrounding spaces counted. Missing images
                        // are allowed, a null value is not.
                        if (!doc.isObject() || !content.isString() || content.toString().trimmed().isEmpty() ||
                            content.toString().size() > 2000 || !(images.isArray() || images.isUndefined())) {
                            return ServerResponse::error(400, QStringLiteral("反馈内容无效"),
                                                         QStringLiteral("INVALID_FEEDBACK"));
                        }
                        ReceivedFeedback report;
                        report.userId = user->id;
                        report.content = content.toString();
                        for (const QJsonValue& image : images.toArray()) {
                            // One entry that is no text refuses the whole report; nothing has been
                            // put in the inbox yet.
                            if (!image.isString()) {
                                return ServerResponse::error(400, QStringLiteral("反馈内容无效"),
                                                             QStringLiteral("INVALID_FEEDBACK"));
                            }
                            report.images.append(image.toString());
                        }
                        inbox->reports.append(report);
                        return ServerResponse::ok(QJsonValue(), QStringLiteral("反馈已提交"));
                    });
}

void registerVersionRoutes(LocalServer& server) {
    auto* answer = new VersionAnswer(&server);
    answer->setObjectName(QStringLiteral("versionAnswer"));
    server.addRoute("GET", QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/open/version/check"),
                    [answer](const ServerRequest& request) {
                        // Recorded before answering, whatever status is set, and decoded:
                        // "v=1%202" is kept as "v=1 2".
                        answer->queries.append(request.query.toString(QUrl::FullyDecoded));
                        return ServerResponse::text(answer->status, answer->body, "application/json");
                    });
}

void setVersionCheckAnswer(LocalServer& server, int status, const QByteArray& body) {
    if (VersionAnswer* answer = versionOf(server)) {
        answer->status = status;
        answer->body = body;
    }
}

QStringList versionCheckQueries(const LocalServer& server) {
    const VersionAnswer* answer = versionOf(server);
    return answer ? answer->queries : QStringList{};
}

QList<ReceivedFeedback> receivedFeedback(const LocalServer& server) {
    const FeedbackInbox* inbox = inboxOf(server);
    return inbox ? inbox->reports : QList<ReceivedFeedback>{};
}

}  // namespace qv::server
