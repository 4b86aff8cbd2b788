/*
 * Relays the signalling of calls between two users and keeps the current calls in memory, by room.
 * Commands arrive from the real-time server in handle: invite adds a call, accept marks it as
 * taken, and finish removes it and tells the other side. A user in a call who drops off gets a
 * grace period, during which tell holds back the events meant for them. On return onUserBack
 * delivers these; if the grace runs out first, endCallsOfAwayUser ends the call.
 */
#include "call_hub.h"

#include <QTimer>

#include "account_store.h"
#include "realtime_server.h"
#include "rtc_credentials.h"

namespace qv::server {
namespace {

// Accepts numbers and numeric text. Text with a fraction fails the first conversion and is
// truncated by the second, so "42.7" gives 42; a missing or non-numeric value gives nothing.
std::optional<qint64> callHubInt(const QVariant& value) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (ok) return n;
    const double d = value.toDouble(&ok);
    return ok ? std::optional<qint64>(static_cast<qint64>(d)) : std::nullopt;
}

QVariantMap callHubEvent(const QString& type, const QVariantMap& data) { return {{"type", type}, {"data", data}}; }

}  // namespace

CallHub::CallHub(AccountStore& accounts, RealtimeServer& realtime, const RtcCredentials& credentials)
    : accounts_(accounts), realtime_(realtime), credentials_(credentials) {
    realtime_.addCommandHandler([this](qint64 userId, const QVariantMap& command) { return handle(userId, command); });
    offline_ = QObject::connect(&realtime_, &RealtimeServer::userOffline, &realtime_,
                                [this](qint64 userId) { onUserOffline(userId); });
    back_ = QObject::connect(&realtime_, &RealtimeServer::userAuthenticated, &realtime_,
                             [this](qint64 userId) { onUserBack(userId); });
    // Held as a function so that the waiting can be replaced. The timers hang on timerContext_, so
    // those still pending when the hub goes do not fire.
    graceScheduler_ = [this](qint64 ms, std::function<void()> expire) {
        QTimer::singleShot(std::chrono::milliseconds(ms), &timerContext_, std::move(expire));
    };
}

// Both connections have the real-time server as their context and would outlive the hub, calling
// into a destroyed object, if they were not cut here.
CallHub::~CallHub() {
    QObject::disconnect(offline_);
    QObject::disconnect(back_);
}

// Starts a grace only for a user who is in a call. Each absence has its own number: after away
// (1), back, away (2), the first timer finds 2 and does nothing, so the second absence gets its
// full time.
void CallHub::onUserOffline(qint64 userId) {
    if (!callOf(userId)) return;
    const quint64 generation = ++absenceGeneration_;
    away_.insert(userId, Absence{generation, {}});
    graceScheduler_(kAwayGraceMs, [this, userId, generation] {
        const auto it = away_.find(userId);
        // Back meanwhile, or away again since then under a newer grace.
        if (it == away_.end() || it->generation != generation) return;
        away_.erase(it);
        endCallsOfAwayUser(userId);
    });
}

// Removing the entry also disarms the running timer, which then finds nothing. The held events go
// out in the order in which they came.
void CallHub::onUserBack(qint64 userId) {
    const auto it = away_.find(userId);
    if (it == away_.end()) return;
    const QList<QVariantMap> held = it->held;
    away_.erase(it);
    for (const QVariantMap& event : held) realtime_.pushEvent(userId, event);
}

void CallHub::endCallsOfAwayUser(qint64 userId) {
    // Works on a copy, as the loop removes entries from calls_.
    const QList<Call> all = calls_.values();
    for (const Call& call : all) {
        if (call.callerId != userId && call.calleeId != userId) continue;
        calls_.remove(call.roomId);
        const qint64 peer = call.callerId == userId ? call.calleeId : call.callerId;
        const QVariantMap data{{"roomId", call.roomId}, {"userId", QString::number(userId)}};
        // The peer's event depends on how far the call got: an accepted call has ended, a ringing
        // one whose caller vanished is cancelled, and a ringing one whose callee vanished reports
        // the target offline.
        if (call.accepted) {
            tell(peer, callHubEvent("call_ended", data));
        } else if (userId == call.callerId) {
            tell(peer, callHubEvent("call_cancelled", data));
        } else {
            tell(peer, callHubEvent("call_target_offline", {{"roomId", call.roomId}}));
        }
    }
}

