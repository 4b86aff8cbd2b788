// The moments endpoints: timeline and one user's pages, publish, delete,
// likes, comments, the unread count and newest time, and the global
// visibility; a deleted post is pushed to the sockets of those who may hold
// it in an open feed.

#include <QJsonArray>
#include <QUrl>
#include <algorithm>

#include "account_store.h"
#include "local_server.h"
#include "moment_store.h"
#include "protocol/moments_wire.h"
#include "realtime_server.h"
#include "request_body.h"
#include "routes.h"
#include "server_values.h"

namespace qv::server {
namespace {

// Ends in a slash, so cutting kApi.size() characters off a path leaves the bare rest, such as
// "12/like".
const QString kApi = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/moments/");

// Used alike for a malformed id, a missing post and a post the caller may not see, so the answer
// does not reveal that a hidden post exists.
ServerResponse notFound() {
    return ServerResponse::error(404, QStringLiteral("动态不存在"), QStringLiteral("MOMENT_NOT_FOUND"));
}

// Accepts only the plain decimal form, by printing the number again and comparing. "42" and " 42 "
// give 42; "042", "+42", "0", "-1", "42/x" and a value too large for 64 bits give none.
std::optional<qint64> positiveId(const QString& text) {
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok && id > 0 && text.trimmed() == QString::number(id) ? std::optional<qint64>(id) : std::nullopt;
}

// A missing or unreadable value gives the fallback, while a readable one is pulled into the range:
// for size, "abc" gives 10, "0" gives 1 and "500" gives 50.
int queryInt(const ServerRequest& r, const char* key, int fallback, int min, int max) {
    bool ok = false;
    const int v = r.query.queryItemValue(QLatin1String(key)).toInt(&ok);
    return ok ? std::clamp(v, min, max) : fallback;
}

bool isWebUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && !u.host().isEmpty() &&
           (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http"));
}

// The object is gone once registerMomentRoutes() returns, while its handlers stay with the server.
// They must therefore capture the server or store pointer and copies of strings, not this;
// publish() is static for the same reason.
class MomentRoutes {
public:
    explicit MomentRoutes(LocalServer& server) : server_(server) {}

    using Body = std::function<ServerResponse(qint64 me, const ServerRequest&)>;
    // Wraps a body so that it runs only for a token that belongs to a user. The token is looked up
    // on every request, and the id passed as me comes from it, so no body has to take the caller's
    // identity from the path or the JSON.
    LocalServer::Handler authed(Body body) const {
        LocalServer* s = &server_;
        return [s, body](const ServerRequest& request) {
            const auto user = s->accounts().userForToken(request.bearerToken());
            if (!user) return unauthorized();
            return body(user->id, request);
        };
    }

