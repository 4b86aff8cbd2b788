// The end of a call, the return to idle, the forced reset and the repairs
// that bring the call back in line with the server; the call page and the
// floating window on the navigator.
#include "features/calls/call_service.h"

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "features/calls/call_records.h"
#include "features/calls/call_signal_values.h"

namespace qv::calls {
namespace {

const QString kEndCategory = QStringLiteral("IM_CALL");

}  // namespace

// The reason travels through pendingReason_ rather than as an argument, and endSequence takes it
// from there. The field is overwritten even when guardedEnd then skips this end because another is
// still running. The work is spawned, so the caller gets control back without waiting for the call
// to be over.
void CallService::endCall(CallEndReason reason) {
    pendingReason_ = reason;
    ImLogger::instance().info(
        kEndCategory, QStringLiteral("end"),
        {{"roomId", roomIdValue()}, {"reason", callEndReasonName(reason)}, {"duration", duration_}});
    spawn(guardedEnd(), QStringLiteral("end call"));
}

// Lets one end run at a time through endInFlight_. The flag has to be cleared on the normal and
// the throwing path alike, otherwise every later end would be skipped. The QPointer is checked
// first because the service may be destroyed while the sequence is suspended.
QCoro::Task<void> CallService::guardedEnd() {
    QPointer<CallService> self(this);
    if (endInFlight_) {
        print(QStringLiteral("[CallService] _endCall re-entered while in-flight, skip"));
        ImLogger::instance().info(kEndCategory, QStringLiteral("end_call_ignored_in_flight"),
                                  {{"roomId", roomIdValue()}});
        co_return;
    }
    endInFlight_ = true;
    try {
        auto ending = endSequence();
        co_await std::move(ending);
    } catch (...) {
        if (self) endInFlight_ = false;
        throw;
    }
    if (self) endInFlight_ = false;
}

// durationTicker_ is not stopped here, so both callers cancel it themselves. hangupResendBound_ is
// left alone too: it belongs to a hangup still waiting to be sent again, not to the call being
// closed.
void CallService::stopCallTimers() {
    acceptTimer_.cancel();
    ringTimer_.cancel();
    connectTimer_.cancel();
    keepAlive_.cancel();
    endedClose_.cancel();
    endedWatchdog_.cancel();
}

// Works in a fixed order: timers, call record, media room, then either the end text or idle. The
// record comes first because returnToIdle clears the peer it is built from. state_ keeps its old
// value across both waits, so other methods can still see, say, Active meanwhile.
QCoro::Task<void> CallService::endSequence() {
    QPointer<CallService> self(this);
    stopCallTimers();
    setWakeLock(false);
    // Taken before the first wait, while the ticker is still running, so the record and the end
    // text use the same number of seconds.
    const int talked = duration_;
    // Taking the reason also resets the field to None, so it is used for one end only.
    const CallEndReason reason = std::exchange(pendingReason_, CallEndReason::None);
    auto recording = saveRecordTask(reason, talked);
    co_await std::move(recording);
    if (!self) co_return;
    durationTicker_.cancel();
    try {
        auto leaving = media_.leave();
        co_await std::move(leaving);
    } catch (const std::exception& e) {
        // A failed leave is only logged; the call must still reach Ended or Idle. Anything not
        // derived from std::exception passes on to guardedEnd.
        if (!self) co_return;
        print(QStringLiteral("[CallService] media room cleanup threw: ") + QString::fromUtf8(e.what()));
        ImLogger::instance().error(kEndCategory, QStringLiteral("rtc_cleanup_threw_in_end_call"),
                                   {{"roomId", roomIdValue()}, {"error", QString::fromUtf8(e.what())}});
    }
    if (!self) co_return;
    const std::optional<QString> text = callEndText(reason, talked);
    // Ended exists to show the text, so it is skipped when there is no text or neither page nor
    // floating window to show it. When minimised, the page has already been closed by minimize,
    // hence no request to close it.
    if (!text || (!minimised_ && !pageOnStack_)) {
        returnToIdle(!minimised_);
        co_return;
    }
    setEndText(text);
    setState(CallState::Ended);
    // Normally finishEnded runs after 1500 ms and cancels the watchdog. If the state is still
    // Ended at 3500 ms, 2000 ms later, the watchdog forces the reset.
    endedClose_ = Clock::instance().singleShot(kEndedCloseMs, [this] { finishEnded(); });
    endedWatchdog_ = Clock::instance().singleShot(kEndedWatchdogMs, [this] {
        if (state_ != CallState::Ended) return;
        print(QStringLiteral("[CallService] ended_watchdog_force_reset"));
        ImLogger::instance().warn(kEndCategory, QStringLiteral("ended_watchdog_force_reset"),
                                  {{"roomId", roomIdValue()}});
        spawn(forceResetToIdle(QStringLiteral("ended_watchdog")), QStringLiteral("call watchdog reset"));
    });
}

// Writes nothing without a peer or when the reason and duration give no outcome. The call's fields
// are copied before the lookup because a forced reset may clear them while it is suspended. The
// conversation id falls back to the peer id when the lookup finds none.
QCoro::Task<void> CallService::saveRecordTask(CallEndReason reason, int duration) {
    QPointer<CallService> self(this);
    const QString peer = peerId_.trimmed();
    const auto outcome = callRecordOutcome(reason, duration);
    if (peer.isEmpty() || !outcome) co_return;
    // Read now: the end goes on while the lookup runs.
    const int type = callType_;
    const QString avatar = peerAvatar_;
    const QString name = peerName_;
    QString conversationId = peer;
    // A call is no message to read: the row keeps the unread count it has.
    QVariant unread;
    {
        const std::shared_ptr<CallRecordStore> records = records_;
        auto looking = records->lookupPeerConversation(peer);
        const std::optional<QVariantMap> conversation = co_await std::move(looking);
        if (!self) co_return;
        if (conversation && conversation->contains(QStringLiteral("id"))) {
            const QString id = callSignalText(*conversation, "id");
            if (!id.isEmpty()) conversationId = id;
            // Either spelling of the key is accepted. With neither present the value stays invalid
            // and the row is saved without an unread count, whereas a stored 3 is written back as
            // 3.
            unread =
                conversation->value(QStringLiteral("unreadCount"), conversation->value(QStringLiteral("unread_count")));
        }
    }
    const auto record =
        buildCallRecord(type, conversationId, duration, *outcome, avatar, peer, name, Clock::instance().nowMs());
    if (record) {
        QVariantMap row = *record;
        if (!unread.isNull() && unread.isValid()) row.insert(QStringLiteral("unreadCount"), unread.toLongLong());
        // Spawned, not awaited: leaving the media room does not wait for the write.
        spawn(records_->saveCallRecord(row), QStringLiteral("call record"));
    }
}

// The page must be closed before pageOnStack_ is cleared, since closeCallPage does nothing once
// that flag is false.
void CallService::returnToIdle(bool closePage) {
    if (floatingShown_) windows_->showFloating(false);
    floatingShown_ = false;
    setState(CallState::Idle);
    setMinimised(false);
    setDuration(0);
    setEndText(std::nullopt);
    clearCallData();
    if (closePage) closeCallPage();
    pageOnStack_ = false;
}

void CallService::finishEnded() {
    endedWatchdog_.cancel();
    returnToIdle(true);
}

// callType_ is not reset, so video() keeps answering for the last call until a new type is set.
// The signal comes after all fields are empty, so listeners never read a half-cleared call.
void CallService::clearCallData() {
    settingUpRoom_.reset();
    roomId_.reset();
    userSig_.clear();
    sdkAppId_.reset();
    peerId_.clear();
    callerId_.clear();
    peerName_.clear();
    peerAvatar_.clear();
    Q_EMIT callDataChanged();
}

// The shortcut to Idle: no call record, no end text, and the reason goes only to the logs. State
// changes last here, so listeners to stateChanged find the call data already empty.
QCoro::Task<void> CallService::forceResetToIdle(QString reason) {
    QPointer<CallService> self(this);
    print(QStringLiteral("[CallService] force_reset_to_idle reason=") + reason);
    ImLogger::instance().info(
        kEndCategory, QStringLiteral("force_reset_to_idle"),
        {{"reason", reason}, {"prevState", callStateName(state_)}, {"prevRoomId", roomIdValue()}});
    try {
        auto leaving = media_.leave();
        co_await std::move(leaving);
    } catch (const std::exception& e) {
        if (!self) co_return;
        print(QStringLiteral("[CallService] media room cleanup threw in _forceResetToIdle: ") +
              QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    stopCallTimers();
    durationTicker_.cancel();
    // Otherwise the next auth-success could repeat the accept of a call that has just been
    // dropped.
    acceptResend_ = nullptr;
    setWakeLock(false);
    if (floatingShown_) windows_->showFloating(false);
    floatingShown_ = false;
    closeCallPage();
    pageOnStack_ = false;
    setMinimised(false);
    setDuration(0);
    setEndText(std::nullopt);
    pendingReason_ = CallEndReason::None;
    clearCallData();
    setState(CallState::Idle);
}

void CallService::onMyCallState(const QVariantMap& data) {
    const QVariant inCallValue = data.value(QStringLiteral("inCall"));
    // Only a real boolean true counts. A missing field or the number 1 reads as not in a call,
    // which resets an active one.
    const bool serverInCall = inCallValue.typeId() == QMetaType::Bool && inCallValue.toBool();
    const auto serverRoom = callSignalInt(data, "roomId");
    const QString serverPeer = callSignalText(data, "peerId");
    const QString roomText = serverRoom ? QString::number(*serverRoom) : QStringLiteral("null");
    const QString localRoom = roomId_ ? QString::number(*roomId_) : QStringLiteral("null");
    print(QStringLiteral(
              "[CallService] my_call_state_received serverInCall=%1 serverRoomId=%2 localState=%3 localRoomId=%4")
              .arg(serverInCall ? QStringLiteral("true") : QStringLiteral("false"), roomText, callStateName(state_),
                   localRoom));
    ImLogger::instance().info(kEndCategory, QStringLiteral("my_call_state_received"),
                              {{"serverInCall", serverInCall},
                               {"serverRoomId", serverRoom ? QVariant(*serverRoom) : QVariant()},
                               {"serverPeerId", serverPeer},
                               {"localState", callStateName(state_)},
                               {"localRoomId", roomIdValue()}});
    switch (state_) {
        case CallState::Idle:
        case CallState::Ended:
            return;
        // While a call is being set up the answer is only logged; its own timers bound these
        // states.
        case CallState::Outgoing:
        case CallState::Incoming:
        case CallState::Accepting:
        case CallState::Connecting:
            print(QStringLiteral("[CallService] skip my_call_state resync in transitional state=") +
                  callStateName(state_));
            return;
        case CallState::Active:
            break;
    }
    if (!serverInCall) {
        // A mismatch needs both rooms known: server 7 against local 9 resets, while server 7 with
        // no local room, or no server room at all, leaves the call running.
        spawn(forceResetToIdle(QStringLiteral("resync_server_idle")), QStringLiteral("call resync"));
    } else if (serverRoom && roomId_ && *serverRoom != *roomId_) {
        print(QStringLiteral("[CallService] resync: server roomId=%1 != local %2 → reset").arg(roomText, localRoom));
        spawn(forceResetToIdle(QStringLiteral("resync_room_mismatch")), QStringLiteral("call resync"));
    } else {
        print(QStringLiteral("[CallService] resync ok: still in roomId=%1 with peer=%2").arg(roomText, serverPeer));
    }
}

void CallService::onAppResumed() {
    // A minimised call has its floating window instead, and Outgoing or Incoming calls get no page
    // from here.
    if (!pageOnStack_ && !minimised_ &&
        (state_ == CallState::Accepting || state_ == CallState::Connecting || state_ == CallState::Active)) {
        pushCallPage();
    }
    switch (state_) {
        case CallState::Active:
        case CallState::Connecting:
            print(QStringLiteral("[CallService] App resumed during active/connecting call, recovering audio"));
            media_.recoverAudio();
            return;
        case CallState::Outgoing:
        case CallState::Incoming:
        case CallState::Accepting:
            print(QStringLiteral("[CallService] resume_resync_request callState=") + callStateName(state_));
            ImLogger::instance().info(kEndCategory, QStringLiteral("resume_resync_request"),
                                      {{"callState", callStateName(state_)}, {"roomId", roomIdValue()}});
            if (authenticated()) send(QStringLiteral("get_my_call_state"));
            return;
        case CallState::Idle:
            if (authenticated()) {
                print(QStringLiteral("[CallService] App resumed idle, checking pending call"));
                send(QStringLiteral("check_pending_call"));
            }
            return;
        case CallState::Ended:
            return;
    }
}

// ---- the page and the floating window ----

void CallService::pushCallPage() {
    if (pageOnStack_) {
        print(QStringLiteral("[CallService] _pushCallPage skipped: already on stack"));
        ImLogger::instance().event(kEndCategory, QStringLiteral("pushCallPage skipped"),
                                   {{"reason", "already_on_stack"}});
        return;
    }
    print(QStringLiteral("[CallService] _pushCallPage → pushing CallPage route, state=") + callStateName(state_));
    ImLogger::instance().event(kEndCategory, QStringLiteral("pushCallPage start"),
                               {{"state", QStringLiteral("CallState.") + callStateName(state_)}});
    // Set before the push so that a nested call during it stops at the check above, and taken back
    // if the push fails.
    pageOnStack_ = true;
    if (!windows_->pushPage()) {
        pageOnStack_ = false;
        print(QStringLiteral("[CallService] _pushCallPage ABORT: navigator state is null"));
        ImLogger::instance().event(kEndCategory, QStringLiteral("pushCallPage aborted"),
                                   {{"reason", "navigator_null"}});
    }
}

void CallService::closeCallPage() {
    if (!pageOnStack_) return;
    // Cleared first, so an onPageGone raised by the closing finds nothing left to change.
    pageOnStack_ = false;
    windows_->closePage();
}

// Losing the page does not end the call. onAppResumed can push it again, and an end reached
// without page or floating window goes straight to idle.
void CallService::onPageGone() { pageOnStack_ = false; }

void CallService::minimize() {
    if (state_ == CallState::Idle || state_ == CallState::Ended || minimised_) return;
    // The page goes only once the bar is there: a running microphone always
    // keeps a way back to its call.
    if (!windows_->showFloating(true)) {
        print(QStringLiteral("[CallService] minimize skipped: the floating window could not be shown"));
        return;
    }
    floatingShown_ = true;
    // Set before the page closes, so at no moment is the call without both minimised_ and
    // pageOnStack_.
    setMinimised(true);
    closeCallPage();
}

void CallService::restoreFromFloating() {
    if (!minimised_) return;
    // An idle service has no call to show, so the window is just hidden. Ended still gets its
    // page, for the end text.
    if (state_ != CallState::Idle) {
        pushCallPage();
        // Without a page the bar stays: it is the only way to the call.
        if (!pageOnStack_) return;
    }
    windows_->showFloating(false);
    floatingShown_ = false;
    setMinimised(false);
}

}  // namespace qv::calls
