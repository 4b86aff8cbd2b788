/*
 * Checks and carries out the mute and link-mic commands of running meetings. Commands arrive
 * through the handler registered with the realtime server, are checked against the meeting's
 * status, creator and participants, and end in pushed events; a refused one gets an "error" event
 * instead. Mutes are only passed on, while link-mic keeps a Stage per meeting with its requests,
 * invitations and linked users. The relay's publish gate reads the linked set through mayPublish,
 * so a new link needs no call to the relay. MeetingHub must call onLeft and onEnded to clear that
 * state.
 */
#include "meeting_control_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "account_store.h"
#include "local_server.h"
#include "meeting_hub.h"
#include "realtime_server.h"
#include "request_body.h"
#include "rtc_room_relay.h"

namespace qv::server {
namespace {

// Gives empty text for a missing key and for a value of another type, so a number sent as an id is
// not converted.
QString controlText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Ids travel as text: "42" gives 42, while a JSON number 42, "abc" or a missing key gives 0, which
// callers take as no user.
qint64 controlUserId(const QVariantMap& map, const char* key) {
    bool ok = false;
    const qint64 id = controlText(map, key).toLongLong(&ok);
    return ok ? id : 0;
}

}  // namespace

MeetingControlHub::MeetingControlHub(MeetingHub& meetings, LocalServer& server, RealtimeServer& realtime,
                                     RtcRoomRelay* relay)
    : meetings_(meetings), server_(server), realtime_(realtime), relay_(relay) {
    // The handler answers true for a refused command too, as it has been dealt with; false marks
    // the types that are not its own.
    realtime_.addCommandHandler([this](qint64 userId, const QVariantMap& command) {
        const QString type = command.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("mute_control")) return onMuteControl(userId, command);
        if (type == QLatin1String("link_mic")) return onLinkMic(userId, command);
        return false;
    });
    if (relay_) {
        relay_->setPublishGate([this](quint32 roomId, const QString& userId) { return mayPublish(roomId, userId); });
    }
    if (server_.options().enableControl) registerControl();
}

QString MeetingControlHub::nameOf(qint64 userId) const {
    const auto user = server_.accounts().userById(userId);
    return user ? user->displayName : QString();
}

void MeetingControlHub::refuse(qint64 userId, const QString& type, const QString& message) {
    realtime_.pushEvent(userId, {{"type", "error"}, {"requestType", type}, {"message", message}});
}

bool MeetingControlHub::onMuteControl(qint64 userId, const QVariantMap& command) {
    const QString meetingId = controlText(command, "meetingId");
    const QString action = controlText(command, "action");
    const MeetingHub::Meeting* m = meetings_.meeting(meetingId);
    // The sender must be a participant at the moment, so even the creator is refused after
    // leaving.
    if (!m || m->status != 0 || !m->participants.contains(userId)) {
        refuse(userId, QStringLiteral("mute_control"), QStringLiteral("会议不存在或已结束"));
        return true;
    }
    if (m->creatorId != userId) {
        refuse(userId, QStringLiteral("mute_control"), QStringLiteral("只有主持人可以静音"));
        return true;
    }
    const qint64 target = controlUserId(command, "targetUserId");
    // Only someone now in the meeting can be the target; an unreadable id comes as 0 and is
    // refused with the rest.
    if ((action != QLatin1String("mute_user") && action != QLatin1String("unmute_user")) || target == 0 ||
        !m->participants.contains(target)) {
        refuse(userId, QStringLiteral("mute_control"), QStringLiteral("无效的静音操作"));
        return true;
    }
    // Per-user mutes cover the voice and the chat only.
    QVariantList types;
    // Other types and repeats are dropped: ["audio", "video", "audio"] becomes ["audio"]. If
    // nothing remains, audio is assumed.
    for (const QVariant& t : command.value(QStringLiteral("muteTypes")).toList()) {
        const QString type = t.toString();
        if ((type == QLatin1String("audio") || type == QLatin1String("text")) && !types.contains(type)) {
            types.append(type);
        }
    }
    if (types.isEmpty()) types.append(QStringLiteral("audio"));
    const QVariantMap frame{{"type", "mute_control"},
                            {"meetingId", m->id},
                            {"action", action},
                            {"muteTypes", types},
                            {"targetUserId", QString::number(target)},
                            {"operatorId", QString::number(userId)},
                            {"operatorName", nameOf(userId)}};
    // Every participant gets the frame, the operator included, and can tell by targetUserId whom
    // it concerns. No mute is stored here, so this hub does not repeat it to someone who joins
    // later.
    for (qint64 p : m->participants) realtime_.pushEvent(p, frame);
    return true;
}

