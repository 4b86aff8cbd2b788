/*
 * Runs the meetings of the local server, from creation through joining, sharing and history to the
 * end. HTTP routes change the Meeting records; the realtime socket brings share commands and
 * carries events out. participants holds who is inside now and governs admission, while everJoined
 * keeps those who left and decides history, chat access and who hears of the end. order_ lists the
 * ids of meetings_ in order of creation, and the two must match. The control hub, room frames and
 * optional relay have to be told when a meeting ends, so endMeeting is the way to end one.
 */
#include "meeting_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "account_store.h"
#include "local_server.h"
#include "meeting_control_hub.h"
#include "meeting_room_frames.h"
#include "realtime_server.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"

namespace qv::server {
namespace {

ServerResponse meetingUnauthorized() {
    return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
}

ServerResponse meetingNotFound() {
    return ServerResponse::error(404, QStringLiteral("会议不存在"), QStringLiteral("MEETING_NOT_FOUND"));
}

// Anything but a JSON object reads as an empty one, so missing fields fall to their defaults.
QJsonObject meetingBody(const ServerRequest& r) { return QJsonDocument::fromJson(r.body).object(); }

}  // namespace

MeetingHub::MeetingHub(LocalServer& server, RealtimeServer& realtime, const RtcCredentials& credentials,
                       RtcRoomRelay* relay)
    : server_(server), realtime_(realtime), credentials_(credentials), relay_(relay) {
    // Only operators may create meetings, so the demo account is given that right if it exists.
    if (const auto demo1 = server_.accounts().findUser(QStringLiteral("demo1"))) {
        server_.accounts().setOperator(demo1->id, true);
    }
    realtime_.addCommandHandler([this](qint64 userId, const QVariantMap& command) {
        if (command.value(QStringLiteral("type")).toString() != QLatin1String("meeting_share")) return false;
        // Taken as handled even if share refuses, since share has then already sent the error.
        share(userId, command);
        return true;
    });
    // A user who was offline when a meeting ended did not get "meeting_ended", so each login sends
    // the ids of the ended meetings that concern him. realtime_ is the context object: the
    // connection lasts as long as it does, and the hub must live while it can still emit.
    QObject::connect(&realtime_, &RealtimeServer::userAuthenticated, &realtime_, [this](qint64 userId) {
        QVariantList ended;
        for (const QString& id : order_) {
            const Meeting& m = meetings_[id];
            if (m.status != 0 && concerns(m).contains(userId)) ended.append(id);
        }
        if (!ended.isEmpty()) {
            realtime_.pushEvent(userId,
                                {{"type", "ended_meetings_sync"}, {"data", QVariantMap{{"meetingIds", ended}}}});
        }
    });
    roomFrames_ = std::make_unique<MeetingRoomFrames>(
        realtime_, server_.accounts(), [this](const QString& id) -> std::optional<MeetingRoomFrames::Room> {
            // Ended and unknown meetings look the same to the room frames.
            const auto it = meetings_.constFind(id);
            if (it == meetings_.cend() || it->status != 0) return std::nullopt;
            return MeetingRoomFrames::Room{it->creatorId, it->participants};
        });
    loadState();
    registerRoutes();
    // The routes use controls_ only when a request comes, so they can be registered before it
    // exists.
    controls_ = std::make_unique<MeetingControlHub>(*this, server_, realtime_, relay_);
}

// Defined where MeetingControlHub and MeetingRoomFrames are complete types, as unique_ptr needs to
// delete them.
MeetingHub::~MeetingHub() = default;

void MeetingHub::setOperator(qint64 userId, bool isOperator) { server_.accounts().setOperator(userId, isOperator); }

// Ended meetings are found too, so callers must check the status.
const MeetingHub::Meeting* MeetingHub::meeting(const QString& id) const {
    const auto it = meetings_.constFind(id);
    return it == meetings_.cend() ? nullptr : &*it;
}

// Each call issues credentials for this user and room, so callers must have admitted him first.
// User ids go out as text, the form in which the commands bring them back.
QVariantMap MeetingHub::joinAnswer(const Meeting& m, qint64 userId) const {
    const RtcCredentials::Issued issued = credentials_.issue(QString::number(userId), m.roomId);
    return {{"meeting", QVariantMap{{"meetingId", m.id},
                                    {"meetingCode", m.code},
                                    {"title", m.title},
                                    {"roomId", m.roomId},
                                    {"type", m.type},
                                    {"creatorId", QString::number(m.creatorId)},
                                    {"isLocked", m.locked}}},
            {"userSig", issued.userSig},
            {"sdkAppId", issued.sdkAppId}};
}

// participantCount counts those who ever joined, so it does not fall when someone leaves: three
// joined and two gone still gives 3.
QVariantMap MeetingHub::historyItem(const Meeting& m) const {
    const auto creator = server_.accounts().userById(m.creatorId);
    return {{"id", m.id},
            {"title", m.title},
            {"creatorName", creator ? creator->displayName : QString()},
            {"participantCount", m.everJoined.size()},
            {"status", m.status},
            {"createdAt", m.createdAt},
            {"type", m.type}};
}

// Gives the refusal, or nothing on success. The checks go from ended to locked to password.
// Someone already inside and the creator skip the last two, so a repeated join succeeds; anyone
// else who left must give the password again.
std::optional<QVariantMap> MeetingHub::admit(Meeting& m, qint64 userId, const QString& password) {
    const bool inside = m.participants.contains(userId);
    if (m.status != 0) return QVariantMap{{"status", 410}, {"message", "会议已结束"}, {"code", "MEETING_ENDED"}};
    if (m.locked && !inside && userId != m.creatorId) {
        return QVariantMap{{"status", 403}, {"message", "会议已锁定"}, {"code", "MEETING_LOCKED"}};
    }
    if (!m.password.isEmpty() && !inside && userId != m.creatorId) {
        if (password.isEmpty()) return QVariantMap{{"status", 403}, {"message", "该会议需要密码"}, {"code", "32001"}};
        if (password != m.password) return QVariantMap{{"status", 403}, {"message", "密码错误"}, {"code", "32002"}};
    }
    if (!inside) m.participants.append(userId);
    // Saved on a first join only: that changes everJoined, while coming back later is not written.
    if (!m.everJoined.contains(userId)) {
        m.everJoined.insert(userId);
        saveMeeting(m);
    }
    return std::nullopt;
}

QSet<qint64> MeetingHub::concerns(const Meeting& m) const {
    // Those who were in it, and those who hold its invitation card: both
    // show it, and neither may go on showing it as running.
    QSet<qint64> users = m.everJoined;
    // Membership is read at the time of the call, so people who entered the conversation after the
    // share are included.
    for (const QString& conv : m.sharedTo) {
        for (qint64 member : realtime_.conversationMembers(conv)) users.insert(member);
    }
    return users;
}

// The status is set and saved first, so that whoever reacts to the event already finds the meeting
// ended. The state held by the control hub, the room frames and the relay goes last. Callers check
// that the meeting still runs, or the event would go out twice.
void MeetingHub::endMeeting(Meeting& m) {
    m.status = 1;
    saveMeeting(m);
    for (qint64 user : concerns(m)) {
        realtime_.pushEvent(user, {{"type", "meeting_ended"}, {"data", QVariantMap{{"meetingId", m.id}}}});
    }
    m.participants.clear();
    controls_->onEnded(m.id);
    roomFrames_->forget(m.id);
    if (relay_) relay_->dissolve(m.roomId);
}

bool MeetingHub::share(qint64 userId, const QVariantMap& command) {
    const QString id = command.value(QStringLiteral("meetingId")).toString();
    const QString conv = command.value(QStringLiteral("toConversationId")).toString();
    auto it = meetings_.find(id);
    // Only someone in the meeting may invite to it, and only into a
    // conversation of his own.
    if (it == meetings_.end() || it->status != 0 || !it->everJoined.contains(userId) ||
        !realtime_.isConversationMember(conv, userId)) {
        realtime_.pushEvent(userId, {{"type", "error"}, {"requestType", "meeting_share"}, {"message", "分享失败"}});
        return false;
    }
    const auto creator = server_.accounts().userById(it->creatorId);
    const QJsonObject content{{"meetingId", it->id},
                              {"title", it->title},
                              {"meetingCode", it->code},
                              {"creatorName", creator ? creator->displayName : QString()},
                              {"status", "active"}};
    QVariantMap message = realtime_.appendMessage(
        conv, userId, QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)), QString(), 16);
    if (const auto sender = server_.accounts().userById(userId)) message.insert("senderName", sender->displayName);
    // The conversation is remembered so that concerns() reaches its members when the meeting ends.
    // Sharing there again sends another card but needs no second save.
    if (!it->sharedTo.contains(conv)) {
        it->sharedTo.insert(conv);
        saveMeeting(*it);
    }
    for (qint64 member : realtime_.conversationMembers(conv)) {
        realtime_.pushEvent(member, {{"type", "new_message"}, {"data", message}});
    }
    return true;
}

