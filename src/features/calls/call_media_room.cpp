/*
 * Runs a call's media on the shared engine. enterRoom attaches the devices, registers this object
 * as listener and asks to join; the engine answers through onEnterRoom, which marks the room
 * entered and runs the joined callback, and startMediaAfterJoin then opens audio and camera. Views
 * and video may arrive in either order, so both sides try to connect them. speakerWanted_ holds
 * what was asked for, while currentRoute_ and headsetConnected_ hold what the engine last
 * reported, and the route code brings the two together. leave puts the state back for the next
 * call.
 */
#include "features/calls/call_media_room.h"

#include <QStringList>
#include <QTimer>

#include "core/logging/im_logger.h"
#include "features/calls/call_types.h"

namespace qv::calls {
namespace {

using platform::RtcAudioRoute;
using platform::RtcQuality;

const QString kCallCategory = QStringLiteral("IM_CALL");

bool mediaRoomIsHeadset(RtcAudioRoute route) {
    return route == RtcAudioRoute::WiredHeadset || route == RtcAudioRoute::BluetoothHeadset;
}

// Poor and unknown belong to neither the bad nor the good group, so they neither raise a warning
// nor count as a recovery.
bool mediaRoomBadQuality(RtcQuality q) {
    return q == RtcQuality::Bad || q == RtcQuality::VBad || q == RtcQuality::Down;
}

bool mediaRoomGoodQuality(RtcQuality q) { return q == RtcQuality::Excellent || q == RtcQuality::Good; }

QString mediaRoomQualityText(RtcQuality q) {
    switch (q) {
        case RtcQuality::Excellent:
            return QStringLiteral("🟢极好");
        case RtcQuality::Good:
            return QStringLiteral("🟢好");
        case RtcQuality::Poor:
            return QStringLiteral("🟡一般");
        case RtcQuality::Bad:
            return QStringLiteral("🟠差");
        case RtcQuality::VBad:
            return QStringLiteral("🔴很差");
        case RtcQuality::Down:
            return QStringLiteral("⚫断开");
        default:
            return QStringLiteral("❓未知");
    }
}

QString mediaRoomQualityName(RtcQuality q) {
    // Indexed by the enum's number, so the order must match its values; a number outside 0 to 6
    // reads as unknown.
    static const char* const names[] = {"unknown", "excellent", "good", "poor", "bad", "vBad", "down"};
    const int i = static_cast<int>(q);
    return QStringLiteral("RtcQuality.") + QLatin1String(i >= 0 && i <= 6 ? names[i] : "unknown");
}

QString mediaRoomRouteName(RtcAudioRoute route) {
    switch (route) {
        case RtcAudioRoute::Speakerphone:
            return QStringLiteral("speakerPhone");
        case RtcAudioRoute::Earpiece:
            return QStringLiteral("earpiece");
        case RtcAudioRoute::WiredHeadset:
            return QStringLiteral("wiredHeadset");
        case RtcAudioRoute::BluetoothHeadset:
            return QStringLiteral("bluetoothHeadset");
    }
    // Reached by a value outside the four routes above.
    return QStringLiteral("speakerPhone");
}

}  // namespace

CallMediaRoom::CallMediaRoom(std::shared_ptr<CallMediaDevices> devices, std::shared_ptr<CallConsole> console,
                             QObject* parent)
    : QObject(parent), devices_(std::move(devices)), console_(std::move(console)) {}

// An engine already held in engine_ stays in use; the new devices count from the next read of
// devices_.
void CallMediaRoom::bind(std::shared_ptr<CallMediaDevices> devices, std::shared_ptr<CallConsole> console) {
    devices_ = std::move(devices);
    console_ = std::move(console);
}

CallMediaRoom::~CallMediaRoom() {
    // If leave has not run, the engine still holds this object as listener and would call into it
    // after its destruction.
    if (engine_ && listening_) {
        engine_->removeListener(this);
    }
}

void CallMediaRoom::print(const QString& line) const { console_->print(line); }

// Like the setters below, signals only a real change, so the resets in leave stay silent for
// values already at their default.
void CallMediaRoom::setMicMuted(bool on) {
    if (micMuted_ != on) {
        micMuted_ = on;
        Q_EMIT micMutedChanged();
    }
}
void CallMediaRoom::setSpeakerOn(bool on) {
    if (speakerOn_ != on) {
        speakerOn_ = on;
        Q_EMIT speakerOnChanged();
    }
}
void CallMediaRoom::setCameraOn(bool on) {
    if (cameraOn_ != on) {
        cameraOn_ = on;
        Q_EMIT cameraOnChanged();
    }
}
void CallMediaRoom::setRemoteVideoAvailable(bool on) {
    if (remoteVideoAvailable_ != on) {
        remoteVideoAvailable_ = on;
        Q_EMIT remoteVideoAvailableChanged();
    }
}
void CallMediaRoom::setRemoteUserId(std::optional<QString> id) {
    if (remoteUserId_ != id) {
        remoteUserId_ = std::move(id);
        Q_EMIT remoteUserIdChanged();
    }
}
void CallMediaRoom::setRoomEntered(bool on) {
    if (roomEntered_ != on) {
        roomEntered_ = on;
        Q_EMIT roomEnteredChanged();
    }
}

QString CallMediaRoom::membersText() const {
    // A QSet has no fixed order; sorting makes the same members give the same line, such as "2
    // 成员=[a, b]".
    QStringList sorted(members_.cbegin(), members_.cend());
    sorted.sort();
    return QStringLiteral("%1 成员=[%2]").arg(members_.size()).arg(sorted.join(QStringLiteral(", ")));
}

QCoro::Task<void> CallMediaRoom::enterRoom(int callType, QString userId, std::function<void()> joined, quint32 roomId,
                                           quint32 sdkAppId, QString userSig) {
    // The room may be destroyed while the coroutine is suspended; self turns null then, and is
    // checked before a member is touched again.
    QPointer<CallMediaRoom> self(this);
    const bool video = isVideoCall(callType);
    print(QStringLiteral("🚪 [RTC] 准备进房: roomId=%1 callType=%2 userId=%3")
              .arg(roomId)
              .arg(video ? QStringLiteral("视频📹") : QStringLiteral("语音🎤"), userId));
    ImLogger::instance().info(kCallCategory, QStringLiteral("rtc join"),
                              {{"roomId", roomId}, {"userId", userId}, {"callType", callType}});
    // Checked before the state is reset, so a refused call leaves members_, roomEntered_ and
    // engine_ as they were.
    if (userId.isEmpty() || roomId == 0 || sdkAppId == 0) {
        print(QStringLiteral("⛔ [RTC] 进房中止: 参数缺失 userId=%1 roomId=%2 sdkAppId=%3")
                  .arg(userId.isEmpty() ? QStringLiteral("❌空") : QStringLiteral("✅"),
                       roomId == 0 ? QStringLiteral("❌0") : QStringLiteral("✅%1").arg(roomId),
                       sdkAppId == 0 ? QStringLiteral("❌0") : QStringLiteral("✅")));
        co_return;
    }
    // leave does not clear members_, so the ids of the previous call are dropped here, before the
    // new room reports its own.
    setRoomEntered(false);
    members_.clear();
    quality_.clear();
    platform::RtcEngine* engine = devices_->engine();
    if (!engine) {
        print(QStringLiteral("❌ [RTC] 没有可用的音视频引擎"));
        co_return;
    }
    engine_ = engine;
    print(QStringLiteral("✅ [RTC] SDK 实例获取成功"));
    // Keeps the devices alive through the wait, even if bind replaces devices_ meanwhile.
    const std::shared_ptr<CallMediaDevices> devices = devices_;
    auto attaching = devices->attachDevices(engine);
    co_await std::move(attaching);
    if (!self) co_return;
    // Entering again without a leave in between must not register the listener twice.
    if (!listening_) {
        engine->addListener(this);
        listening_ = true;
    }
    // Stored before the engine is asked to enter, because onEnterRoom reads userId_ and joined_.
    roomId_ = roomId;
    userId_ = userId;
    callType_ = callType;
    joined_ = std::move(joined);
    // Gives an early picture when the view already exists. A view created later, but before the
    // entry, is picked up by startMediaAfterJoin.
    if (video && localViewId_ && cameraOn_) {
        engine->startLocalPreview(true, *localViewId_);
    }
    platform::RtcRoomParams params;
    params.sdkAppId = sdkAppId;
    params.userId = userId;
    params.userSig = userSig;
    params.roomId = roomId;
    params.role = platform::RtcRole::Anchor;
    engine->enterRoom(params, video ? platform::RtcScene::VideoCall : platform::RtcScene::AudioCall, this);
}

void CallMediaRoom::startMediaAfterJoin(int callType) {
    if (!engine_) return;
    // Allows one Bluetooth re-apply for each join.
    bluetoothReapplied_ = false;
    engine_->startLocalAudio(platform::RtcAudioQuality::Speech);
    // The user may have muted before there was an engine, when toggleMicrophone could only flip
    // the flag.
    if (micMuted_) engine_->muteLocalAudio(true);
    engine_->muteAllRemoteAudio(false);
    const bool video = isVideoCall(callType);
    if (video) {
        // The camera may have been switched off since enterRoom started the preview. If it is on
        // but has no view yet, onLocalViewCreated starts it later.
        if (!cameraOn_) {
            engine_->stopLocalPreview();
        } else if (localViewId_) {
            engine_->startLocalPreview(true, *localViewId_);
        }
    }
    // A voice call starts on the earpiece (or a headset), a video call on
    // the loudspeaker.
    speakerWanted_ = video;
    // Changes only the state shown to the user; the engine's route is left to the delayed check.
    setSpeakerOn(speakerWanted_);
    scheduleRouteCheck();
}

// Has no suspension point, so the room is fully reset when the call returns. It also works without
// an engine, when just the state is reset.
QCoro::Task<void> CallMediaRoom::leave() {
    ImLogger::instance().info(kCallCategory, QStringLiteral("rtc leave"), {{"roomEntered", roomEntered_}});
    // The callback of this timer calls remoteLeft without looking at the engine, so it must not
    // outlive the call.
    connectionLostTimer_.cancel();
    routeCheckTimer_.cancel();
    delayed_.clear();
    quality_.clear();
    if (engine_) {
        // A std::exception from the engine is logged and goes no further, so that the reset below
        // still runs.
        try {
            engine_->stopLocalAudio();
            engine_->stopLocalPreview();
            engine_->exitRoom();
            if (listening_) engine_->removeListener(this);
        } catch (const std::exception& e) {
            print(QStringLiteral("[CallMediaRoom] cleanup SDK calls failed: ") + QString::fromUtf8(e.what()));
        }
    }
    listening_ = false;
    engine_ = nullptr;
    // Releases whatever the callback captured and keeps it from running for a call that has ended.
    joined_ = nullptr;
    setRoomEntered(false);
    setRemoteVideoAvailable(false);
    remoteVideoUser_.reset();
    localViewId_.reset();
    remoteViewId_.reset();
    // From here down to the route flags the values equal the members' initializers, as the same
    // object serves the next call. A new member that belongs to one call needs its reset here too.
    setMicMuted(false);
    setSpeakerOn(true);
    setCameraOn(true);
    setRemoteUserId(std::nullopt);
    currentRoute_ = RtcAudioRoute::Speakerphone;
    lastNonSpeakerRoute_ = RtcAudioRoute::Earpiece;
    speakerWanted_ = true;
    headsetConnected_ = false;
    routeCheckPending_ = false;
    bluetoothReapplied_ = false;
    devices_->disposeDevices();
    co_return;
}

void CallMediaRoom::recoverAudio() {
    // Before the entry there is no audio session to rebuild; startMediaAfterJoin will start one.
    if (!engine_ || !roomEntered_) return;
    print(QStringLiteral("🔊 [RTC] 恢复音频: 重建会话 + 强制路由 + 刷新远端 decoder"));
    engine_->stopLocalAudio();
    engine_->startLocalAudio(platform::RtcAudioQuality::Speech);
    // The restarted capture gets the mute again, so a user who muted before the connection dropped
    // is not suddenly heard.
    if (micMuted_) engine_->muteLocalAudio(true);
    engine_->muteAllRemoteAudio(false);
    // A connected headset wins over the wish for the loudspeaker: with speakerWanted_ and
    // headsetConnected_ both true the headset is chosen, and the loudspeaker only when it is
    // wanted and no headset is there.
    setAudioRoute(!speakerWanted_ || headsetConnected_ ? preferredNonSpeakerRoute() : RtcAudioRoute::Speakerphone);
    for (const QString& member : members_) {
        // onEnterRoom put the own id among the members, and there is no remote audio to refresh
        // for it.
        if (!member.isEmpty() && member != userId_) refreshDecoder(member);
    }
}

// Sets just the flag and starts no preview; enterRoom, startMediaAfterJoin and onLocalViewCreated
// act on it later.
QCoro::Task<void> CallMediaRoom::applyInitialCameraState() {
    QPointer<CallMediaRoom> self(this);
    // Held across the read: the application may hand the room other
    // devices meanwhile.
    const std::shared_ptr<CallMediaDevices> devices = devices_;
    auto reading = devices->autoOpenCamera();
    const bool on = co_await std::move(reading);
    if (!self) co_return;
    setCameraOn(on);
    print(
        QStringLiteral("[CallMediaRoom] 摄像头初始状态=%1").arg(on ? QStringLiteral("true") : QStringLiteral("false")));
}

// Without an engine the flag still flips, and startMediaAfterJoin applies it after the join.
void CallMediaRoom::toggleMicrophone() {
    setMicMuted(!micMuted_);
    if (engine_) engine_->muteLocalAudio(micMuted_);
}

void CallMediaRoom::toggleSpeaker() {
    // Flips the wish, not speakerOn_, which onAudioRouteChanged overwrites with the route the
    // engine reports.
    speakerWanted_ = !speakerWanted_;
    setSpeakerOn(speakerWanted_);
    setAudioRoute(speakerWanted_ ? RtcAudioRoute::Speakerphone : preferredNonSpeakerRoute());
}

void CallMediaRoom::toggleCamera() {
    setCameraOn(!cameraOn_);
    if (cameraOn_) {
        // The flag stays on without a view, so onLocalViewCreated can start the preview once the
        // view exists and the room is entered.
        if (!localViewId_) {
            print(QStringLiteral("[CallMediaRoom] 跳过启动本地预览: localViewId 为空，等待视图创建后再启动"));
        } else if (engine_) {
            engine_->startLocalPreview(true, *localViewId_);
        }
    } else if (engine_) {
        engine_->stopLocalPreview();
    }
}

void CallMediaRoom::switchCamera() {
    const int cameras = devices_->cameraCount();
    if (cameras < 2) {
        print(QStringLiteral("[CallMediaRoom] switchCamera 跳过: 桌面端仅枚举到 %1 个摄像头").arg(cameras));
        return;
    }
    if (!engine_) return;
    if (platform::RtcDeviceManager* devices = engine_->getDeviceManager()) {
        // The argument asks for the front camera, so passing the opposite of the present state
        // changes sides: with the front one active it is false.
        devices->switchCamera(!devices->isFrontCamera());
    }
}

void CallMediaRoom::onLocalViewCreated(qint64 viewId, int callType) {
    // Kept even when nothing can start yet; enterRoom and startMediaAfterJoin look for it.
    localViewId_ = viewId;
    if (roomEntered_ && isVideoCall(callType) && engine_ && cameraOn_) {
        engine_->startLocalPreview(true, viewId);
    }
}

void CallMediaRoom::onRemoteViewCreated(qint64 viewId, const QString& fallbackUserId) {
    remoteViewId_ = viewId;
    // onUserVideoAvailable signals the video before it sets remoteVideoUser_, so a view created in
    // a handler of that signal relies on the id passed in.
    const QString user = remoteVideoUser_.value_or(fallbackUserId);
    // Covers video that came before the view; onUserVideoAvailable covers the opposite order.
    if (remoteVideoAvailable_ && !user.isEmpty() && engine_) {
        engine_->startRemoteView(user, platform::RtcStreamType::Big, viewId);
    }
}

// Only asks the engine. currentRoute_ changes when onAudioRouteChanged reports the result, so it
// must not be read right after this call as if the route were set.
void CallMediaRoom::setAudioRoute(RtcAudioRoute route) {
    if (!engine_) return;
    platform::RtcDeviceManager* devices = engine_->getDeviceManager();
    if (!devices) return;
    // The desktop has no earpiece: a refused route falls back to it once,
    // which the engine may refuse too; either way the call goes on.
    if (devices->setAudioRoute(route) < 0 && route != RtcAudioRoute::Earpiece) {
        devices->setAudioRoute(RtcAudioRoute::Earpiece);
    }
}

RtcAudioRoute CallMediaRoom::preferredNonSpeakerRoute() const {
    if (mediaRoomIsHeadset(currentRoute_)) return currentRoute_;
    // After a move from a Bluetooth headset to the loudspeaker, currentRoute_ is the loudspeaker
    // but the headset is still remembered here, so switching the speaker off returns to it. If it
    // is gone and the engine refuses, setAudioRoute falls back to the earpiece.
    if (mediaRoomIsHeadset(lastNonSpeakerRoute_)) return lastNonSpeakerRoute_;
    return RtcAudioRoute::Earpiece;
}

// Compares the wish with the reported route 800 ms after the join and asks for a change only if
// they differ. A voice call still on the loudspeaker, without a headset, is sent to the earpiece;
// a video call already on the loudspeaker is left alone.
void CallMediaRoom::scheduleRouteCheck() {
    routeCheckTimer_.cancel();
    routeCheckPending_ = true;
    routeCheckTimer_ = Clock::instance().singleShot(kRouteCheckMs, [this] {
        if (!routeCheckPending_) return;
        routeCheckPending_ = false;
        if (headsetConnected_ || !speakerWanted_) {
            const RtcAudioRoute preferred = preferredNonSpeakerRoute();
            if (preferred != currentRoute_) setAudioRoute(preferred);
        } else if (currentRoute_ != RtcAudioRoute::Speakerphone) {
            setAudioRoute(RtcAudioRoute::Speakerphone);
        }
    });
}

void CallMediaRoom::refreshDecoder(const QString& userId) {
    if (!engine_) return;
    engine_->muteRemoteAudio(userId, true);
    // Each refresh has its own timer, so two members refreshed in one recoverAudio both get their
    // unmute. The timers stay in delayed_ until leave clears it.
    auto timer = std::make_shared<Timer>();
    *timer = Clock::instance().singleShot(kDecoderRefreshMs, [this, userId] {
        // The call may have ended within the 80 ms.
        if (engine_ && roomEntered_) engine_->muteRemoteAudio(userId, false);
    });
    delayed_.append(timer);
}

// Records the error without ending the call or changing its state.
void CallMediaRoom::onError(int code, const QString& message) {
    print(QStringLiteral("❌ [RTC] 错误: code=%1 msg=%2").arg(code).arg(message));
    ImLogger::instance().error(kCallCategory, QStringLiteral("rtc error"),
                               {{"roomId", roomId_}, {"code", code}, {"message", message}});
}

void CallMediaRoom::onWarning(int code, const QString& message) {
    print(QStringLiteral("⚠️ [RTC] 警告: code=%1 msg=%2").arg(code).arg(message));
}

void CallMediaRoom::onAudioRouteChanged(RtcAudioRoute route, RtcAudioRoute from) {
    print(QStringLiteral("🎧 [RTC] 音频路由变化: %1 → %2").arg(mediaRoomRouteName(from), mediaRoomRouteName(route)));
    currentRoute_ = route;
    // The earpiece counts too: once the engine reports it after a headset, that headset is no
    // longer the preferred route.
    if (route != RtcAudioRoute::Speakerphone) lastNonSpeakerRoute_ = route;
    headsetConnected_ = mediaRoomIsHeadset(route);
    setSpeakerOn(route == RtcAudioRoute::Speakerphone);
    // A headset that turns up during the wait settles the route, leaving the pending check nothing
    // to correct.
    if (headsetConnected_ && routeCheckPending_) {
        routeCheckTimer_.cancel();
        routeCheckPending_ = false;
    }
    if (route == RtcAudioRoute::BluetoothHeadset && !bluetoothReapplied_) {
        // Set before the timer starts, because asking for the route again may bring another report
        // of the same route, which would otherwise schedule a further re-apply.
        bluetoothReapplied_ = true;
        auto timer = std::make_shared<Timer>();
        *timer = Clock::instance().singleShot(kBluetoothReapplyMs, [this] {
            // Within the 250 ms the user may have chosen another route or the call may have ended;
            // forcing Bluetooth then would undo that.
            if (roomEntered_ && engine_ && currentRoute_ == RtcAudioRoute::BluetoothHeadset) {
                setAudioRoute(RtcAudioRoute::BluetoothHeadset);
            }
        });
        delayed_.append(timer);
    }
    // A move to the loudspeaker nobody asked for goes back to the earpiece.
    if (!speakerWanted_ && !headsetConnected_ && route == RtcAudioRoute::Speakerphone &&
        from != RtcAudioRoute::Speakerphone) {
        // Waits for the next turn of the event loop, so the engine is not asked for a route from
        // inside its own route callback. The conditions are tested again because a headset or the
        // user may have changed them, and passing this as context drops the call if the room is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (!speakerWanted_ && !headsetConnected_ && roomEntered_ && engine_) {
                setAudioRoute(RtcAudioRoute::Earpiece);
            }
        });
    }
}