// Delivers at once to a user who is online and holds the event for one in the grace period. For
// anyone else it is dropped.
void CallHub::tell(qint64 userId, const QVariantMap& event) {
    if (realtime_.isOnline(userId)) {
        realtime_.pushEvent(userId, event);
    } else if (const auto it = away_.find(userId); it != away_.end()) {
        it->held.append(event);
    }
}

// Ringing calls count as much as accepted ones, and the user may be on either side. The result is
// a copy, so changing it does not change the call.
std::optional<CallHub::Call> CallHub::callOf(qint64 userId) const {
    for (const Call& call : calls_) {
        if (call.callerId == userId || call.calleeId == userId) return call;
    }
    return std::nullopt;
}

// Finds the call a command is about. A room that is given must exist and have this user as a
// party; there is no falling back to another call. The pointer leads into calls_ and must not be
// used after an entry is removed.
CallHub::Call* CallHub::callFor(qint64 userId, const QVariantMap& command) {
    if (const auto room = callHubInt(command.value("roomId"))) {
        const auto it = calls_.find(static_cast<quint32>(*room));
        if (it == calls_.end() || (it->callerId != userId && it->calleeId != userId)) return nullptr;
        return &*it;
    }
    // A cancel sent before the invitation was acknowledged has no room.
    for (Call& call : calls_) {
        if (call.callerId == userId || call.calleeId == userId) return &call;
    }
    return nullptr;
}

// Returns false only for a type the hub does not know. A known command counts as handled even when
// it had no effect, such as a hang-up for a call already over.
bool CallHub::handle(qint64 userId, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    if (type == u"call_invite") {
        invite(userId, command);
    } else if (type == u"call_accept") {
        accept(userId, command);
    } else if (type == u"call_cancel") {
        finish(userId, command, QStringLiteral("call_cancelled"));
    } else if (type == u"call_reject") {
        finish(userId, command, QStringLiteral("call_rejected"));
    } else if (type == u"call_hangup") {
        finish(userId, command, QStringLiteral("call_ended"));
    } else if (type == u"calling") {
        if (Call* call = callFor(userId, command)) ++call->keepAlives;
    } else if (type == u"incoming_call_received") {
        // Only an acknowledgement: the invitation reached the device.
    } else if (type == u"get_my_call_state") {
        const auto call = callOf(userId);
        // The room and the peer are added only when there is a call.
        QVariantMap data{{"inCall", call.has_value()}};
        if (call) {
            data.insert("roomId", call->roomId);
            data.insert("peerId", QString::number(call->callerId == userId ? call->calleeId : call->callerId));
        }
        realtime_.pushEvent(userId, callHubEvent("my_call_state", data));
    } else if (type == u"check_pending_call") {
        tellPendingInvitations(userId);
    } else {
        return false;
    }
    return true;
}

// The credentials are issued for the callee, who receives this event, and anew for each
// invitation. If the caller's account no longer exists, name and picture are empty.
QVariantMap CallHub::invitationFor(const Call& call) const {
    const auto caller = accounts_.userById(call.callerId);
    const auto issued = credentials_.issue(QString::number(call.calleeId), call.roomId);
    return {{"roomId", call.roomId},
            {"callerId", QString::number(call.callerId)},
            {"callerName", caller ? caller->displayName : QString()},
            {"callerAvatar", caller ? caller->avatarUrl : QString()},
            {"callType", call.callType},
            {"userSig", issued.userSig},
            {"sdkAppId", issued.sdkAppId}};
}