void MeetingHub::registerRoutes() {
    const QString api = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/meeting/");
    LocalServer* s = &server_;

    server_.addRoute("POST", api + QStringLiteral("create"), [this, s](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return meetingUnauthorized();
        if (!user->isOperator) {
            return ServerResponse::error(403, QStringLiteral("仅运营号可以创建会议"), QStringLiteral("NOT_OPERATOR"));
        }
        const QJsonObject body = meetingBody(r);
        const QString title = body.value("title").toString().trimmed();
        if (title.isEmpty())
            return ServerResponse::error(400, QStringLiteral("会议标题不能为空"), QStringLiteral("BAD_TITLE"));
        Meeting m;
        m.id = QStringLiteral("m%1").arg(nextId_);
        // Product and remainder are taken before the sum, so codes have six digits, from 100000 to
        // 999999: id 1 gives 107919, id 114 gives 100000 + 902766 % 900000 = 102766.
        m.code = QStringLiteral("%1").arg(100000 + nextId_ * 7919 % 900000);
        ++nextId_;
        m.title = title;
        // Type 1 is the live kind that the control hub allows link-mic in; any other value, text
        // included, becomes 0.
        m.type = body.value("type").toInt() == 1 ? 1 : 0;
        m.creatorId = user->id;
        m.password = body.value("password").toString();
        m.createdAt = QDateTime::currentMSecsSinceEpoch();
        m.roomId = nextRoom_++;
        // The creator is inside from the start, so he need not join and finds the meeting in his
        // history.
        m.participants.append(user->id);
        m.everJoined.insert(user->id);
        meetings_.insert(m.id, m);
        order_.append(m.id);
        saveMeeting(m);
        return ServerResponse::ok(QJsonObject::fromVariantMap(joinAnswer(m, user->id)));
    });

    server_.addRoute("POST", api + QStringLiteral("join-by-code"), [this, s](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return meetingUnauthorized();
        const QJsonObject body = meetingBody(r);
        const QString code = body.value("meetingCode").toString();
        for (const QString& id : order_) {
            Meeting& m = meetings_[id];
            // Ended meetings are passed over, so a code that no running meeting has gives the 404
            // below rather than the 410 of admit.
            if (m.code != code || m.status != 0) continue;
            if (const auto refusal = admit(m, user->id, body.value("password").toString())) {
                return ServerResponse::error(refusal->value("status").toInt(), refusal->value("message").toString(),
                                             refusal->value("code").toString());
            }
            return ServerResponse::ok(QJsonObject::fromVariantMap(joinAnswer(m, user->id)));
        }
        return ServerResponse::error(404, QStringLiteral("会议不存在或已结束"), QStringLiteral("MEETING_NOT_FOUND"));
    });

    server_.addRoute("GET", api + QStringLiteral("history"), [this, s](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return meetingUnauthorized();
        // Pages count from 0. A missing or unreadable size reads as 0 and becomes 1; more than 100
        // becomes 100.
        const int page = std::max(0, r.query.queryItemValue(QStringLiteral("page")).toInt());
        const int size = std::clamp(r.query.queryItemValue(QStringLiteral("size")).toInt(), 1, 100);
        QJsonArray items;
        int skipped = 0;
        // Newest first, counting only meetings the user was in: page 1 of size 20 passes over 20
        // of them and takes at most the next 20.
        for (auto it = order_.crbegin(); it != order_.crend() && items.size() < size; ++it) {
            const Meeting& m = meetings_[*it];
            if (!m.everJoined.contains(user->id)) continue;
            if (skipped++ < page * size) continue;
            items.append(QJsonObject::fromVariantMap(historyItem(m)));
        }
        return ServerResponse::ok(QJsonObject{{"items", items}, {"page", page}, {"size", size}});
    });

    // "<id>" or "<id>/<action>", the id one segment of the path as sent.
    const QString encodedPrefix = QString::fromLatin1(QUrl(api).path(QUrl::FullyEncoded).toLatin1());
    // Works on the encoded path, so that an escaped slash inside an id does not split it:
    // "m1/lock" gives "m1" and "lock", "m%2F1" gives the id "m/1" and no action. Three segments or
    // an empty id give two empty texts, for which the callers find no meeting and answer 404.
    auto parse = [encodedPrefix](const ServerRequest& r) -> std::pair<QString, QString> {
        if (!r.encodedPath.startsWith(encodedPrefix)) return {};
        const QStringList parts = r.encodedPath.mid(encodedPrefix.size()).split(QLatin1Char('/'));
        if (parts.isEmpty() || parts.size() > 2 || parts.first().isEmpty()) return {};
        return {QUrl::fromPercentEncoding(parts.first().toUtf8()), parts.value(1)};
    };

    server_.addPrefixRoute("GET", api, [this, s, parse](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return meetingUnauthorized();
        const auto [id, action] = parse(r);
        auto it = meetings_.find(id);
        if (it == meetings_.end()) return meetingNotFound();
        const Meeting& m = *it;
        if (action.isEmpty()) {
            QVariantMap details = historyItem(m);
            details.insert("meetingId", m.id);
            details.insert("meetingCode", m.code);
            details.insert("creatorId", QString::number(m.creatorId));
            details.insert("isLocked", m.locked);
            return ServerResponse::ok(QJsonObject::fromVariantMap(details));
        }
        if (action == QLatin1String("participants")) {
            QJsonArray list;
            for (qint64 p : m.participants) {
                const auto record = s->accounts().userById(p);
                list.append(QJsonObject{{"userId", QString::number(p)},
                                        {"displayName", record ? record->displayName : QString()},
                                        {"avatarUrl", record ? record->avatarUrl : QString()},
                                        {"isCreator", p == m.creatorId}});
            }
            return ServerResponse::ok(list);
        }
        if (action == QLatin1String("chat-history")) {
            // The chat is the participants' own.
            if (!m.everJoined.contains(user->id)) {
                return ServerResponse::error(403, QStringLiteral("不在会议中"), QStringLiteral("NOT_PARTICIPANT"));
            }
            return ServerResponse::ok(QJsonArray::fromVariantList(roomFrames_->chatHistory(m.id)));
        }
        return meetingNotFound();
    });

    server_.addPrefixRoute("POST", api, [this, s, parse](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return meetingUnauthorized();
        const auto [id, action] = parse(r);
        auto it = meetings_.find(id);
        if (it == meetings_.end()) return meetingNotFound();
        Meeting& m = *it;
        const bool host = m.creatorId == user->id;
        if (action == QLatin1String("join")) {
            if (const auto refusal = admit(m, user->id, meetingBody(r).value("password").toString())) {
                return ServerResponse::error(refusal->value("status").toInt(), refusal->value("message").toString(),
                                             refusal->value("code").toString());
            }
            return ServerResponse::ok(QJsonObject::fromVariantMap(joinAnswer(m, user->id)));
        }
        if (action == QLatin1String("leave")) {
            // everJoined stays as it is, so history still shows the meeting. Leaving needs no host
            // right and is answered ok even for one who was not inside.
            m.participants.removeAll(user->id);
            controls_->onLeft(m.id, user->id);
            return ServerResponse::ok();
        }
        // From here on the creator alone: others get 403 even for an unknown action, whereas the
        // creator gets 404.
        if (!host) return ServerResponse::error(403, QStringLiteral("只有主持人可以操作"), QStringLiteral("NOT_HOST"));
        if (action == QLatin1String("lock") || action == QLatin1String("unlock")) {
            m.locked = action == QLatin1String("lock");
            saveMeeting(m);
            return ServerResponse::ok(QJsonObject{{"isLocked", m.locked}});
        }
        if (action == QLatin1String("end")) {
            // Ending twice is answered ok without a second round of events.
            if (m.status == 0) endMeeting(m);
            return ServerResponse::ok();
        }
        if (action == QLatin1String("kick")) {
            const qint64 target = meetingBody(r).value("userId").toString().toLongLong();
            // Unlike a leave, a kick is passed to the relay as well. It does not bar the user: he
            // can join again unless the lock or the password stops him in admit.
            m.participants.removeAll(target);
            controls_->onLeft(m.id, target);
            if (relay_) relay_->kick(m.roomId, QString::number(target));
            return ServerResponse::ok();
        }
        return meetingNotFound();
    });
}

}  // namespace qv::server