// A negative result is an error code, otherwise it is the time the join took in milliseconds.
// After a failure roomEntered_ stays false and joined_ does not run.
void CallMediaRoom::onEnterRoom(qint64 result) {
    if (result < 0) {
        print(QStringLiteral("❌🚪 [RTC] 进房失败! errorCode=%1").arg(result));
        ImLogger::instance().error(kCallCategory, QStringLiteral("rtc join failed"),
                                   {{"roomId", roomId_}, {"code", result}});
        return;
    }
    // Entered state and own membership are set before joined_ runs, so the callback already sees
    // them.
    setRoomEntered(true);
    members_.insert(userId_);
    print(QStringLiteral("✅🚪 [RTC] 进房成功! 耗时=%1ms 👤房间人数=%2").arg(result).arg(membersText()));
    ImLogger::instance().info(kCallCategory, QStringLiteral("rtc joined"),
                              {{"roomId", roomId_}, {"durationMs", result}});
    if (joined_) joined_();
}

void CallMediaRoom::onRemoteUserEnterRoom(const QString& userId) {
    members_.insert(userId);
    print(QStringLiteral("👋➕ [RTC] 远端用户进房: uid=%1 👤房间人数=%2").arg(userId, membersText()));
    ImLogger::instance().info(kCallCategory, QStringLiteral("rtc remote join"),
                              {{"roomId", roomId_}, {"remoteUserId", userId}});
    // Set before remoteEntered, so its receiver can read the peer's id.
    setRemoteUserId(userId);
    if (remoteEntered) remoteEntered();
}

