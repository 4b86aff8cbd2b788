/*
 * Turns call states, end reasons and durations into the strings and values used elsewhere: names
 * for log lines, the text shown when a call ends, and the conversation row that records it. The
 * functions work from their arguments alone and share no state. An end reason takes two separate
 * paths: callEndText picks the words for the user, while callRecordOutcome picks the outcome that
 * buildCallRecord writes into the row. The switches have no default case and are followed by a
 * fallback, so a value outside the enum still yields a result.
 */
#include "features/calls/call_records.h"

#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/message_content_type.h"

namespace qv::calls {

QString callStateName(CallState state) {
    switch (state) {
        case CallState::Idle:
            return QStringLiteral("idle");
        case CallState::Outgoing:
            return QStringLiteral("outgoing");
        case CallState::Incoming:
            return QStringLiteral("incoming");
        case CallState::Accepting:
            return QStringLiteral("accepting");
        case CallState::Connecting:
            return QStringLiteral("connecting");
        case CallState::Active:
            return QStringLiteral("active");
        case CallState::Ended:
            return QStringLiteral("ended");
    }
    // Only a value outside the enum gets here. Leaving out a default case lets the compiler warn
    // when a newly added state has no name above.
    return QStringLiteral("idle");
}

QString callEndReasonName(CallEndReason reason) {
    switch (reason) {
        case CallEndReason::None:
            return QStringLiteral("none");
        case CallEndReason::RemoteTimeout:
            return QStringLiteral("remoteTimeout");
        case CallEndReason::RemoteRejected:
            return QStringLiteral("remoteRejected");
        case CallEndReason::RemoteCancelled:
            return QStringLiteral("remoteCancelled");
        case CallEndReason::RemoteHangup:
            return QStringLiteral("remoteHangup");
        case CallEndReason::RemoteBusy:
            return QStringLiteral("remoteBusy");
        case CallEndReason::TargetOffline:
            return QStringLiteral("targetOffline");
        case CallEndReason::LocalCancel:
            return QStringLiteral("localCancel");
        case CallEndReason::LocalReject:
            return QStringLiteral("localReject");
        case CallEndReason::LocalHangup:
            return QStringLiteral("localHangup");
        case CallEndReason::AcceptRejected:
            return QStringLiteral("acceptRejected");
    }
    return QStringLiteral("none");
}

QString formatCallDuration(qint64 seconds) {
    // The clamp comes first because / and % keep the sign of a negative number in C++, which would
    // put minus signs into the text.
    const qint64 s = std::max<qint64>(0, seconds);
    // The width of 2 is a minimum, not a limit: 65 seconds gives "01:05", and 6000 seconds gives
    // "100:00".
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> callEndText(CallEndReason reason, int durationSeconds) {
    // The return type is spelled out so that the conditional expressions below can combine the
    // result with std::nullopt or with a plain optional text.
    const auto talked = [durationSeconds]() -> std::optional<QString> {
        return QStringLiteral("通话结束 ") + formatCallDuration(durationSeconds);
    };
    switch (reason) {
        case CallEndReason::None:
            return std::nullopt;
        case CallEndReason::RemoteTimeout:
            return QStringLiteral("对方超时未接听");
        case CallEndReason::RemoteRejected:
            return QStringLiteral("对方已拒绝");
        case CallEndReason::RemoteCancelled:
            return QStringLiteral("对方已取消");
        case CallEndReason::RemoteHangup:
            // With no second counted there is no duration worth showing: 0 gives the plain hang-up
            // text, 65 gives the end text followed by "01:05".
            return durationSeconds > 0 ? talked() : std::optional<QString>(QStringLiteral("对方已挂断"));
        case CallEndReason::RemoteBusy:
            return QStringLiteral("对方忙线中");
        case CallEndReason::TargetOffline:
            return QStringLiteral("对方不在线");
        case CallEndReason::LocalCancel:
        case CallEndReason::LocalReject:
            return std::nullopt;
        case CallEndReason::LocalHangup:
            return durationSeconds > 0 ? talked() : std::nullopt;
        case CallEndReason::AcceptRejected:
            return QStringLiteral("已在其他设备接听");
    }
    return std::nullopt;
}

// Folds the local and the remote form of a reason into one outcome, so the record does not tell
// which side rejected or cancelled.
std::optional<CallRecordOutcome> callRecordOutcome(CallEndReason reason, int durationSeconds) {
    switch (reason) {
        case CallEndReason::None:
            return std::nullopt;
        case CallEndReason::RemoteTimeout:
        case CallEndReason::TargetOffline:
            return CallRecordOutcome::Timeout;
        case CallEndReason::RemoteRejected:
        case CallEndReason::LocalReject:
        case CallEndReason::AcceptRejected:
            return CallRecordOutcome::Rejected;
        case CallEndReason::RemoteCancelled:
        case CallEndReason::LocalCancel:
            return CallRecordOutcome::Cancelled;
        case CallEndReason::RemoteHangup:
        case CallEndReason::LocalHangup:
            // A hang-up at 0 seconds, for example while still connecting, is recorded as
            // cancelled; from 1 second on the call counts as completed.
            return durationSeconds > 0 ? CallRecordOutcome::Completed : CallRecordOutcome::Cancelled;
        case CallEndReason::RemoteBusy:
            return CallRecordOutcome::Busy;
    }
    return std::nullopt;
}

QString callRecordOutcomeName(CallRecordOutcome outcome) {
    switch (outcome) {
        case CallRecordOutcome::Completed:
            return QStringLiteral("completed");
        case CallRecordOutcome::Cancelled:
            return QStringLiteral("cancelled");
        case CallRecordOutcome::Rejected:
            return QStringLiteral("rejected");
        case CallRecordOutcome::Timeout:
            return QStringLiteral("timeout");
        case CallRecordOutcome::Busy:
            return QStringLiteral("busy");
    }
    // Fallback for a value outside the enum, so that the record's reason is not left empty.
    return QStringLiteral("cancelled");
}

std::optional<QVariantMap> buildCallRecord(int callType, const QString& conversationId, int durationSeconds,
                                           CallRecordOutcome outcome, const QString& peerAvatar, const QString& peerId,
                                           const QString& peerName, qint64 nowMs) {
    const QString id = conversationId.trimmed();
    const QString peer = peerId.trimmed();
    if (id.isEmpty() || peer.isEmpty()) {
        return std::nullopt;
    }
    // QJsonObject writes its keys sorted, which is the record's own order
    // (callType, duration, reason).
    const QJsonObject content{{QStringLiteral("callType"), isVideoCall(callType) ? 1 : 0},
                              {QStringLiteral("duration"), std::max(0, durationSeconds)},
                              {QStringLiteral("reason"), callRecordOutcomeName(outcome)}};
    // The content goes in as compact JSON text, not as a nested map. A completed video call of 65
    // seconds gives {"callType":1,"duration":65,"reason":"completed"}. The time comes from the
    // caller, so the row depends on no clock in here.
    return QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("type"), 0},
        {QStringLiteral("peerUserId"), peer},
        {QStringLiteral("peerUserName"), peerName.trimmed()},
        {QStringLiteral("peerUserAvatar"), peerAvatar.trimmed()},
        {QStringLiteral("lastMessageTime"), nowMs},
        {QStringLiteral("lastMessageContent"),
         QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))},
        {QStringLiteral("lastMessageContentType"), MessageContentType::callRecord},
    };
}

}  // namespace qv::calls