void CallHub::invite(qint64 userId, const QVariantMap& command) {
    const auto target = callHubInt(command.value("targetUserId"));
    if (!target || *target == userId || !accounts_.userById(*target)) {
        realtime_.pushEvent(userId,
                            {{"type", "error"}, {"message", "unknown call target"}, {"requestType", "call_invite"}});
        return;
    }
    Call call;
    // Each valid invitation uses up a room number, even if it then fails as busy or offline.
    call.roomId = nextRoom_++;
    call.callerId = userId;
    call.calleeId = *target;
    // Everything but 1, a missing value included, becomes 0.
    call.callType = callHubInt(command.value("callType")).value_or(0) == 1 ? 1 : 0;
    const auto issued = credentials_.issue(QString::number(userId), call.roomId);
    // Sent before the busy and offline checks, so the caller already knows the room when one of
    // those events refers to it.
    realtime_.pushEvent(userId, callHubEvent("call_invite_ack", {{"roomId", call.roomId},
                                                                 {"userSig", issued.userSig},
                                                                 {"sdkAppId", issued.sdkAppId},
                                                                 {"targetUserId", QString::number(*target)}}));
    // Tested before this call is inserted, or it would find itself. A target in the grace period
    // of a dropped call also counts as busy, because that call is still in calls_.
    if (callOf(*target) || callOf(userId)) {
        realtime_.pushEvent(userId,
                            callHubEvent("call_busy", {{"roomId", call.roomId}, {"userId", QString::number(*target)}}));
        return;
    }
    if (!realtime_.isOnline(*target)) {
        realtime_.pushEvent(userId, callHubEvent("call_target_offline", {{"roomId", call.roomId}}));
        return;
    }
    // Inserted before the callee hears of it, so that any reply finds the call.
    calls_.insert(call.roomId, call);
    realtime_.pushEvent(call.calleeId, callHubEvent("incoming_call", invitationFor(call)));
}

void CallHub::accept(qint64 userId, const QVariantMap& command) {
    Call* call = callFor(userId, command);
    const QString device = command.value("deviceId").toString();
    // Only the callee can accept. Once "phone" has accepted, "tablet" is refused, while a repeated
    // accept from "phone" is confirmed again.
    if (!call || call->calleeId != userId ||
        (call->accepted && !device.isEmpty() && device != call->acceptedDeviceId)) {
        realtime_.pushEvent(userId, callHubEvent("call_accept_rejected",
                                                 {{"roomId", command.value("roomId")}, {"reason", "not_available"}}));
        return;
    }
    call->accepted = true;
    call->acceptedDeviceId = device;
    const QVariantMap data{{"roomId", call->roomId}, {"userId", QString::number(userId)}, {"acceptedDeviceId", device}};
    // The caller may be in the grace period, so this goes through tell. The callee gets the same
    // event, whose acceptedDeviceId shows each device whether it was the one that took the call.
    tell(call->callerId, callHubEvent("call_accepted", data));
    realtime_.pushEvent(call->calleeId, callHubEvent("call_accepted", data));
}

// Shared by cancel, reject and hang-up, which differ only in the event the peer gets. If both
// sides hang up at once, the second command finds no call and is ignored.
void CallHub::finish(qint64 userId, const QVariantMap& command, const QString& toPeer) {
    Call* call = callFor(userId, command);
    if (!call) return;
    // Copied first, because the removal below leaves the pointer dangling.
    const Call over = *call;
    calls_.remove(over.roomId);
    const qint64 peer = over.callerId == userId ? over.calleeId : over.callerId;
    const QVariantMap data{{"roomId", over.roomId}, {"userId", QString::number(userId)}};
    tell(peer, callHubEvent(toPeer, data));
    // The callee's other devices stop ringing when one of them rejects.
    if (userId == over.calleeId && !over.accepted) {
        realtime_.pushEvent(userId, callHubEvent("call_cancelled", data));
    }
}

// Repeats the invitation for a client that asks while it is still ringing, for instance after
// connecting late. Accepted calls and the user's own outgoing ones are left out.
void CallHub::tellPendingInvitations(qint64 userId) {
    for (const Call& call : calls_) {
        if (call.calleeId == userId && !call.accepted) {
            realtime_.pushEvent(userId, callHubEvent("incoming_call", invitationFor(call)));
        }
    }
}

}  // namespace qv::server