void CallMediaRoom::onRemoteUserLeaveRoom(const QString& userId, int reason) {
    members_.remove(userId);
    // A user who comes back later is not compared with the quality from before leaving.
    quality_.remove(userId);
    ImLogger::instance().info(kCallCategory, QStringLiteral("rtc remote leave"),
                              {{"roomId", roomId_}, {"remoteUserId", userId}, {"reason", reason}});
    print(QStringLiteral("👋➖ [RTC] 远端用户离房: uid=%1 原因=%2 👤房间人数=%3")
              .arg(userId, platform::remoteLeaveReasonText(reason), membersText()));
    // Clears the peer without comparing userId with remoteUserId_, which relies on a room holding
    // one peer. The state is cleared before remoteLeft, so its receiver finds no peer left.
    setRemoteVideoAvailable(false);
    remoteVideoUser_.reset();
    setRemoteUserId(std::nullopt);
    if (remoteLeft) remoteLeft();
}

void CallMediaRoom::onUserVideoAvailable(const QString& userId, bool available) {
    print(QStringLiteral("📹 [RTC] 远端视频: uid=%1 %2 remoteViewId=%3")
              .arg(userId, available ? QStringLiteral("✅开启") : QStringLiteral("📴关闭"),
                   remoteViewId_ ? QString::number(*remoteViewId_) : QStringLiteral("null")));
    setRemoteVideoAvailable(available);
    if (available) {
        remoteVideoUser_ = userId;
        setRemoteUserId(userId);
        // Without a view nothing starts yet; onRemoteViewCreated finds remoteVideoUser_ and starts
        // it then.
        if (remoteViewId_ && engine_) engine_->startRemoteView(userId, platform::RtcStreamType::Big, *remoteViewId_);
    } else {
        remoteVideoUser_.reset();
        if (engine_) engine_->stopRemoteView(userId, platform::RtcStreamType::Big);
    }
}