bool MeetingControlHub::pushMeetingWideMute(const QString& meetingId, const QVariantMap& given) {
    const MeetingHub::Meeting* m = meetings_.meeting(meetingId);
    if (!m || m->status != 0) return false;
    // Type and meeting id go in last, over whatever the given frame holds for them.
    QVariantMap frame = given;
    frame.insert("type", "mute_control");
    frame.insert("meetingId", m->id);
    for (qint64 p : m->participants) realtime_.pushEvent(p, frame);
    return true;
}

// "to" receives the event, "about" is the user it names: for a request the one who asks, for an
// invitation the creator.
void MeetingControlHub::pushLinkMic(qint64 to, const QString& meetingId, const QString& action, qint64 about) {
    QVariantMap data{
        {"action", action}, {"meetingId", meetingId}, {"userId", QString::number(about)}, {"userName", nameOf(about)}};
    if (action == QLatin1String("request")) {
        const auto user = server_.accounts().userById(about);
        data.insert("userAvatar", user ? user->avatarUrl : QString());
    }
    if (action == QLatin1String("ended")) data.insert("targetUserId", QString::number(about));
    realtime_.pushEvent(to, {{"type", "link_mic"}, {"data", data}});
}

void MeetingControlHub::endLink(const QString& meetingId, qint64 target, qint64 creatorId) {
    Stage& stage = stages_[meetingId];
    // Unlinked before the relay is told, so that mayPublish already says no if the gate is asked
    // during demote.
    stage.linked.remove(target);
    const MeetingHub::Meeting* m = meetings_.meeting(meetingId);
    if (relay_ && m) relay_->demote(m->roomId, QString::number(target));
    pushLinkMic(target, meetingId, QStringLiteral("ended"), target);
    if (creatorId != target) pushLinkMic(creatorId, meetingId, QStringLiteral("ended"), target);
}

// Moves a user between the three sets of the Stage: request and cancel change requests, approve
// moves from requests to linked, accept_invite from invited to linked, and end takes out of
// linked. Each answer first checks the set it starts from, so a stale or repeated one is refused.
bool MeetingControlHub::onLinkMic(qint64 userId, const QVariantMap& command) {
    const QString meetingId = controlText(command, "meetingId");
    const QString action = controlText(command, "action");
    const MeetingHub::Meeting* m = meetings_.meeting(meetingId);
    const QString type = QStringLiteral("link_mic");
    if (!m || m->status != 0 || !m->participants.contains(userId)) {
        refuse(userId, type, QStringLiteral("会议不存在或已结束"));
        return true;
    }
    if (m->type != 1) {
        refuse(userId, type, QStringLiteral("仅直播会议可以连麦"));
        return true;
    }
    Stage& stage = stages_[meetingId];
    const bool host = m->creatorId == userId;
    const qint64 target = controlUserId(command, "targetUserId");
    if (!host && action == QLatin1String("request")) {
        // refuse returns nothing; the comma makes the whole expression true, the answer for a
        // handled command. A repeated request stays one entry but is pushed again.
        if (stage.linked.contains(userId)) return refuse(userId, type, QStringLiteral("已在连麦中")), true;
        stage.requests.insert(userId);
        pushLinkMic(m->creatorId, m->id, QStringLiteral("request"), userId);
    } else if (!host && action == QLatin1String("cancel")) {
        if (!stage.requests.remove(userId)) return refuse(userId, type, QStringLiteral("没有待处理的申请")), true;
        pushLinkMic(m->creatorId, m->id, QStringLiteral("cancel"), userId);
    } else if (!host && action == QLatin1String("accept_invite")) {
        if (!stage.invited.remove(userId)) return refuse(userId, type, QStringLiteral("没有连麦邀请")), true;
        // Clears a request still waiting, which the creator could otherwise approve or reject for
        // a user already linked.
        stage.requests.remove(userId);
        stage.linked.insert(userId);
        pushLinkMic(m->creatorId, m->id, QStringLiteral("accept_invite"), userId);
    } else if (!host && action == QLatin1String("decline_invite")) {
        if (!stage.invited.remove(userId)) return refuse(userId, type, QStringLiteral("没有连麦邀请")), true;
        pushLinkMic(m->creatorId, m->id, QStringLiteral("decline_invite"), userId);
    } else if (host && (action == QLatin1String("approve") || action == QLatin1String("reject"))) {
        if (!stage.requests.remove(target)) return refuse(userId, type, QStringLiteral("没有该用户的申请")), true;
        const bool approved = action == QLatin1String("approve");
        // Linked before the push, so that he may publish by the time he hears of it.
        if (approved) stage.linked.insert(target);
        pushLinkMic(target, m->id, approved ? QStringLiteral("approved") : QStringLiteral("rejected"), target);
    } else if (action == QLatin1String("end")) {
        // The creator ends anyone's link, a participant only his own.
        const qint64 whose = target == 0 && !host ? userId : target;
        if ((!host && whose != userId) || !stage.linked.contains(whose)) {
            return refuse(userId, type, QStringLiteral("不在连麦中")), true;
        }
        endLink(m->id, whose, m->creatorId);
    } else {
        refuse(userId, type, QStringLiteral("无效的连麦操作"));
    }
    return true;
}