    void registerAll() {
        MomentStore* m = &server_.moments();
        server_.addRoute("GET", kApi + QStringLiteral("timeline"), authed([m](qint64 me, const ServerRequest& r) {
                             return ServerResponse::ok(
                                 m->timeline(me, queryInt(r, "page", 0, 0, 100000), queryInt(r, "size", 10, 1, 50)));
                         }));
        const QString userPrefix = kApi + QStringLiteral("user/");
        // The prefix is captured by value because the local string ends with registerAll().
        // "user/7" leaves "7"; "user/7/x" leaves text that positiveId() rejects.
        server_.addPrefixRoute("GET", userPrefix, authed([m, userPrefix](qint64 me, const ServerRequest& r) {
                                   const auto author = positiveId(r.path.mid(userPrefix.size()));
                                   if (!author) return notFound();
                                   return ServerResponse::ok(m->userMoments(
                                       me, *author, queryInt(r, "page", 0, 0, 100000), queryInt(r, "size", 10, 1, 50)));
                               }));
        server_.addRoute("POST", kApi + QStringLiteral("publish"),
                         authed([m](qint64 me, const ServerRequest& r) { return publish(*m, me, r); }));
        // "/api/moments/{id}" (DELETE) and "/api/moments/{id}/like|unlike".
        server_.addPrefixRoute("DELETE", kApi, authed([m](qint64 me, const ServerRequest& r) {
                                   const auto id = positiveId(r.path.mid(kApi.size()));
                                   if (!id) return notFound();
                                   switch (m->deleteMoment(me, *id)) {
                                       case MomentStore::Removal::notFound:
                                           return notFound();
                                       case MomentStore::Removal::notYours:
                                           return ServerResponse::error(403, QStringLiteral("只能删除自己的动态"),
                                                                        QStringLiteral("FORBIDDEN"));
                                       case MomentStore::Removal::done:
                                           break;
                                   }
                                   // Reached only when the store reports done, so a refused delete
                                   // sends nothing to open feeds.
                                   m->pushDeleted(me, *id);
                                   return ServerResponse::ok(QJsonValue(), QStringLiteral("已删除"));
                               }));
        // The fixed POST paths, such as publish and comment, also start with this prefix and would
        // get 404 here, so they depend on the server preferring an exact route.
        server_.addPrefixRoute("POST", kApi, authed([m](qint64 me, const ServerRequest& r) {
                                   const QString rest = r.path.mid(kApi.size());
                                   // The slash keeps the two apart: "12/unlike" does not end with
                                   // "/like".
                                   const bool like = rest.endsWith(QLatin1String("/like"));
                                   const bool unlike = rest.endsWith(QLatin1String("/unlike"));
                                   if (!like && !unlike) return notFound();
                                   // Cuts at the last slash: "12/like" gives "12", while
                                   // "12/x/like" gives "12/x", which is no id.
                                   const auto id = positiveId(rest.left(rest.lastIndexOf(QLatin1Char('/'))));
                                   // Visibility is settled before the store is changed, for unlike
                                   // as well as like.
                                   if (!id || !m->authorIfVisible(me, *id)) return notFound();
                                   if (like)
                                       m->like(me, *id);
                                   else
                                       m->unlike(me, *id);
                                   return ServerResponse::ok();
                               }));
        server_.addRoute("POST", kApi + QStringLiteral("comment"), authed([m](qint64 me, const ServerRequest& r) {
                             BodyReader body(r);
                             const QString content = body.string("content").trimmed();
                             const QString momentId = body.string("momentId");
                             const QString replyTo = body.string("replyToUserId");
                             // Asked once, after the last read and before the values are judged.
                             if (!body.ok()) return body.errorResponse();
                             // The length is that of the trimmed text in UTF-16 units: 600 passes,
                             // 601 is refused and not cut.
                             if (content.isEmpty() || content.size() > 600) {
                                 return ServerResponse::error(400, QStringLiteral("评论内容不合法"),
                                                              QStringLiteral("INVALID_COMMENT"));
                             }
                             const auto id = positiveId(momentId);
                             if (!id || !m->authorIfVisible(me, *id)) return notFound();
                             // An empty replyToUserId means a plain comment. One that positiveId()
                             // rejects also gives none, so the comment is still added, without a
                             // reply target.
                             const auto reply = replyTo.isEmpty() ? std::nullopt : positiveId(replyTo);
                             const qint64 commentId = m->addComment(me, *id, content, reply);
                             // Sent as text, the id survives clients that read JSON numbers as
                             // doubles, which are exact only up to 2^53.
                             return ServerResponse::ok(QJsonObject{{"commentId", QString::number(commentId)}});
                         }));
        const QString commentPrefix = kApi + QStringLiteral("comment/");
        // The general DELETE prefix also covers these paths, and its handler would answer 404
        // because "comment/5" is no post id. The longer prefix has to win.
        server_.addPrefixRoute("DELETE", commentPrefix, authed([m, commentPrefix](qint64 me, const ServerRequest& r) {
                                   const auto id = positiveId(r.path.mid(commentPrefix.size()));
                                   if (!id) return notFound();
                                   // Who may remove a comment is the store's decision; the route
                                   // only turns the result into an answer. Unlike a deleted post,
                                   // a deleted comment is not pushed from here.
                                   switch (m->deleteComment(me, *id)) {
                                       case MomentStore::Removal::notFound:
                                           return notFound();
                                       case MomentStore::Removal::notYours:
                                           return ServerResponse::error(403, QStringLiteral("无权删除该评论"),
                                                                        QStringLiteral("FORBIDDEN"));
                                       case MomentStore::Removal::done:
                                           break;
                                   }
                                   return ServerResponse::ok(QJsonValue(), QStringLiteral("已删除"));
                               }));
        server_.addRoute("GET", kApi + QStringLiteral("unread-count"), authed([m](qint64 me, const ServerRequest&) {
                             return ServerResponse::ok(QJsonObject{{"count", m->unreadCount(me)}});
                         }));
        server_.addRoute("POST", kApi + QStringLiteral("unread-count/clear"),
                         authed([m](qint64 me, const ServerRequest&) {
                             m->clearUnread(me);
                             return ServerResponse::ok();
                         }));
        server_.addRoute("GET", kApi + QStringLiteral("latest-timestamp"), authed([m](qint64 me, const ServerRequest&) {
                             return ServerResponse::ok(QJsonObject{{"latestTimestamp", m->latestTimestamp(me)}});
                         }));
        server_.addRoute(
            "POST", kApi + QStringLiteral("privacy/global"), authed([m](qint64 me, const ServerRequest& r) {
                BodyReader body(r);
                const QString wire = body.string("momentsVisibility");
                if (!body.ok()) return body.errorResponse();
                // Matched exactly, case included, unlike the public value of a post's
                // visibilityType in publish().
                static const QStringList known{moments_wire::kVisibilityNone, moments_wire::kVisibilityThreeDays,
                                               moments_wire::kVisibilitySevenDays, moments_wire::kVisibilityThirtyDays,
                                               moments_wire::kVisibilityForever};
                if (!known.contains(wire)) {
                    return ServerResponse::error(400, QStringLiteral("可见范围不合法"),
                                                 QStringLiteral("INVALID_VISIBILITY"));
                }
                m->setVisibility(me, wire);
                // The fields are fetched after the change, so the client gets the store's state
                // and not an echo of its request.
                return ServerResponse::ok(m->profileFields(me), QStringLiteral("设置成功"));
            }));
    }

private:
    // Checks the whole request before the single call into the store, so a refused post leaves
    // nothing half written.
    static ServerResponse publish(MomentStore& m, qint64 me, const ServerRequest& r) {
        BodyReader body(r);
        const QString content = body.string("content");
        // A body without visibilityType is published as public.
        const QString visibility = body.string("visibilityType", QString::fromLatin1(moments_wire::kPostPublic));
        if (!body.ok()) return body.errorResponse();
        // Taken from the raw object because absent and null are both allowed beside the proper
        // type; any other type is refused.
        const QJsonValue mediasValue = body.object().value(QStringLiteral("medias"));
        const QJsonValue locationValue = body.object().value(QStringLiteral("location"));
        auto invalid = [] {
            return ServerResponse::error(400, QStringLiteral("动态内容不合法"), QStringLiteral("INVALID_MOMENT"));
        };
        // toArray() on an absent or null value gives an empty list, so the size check here and the
        // loop below need no special case. Nine medias pass, ten do not.
        if (content.size() > 2000 || !(mediasValue.isArray() || mediasValue.isUndefined() || mediasValue.isNull()) ||
            mediasValue.toArray().size() > 9 ||
            !(locationValue.isObject() || locationValue.isUndefined() || locationValue.isNull())) {
            return invalid();
        }
        const bool isPrivate = moments_wire::isPrivatePost(visibility);
        // Anything neither private nor public is refused, so a misspelt value cannot end up as a
        // public post.
        if (!isPrivate && visibility.compare(QLatin1String(moments_wire::kPostPublic), Qt::CaseInsensitive) != 0) {
            return invalid();
        }
        QList<MomentStore::Media> medias;
        // One bad entry refuses the whole post. An entry that is not an object reads as an empty
        // one and fails on its empty url.
        for (const QJsonValue& v : mediasValue.toArray()) {
            const QJsonObject o = v.toObject();
            MomentStore::Media media;
            media.url = o.value(QStringLiteral("url")).toString();
            // A missing type counts as IMAGE, and the upper case lets "video" pass the check
            // below.
            media.type = o.value(QStringLiteral("type")).toString(QStringLiteral("IMAGE")).toUpper();
            media.sortOrder = o.value(QStringLiteral("sortOrder")).toInt();
            media.thumbnailUrl = o.value(QStringLiteral("thumbnailUrl")).toString();
            // The thumbnail is optional, but one that is given must meet the same rule as the url.
            if (!isWebUrl(media.url) ||
                (media.type != QLatin1String("IMAGE") && media.type != QLatin1String("VIDEO")) ||
                (!media.thumbnailUrl.isEmpty() && !isWebUrl(media.thumbnailUrl))) {
                return invalid();
            }
            medias.append(media);
        }
        // Blank text is fine beside a media, but a location alone does not make a post. The text
        // is stored as sent, untrimmed.
        if (content.trimmed().isEmpty() && medias.isEmpty()) return invalid();
        std::optional<QJsonObject> location;
        // An empty object still counts as a given location; absent and null leave it unset.
        if (locationValue.isObject()) location = locationValue.toObject();
        // Stored in upper case whatever the client sent.
        const QString stored = QString::fromLatin1(isPrivate ? moments_wire::kPostPrivate : moments_wire::kPostPublic);
        const qint64 id = m.publish(me, content, stored, medias, location);
        return ServerResponse::ok(QJsonObject{{"momentId", QString::number(id)}}, QStringLiteral("发表成功"));
    }

    LocalServer& server_;
};

}  // namespace

void registerMomentRoutes(LocalServer& server) { MomentRoutes(server).registerAll(); }

// The sink keeps a plain pointer, so the realtime server must stay alive for as long as the moment
// store may push through it.
void connectMomentsToRealtime(LocalServer& server, RealtimeServer& realtime) {
    RealtimeServer* rt = &realtime;
    server.moments().setPushSink([rt](qint64 userId, const QVariantMap& event) { rt->pushEvent(userId, event); });
}

}  // namespace qv::server