void CallMediaRoom::onUserAudioAvailable(const QString& userId, bool available) {
    print(QStringLiteral("🎤 [RTC] 远端音频: uid=%1 %2")
              .arg(userId, available ? QStringLiteral("✅开启") : QStringLiteral("🔇关闭")));
    // Takes effect at once, even while refreshDecoder still has its own unmute waiting for this
    // user.
    if (available && engine_) engine_->muteRemoteAudio(userId, false);
}

void CallMediaRoom::onNetworkQuality(const platform::RtcUserQuality& local,
                                     const QList<platform::RtcUserQuality>& remote) {
    QStringList parts;
    for (const auto& entry : remote) {
        parts.append(entry.userId + QLatin1Char(':') + mediaRoomQualityText(entry.quality));
    }
    print(QStringLiteral("📶 [RTC] 网络质量: 本地=%1 远端=[%2] 👤房间人数=%3")
              .arg(mediaRoomQualityText(local.quality), parts.join(QStringLiteral(", ")))
              .arg(members_.size()));
    // Only the own connection is logged as a warning; a peer's bad quality is just remembered for
    // the comparison below.
    if (mediaRoomBadQuality(local.quality)) {
        ImLogger::instance().warn(kCallCategory, QStringLiteral("network quality bad"),
                                  {{"roomId", roomId_}, {"quality", mediaRoomQualityName(local.quality)}});
    }
    for (const auto& entry : remote) {
        if (entry.userId.isEmpty()) continue;
        const auto before = quality_.constFind(entry.userId);
        // Compares with the last report alone: Bad followed by Good refreshes the decoder, while
        // Bad, Poor, Good does not, as Poor has replaced Bad by then. A first report has nothing
        // to compare with.
        if (before != quality_.cend() && mediaRoomBadQuality(*before) && mediaRoomGoodQuality(entry.quality)) {
            print(QStringLiteral("🔄 [RTC] 远端 %1 网络恢复 (%2 → %3)，刷新远端音频解码")
                      .arg(entry.userId, mediaRoomQualityText(*before), mediaRoomQualityText(entry.quality)));
            refreshDecoder(entry.userId);
        }
        // Stored after the comparison, which needs the old value; the insert may also invalidate
        // the iterator before.
        quality_.insert(entry.userId, entry.quality);
    }
}

