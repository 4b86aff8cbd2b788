/*
 * Drives the RTC engine for one meeting at a time and mirrors its callbacks into state that the
 * pages draw. enterRoom borrows the engine, attaches the devices and asks for the room;
 * onEnterRoom then marks the room entered and afterEnter starts the local media before roomEntered
 * goes out. Video needs both a stream and a view id, which may come in either order, so whichever
 * arrives second starts the rendering. exitRoom undoes all this and drops engine_, which also ends
 * a start-up still waiting. The setters emit only on a real change, so callbacks may repeat a
 * value freely.
 */
#include "features/meetings/meeting_media_room.h"

#include <QPointer>

#include "core/base/spawn.h"

namespace qv::meetings {
namespace {

using platform::RtcQuality;
using platform::RtcStreamType;

const QString kTag = QStringLiteral("[MeetingMediaRoom] ");

// Text for the log only. A reason outside 0 to 2 keeps its number, so 7 reads as 未知(7).
QString roomExitReason(int reason) {
    switch (reason) {
        case 0:
            return QStringLiteral("主动退出");
        case 1:
            return QStringLiteral("被同账号从其他设备踢出");
        case 2:
            return QStringLiteral("房间被解散");
        default:
            return QStringLiteral("未知(%1)").arg(reason);
    }
}

QString onOff(bool on) { return on ? QStringLiteral("开启") : QStringLiteral("关闭"); }
QString boolText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// An unknown or empty name falls back to the last four characters of the id: "10012345" shows as
// 用户2345. An id shorter than four characters is used whole.
QString meetingParticipantDisplayName(const QHash<QString, QString>& names, const QString& userId) {
    const QString name = names.value(userId);
    if (!name.isEmpty()) return name;
    return QStringLiteral("用户") + userId.right(4);
}

// Never deleted, so the destructor does not run for this instance at process exit.
MeetingMediaRoom& MeetingMediaRoom::instance() {
    static auto* room = new MeetingMediaRoom();
    return *room;
}

MeetingMediaRoom::MeetingMediaRoom(std::shared_ptr<MeetingRoomDevices> devices, std::shared_ptr<MeetingConsole> console,
                                   QObject* parent)
    : QObject(parent), devices_(std::move(devices)), console_(std::move(console)) {}

MeetingMediaRoom::MeetingMediaRoom(QObject* parent)
    : MeetingMediaRoom(std::make_shared<NoMeetingRoomDevices>(), std::make_shared<QtLogMeetingConsole>(), parent) {}

void MeetingMediaRoom::bind(std::shared_ptr<MeetingRoomDevices> devices, std::shared_ptr<MeetingConsole> console) {
    devices_ = std::move(devices);
    console_ = std::move(console);
}

// Only takes the listener off, so that the engine keeps no pointer to a dead object. Leaving the
// room is exitRoom's work and does not happen here.
MeetingMediaRoom::~MeetingMediaRoom() {
    if (engine_ && listening_) engine_->removeListener(this);
}

void MeetingMediaRoom::print(const QString& line) const { console_->print(kTag + line); }

void MeetingMediaRoom::setInRoom(bool on) {
    if (inRoom_ == on) return;
    inRoom_ = on;
    Q_EMIT inRoomChanged();
}
void MeetingMediaRoom::setMicMuted(bool on) {
    if (micMuted_ == on) return;
    micMuted_ = on;
    Q_EMIT micMutedChanged();
}
void MeetingMediaRoom::setCameraOn(bool on) {
    if (cameraOn_ == on) return;
    cameraOn_ = on;
    Q_EMIT cameraOnChanged();
}
void MeetingMediaRoom::setScreenSharing(bool on) {
    if (isScreenSharing_ == on) return;
    isScreenSharing_ = on;
    Q_EMIT isScreenSharingChanged();
}
void MeetingMediaRoom::setMembers(QSet<QString> members) {
    if (memberIds_ == members) return;
    memberIds_ = std::move(members);
    Q_EMIT memberIdsChanged();
}
// The comparison has to come before the move, which empties the argument. A share whose name has
// just become known counts as a change, since the label is built from it.
void MeetingMediaRoom::setRemoteShare(std::optional<RemoteScreenShare> share) {
    const bool same = share.has_value() == remoteShare_.has_value() &&
                      (!share || (share->userId == remoteShare_->userId && share->name == remoteShare_->name));
    remoteShare_ = std::move(share);
    if (!same) Q_EMIT remoteScreenShareChanged();
}

int MeetingMediaRoom::indexOfRemote(const QString& userId) const {
    for (int i = 0; i < remoteViews_.size(); ++i) {
        if (remoteViews_[i].userId == userId) return i;
    }
    return -1;
}

// Sorted because a QSet has no stable order: the same members would otherwise be listed
// differently from one call to the next.
QStringList MeetingMediaRoom::memberIdList() const {
    QStringList ids(memberIds_.cbegin(), memberIds_.cend());
    ids.sort();
    return ids;
}

// "name" falls back to the full id and "displayName" to the shortened form. The list depends on
// userNames_ as well as remoteViews_, so a change to either must emit remoteViewsChanged.
QVariantList MeetingMediaRoom::remoteTiles() const {
    QVariantList out;
    for (const MeetingRemoteViewState& v : remoteViews_) {
        out.append(QVariantMap{{QStringLiteral("userId"), v.userId},
                               {QStringLiteral("started"), v.started},
                               {QStringLiteral("name"), userNames_.value(v.userId, v.userId)},
                               {QStringLiteral("displayName"), meetingParticipantDisplayName(userNames_, v.userId)}});
    }
    return out;
}

QStringList MeetingMediaRoom::blockedAudioUserList() const {
    QStringList ids(blockedAudio_.cbegin(), blockedAudio_.cend());
    ids.sort();
    return ids;
}

// Empty without a share. The name stored with the share wins over the name table, and the plain id
// is the last resort.
QString MeetingMediaRoom::remoteShareLabel() const {
    if (!remoteShare_) return {};
    const QString name = remoteShare_->name.value_or(userNames_.value(remoteShare_->userId, remoteShare_->userId));
    return name + QStringLiteral(" 的屏幕");
}

// Forgets what belongs to one room, and runs both before entering and after leaving. The
// microphone and camera flags and the local view id are left alone, because a page may have handed
// over its view before enterRoom is called; exitRoom resets those itself.
void MeetingMediaRoom::clearRoomState() {
    setInRoom(false);
    shareWeakCount_ = 0;
    setMembers({});
    if (!remoteViews_.isEmpty()) {
        remoteViews_.clear();
        Q_EMIT remoteViewsChanged();
    }
    setRemoteShare(std::nullopt);
    setScreenSharing(false);
    if (!blockedAudio_.isEmpty()) {
        blockedAudio_.clear();
        Q_EMIT blockedAudioChanged();
    }
    if (!userNames_.isEmpty()) {
        userNames_.clear();
        Q_EMIT userNamesChanged();
    }
    if (localNetworkQuality_ != 0) {
        localNetworkQuality_ = 0;
        Q_EMIT localNetworkQualityChanged();
    }
}

// The strings are taken by value because the coroutine still uses them after it was suspended.
// Success here means only that the request went out; the outcome arrives in onEnterRoom.
QCoro::Task<void> MeetingMediaRoom::enterRoom(bool isAnchor, bool isLive, quint32 roomId, quint32 sdkAppId,
                                              QString userId, QString userSig) {
    QPointer<MeetingMediaRoom> self(this);
    // Checked before clearRoomState, so a call with missing values leaves the present state
    // untouched.
    if (userId.isEmpty() || roomId == 0 || sdkAppId == 0) {
        // Which values are missing, never the values themselves.
        print(QStringLiteral("enterRoom 中止: 参数缺失 userId=%1 roomId=%2 sdkAppId=%3")
                  .arg(userId.isEmpty() ? QStringLiteral("空") : QStringLiteral("OK"),
                       roomId == 0 ? QStringLiteral("0") : QStringLiteral("OK"),
                       sdkAppId == 0 ? QStringLiteral("0") : QStringLiteral("OK")));
        co_return;
    }
    clearRoomState();
    platform::RtcEngine* engine = devices_->engine();
    if (!engine) {
        print(QStringLiteral("没有可用的音视频引擎"));
        co_return;
    }
    engine_ = engine;
    print(QStringLiteral("SDK 实例获取成功"));
    auto attaching = devices_->attachDevices(engine);
    co_await std::move(attaching);
    // While the devices were being attached this object may have been deleted, or exitRoom may
    // have set engine_ to null. Going on would enter a room that was already left.
    if (!self || engine_ != engine) co_return;
    // The flag keeps a second enterRoom without an exitRoom between from registering the listener
    // twice.
    if (!listening_) {
        engine->addListener(this);
        listening_ = true;
    }
    userId_ = userId;
    // Only a live meeting has an audience: with isLive false everyone enters as anchor, whatever
    // isAnchor says. afterEnter reads this flag to decide whether to start the local media.
    audienceMode_ = isLive && !isAnchor;
    platform::RtcRoomParams params;
    params.sdkAppId = sdkAppId;
    params.userId = userId;
    params.userSig = userSig;
    params.roomId = roomId;
    params.role = audienceMode_ ? platform::RtcRole::Audience : platform::RtcRole::Anchor;
    engine->enterRoom(params, isLive ? platform::RtcScene::Live : platform::RtcScene::VideoCall, this);
    print(
        QStringLiteral("enterRoom: roomId=%1 scene=%2 isLive=%3 isAnchor=%4")
            .arg(roomId)
            .arg(isLive ? QStringLiteral("live") : QStringLiteral("videoCall"), boolText(isLive), boolText(isAnchor)));
}

// Can be called without an engine: the engine steps are skipped, and the state and devices are
// still reset.
void MeetingMediaRoom::exitRoom() {
    print(QStringLiteral("exitRoom"));
    if (engine_) {
        // The engine is shared with calls. While a call holds it, stopping audio or leaving the
        // room would cut that call, so only the meeting's listener is removed.
        if (devices_->callHoldsEngine()) {
            print(QStringLiteral("_cleanup: 检测到活跃通话，仅注销会议监听器，跳过音视频和退房操作以避免中断通话"));
        } else {
            if (isScreenSharing_) engine_->stopScreenCapture();
            engine_->stopLocalAudio();
            engine_->stopLocalPreview();
            // Needs remoteViews_ as it stands, so it must run before clearRoomState empties the
            // list. Members without a view id never had a big stream started in a view.
            for (const MeetingRemoteViewState& v : remoteViews_) {
                if (v.viewId) engine_->stopRemoteView(v.userId, RtcStreamType::Big);
            }
            engine_->exitRoom();
        }
        if (listening_) engine_->removeListener(this);
    }
    listening_ = false;
    // Also the stop signal for enterRoom and afterEnter, which compare engine_ with their own copy
    // after each wait.
    engine_ = nullptr;
    clearRoomState();
    localViewId_.reset();
    // Back to the starting values for the next meeting: microphone open, camera on. afterEnter
    // then replaces them according to the role and the camera setting.
    setMicMuted(false);
    setCameraOn(true);
    devices_->disposeDevices();
}

// A view created before the room is entered is only remembered; afterEnter starts the preview in
// it. One created later, with the camera on, starts it here.
void MeetingMediaRoom::setLocalViewId(qint64 viewId) {
    localViewId_ = viewId;
    if (inRoom_ && cameraOn_ && engine_) engine_->startLocalPreview(true, viewId);
}

void MeetingMediaRoom::setRemoteViewId(const QString& userId, qint64 viewId) {
    // The view id is not part of what the stage draws: only a new member
    // changes the published list.
    const int i = indexOfRemote(userId);
    if (i < 0) {
        remoteViews_.append({userId, viewId, false});
        Q_EMIT remoteViewsChanged();
    } else {
        remoteViews_[i].viewId = viewId;
        // Video that was announced before its view existed starts now. For a member not yet
        // listed, onUserVideoAvailable does it later with the id stored above.
        if (remoteViews_[i].started && engine_) engine_->startRemoteView(userId, RtcStreamType::Big, viewId);
    }
}

void MeetingMediaRoom::toggleCamera() {
    setCameraOn(!cameraOn_);
    if (cameraOn_) {
        // The flag is already on at this point, so setLocalViewId starts the preview once the view
        // exists and the user is in the room.
        if (!localViewId_) {
            print(QStringLiteral("跳过启动本地预览: localViewId 为空，等待视图创建后再启动"));
        } else if (engine_) {
            engine_->startLocalPreview(true, *localViewId_);
        }
    } else if (engine_) {
        engine_->stopLocalPreview();
    }
}

void MeetingMediaRoom::toggleMicrophone() {
    setMicMuted(!micMuted_);
    if (engine_) engine_->muteLocalAudio(micMuted_);
}

// Works in one direction only: it never opens the microphone, and a repeated mute does nothing.
// toggleMicrophone would open a microphone that is already muted.
void MeetingMediaRoom::muteByHost() {
    if (micMuted_) return;
    setMicMuted(true);
    if (engine_) engine_->muteLocalAudio(true);
}

void MeetingMediaRoom::switchCamera() {
    // Counted first because a switch needs a second camera; with 0 or 1 the call ends after a log
    // line.
    const int cameras = devices_->cameraCount();
    if (cameras < 2) {
        print(QStringLiteral("switchCamera 跳过: 桌面端仅枚举到 %1 个摄像头").arg(cameras));
        return;
    }
    if (!engine_) return;
    if (platform::RtcDeviceManager* devices = engine_->getDeviceManager()) {
        devices->switchCamera(!devices->isFrontCamera());
    }
}

void MeetingMediaRoom::setRemoteAudioBlocked(const QString& userId, bool blocked) {
    // The engine is told even when the set already holds this choice; only the signal depends on a
    // real change. The set is kept because onUserAudioAvailable applies it again.
    if (engine_) engine_->muteRemoteAudio(userId, blocked);
    QSet<QString> next = blockedAudio_;
    if (blocked)
        next.insert(userId);
    else
        next.remove(userId);
    if (next != blockedAudio_) {
        blockedAudio_ = std::move(next);
        Q_EMIT blockedAudioChanged();
    }
    print((blocked ? QStringLiteral("屏蔽") : QStringLiteral("恢复")) + QStringLiteral("远端音频: uid=") + userId);
}

// Adds and overwrites, never removes: names already known but absent from the argument stay.
void MeetingMediaRoom::mergeUserNames(const QHash<QString, QString>& names) {
    for (auto it = names.cbegin(); it != names.cend(); ++it) userNames_.insert(it.key(), it.value());
    Q_EMIT userNamesChanged();
    // The tiles carry names, so they must be read again although no view was added or removed.
    Q_EMIT remoteViewsChanged();
    // A share that began before the sharer's name was known gets it now. A name already stored
    // with the share is kept, even if the table has a newer one.
    if (remoteShare_ && !remoteShare_->name && userNames_.contains(remoteShare_->userId)) {
        setRemoteShare(RemoteScreenShare{remoteShare_->userId, userNames_.value(remoteShare_->userId)});
    }
}

// Only adds, so a list that lacks someone the engine reported does not drop him. Empty ids are
// skipped; members leave through onRemoteUserLeaveRoom or clearRoomState.
void MeetingMediaRoom::addMemberIds(const QStringList& ids) {
    QSet<QString> next = memberIds_;
    for (const QString& id : ids) {
        if (!id.isEmpty()) next.insert(id);
    }
    setMembers(std::move(next));
}

void MeetingMediaRoom::startScreenShareView(qint64 viewId, const QString& userId) {
    // The view may be ready only after the share ended or passed to another member. Comparing the
    // id keeps a late view from starting a stream that is no longer the current share.
    if (!engine_ || !remoteShare_ || remoteShare_->userId != userId) return;
    engine_->startRemoteView(userId, RtcStreamType::Sub, viewId);
}

QList<platform::RtcScreenSource> MeetingMediaRoom::listScreenSources() {
    if (!engine_) return {};
    return engine_->getScreenCaptureSources(320, 180);
}

void MeetingMediaRoom::startScreenShare(const platform::RtcScreenSource& source) {
    if (!engine_ || isScreenSharing_) return;
    // The target has to be chosen before the capture starts.
    engine_->selectScreenCaptureTarget(source);
    platform::RtcVideoEncParams params;  // 1280x720 landscape, 15 fps, 1600 kbps, no adaptation
    engine_->startScreenCapture(0, RtcStreamType::Sub, params);
    // Set without waiting for the engine, so a second call is refused at once.
    // onScreenCaptureStarted sets the same value again, which emits nothing.
    setScreenSharing(true);
    print(QStringLiteral("开始屏幕共享 (windows)"));
}

void MeetingMediaRoom::stopScreenShare() {
    if (!engine_ || !isScreenSharing_) return;
    engine_->stopScreenCapture();
    setScreenSharing(false);
    print(QStringLiteral("停止屏幕共享"));
}

// Tells the engine only. Local audio and video are started and stopped separately, by
// startLinkMicMedia and stopLinkMicMedia.
void MeetingMediaRoom::switchRole(platform::RtcRole role) {
    if (engine_) engine_->switchRole(role);
    print(QStringLiteral("角色切换: ") +
          (role == platform::RtcRole::Anchor ? QStringLiteral("anchor") : QStringLiteral("audience")));
}

// For an audience member who starts to speak: afterEnter left him muted, with the camera off and
// no local audio started, so all three are turned round here. Without a local view the preview
// waits for setLocalViewId.
void MeetingMediaRoom::startLinkMicMedia() {
    if (engine_) {
        engine_->muteLocalAudio(false);
        engine_->startLocalAudio(platform::RtcAudioQuality::Speech);
    }
    setMicMuted(false);
    setCameraOn(true);
    if (engine_ && localViewId_) engine_->startLocalPreview(true, *localViewId_);
    print(QStringLiteral("连麦后开启本地音视频"));
}

// The counterpart of startLinkMicMedia. The capture itself is stopped, and the flags follow so
// that the controls show microphone and camera as off.
void MeetingMediaRoom::stopLinkMicMedia() {
    if (engine_) {
        engine_->stopLocalAudio();
        engine_->stopLocalPreview();
    }
    setMicMuted(true);
    setCameraOn(false);
    print(QStringLiteral("连麦结束, 关闭本地音视频"));
}

void MeetingMediaRoom::applyBeauty(const BeautySettings& s) {
    if (!engine_) return;
    EngineBeautyApplier(engine_).applyBeauty(s);
}

void MeetingMediaRoom::onError(int code, const QString& message) {
    print(QStringLiteral("错误: code=%1, msg=%2").arg(code).arg(message));
}

void MeetingMediaRoom::onWarning(int code, const QString& message) {
    print(QStringLiteral("警告: code=%1, msg=%2").arg(code).arg(message));
}

// One number carries two meanings: a negative result is an error code, while zero or more is the
// time taken in milliseconds. So -3301 is a failure and 350 means entered after 350 ms.
void MeetingMediaRoom::onEnterRoom(qint64 result) {
    if (result < 0) {
        print(QStringLiteral("进房失败, errorCode=%1").arg(result));
        Q_EMIT roomEnterFailed(result);
        return;
    }
    setInRoom(true);
    // Starts from the present set, since other members may have been added before this callback.
    // The own id is inserted here because the remote callbacks concern the others.
    QSet<QString> members = memberIds_;
    members.insert(userId_);
    setMembers(std::move(members));
    print(QStringLiteral("进房成功, 耗时=%1ms, 成员=[%2]").arg(result).arg(memberIdList().join(QStringLiteral(", "))));
    spawn(afterEnter(), QStringLiteral("meeting room after enter"));
}

// The second half of entering. roomEntered is emitted last, so its receivers find the media set
// up; it is not emitted at all when the room is left during one of the waits.
QCoro::Task<void> MeetingMediaRoom::afterEnter() {
    QPointer<MeetingMediaRoom> self(this);
    platform::RtcEngine* engine = engine_;
    if (!engine) co_return;
    engine->muteAllRemoteAudio(false);
    if (platform::RtcDeviceManager* devices = engine->getDeviceManager()) {
        devices->setAudioRoute(platform::RtcAudioRoute::Speakerphone);
    }
    // The audience only watches: no local audio is started, and the flags are set to match.
    if (audienceMode_) {
        setCameraOn(false);
        setMicMuted(true);
    } else {
        // The engine keeps a mute across rooms: a host's mute in the last
        // meeting must not silence this one.
        engine->muteLocalAudio(false);
        engine->startLocalAudio(platform::RtcAudioQuality::Speech);
        auto opening = devices_->autoOpenCamera();
        const bool autoOpen = co_await std::move(opening);
        // Each wait needs its own check. The object may be gone, exitRoom may have dropped the
        // engine, or onExitRoom may have cleared inRoom_; a camera started after that would run
        // outside a meeting.
        if (!self || engine_ != engine || !inRoom_) co_return;
        setCameraOn(autoOpen);
        if (autoOpen && localViewId_) engine->startLocalPreview(true, *localViewId_);
        if (!autoOpen) engine->stopLocalPreview();
        print(QStringLiteral("摄像头自动开启=") + boolText(autoOpen));
        auto reading = devices_->savedBeauty();
        const BeautySettings beauty = co_await std::move(reading);
        if (!self || engine_ != engine || !inRoom_) co_return;
        applyBeauty(beauty);
    }
    Q_EMIT roomEntered();
}

// Clears only the in-room flag. Members, tiles and names stay until exitRoom or the next enterRoom
// clears them.
void MeetingMediaRoom::onExitRoom(int reason) {
    setInRoom(false);
    print(QStringLiteral("退出房间: reason=") + roomExitReason(reason));
    Q_EMIT roomExited(reason);
}

void MeetingMediaRoom::onRemoteUserEnterRoom(const QString& userId) {
    QSet<QString> members = memberIds_;
    members.insert(userId);
    setMembers(std::move(members));
    // The tile may exist already, made by setRemoteViewId or onUserVideoAvailable, and must not be
    // added twice. A member gets one even if he never sends video.
    if (indexOfRemote(userId) < 0) {
        remoteViews_.append({userId, std::nullopt, false});
        Q_EMIT remoteViewsChanged();
    }
    print(QStringLiteral("远端用户进房: uid=%1, 成员数=%2").arg(userId).arg(memberIds_.size()));
    Q_EMIT participantJoined(userId);
}

void MeetingMediaRoom::onRemoteUserLeaveRoom(const QString& userId, int reason) {
    QSet<QString> members = memberIds_;
    members.remove(userId);
    setMembers(std::move(members));
    const int i = indexOfRemote(userId);
    if (i >= 0) {
        if (remoteViews_[i].viewId && engine_) engine_->stopRemoteView(userId, RtcStreamType::Big);
        remoteViews_.removeAt(i);
        Q_EMIT remoteViewsChanged();
    }
    // A leaving sharer takes his share with him, and the weak count must not carry over to the
    // next sharer.
    if (remoteShare_ && remoteShare_->userId == userId) {
        if (engine_) engine_->stopRemoteView(userId, RtcStreamType::Sub);
        setRemoteShare(std::nullopt);
        shareWeakCount_ = 0;
    }
    print(QStringLiteral("远端用户离房: uid=%1, 原因=%2, 成员数=%3")
              .arg(userId, platform::remoteLeaveReasonText(reason))
              .arg(memberIds_.size()));
    Q_EMIT participantLeft(userId);
}

void MeetingMediaRoom::onUserVideoAvailable(const QString& userId, bool available) {
    print(QStringLiteral("远端视频: uid=%1, %2").arg(userId, onOff(available)));
    int i = indexOfRemote(userId);
    // The flag is set even without a view id, so that setRemoteViewId can start the stream later.
    // A user not yet listed is added first.
    if (available) {
        if (i < 0) {
            remoteViews_.append({userId, std::nullopt, false});
            i = int(remoteViews_.size()) - 1;
        }
        remoteViews_[i].started = true;
        if (remoteViews_[i].viewId && engine_) {
            engine_->startRemoteView(userId, RtcStreamType::Big, *remoteViews_[i].viewId);
        }
        Q_EMIT remoteViewsChanged();
    } else if (i >= 0) {
        // The tile and its view id stay, so the video can resume in the same view when the camera
        // comes back.
        remoteViews_[i].started = false;
        if (engine_) engine_->stopRemoteView(userId, RtcStreamType::Big);
        Q_EMIT remoteViewsChanged();
    }
}

void MeetingMediaRoom::onUserSubStreamAvailable(const QString& userId, bool available) {
    print(QStringLiteral("远端屏幕分享: uid=%1, %2").arg(userId, onOff(available)));
    if (available) {
        std::optional<QString> name;
        if (userNames_.contains(userId)) name = userNames_.value(userId);
        // There is one share at a time: a new sharer replaces the former one. The stop below
        // therefore counts only when it comes from the current sharer.
        setRemoteShare(RemoteScreenShare{userId, name});
    } else if (remoteShare_ && remoteShare_->userId == userId) {
        if (engine_) engine_->stopRemoteView(userId, RtcStreamType::Sub);
        setRemoteShare(std::nullopt);
    }
}

void MeetingMediaRoom::onUserAudioAvailable(const QString& userId, bool available) {
    print(QStringLiteral("远端音频: uid=%1, %2").arg(userId, onOff(available)));
    if (!available || !engine_) return;
    // A member silenced here stays silent when his audio comes back (a new
    // stream of his starts unmuted in the engine).
    engine_->muteRemoteAudio(userId, blockedAudio_.contains(userId));
}

// Beyond the local quality, this watches for a sharer whose connection has died without his share
// being reported as stopped. The share is dropped after kShareWeakLimit weak reports in a row.
void MeetingMediaRoom::onNetworkQuality(const platform::RtcUserQuality& local,
                                        const QList<platform::RtcUserQuality>& remote) {
    const int index = int(local.quality);
    if (localNetworkQuality_ != index) {
        localNetworkQuality_ = index;
        Q_EMIT localNetworkQualityChanged();
    }
    if (local.quality == RtcQuality::Bad || local.quality == RtcQuality::VBad || local.quality == RtcQuality::Down) {
        print(QStringLiteral("网络质量较差: %1").arg(index));
    }
    if (!remoteShare_) return;
    const QString sharer = remoteShare_->userId;
    for (const platform::RtcUserQuality& q : remote) {
        if (q.userId != sharer || (q.quality != RtcQuality::Down && q.quality != RtcQuality::VBad)) continue;
        ++shareWeakCount_;
        print(QStringLiteral("屏幕共享用户网络差: uid=%1, quality=%2, count=%3")
                  .arg(sharer)
                  .arg(int(q.quality))
                  .arg(shareWeakCount_));
        // Returning here skips the reset at the end, which keeps the count for the next report.
        if (shareWeakCount_ < kShareWeakLimit) return;
        print(QStringLiteral("屏幕共享用户持续断线，清理: uid=") + sharer);
        if (engine_) engine_->stopRemoteView(sharer, RtcStreamType::Sub);
        setRemoteShare(std::nullopt);
        break;
    }
    // Reached when the sharer was not weak in this report, or was missing from it, or his share
    // was just dropped. Weak, weak, good therefore counts 1, 2, 0 while the limit is not reached.
    shareWeakCount_ = 0;
}

void MeetingMediaRoom::onConnectionLost() { print(QStringLiteral("连接断开")); }
void MeetingMediaRoom::onTryToReconnect() { print(QStringLiteral("正在重连...")); }
void MeetingMediaRoom::onConnectionRecovery() { print(QStringLiteral("连接恢复")); }

void MeetingMediaRoom::onScreenCaptureStarted() {
    print(QStringLiteral("屏幕采集已开始"));
    setScreenSharing(true);
}

// Also covers a capture that ended without stopScreenShare; the flag must drop, or
// startScreenShare would refuse the next share.
void MeetingMediaRoom::onScreenCaptureStopped(int reason) {
    print(QStringLiteral("屏幕采集已停止, reason=%1").arg(reason));
    setScreenSharing(false);
}

}  // namespace qv::meetings
