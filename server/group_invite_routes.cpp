// The group invitation endpoints: the enciphered id of a group's QR code,
// the public preview of a group by that id, and the application to join.

#include <QJsonObject>
#include <QUrl>

#include "account_store.h"
#include "group_hub.h"
#include "local_server.h"
#include "request_body.h"

namespace qv::server {

namespace {

// Each of the three endpoints asks userForToken first and ends here when it yields no user, before
// the body or the code is looked at.
ServerResponse inviteUnauthorized() {
    return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
}

// An empty code, one with a second segment and one that names no group all get this same 404.
ServerResponse inviteNotFound() {
    return ServerResponse::error(404, QStringLiteral("邀请已失效"), QStringLiteral("INVITE_NOT_FOUND"));
}

}  // namespace

// The handlers are kept in the server and hold plain pointers to both arguments, so the hub has to
// live as long as the server takes requests.
void registerGroupInviteRoutes(LocalServer& server, GroupHub& hub) {
    const QString api = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/invite/");
    LocalServer* s = &server;
    GroupHub* h = &hub;

    server.addRoute("POST", api + QStringLiteral("generate-group-qr"), [s, h](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return inviteUnauthorized();
        BodyReader body(r);
        const QString conv = body.requiredString("conversationId");
        if (!body.ok()) return body.errorResponse();
        const GroupHub::Group* g = h->group(conv);
        // An unknown group and a group the caller is not in give the same answer. The null test
        // has to come first, since members is read through g.
        if (!g || !g->members.contains(user->id)) {
            return ServerResponse::error(403, QStringLiteral("你不在该群聊中"), QStringLiteral("NOT_MEMBER"));
        }
        return ServerResponse::ok(QJsonObject{{"encryptedGroupId", h->inviteCodeFor(conv)}});
    });

    // The code is one path segment of the path as sent: an encoded "/"
    // belongs to the code, a raw one makes a second segment and finds
    // nothing.
    const QString groupPrefix = api + QStringLiteral("group/");
    server.addPrefixRoute("GET", groupPrefix, [s, h, groupPrefix](const ServerRequest& r) {
        if (!s->accounts().userForToken(r.bearerToken())) return inviteUnauthorized();
        // The prefix is encoded the same way as the request's path, so the two can be compared and
        // cut by length.
        const QString encodedPrefix = QString::fromLatin1(QUrl(groupPrefix).path(QUrl::FullyEncoded).toLatin1());
        const QString segment =
            r.encodedPath.startsWith(encodedPrefix) ? r.encodedPath.mid(encodedPrefix.size()) : QString();
        if (segment.isEmpty() || segment.contains(QLatin1Char('/'))) return inviteNotFound();
        // Decoding waits until after the test for a slash: "ab%2Fcd" passes as one segment and
        // becomes the code "ab/cd", while a raw "ab/cd" has been refused.
        const auto conv = h->groupOfInviteCode(QUrl::fromPercentEncoding(segment.toUtf8()));
        if (!conv) return inviteNotFound();
        return ServerResponse::ok(QJsonObject::fromVariantMap(h->previewOf(*conv)));
    });

    server.addRoute("POST", api + QStringLiteral("apply-via-qr"), [s, h](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return inviteUnauthorized();
        BodyReader body(r);
        const QString code = body.requiredString("encryptedGroupId");
        if (!body.ok()) return body.errorResponse();
        const auto conv = h->groupOfInviteCode(code);
        if (!conv) return inviteNotFound();
        // applyToJoin gives a text only when it refuses, and that text is the message of the 409.
        if (const auto refusal = h->applyToJoin(user->id, *conv, QString())) {
            return ServerResponse::error(409, *refusal, QStringLiteral("APPLY_REFUSED"));
        }
        return ServerResponse::ok(QJsonValue(), QStringLiteral("申请已提交"));
    });
}

}  // namespace qv::server
