/*
 * Runs one call at a time as a state machine: signalling frames, button presses, timers and media
 * callbacks meet in state_, which decides what they may do. An outgoing call goes from Idle
 * through Outgoing to Connecting, an incoming one through Incoming and Accepting; both become
 * Active when the peer enters the media room, and endCall closes them. The coroutines suspend
 * while they wait for the user id, permissions or the camera, so after waking they check that the
 * service still exists and, where it matters, that the state still fits. bind has to come before
 * attach, which already uses the signalling object.
 */
#include "features/calls/call_service.h"

#include <utility>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "features/calls/call_records.h"
#include "features/calls/call_signal_values.h"

namespace qv::calls {
namespace {

const QString kServiceCategory = QStringLiteral("IM_CALL");

QString callServiceVoiceOrVideo(int callType) {
    return isVideoCall(callType) ? QStringLiteral("video") : QStringLiteral("voice");
}

// A missing room id is written as "null", which keeps it apart from a room numbered 0 in the log.
QString callServiceRoomText(const std::optional<qint64>& room) {
    return room ? QString::number(*room) : QStringLiteral("null");
}

}  // namespace

CallService& CallService::instance() {
    // Never destroyed: timers and detached steps may still refer to it at exit.
    static CallService* service = new CallService();
    return *service;
}

// media_ is built from the members devices_ and console_, not from the parameters, which have been
// moved from by then. Those members must therefore stay declared before media_.
CallService::CallService(std::shared_ptr<CallSignalling> signalling, std::shared_ptr<CallRecordStore> records,
                         std::shared_ptr<CallWindows> windows, std::shared_ptr<CallMediaDevices> devices,
                         std::shared_ptr<CallConsole> console, QObject* parent)
    : QObject(parent),
      signalling_(std::move(signalling)),
      records_(std::move(records)),
      windows_(std::move(windows)),
      devices_(std::move(devices)),
      console_(std::move(console)),
      media_(devices_, console_) {
    // Capturing a plain this relies on media_ being a member of the service. A peer leaving the
    // room is treated like a remote hang-up, even when no call_ended frame arrives.
    media_.remoteEntered = [this] { onRemoteEntered(); };
    media_.remoteLeft = [this] { endCall(CallEndReason::RemoteHangup); };
    connectFloatingStatus();
}

// Gives each collaborator an object from the start, because the methods call through these
// pointers without testing them for null.
CallService::CallService(QObject* parent)
    : CallService(std::make_shared<NoCallSignalling>(), std::make_shared<NoCallRecordStore>(),
                  std::make_shared<NoCallWindows>(), std::make_shared<NoCallMediaDevices>(),
                  std::make_shared<NoCallConsole>(), parent) {}

CallService::~CallService() = default;

// floatingStatusText is made from the state, the duration and the end text, so a change of any of
// the three has to raise floatingStatusChanged. The loop needs the three signals to share one
// signature, since a braced list has a single element type.
void CallService::connectFloatingStatus() {
    for (const auto signal :
         {&CallService::stateChanged, &CallService::durationChanged, &CallService::endTextChanged}) {
        connect(this, signal, this, &CallService::floatingStatusChanged);
    }
}

void CallService::bind(std::shared_ptr<CallSignalling> signalling, std::shared_ptr<CallRecordStore> records,
                       std::shared_ptr<CallWindows> windows, std::shared_ptr<CallMediaDevices> devices,
                       std::shared_ptr<CallConsole> console) {
    signalling_ = std::move(signalling);
    records_ = std::move(records);
    windows_ = std::move(windows);
    devices_ = std::move(devices);
    console_ = std::move(console);
    // The parameters are empty after the moves above, so media_ is handed the members.
    media_.bind(devices_, console_);
}

void CallService::print(const QString& line) const { console_->print(line); }

// The user id is read in the background and may still be empty when this returns; incomingTask and
// enterRoomTask read it again if they find it empty. The pending-call question goes out only if
// the connection is already authenticated.
void CallService::attach() {
    media_.remoteEntered = [this] { onRemoteEntered(); };
    media_.remoteLeft = [this] { endCall(CallEndReason::RemoteHangup); };
    spawn(restoreUserId(), QStringLiteral("call user id"));
    deviceId_ = signalling_->deviceId();
    if (authenticated()) send(QStringLiteral("check_pending_call"));
}

QCoro::Task<QString> CallService::restoreUserId() {
    QPointer<CallService> self(this);
    QString id;
    {
        // The local pointer keeps the signalling object alive while its coroutine is suspended,
        // even if bind replaces the member in the meantime.
        const std::shared_ptr<CallSignalling> signalling = signalling_;
        auto reading = signalling->restoreUserId();
        id = co_await std::move(reading);
    }
    // The service may have been deleted during the wait; the id is then returned without being
    // stored.
    if (self) myUserId_ = id;
    co_return id;
}

void CallService::onAuthSuccess() {
    spawn(restoreUserId(), QStringLiteral("call user id"));
    // Each waiting re-send fires once, on the first signal.
    if (auto resend = std::exchange(hangupResend_, nullptr)) {
        // Without this the bound would still run later and empty hangupResend_, which could by
        // then hold the frame of a newer call.
        hangupResendBound_.cancel();
        resend();
    }
    // This closure tests the state when it runs, so an accept for a call that has left Accepting
    // is not sent. The hang-up above has no such test, because its call has already ended by
    // design.
    if (auto resend = std::exchange(acceptResend_, nullptr)) resend();
}

// ---- observable values ----

void CallService::setState(CallState state) {
    // As in the setters below, the value is stored before the signal goes out, so a slot that
    // reads it back sees the new one. Setting an equal value emits nothing.
    if (state_ != state) {
        state_ = state;
        Q_EMIT stateChanged();
    }
}
void CallService::setMinimised(bool on) {
    if (minimised_ != on) {
        minimised_ = on;
        Q_EMIT minimisedChanged();
    }
}
void CallService::setEndText(std::optional<QString> text) {
    if (endText_ != text) {
        endText_ = std::move(text);
        Q_EMIT endTextChanged();
    }
}
void CallService::setDuration(int seconds) {
    if (duration_ != seconds) {
        duration_ = seconds;
        Q_EMIT durationChanged();
    }
}

QString CallService::durationText() const { return formatCallDuration(duration_); }

// Accepting still counts as ringing, since the media room is entered only from Connecting on.
bool CallService::ringing() const {
    return state_ == CallState::Outgoing || state_ == CallState::Incoming || state_ == CallState::Accepting;
}

bool CallService::inCall() const { return state_ == CallState::Connecting || state_ == CallState::Active; }

QString CallService::statusText() const {
    switch (state_) {
        case CallState::Outgoing:
            return QStringLiteral("正在呼叫...");
        case CallState::Incoming:
            return video() ? QStringLiteral("邀请你视频通话") : QStringLiteral("邀请你语音通话");
        case CallState::Accepting:
            return QStringLiteral("接听中...");
        case CallState::Connecting:
            return QStringLiteral("连接中...");
        // Idle, Active and Ended have no text here; the running time comes from durationText.
        default:
            return QString();
    }
}

QString CallService::floatingStatusText() const {
    switch (state_) {
        case CallState::Outgoing:
            return QStringLiteral("呼叫中...");
        case CallState::Incoming:
            return QStringLiteral("来电中...");
        case CallState::Accepting:
            return QStringLiteral("接听中...");
        case CallState::Connecting:
            return QStringLiteral("连接中...");
        case CallState::Active:
            return formatCallDuration(duration_);
        default:
            // endText_ may be unset, because callEndText gives no words for the quiet local ends.
            // The general end text then fills the bar.
            return endText_.value_or(QStringLiteral("通话结束"));
    }
}

// Snaps the bar to the window edge nearer to its centre, with a margin of 8. With a bar of 100 in
// a window of 800, x = 340 puts the centre at 390 and gives 8, while x = 350 puts it at exactly
// 400 and gives 692.
int CallService::floatingSnapX(int x, int barWidth, int windowWidth) {
    return x + barWidth / 2 < windowWidth / 2 ? 8 : windowWidth - barWidth - 8;
}

void CallService::setWakeLock(bool on) {
    print(on ? QStringLiteral("[CallService] wakelock enabled") : QStringLiteral("[CallService] wakelock disabled"));
    windows_->wakeLock(on);
}

// Without a room the value is an explicit null, so a frame keeps its roomId key. That happens, for
// instance, when a call is cancelled before the invite ack has set the id.
QVariant CallService::roomIdValue() const { return roomId_ ? QVariant(*roomId_) : QVariant::fromValue(nullptr); }

// The type is inserted last and replaces a "type" key the caller may have passed. fields is a
// copy, so a frame kept for sending again stays unchanged.
void CallService::send(const QString& type, QVariantMap fields) {
    fields.insert(QStringLiteral("type"), type);
    signalling_->send(fields);
}

// A frame is stale only when both room ids are known and differ: room 7 is stale while room 9 is
// current. A frame without a room passes, and so does any frame while roomId_ is unset, as it can
// be for an outgoing call before its ack.
bool CallService::isStale(const QVariantMap& data) const {
    const auto frameRoom = callSignalInt(data, "roomId");
    return frameRoom && roomId_ && *frameRoom != *roomId_;
}

// ---- outgoing ----

void CallService::startCall(const QString& peerId, int callType, const QString& peerName, const QString& peerAvatar) {
    spawn(startCallTask(peerId, callType, peerName, peerAvatar), QStringLiteral("start call"));
}

// The strings are taken by value because the coroutine goes on after startCall has returned;
// references would dangle after the first suspension.
QCoro::Task<void> CallService::startCallTask(QString peerId, int callType, QString peerName, QString peerAvatar) {
    QPointer<CallService> self(this);
    ImLogger::instance().event(kServiceCategory, QStringLiteral("startCall enter"),
                               {{"callType", callServiceVoiceOrVideo(callType)},
                                {"state", callStateName(state_)},
                                {"hasTarget", !peerId.isEmpty()}});
    if (state_ != CallState::Idle || peerId.isEmpty()) {
        ImLogger::instance().warn(
            kServiceCategory, QStringLiteral("startCall abort"),
            {{"reason", state_ == CallState::Idle ? QStringLiteral("empty_target") : QStringLiteral("state_not_idle")},
             {"state", callStateName(state_)}});
        co_return;
    }
    if (startInFlight_) {
        // A second click while the first start still waits: one invitation.
        print(QStringLiteral("[CallService] startCall skipped: a start is already on its way"));
        co_return;
    }
    startInFlight_ = true;
    // The destructor clears the flag on each way out of the coroutine, early returns and
    // exceptions included. A flag left set would block later starts. The QPointer covers a service
    // deleted during a wait.
    struct StartDone {
        QPointer<CallService> service;
        ~StartDone() {
            if (service) service->startInFlight_ = false;
        }
    } startDone{self};
    // The returned id is not used here; the call refreshes myUserId_, which entering the room
    // needs later.
    auto reading = restoreUserId();
    co_await std::move(reading);
    if (!self) co_return;
    {
        // Held locally so the devices object outlives its own suspended request even if bind swaps
        // the member.
        const std::shared_ptr<CallMediaDevices> devices = devices_;
        auto asking = devices->ensurePermissions();
        const bool granted = co_await std::move(asking);
        if (!self) co_return;
        if (!granted) {
            ImLogger::instance().warn(kServiceCategory, QStringLiteral("startCall abort: permission denied"),
                                      {{"callType", callType}});
            co_return;
        }
    }
    // Tested before the camera step as well, so that an attempt overtaken by another call during
    // the permission request does not touch the camera.
    if (state_ != CallState::Idle) co_return;
    if (isVideoCall(callType)) {
        auto camera = media_.applyInitialCameraState();
        co_await std::move(camera);
        if (!self) co_return;
    }
    // The awaits above let other events in: a call that rang meanwhile wins,
    // and its data stays as it is.
    if (state_ != CallState::Idle) co_return;
    // No co_await follows the check above, so the data and the state are set without a suspension
    // between them. callDataChanged goes out before the state change, so a slot on stateChanged
    // finds the peer already filled in.
    peerId_ = peerId;
    callType_ = callType;
    peerName_ = peerName;
    peerAvatar_ = peerAvatar;
    Q_EMIT callDataChanged();
    setState(CallState::Outgoing);
    setWakeLock(true);
    // Gives up an unanswered invitation after kRingMs. The cancel frame is built before endCall,
    // while peerId_ and roomId_ still describe this call.
    ringTimer_ = Clock::instance().singleShot(kRingMs, [this] {
        if (state_ != CallState::Outgoing) return;
        if (!peerId_.isEmpty()) {
            send(QStringLiteral("call_cancel"), {{"targetUserId", peerId_}, {"roomId", roomIdValue()}});
        }
        endCall(CallEndReason::RemoteTimeout);
    });
    ImLogger::instance().event(kServiceCategory, QStringLiteral("outgoing start"),
                               {{"peerId", peerId}, {"callType", callServiceVoiceOrVideo(callType)}});
    // The state is already Outgoing at this point; onCallAccepted would ignore an answer that
    // found the service idle. The frame carries the type reduced to 1 or 0, while callType_ keeps
    // the value passed in.
    send(QStringLiteral("call_invite"), {{"targetUserId", peerId}, {"callType", isVideoCall(callType) ? 1 : 0}});
    pushCallPage();
}

// Brings the room id, signature and application id that enterRoomTask later passes to media_. The
// calling side gets them here, the called side from adoptInvitation.
void CallService::onInviteAck(const QVariantMap& data) {
    roomId_ = callSignalInt(data, "roomId");
    const QVariant sig = data.value(QStringLiteral("userSig"));
    userSig_ = sig.isNull() ? QString() : sig.toString();
    sdkAppId_ = callSignalInt(data, "sdkAppId");
    // The application id goes with the credential: neither is logged.
    ImLogger::instance().info(kServiceCategory, QStringLiteral("invite ack"), {{"roomId", roomIdValue()}});
}

void CallService::cancelOutgoing() {
    if (state_ != CallState::Outgoing || peerId_.isEmpty()) return;
    ImLogger::instance().info(kServiceCategory, QStringLiteral("cancelled by local"), {{"roomId", roomIdValue()}});
    // The timer's own test looks at the state, not at which call it was started for, so it is
    // stopped here instead of being left to run on.
    ringTimer_.cancel();
    send(QStringLiteral("call_cancel"), {{"targetUserId", peerId_}, {"roomId", roomIdValue()}});
    endCall(CallEndReason::LocalCancel);
}

// ---- incoming ----

QCoro::Task<void> CallService::incomingTask(QVariantMap data) {
    // The invitation passes several gates in order: a finished call is closed, repeats are
    // answered, a leftover call is reset, and only then is the data adopted and the ringing
    // started. Other frames can be handled during each wait, hence the checks that follow them.
    QPointer<CallService> self(this);
    auto reading = restoreUserId();
    co_await std::move(reading);
    if (!self) co_return;
    const auto frameRoom = callSignalInt(data, "roomId");
    const auto frameType = callSignalInt(data, "callType");
    ImLogger::instance().info(kServiceCategory, QStringLiteral("incoming received"),
                              {{"callerId", callSignalText(data, "callerId")},
                               {"callerName", callSignalText(data, "callerName")},
                               {"callType", frameType ? QVariant(*frameType) : QVariant()},
                               {"roomId", frameRoom ? QVariant(*frameRoom) : QVariant()}});
    // Closes the finished call now instead of waiting for its timer. Otherwise the invitation
    // could run into the reset for leftover calls below.
    if (state_ == CallState::Ended) {
        endedClose_.cancel();
        finishEnded();
    }
    if (answeredWithoutNewCall(data, frameRoom)) {
        co_return;
    }
    // A state other than Idle gets this far only if the frame names a room and roomId_ is unset or
    // different. The new invitation then wins over the local call.
    if (state_ != CallState::Idle) {
        print(QStringLiteral("[CallService] STALE local state on incoming_call: local=%1 incomingRoomId=%2 "
                             "currentRoomId=%3 — force reset")
                  .arg(callStateName(state_), callServiceRoomText(frameRoom), callServiceRoomText(roomId_)));
        ImLogger::instance().info(kServiceCategory, QStringLiteral("stale_state_reset_on_incoming"),
                                  {{"prevState", callStateName(state_)},
                                   {"prevRoomId", roomIdValue()},
                                   {"newRoomId", frameRoom ? QVariant(*frameRoom) : QVariant()}});
        auto resetting = forceResetToIdle(QStringLiteral("stale_state_on_incoming_call"));
        co_await std::move(resetting);
        if (!self) co_return;
    }
    // A second try in case the first read gave an empty id. The call rings even if it stays empty,
    // as enterRoomTask tries once more.
    if (myUserId_.isEmpty()) {
        auto again = restoreUserId();
        co_await std::move(again);
        if (!self) co_return;
    }
    adoptInvitation(data, frameRoom, frameType);
    if (isVideoCall(callType_)) {
        // state_ stays Idle during the camera step, so this mark is what shows that an invitation
        // is under way. answeredWithoutNewCall uses it to recognise a repeat, and onEndEvent to
        // drop an invitation withdrawn before it rings.
        settingUpRoom_ = frameRoom;
        auto camera = media_.applyInitialCameraState();
        co_await std::move(camera);
        if (!self) co_return;
        // Cleared only if it still names this room: a later invitation may have put its own mark
        // here during the wait.
        if (settingUpRoom_ == frameRoom) settingUpRoom_.reset();
        // The caller may have given up meanwhile (its end signal cleared the
        // data), or another invitation took this one's place: ring neither.
        if (state_ != CallState::Idle || roomId_ != frameRoom) {
            print(QStringLiteral("[CallService] incoming_call for roomId=%1 withdrawn before it rang")
                      .arg(callServiceRoomText(frameRoom)));
            co_return;
        }
    }
    setState(CallState::Incoming);
    setWakeLock(true);
    pushCallPage();
}

// True means the frame is dealt with and incomingTask stops; false means it announces a call to
// adopt. The Accepting case must stay ahead of the duplicate test, which would acknowledge the
// frame but not repeat the accept.
bool CallService::answeredWithoutNewCall(const QVariantMap& data, std::optional<qint64> frameRoom) {
    if (!frameRoom && state_ != CallState::Idle) {
        // An invitation nobody can enter must not drop the call that runs.
        print(QStringLiteral("[CallService] Ignoring incoming_call without roomId while state=") +
              callStateName(state_));
        ImLogger::instance().warn(kServiceCategory, QStringLiteral("incoming_ignored_without_room"),
                                  {{"state", callStateName(state_)}, {"roomId", roomIdValue()}});
        return true;
    }
    if (state_ == CallState::Accepting && frameRoom && roomId_ && *frameRoom == *roomId_) {
        // The same invitation again after this side accepted (a reconnect,
        // a cold start): acknowledge it and accept once more.
        print(QStringLiteral(
            "[CallService] Cold boot: received pending call for active accepting, refreshing accept signal"));
        send(QStringLiteral("incoming_call_received"), {{"roomId", *frameRoom}});
        // The stored signature and application id are replaced only by values the repeated frame
        // really carries, so a shorter frame does not wipe them.
        if (data.contains(QStringLiteral("userSig"))) userSig_ = callSignalText(data, "userSig");
        if (const auto app = callSignalInt(data, "sdkAppId")) sdkAppId_ = app;
        sendAccept();
        // Starts the wait for the server's confirmation afresh, to match the accept just repeated.
        startAcceptTimer();
        return true;
    }
    // While an invitation waits for its camera state the service is still
    // idle; the same invitation again is a duplicate, not a second call.
    const bool sameAsSettingUp = frameRoom && settingUpRoom_ && *frameRoom == *settingUpRoom_;
    // With room 7 being set up and roomId_ at 7, a second frame for 7 is a duplicate and a frame
    // for 8 is new. When idle with nothing being set up, a frame is new whatever roomId_ holds. A
    // false result implies that frameRoom has a value, which the dereferences below rely on.
    const bool newCall =
        (state_ == CallState::Idle && !sameAsSettingUp) || !frameRoom || !roomId_ || *frameRoom != *roomId_;
    if (!newCall) {
        send(QStringLiteral("incoming_call_received"), {{"roomId", *frameRoom}});
        print(QStringLiteral("[CallService] Ignoring duplicate incoming_call for roomId=%1").arg(*frameRoom));
        return true;
    }
    return false;
}

// Fills in the call while the state is still unchanged, so the data is complete before anything
// rings. A missing call type becomes 0, the number startCallTask sends for a voice call. peerId_
// is set to the caller, which makes accept, reject and hang-up frames go to that user.
void CallService::adoptInvitation(const QVariantMap& data, std::optional<qint64> frameRoom,
                                  std::optional<qint64> frameType) {
    roomId_ = frameRoom;
    callType_ = frameType.value_or(0);
    callerId_ = callSignalText(data, "callerId");
    peerName_ = callSignalText(data, "callerName");
    peerAvatar_ = callSignalText(data, "callerAvatar");
    userSig_ = callSignalText(data, "userSig");
    sdkAppId_ = callSignalInt(data, "sdkAppId");
    peerId_ = callerId_;
    Q_EMIT callDataChanged();
}

void CallService::acceptIncoming() { spawn(acceptTask(), QStringLiteral("accept call")); }

QCoro::Task<void> CallService::acceptTask() {
    QPointer<CallService> self(this);
    if (state_ != CallState::Incoming || peerId_.isEmpty()) co_return;
    ImLogger::instance().info(kServiceCategory, QStringLiteral("accepted"),
                              {{"roomId", roomIdValue()}, {"source", "app"}});
    {
        const std::shared_ptr<CallMediaDevices> devices = devices_;
        auto asking = devices->ensurePermissions();
        const bool granted = co_await std::move(asking);
        if (!self) co_return;
        if (!granted) {
            // Refused permission turns the accept into a rejection, so the caller need not wait
            // for a timeout. rejectIncoming tests the state itself and does nothing if the call
            // ended during the request.
            rejectIncoming();
            co_return;
        }
    }
    // attach may have found no device id yet. It is asked for again because onCallAccepted
    // compares it to learn whether this device won the call.
    if (deviceId_.isEmpty()) deviceId_ = signalling_->deviceId();
    // The peer may have cancelled while permission was asked for.
    if (state_ != CallState::Incoming) co_return;
    // The state has to change before the frame leaves: onCallAccepted takes a confirmation that
    // arrives in Incoming as an answer given on another device and would end the call here.
    setState(CallState::Accepting);
    QVariantMap accept{{"targetUserId", peerId_}, {"roomId", roomIdValue()}};
    if (!deviceId_.isEmpty()) accept.insert(QStringLiteral("deviceId"), deviceId_);
    send(QStringLiteral("call_accept"), accept);
    startAcceptTimer();
}

void CallService::sendAccept() {
    if (peerId_.isEmpty()) return;
    const bool connected = signalling_->isConnected();
    const QString peer = peerId_;
    // Sending is put off only when the socket is neither authenticated nor connected. If it is
    // connected but not yet authenticated, the frame is handed over at once.
    if (!authenticated() && !connected) {
        // An older closure is removed before the reconnect, and the new one is stored after it, so
        // a success reported during forceReconnect cannot fire an outdated accept.
        acceptResend_ = nullptr;
        print(QStringLiteral("[CallService] WS unavailable during accept, forcing reconnect"));
        signalling_->forceReconnect();
        // The peer is fixed now, while the room and device ids are read when the closure runs. Its
        // state test drops the accept if the call has ended or moved on by then.
        acceptResend_ = [this, peer] {
            if (state_ != CallState::Accepting) return;
            print(QStringLiteral("[CallService] Resending call_accept after auth roomId=%1 target=%2 retry=%3")
                      .arg(callServiceRoomText(roomId_), peer)
                      .arg(acceptRetry_));
            QVariantMap accept{{"targetUserId", peer}, {"roomId", roomIdValue()}};
            if (!deviceId_.isEmpty()) accept.insert(QStringLiteral("deviceId"), deviceId_);
            send(QStringLiteral("call_accept"), accept);
        };
        return;
    }
    print(QStringLiteral("[CallService] Sending call_accept roomId=%1 target=%2 retry=%3 wsConnected=%4 wsAuthed=%5")
              .arg(callServiceRoomText(roomId_), peer)
              .arg(acceptRetry_)
              .arg(connected)
              .arg(authenticated()));
    QVariantMap accept{{"targetUserId", peer}, {"roomId", roomIdValue()}};
    if (!deviceId_.isEmpty()) accept.insert(QStringLiteral("deviceId"), deviceId_);
    send(QStringLiteral("call_accept"), accept);
}

void CallService::rejectIncoming() {
    // Covers only a call that is still ringing. Once the accept is on its way, hangup sends the
    // call_reject itself.
    if (state_ != CallState::Incoming || peerId_.isEmpty()) return;
    ImLogger::instance().info(kServiceCategory, QStringLiteral("rejected"),
                              {{"roomId", roomIdValue()}, {"reason", "local_reject"}});
    send(QStringLiteral("call_reject"), {{"targetUserId", peerId_}, {"roomId", roomIdValue()}});
    endCall(CallEndReason::LocalReject);
}

// ---- both sides agreed ----

void CallService::onCallAccepted(const QVariantMap& data) {
    if (isStale(data)) {
        print(QStringLiteral("[CallService] ignore_stale_signal type=call_accepted roomId=%1 current=%2")
                  .arg(callSignalText(data, "roomId"), callServiceRoomText(roomId_)));
        return;
    }
    switch (state_) {
        case CallState::Accepting: {
            const QString accepted = callSignalText(data, "acceptedDeviceId");
            acceptTimer_.cancel();
            // An empty id on either side counts as a match, so the call is not lost over missing
            // information. If both are known they must be equal: "A" accepted while this device is
            // "B" ends the call here as answered elsewhere.
            if (accepted.isEmpty() || deviceId_.isEmpty() || accepted == deviceId_) {
                startConnecting();
            } else {
                endCall(CallEndReason::AcceptRejected);
            }
            break;
        }
        case CallState::Incoming:
            // This device has not accepted anything yet, so the confirmation belongs to another
            // one.
            endCall(CallEndReason::AcceptRejected);
            break;
        case CallState::Outgoing:
            ringTimer_.cancel();
            startConnecting();
            break;
        // A repeated confirmation in Connecting or Active is ignored, which keeps the room from
        // being entered twice.
        default:
            break;
    }
}

void CallService::startAcceptTimer() {
    // Without the server's confirmation the call goes on into the room; the
    // connect timer then bounds the wait for the peer.
    acceptTimer_ = Clock::instance().singleShot(kAcceptMs, [this] {
        // The test stops a late timer from pushing a call that has ended, or is already
        // connecting, into the room.
        if (state_ == CallState::Accepting) startConnecting();
    });
}

void CallService::startConnecting() {
    // Set before the room is entered, because onRemoteEntered ignores a peer who appears in any
    // state but Connecting.
    setState(CallState::Connecting);
    spawn(enterRoomTask(), QStringLiteral("call enter room"));
    // enterRoomTask only logs its failures and leaves the state alone, so this timer is what ends
    // a call that never gets through. The peer is told with call_hangup before the local end.
    connectTimer_ = Clock::instance().singleShot(kConnectMs, [this] {
        if (state_ != CallState::Connecting) return;
        if (!peerId_.isEmpty()) {
            send(QStringLiteral("call_hangup"), {{"targetUserId", peerId_}, {"roomId", roomIdValue()}});
        }
        endCall(CallEndReason::RemoteTimeout);
    });
}

void CallService::onAcceptRejected(const QVariantMap& data) {
    if (isStale(data)) {
        print(QStringLiteral("[CallService] ignore_stale_signal type=call_accept_rejected roomId=%1 current=%2")
                  .arg(callSignalText(data, "roomId"), callServiceRoomText(roomId_)));
        return;
    }
    // Only Accepting waits for this verdict. After the accept timer has moved the call on to
    // Connecting, a rejection has no effect.
    if (state_ != CallState::Accepting) return;
    acceptTimer_.cancel();
    endCall(CallEndReason::AcceptRejected);
}

QCoro::Task<void> CallService::enterRoomTask() {
    QPointer<CallService> self(this);
    if (myUserId_.isEmpty()) {
        auto reading = restoreUserId();
        co_await std::move(reading);
        if (!self) co_return;
    }
    if (myUserId_.isEmpty()) {
        // The call is not ended here; it stays in Connecting until the connect timer closes it.
        print(QStringLiteral("[CallService] ERROR: userId 仍然为空，无法进房"));
        co_return;
    }
    try {
        // The callback starts the media with the type callType_ holds when it runs, not a copy
        // taken now. A missing room or application id is passed as 0.
        auto entering = media_.enterRoom(
            callType_, myUserId_, [this] { media_.startMediaAfterJoin(callType_); },
            static_cast<quint32>(roomId_.value_or(0)), static_cast<quint32>(sdkAppId_.value_or(0)), userSig_);
        co_await std::move(entering);
    } catch (const std::exception& e) {
        // The exception may arrive after a suspension during which the service was deleted, so the
        // check is needed on this path too.
        if (!self) co_return;
        print(QStringLiteral("[CallService] ERROR entering the media room: ") + QString::fromUtf8(e.what()));
        ImLogger::instance().error(
            kServiceCategory, QStringLiteral("error"),
            {{"roomId", roomIdValue()}, {"op", "enterRoom"}, {"message", QString::fromUtf8(e.what())}});
    }
}

void CallService::onRemoteEntered() {
    // A peer who enters again while the call is Active must not set the duration back to 0 or
    // start a second ticker.
    if (state_ != CallState::Connecting) return;
    connectTimer_.cancel();
    setState(CallState::Active);
    setDuration(0);
    // The duration counts ticks and is not a clock difference. It stays 0 until the first tick,
    // and callEndText and callRecordOutcome read that 0 as a call without conversation.
    durationTicker_ = Clock::instance().repeating(1000, [this] { setDuration(duration_ + 1); });
    const auto beat = [this] {
        if (roomId_) send(QStringLiteral("calling"), {{"roomId", *roomId_}});
    };
    // The first keep-alive goes out at once instead of after kKeepAliveMs. The room id is read on
    // each beat, and nothing is sent while there is none.
    beat();
    keepAlive_ = Clock::instance().repeating(kKeepAliveMs, beat);
    ImLogger::instance().info(kServiceCategory, QStringLiteral("connected"), {{"roomId", roomIdValue()}});
}

// ---- the red button ----

void CallService::hangup() {
    // One button covers all states, and the state decides which frame the peer gets: call_cancel,
    // call_reject or call_hangup. Pressing it again once the call has ended does nothing.
    switch (state_) {
        case CallState::Idle:
        case CallState::Ended:
            return;
        case CallState::Outgoing:
            cancelOutgoing();
            return;
        case CallState::Incoming:
            rejectIncoming();
            return;
        case CallState::Accepting:
            if (peerId_.isEmpty()) return;
            // Stopped so that the timer cannot carry on into the room with a call the user has
            // just refused.
            acceptTimer_.cancel();
            send(QStringLiteral("call_reject"), {{"targetUserId", peerId_}, {"roomId", roomIdValue()}});
            endCall(CallEndReason::LocalReject);
            return;
        case CallState::Connecting:
        case CallState::Active: {
            if (peerId_.isEmpty()) return;
            ImLogger::instance().info(kServiceCategory, QStringLiteral("local hangup"),
                                      {{"roomId", roomIdValue()}, {"duration", duration_}});
            // The frame is a copy of the ids, so the closure below can still send it after
            // endCall, when the members may be empty or describe another call.
            const QVariantMap hangupFrame{{"targetUserId", peerId_}, {"roomId", roomIdValue()}};
            send(QStringLiteral("call_hangup"), hangupFrame);
            if (!signalling_->isConnected()) {
                // The frame was dropped: one more try once the socket is back,
                // if that happens soon; the call ends here either way.
                print(
                    QStringLiteral("[CallService] WS disconnected on hangup, attempting reconnect to deliver signal"));
                signalling_->forceReconnect();
                hangupResend_ = [this, hangupFrame] { send(QStringLiteral("call_hangup"), hangupFrame); };
                // Limits how long the hang-up may wait: an authentication after kHangupResendMs
                // finds the slot empty and sends nothing.
                hangupResendBound_ = Clock::instance().singleShot(kHangupResendMs, [this] { hangupResend_ = nullptr; });
            }
            endCall(CallEndReason::LocalHangup);
            return;
        }
    }
}

// ---- inbound dispatch ----

void CallService::onCallEvent(const QVariantMap& event) {
    const QString type = event.value(QStringLiteral("type")).toString();
    const QVariant dataValue = event.value(QStringLiteral("data"));
    // Data that is not a map is treated as empty. Such a frame names no room, so isStale does not
    // filter it out.
    const QVariantMap data = dataValue.typeId() == QMetaType::QVariantMap ? dataValue.toMap() : QVariantMap();
    print(QStringLiteral("[CallService] _onCallEvent type=%1 callState=%2").arg(type, callStateName(state_)));
    ImLogger::instance().info(kServiceCategory, QStringLiteral("state changed"),
                              {{"event", type}, {"from", callStateName(state_)}, {"roomId", data.value("roomId")}});
    if (type == u"call_invite_ack") {
        onInviteAck(data);
    } else if (type == u"incoming_call") {
        // The invitation is handled in a coroutine of its own, so frames that follow it, such as a
        // cancel, can be processed before it has rung.
        spawn(incomingTask(data), QStringLiteral("incoming call"));
    } else if (type == u"call_accepted") {
        onCallAccepted(data);
    } else if (type == u"call_accept_rejected") {
        onAcceptRejected(data);
    } else if (type == u"call_rejected") {
        onEndEvent(data, CallEndReason::RemoteRejected, type);
    } else if (type == u"call_cancelled") {
        onEndEvent(data, CallEndReason::RemoteCancelled, type);
    } else if (type == u"call_ended") {
        onEndEvent(data, CallEndReason::RemoteHangup, type);
    } else if (type == u"call_busy") {
        onEndEvent(data, CallEndReason::RemoteBusy, type);
    } else if (type == u"call_target_offline") {
        onEndEvent(data, CallEndReason::TargetOffline, type);
    } else if (type == u"my_call_state") {
        onMyCallState(data);
    }
}

void CallService::onEndEvent(const QVariantMap& data, CallEndReason reason, const QString& type) {
    // This test must precede the idle return below, since state_ is still Idle while the
    // invitation is being set up. With the data cleared, incomingTask no longer finds its room in
    // roomId_ after the camera step and does not ring.
    if (state_ == CallState::Idle && settingUpRoom_ && !isStale(data)) {
        // The invitation ends before it rings: nothing of it may stay.
        print(QStringLiteral("[CallService] End event for roomId=%1 before it rang: dropping the invitation")
                  .arg(callServiceRoomText(settingUpRoom_)));
        settingUpRoom_.reset();
        clearCallData();
        return;
    }
    // There is no call left to end, so a late or repeated end event must not run endCall a second
    // time.
    if (state_ == CallState::Idle || state_ == CallState::Ended) {
        if (type == u"call_cancelled") print(QStringLiteral("[CallService] Cold-boot cancel: dismissing while idle"));
        return;
    }
    print(QStringLiteral(
              "[CallService] End event received typeReason=CallEndReason.%1 roomId=%2 currentRoomId=%3 state=%4")
              .arg(callEndReasonName(reason), callSignalText(data, "roomId"), callServiceRoomText(roomId_),
                   callStateName(state_)));
    // An end event for room 7 must not close a call that runs in room 9, for instance when the
    // frame of an earlier call arrives late.
    if (isStale(data)) {
        print(QStringLiteral("[CallService] Ignoring end event for roomId=%1 (current=%2)")
                  .arg(callSignalText(data, "roomId"), callServiceRoomText(roomId_)));
        return;
    }
    endCall(reason);
}

}  // namespace qv::calls