void CallMediaRoom::onStatistics(const platform::RtcStatistics& s) {
    print(QStringLiteral("📊 [RTC] 统计: ⬆️上行丢包=%1% ⬇️下行丢包=%2% 🏓延迟=%3ms")
              .arg(s.upLossPercent)
              .arg(s.downLossPercent)
              .arg(s.rttMs));
}

void CallMediaRoom::onConnectionLost() {
    print(QStringLiteral("🔴📡 [RTC] 连接断开! 👤房间人数=%1").arg(members_.size()));
    ImLogger::instance().warn(kCallCategory, QStringLiteral("rtc connection lost"), {{"roomId", roomId_}});
    // A break of 5 s ends in onConnectionRecovery, which cancels this timer. After 8 s the owner
    // is told as if the peer had left, while members_ and remoteUserId_ keep their values.
    connectionLostTimer_ = Clock::instance().singleShot(kConnectionLostMs, [this] {
        print(QStringLiteral("🔴📡 [RTC] 连接断开超过 8 秒未恢复，触发远端离房回调"));
        if (remoteLeft) remoteLeft();
    });
}

void CallMediaRoom::onTryToReconnect() { print(QStringLiteral("🟡🔄 [RTC] 正在重连...")); }

void CallMediaRoom::onConnectionRecovery() {
    print(QStringLiteral("🟢📡 [RTC] 连接恢复! 👤房间人数=%1").arg(members_.size()));
    ImLogger::instance().info(kCallCategory, QStringLiteral("rtc connection recovered"), {{"roomId", roomId_}});
    connectionLostTimer_.cancel();
    // Does nothing if the connection came back before the room was entered.
    recoverAudio();
}

}  // namespace qv::calls
