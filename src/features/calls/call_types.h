#pragma once

#include <QObject>
#include <QString>

namespace qv::calls {

Q_NAMESPACE

// The one call's state; the names are what logs and the page read.
enum class CallState { Idle, Outgoing, Incoming, Accepting, Connecting, Active, Ended };
Q_ENUM_NS(CallState)

enum class CallEndReason {
    None,
    RemoteTimeout,
    RemoteRejected,
    RemoteCancelled,
    RemoteHangup,
    RemoteBusy,
    TargetOffline,
    LocalCancel,
    LocalReject,
    LocalHangup,
    AcceptRejected,
};
Q_ENUM_NS(CallEndReason)

enum class CallRecordOutcome { Completed, Cancelled, Rejected, Timeout, Busy };

// "idle", "outgoing", ...
QString callStateName(CallState state);
// "none", "remoteTimeout", ...
QString callEndReasonName(CallEndReason reason);

// While in these states a call holds the real-time engine: a meeting that
// ends or is left then must not stop local media or leave the room.
// Ringing here (incoming) does not count.
inline bool callHoldsMediaEngine(CallState state) {
    return state == CallState::Outgoing || state == CallState::Accepting || state == CallState::Connecting ||
           state == CallState::Active;
}

// Call type 1 is video; every other value is voice.
inline bool isVideoCall(int callType) { return callType == 1; }

}  // namespace qv::calls