// The user stays in invited until he accepts, declines or leaves, or the meeting ends; an
// invitation alone gives no right to publish.
bool MeetingControlHub::invite(const QString& meetingId, qint64 userId) {
    const MeetingHub::Meeting* m = meetings_.meeting(meetingId);
    if (!m || m->status != 0 || m->type != 1 || userId == m->creatorId || !m->participants.contains(userId)) {
        return false;
    }
    Stage& stage = stages_[meetingId];
    if (stage.linked.contains(userId)) return false;
    stage.invited.insert(userId);
    pushLinkMic(userId, m->id, QStringLiteral("invite"), m->creatorId);
    return true;
}

bool MeetingControlHub::isLinked(const QString& meetingId, qint64 userId) const {
    const auto it = stages_.constFind(meetingId);
    return it != stages_.cend() && it->linked.contains(userId);
}

// Finds the running meeting that has the room. In a live one (type 1) only the creator and linked
// users pass, and an id that is no number reads as 0 and fails. With no such meeting the room is
// taken for a call's and everyone passes.
bool MeetingControlHub::mayPublish(quint32 roomId, const QString& userId) const {
    for (const MeetingHub::Meeting& m : meetings_.meetings()) {
        // Rooms of ended meetings are dissolved; a call may get the number later.
        if (m.roomId != roomId || m.status != 0) continue;
        if (m.type != 1 || QString::number(m.creatorId) == userId) return true;
        return isLinked(m.id, userId.toLongLong());
    }
    return true;
}

// Without this a user who comes back would still be linked and could publish at once. Nothing is
// pushed, and a meeting without a Stage needs nothing.
void MeetingControlHub::onLeft(const QString& meetingId, qint64 userId) {
    auto it = stages_.find(meetingId);
    if (it == stages_.end()) return;
    it->requests.remove(userId);
    it->invited.remove(userId);
    it->linked.remove(userId);
}

void MeetingControlHub::onEnded(const QString& meetingId) { stages_.remove(meetingId); }

void MeetingControlHub::registerControl() {
    // A meeting-wide mute or its lifting as the service's control issues it:
    // {meetingId, action "mute_all" | "unmute_all", muteTypes, immuneUsers,
    // operatorId, operatorName}, each key passed on only when given.
    server_.addRoute("POST", QStringLiteral("/control/meeting/mute"), [this](const ServerRequest& r) {
        const QVariantMap body = QJsonDocument::fromJson(r.body).object().toVariantMap();
        const QString action = controlText(body, "action");
        if (action != QLatin1String("mute_all") && action != QLatin1String("unmute_all")) {
            return ServerResponse::error(400, QStringLiteral("action must be mute_all or unmute_all"),
                                         QStringLiteral("BAD_REQUEST"));
        }
        QVariantMap frame{{"action", action}};
        for (const char* key : {"muteTypes", "immuneUsers", "operatorId", "operatorName"}) {
            if (body.contains(QLatin1String(key))) frame.insert(QLatin1String(key), body.value(QLatin1String(key)));
        }
        if (!pushMeetingWideMute(controlText(body, "meetingId"), frame)) {
            return ServerResponse::error(404, QStringLiteral("会议不存在"), QStringLiteral("MEETING_NOT_FOUND"));
        }
        return ServerResponse::ok();
    });
    // The creator's invitation on stage: {meetingId, userId}.
    server_.addRoute("POST", QStringLiteral("/control/meeting/link-mic-invite"), [this](const ServerRequest& r) {
        const QVariantMap body = QJsonDocument::fromJson(r.body).object().toVariantMap();
        // One answer for every reason invite gives false, from an unknown meeting to a user
        // already linked.
        if (!invite(controlText(body, "meetingId"), controlUserId(body, "userId"))) {
            return ServerResponse::error(409, QStringLiteral("不能邀请该用户"), QStringLiteral("NOT_INVITABLE"));
        }
        return ServerResponse::ok();
    });
}

}  // namespace qv::server
