// The friend, user and report endpoints: the friend list and check, friend
// requests (send, accept, reject once or for good), delete, remark, block,
// user search and profiles, the moments privacy between two users, and
// reports.

#include <QJsonArray>

#include "account_store.h"
#include "friend_store.h"
#include "local_server.h"
#include "moment_store.h"
#include "request_body.h"
#include "routes.h"
#include "server_values.h"

namespace qv::server {
namespace {

const QString kFriendApi = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/");

const QStringList& reportCategories() {
    static const QStringList categories{QStringLiteral("色情/性暗示"), QStringLiteral("暴力/血腥"),
                                        QStringLiteral("诈骗/欺诈"),   QStringLiteral("垃圾信息"),
                                        QStringLiteral("违法违规"),    QStringLiteral("其他")};
    return categories;
}

ServerResponse userNotFound() {
    return ServerResponse::error(404, QStringLiteral("用户不存在"), QStringLiteral("USER_NOT_FOUND"));
}

ServerResponse notFriends() {
    return ServerResponse::error(404, QStringLiteral("对方不是你的好友"), QStringLiteral("NOT_FRIEND"));
}

// The user id of a path's last segment: a positive integer, nothing else (a
// segment with a "/" in it, "." or ".." never reaches a user).
std::optional<qint64> idAfter(const ServerRequest& request, const QString& prefix) {
    const QString segment = request.path.mid(prefix.size());
    bool ok = false;
    const qint64 id = segment.toLongLong(&ok);
    if (!ok || id <= 0 || segment != QString::number(id)) {
        return std::nullopt;
    }
    return id;
}

// An id sent in a body as text (or as a number).
std::optional<qint64> bodyId(BodyReader& body, const char* key) {
    const QJsonValue v = body.object().value(QLatin1String(key));
    if (v.isDouble()) {
        return static_cast<qint64>(v.toDouble());
    }
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

class FriendRoutes {
public:
    explicit FriendRoutes(LocalServer& server) : server_(server) {}

    using Body = std::function<ServerResponse(qint64 me, const ServerRequest&)>;
    LocalServer::Handler authed(Body body) const {
        LocalServer* s = &server_;
        return [s, body](const ServerRequest& request) {
            const auto user = s->accounts().userForToken(request.bearerToken());
            if (!user) {
                return unauthorized();
            }
            return body(user->id, request);
        };
    }

    FriendStore& friends() const { return server_.friends(); }

    void registerAll() {
        FriendStore* f = &friends();
        server_.addRoute(
            "GET", kFriendApi + QStringLiteral("friend/list"),
            authed([f](qint64 me, const ServerRequest&) { return ServerResponse::ok(f->friendList(me)); }));
        server_.addRoute(
            "GET", kFriendApi + QStringLiteral("friend/requests"),
            authed([f](qint64 me, const ServerRequest&) { return ServerResponse::ok(f->pendingRequests(me)); }));
        server_.addRoute(
            "GET", kFriendApi + QStringLiteral("friend/requests/all"),
            authed([f](qint64 me, const ServerRequest&) { return ServerResponse::ok(f->allRequests(me)); }));
        const QString checkPrefix = kFriendApi + QStringLiteral("friend/check/");
        server_.addPrefixRoute("GET", checkPrefix, authed([f, checkPrefix](qint64 me, const ServerRequest& r) {
                                   const auto other = idAfter(r, checkPrefix);
                                   if (!other || !f->userMap(*other)) {
                                       return userNotFound();
                                   }
                                   return ServerResponse::ok(f->check(me, *other));
                               }));
        server_.addRoute("POST", kFriendApi + QStringLiteral("friend/request"),
                         authed([f](qint64 me, const ServerRequest& r) { return sendRequest(*f, me, r); }));
        server_.addRoute("POST", kFriendApi + QStringLiteral("friend/accept"),
                         authed([f](qint64 me, const ServerRequest& r) { return answer(*f, me, r, true); }));
        server_.addRoute("POST", kFriendApi + QStringLiteral("friend/reject"),
                         authed([f](qint64 me, const ServerRequest& r) { return answer(*f, me, r, false); }));
        const QString deletePrefix = kFriendApi + QStringLiteral("friend/");
        server_.addPrefixRoute("DELETE", deletePrefix, authed([f, deletePrefix](qint64 me, const ServerRequest& r) {
                                   const auto other = idAfter(r, deletePrefix);
                                   if (!other || !f->unfriend(me, *other)) {
                                       return notFriends();
                                   }
                                   return ServerResponse::ok(QJsonValue(), QStringLiteral("已删除好友"));
                               }));
        server_.addRoute(
            "POST", kFriendApi + QStringLiteral("friend/remark"), authed([f](qint64 me, const ServerRequest& r) {
                BodyReader body(r);
                const QString remark = body.string("remark").trimmed();
                const auto other = bodyId(body, "friendId");
                if (!body.ok()) {
                    return body.errorResponse();
                }
                if (remark.size() > 50) {
                    return ServerResponse::error(400, QStringLiteral("备注过长"), QStringLiteral("INVALID_REMARK"));
                }
                if (!other || !f->setRemark(me, *other, remark)) {
                    return notFriends();
                }
                return ServerResponse::ok(QJsonValue(), QStringLiteral("备注已更新"));
            }));
        for (const bool block : {true, false}) {
            server_.addRoute("POST",
                             kFriendApi + (block ? QStringLiteral("friend/block") : QStringLiteral("friend/unblock")),
                             authed([f, block](qint64 me, const ServerRequest& r) {
                                 BodyReader body(r);
                                 const auto other = bodyId(body, "friendId");
                                 if (!body.ok()) {
                                     return body.errorResponse();
                                 }
                                 if (!other || !f->setBlocked(me, *other, block)) {
                                     return notFriends();
                                 }
                                 return ServerResponse::ok(
                                     QJsonValue(), block ? QStringLiteral("已拉黑") : QStringLiteral("已取消拉黑"));
                             }));
        }
        server_.addRoute(
            "GET", kFriendApi + QStringLiteral("user/search"), authed([f](qint64 me, const ServerRequest& r) {
                return ServerResponse::ok(
                    f->searchUsers(me, r.query.queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded)));
            }));
        const QString userPrefix = kFriendApi + QStringLiteral("user/");
        server_.addPrefixRoute("GET", userPrefix, authed([f, userPrefix, s = &server_](qint64, const ServerRequest& r) {
                                   const auto id = idAfter(r, userPrefix);
                                   const auto user = id ? f->userMap(*id) : std::nullopt;
                                   if (!user) {
                                       return userNotFound();
                                   }
                                   QJsonObject withMoments = *user;
                                   const QJsonObject extra = MomentStore::profileFields(s->database(), *id);
                                   for (auto it = extra.begin(); it != extra.end(); ++it)
                                       withMoments.insert(it.key(), it.value());
                                   return ServerResponse::ok(withMoments);
                               }));
        const QString privacyPrefix = kFriendApi + QStringLiteral("moments/privacy/relation/");
        server_.addPrefixRoute("GET", privacyPrefix, authed([f, privacyPrefix](qint64 me, const ServerRequest& r) {
                                   const auto other = idAfter(r, privacyPrefix);
                                   if (!other || !f->userMap(*other)) {
                                       return userNotFound();
                                   }
                                   return ServerResponse::ok(f->relationPrivacy(me, *other));
                               }));
        server_.addRoute("POST", kFriendApi + QStringLiteral("moments/privacy/relation"),
                         authed([f](qint64 me, const ServerRequest& r) {
                             BodyReader body(r);
                             const auto other = bodyId(body, "targetUserId");
                             const bool hideMine = body.boolean("hideMyMoments").value_or(false);
                             const bool hideHis = body.boolean("hideHisMoments").value_or(false);
                             if (!body.ok()) {
                                 return body.errorResponse();
                             }
                             if (!other || !f->userMap(*other) || *other == me) {
                                 return userNotFound();
                             }
                             f->setRelationPrivacy(me, *other, hideMine, hideHis);
                             return ServerResponse::ok(f->relationPrivacy(me, *other), QStringLiteral("设置成功"));
                         }));
        server_.addRoute("POST", kFriendApi + QStringLiteral("report"),
                         authed([f](qint64 me, const ServerRequest& r) { return report(*f, me, r); }));
    }

private:
    static ServerResponse sendRequest(FriendStore& f, qint64 me, const ServerRequest& r) {
        BodyReader body(r);
        const QString message = body.string("message");
        const QString fromGroupId = body.string("fromGroupId");
        const QString cardMessageId = body.string("sourceCardMessageId");
        const auto to = bodyId(body, "toUserId");
        if (!body.ok()) {
            return body.errorResponse();
        }
        if (message.size() > 200) {
            return ServerResponse::error(400, QStringLiteral("验证消息过长"), QStringLiteral("INVALID_MESSAGE"));
        }
        if (!to) {
            return userNotFound();
        }
        qint64 id = 0;
        switch (f.sendRequest(me, *to, message, fromGroupId, cardMessageId, &id)) {
            case FriendStore::RequestResult::sent:
                return ServerResponse::ok(QJsonObject{{QStringLiteral("requestId"), QString::number(id)}},
                                          QStringLiteral("好友请求已发送"));
            case FriendStore::RequestResult::self:
                return ServerResponse::error(400, QStringLiteral("不能添加自己为好友"), QStringLiteral("SELF"));
            case FriendStore::RequestResult::unknownUser:
                return userNotFound();
            case FriendStore::RequestResult::alreadyFriends:
                return ServerResponse::error(409, QStringLiteral("你们已经是好友了"),
                                             QStringLiteral("ALREADY_FRIENDS"));
            case FriendStore::RequestResult::refusedForever:
                return ServerResponse::error(403, QStringLiteral("对方已拒绝接收你的好友请求"),
                                             QStringLiteral("REQUEST_REFUSED"));
        }
        return userNotFound();
    }

    static ServerResponse answer(FriendStore& f, qint64 me, const ServerRequest& r, bool accept) {
        BodyReader body(r);
        const auto requestId = bodyId(body, "requestId");
        // A plain bool: GCC 12 at -O2 takes the optional's value for
        // possibly unset where it is read twice.
        const bool permanent = !accept && body.boolean("permanent").value_or(false);
        if (!body.ok()) {
            return body.errorResponse();
        }
        if (!requestId) {
            return ServerResponse::error(404, QStringLiteral("好友请求不存在"), QStringLiteral("REQUEST_NOT_FOUND"));
        }
        QString conversation;
        const FriendStore::AnswerResult result =
            accept ? f.accept(me, *requestId, &conversation) : f.reject(me, *requestId, permanent);
        switch (result) {
            case FriendStore::AnswerResult::done:
                if (accept) {
                    return ServerResponse::ok(QJsonObject{{QStringLiteral("conversationId"), conversation},
                                                          {QStringLiteral("requestId"), QString::number(*requestId)}},
                                              QStringLiteral("已添加好友"));
                }
                return ServerResponse::ok(QJsonObject{{QStringLiteral("requestId"), QString::number(*requestId)},
                                                      {QStringLiteral("status"), permanent ? 3 : 2}},
                                          QStringLiteral("已拒绝"));
            case FriendStore::AnswerResult::notPending:
                return ServerResponse::error(409, QStringLiteral("该请求已处理"), QStringLiteral("REQUEST_HANDLED"));
            case FriendStore::AnswerResult::notFound:
            case FriendStore::AnswerResult::notYours:
                break;
        }
        return ServerResponse::error(404, QStringLiteral("好友请求不存在"), QStringLiteral("REQUEST_NOT_FOUND"));
    }

    static ServerResponse report(FriendStore& f, qint64 me, const ServerRequest& r) {
        BodyReader body(r);
        const QString targetId = body.requiredString("targetId");
        const QString targetType = body.requiredString("targetType");
        const QString category = body.requiredString("category");
        const QString description = body.string("description");
        if (!body.ok()) {
            return body.errorResponse();
        }
        if ((targetType != QLatin1String("USER") && targetType != QLatin1String("MESSAGE")) ||
            !reportCategories().contains(category) || description.size() > 200) {
            return ServerResponse::error(400, QStringLiteral("举报内容不合法"), QStringLiteral("INVALID_REPORT"));
        }
        f.addReport(me, targetId, targetType, category, description);
        return ServerResponse::ok(QJsonValue(), QStringLiteral("举报已提交"));
    }

    LocalServer& server_;
};

}  // namespace

void registerFriendRoutes(LocalServer& server) { FriendRoutes(server).registerAll(); }

}  // namespace qv::server
