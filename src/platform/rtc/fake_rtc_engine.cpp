/*
 * Stands in for a real engine by logging the operations it receives and answering from values a
 * test has set. The device manager writes into the engine's own log, so device and engine calls
 * appear in one order. Entering a room only marks it as entered; its result is queued when
 * fireEnterRoom is called, whereas leaving or replacing a room queues the exit notice at once.
 * Callbacks travel through the hub that engine and device manager share.
 */
#include "platform/rtc/fake_rtc_engine.h"

#include <QMetaObject>

namespace qv::platform {

namespace {
// The enum value is both the slot in the three-entry arrays and the number written to the log, so
// it must be 0, 1 or 2.
int index(RtcDeviceType type) { return static_cast<int>(type); }
}  // namespace

void FakeRtcDeviceManager::setDevices(RtcDeviceType type, QList<AvDeviceInfo> devices) {
    devices_[index(type)] = std::move(devices);
}

void FakeRtcDeviceManager::setCurrent(RtcDeviceType type, const QString& deviceId) { current_[index(type)] = deviceId; }

// The hub is the context object of the queued call: Qt runs the notice on the hub's thread and
// drops it if the hub is destroyed first. The lambda keeps this, so the manager must still exist
// when a notice is delivered.
void FakeRtcDeviceManager::notifyDeviceChange(const QString& deviceId, RtcDeviceType type, RtcDeviceState state) {
    // Checked at delivery: an observer removed (and perhaps freed) after the
    // notice was queued must not be reached.
    QMetaObject::invokeMethod(
        hub_,
        [this, deviceId, type, state] {
            if (observer_) {
                observer_->onDeviceChanged(deviceId, type, state);
            }
        },
        Qt::QueuedConnection);
}

QList<AvDeviceInfo> FakeRtcDeviceManager::getDevicesList(RtcDeviceType type) {
    log_->append({QStringLiteral("getDevicesList"), {index(type)}});
    return devices_[index(type)];
}

AvDeviceInfo FakeRtcDeviceManager::getCurrentDevice(RtcDeviceType type) {
    log_->append({QStringLiteral("getCurrentDevice"), {index(type)}});
    for (const AvDeviceInfo& d : devices_[index(type)]) {
        if (d.id == current_[index(type)]) {
            return d;
        }
    }
    // A current id missing from the list still comes back, with its other field empty; with no
    // current device set, both are empty.
    return {current_[index(type)], {}};
}

// Accepts any id and answers 0, whether or not the list holds it.
int FakeRtcDeviceManager::setCurrentDevice(RtcDeviceType type, const QString& deviceId) {
    log_->append({QStringLiteral("setCurrentDevice"), {index(type), deviceId}});
    current_[index(type)] = deviceId;
    return 0;
}

void FakeRtcDeviceManager::setDeviceObserver(RtcDeviceObserver* observer) {
    // The log keeps true for an installed observer and false for a removed one, not the pointer.
    log_->append({QStringLiteral("setDeviceObserver"), {observer != nullptr}});
    observer_ = observer;
}

bool FakeRtcDeviceManager::isFrontCamera() {
    log_->append({QStringLiteral("isFrontCamera"), {}});
    return false;
}

// Refuses whatever the camera list holds, and leaves the current camera unchanged.
int FakeRtcDeviceManager::switchCamera(bool frontCamera) {
    log_->append({QStringLiteral("switchCamera"), {frontCamera}});
    return -1;
}

// The earpiece is refused with -1 and other routes get 0; the route is only logged, and no route
// change is reported.
int FakeRtcDeviceManager::setAudioRoute(RtcAudioRoute route) {
    log_->append({QStringLiteral("setAudioRoute"), {static_cast<int>(route)}});
    return route == RtcAudioRoute::Earpiece ? -1 : 0;
}

// Keep log_ and hub_ declared before devices_, which holds their addresses: they are then built
// before it and destroyed after it.
FakeRtcEngine::FakeRtcEngine() : devices_(&log_, &hub_) {}
FakeRtcEngine::~FakeRtcEngine() = default;

QStringList FakeRtcEngine::operationNames() const {
    QStringList names;
    for (const RtcOperation& op : log_) {
        names << op.name;
    }
    return names;
}

void FakeRtcEngine::record(const QString& name, QVariantList args) { log_.append({name, std::move(args)}); }

// Needs enterRoom first, since that sets the room listener. The result does not touch inRoom_:
// after a negative one the room still counts as entered until exitRoom.
void FakeRtcEngine::fireEnterRoom(qint64 result) {
    hub_.postToRoom([result](RtcEngineListener& l) { l.onEnterRoom(result); });
}

void FakeRtcEngine::addListener(RtcEngineListener* listener) {
    record(QStringLiteral("addListener"));
    hub_.add(listener);
}

void FakeRtcEngine::removeListener(RtcEngineListener* listener) {
    record(QStringLiteral("removeListener"));
    hub_.remove(listener);
}

void FakeRtcEngine::enterRoom(const RtcRoomParams& params, RtcScene scene, RtcEngineListener* roomListener) {
    // The credential is left out of the log like everywhere else.
    record(QStringLiteral("enterRoom"),
           {params.userId, params.roomId, static_cast<int>(params.role), static_cast<int>(scene)});
    // Entering room B with another listener while in A queues an exit notice for A's listener.
    // This comes before setRoomListener because postToRoom names no recipient and relies on the
    // one currently set. Re-entering with the same listener queues nothing.
    if (inRoom_ && hub_.roomListener() && hub_.roomListener() != roomListener) {
        hub_.postToRoom([](RtcEngineListener& l) { l.onExitRoom(0); });
    }
    hub_.setRoomListener(roomListener);
    inRoom_ = true;
}

void FakeRtcEngine::exitRoom() {
    record(QStringLiteral("exitRoom"));
    // Outside a room the call is logged but no notice is queued, so a second exitRoom stays
    // silent. The notice must be posted before the listener is cleared below.
    if (inRoom_) {
        hub_.postToRoom([](RtcEngineListener& l) { l.onExitRoom(0); });
    }
    inRoom_ = false;
    hub_.setRoomListener(nullptr);
}

// This and the following media operations only leave a log entry, with enums stored as integers; a
// test fires any callback it expects from them.
void FakeRtcEngine::switchRole(RtcRole role) { record(QStringLiteral("switchRole"), {static_cast<int>(role)}); }
void FakeRtcEngine::startLocalPreview(bool frontCamera, qint64 viewId) {
    record(QStringLiteral("startLocalPreview"), {frontCamera, viewId});
}
void FakeRtcEngine::stopLocalPreview() { record(QStringLiteral("stopLocalPreview")); }
void FakeRtcEngine::startRemoteView(const QString& userId, RtcStreamType stream, qint64 viewId) {
    record(QStringLiteral("startRemoteView"), {userId, static_cast<int>(stream), viewId});
}
void FakeRtcEngine::stopRemoteView(const QString& userId, RtcStreamType stream) {
    record(QStringLiteral("stopRemoteView"), {userId, static_cast<int>(stream)});
}
void FakeRtcEngine::startLocalAudio(RtcAudioQuality quality) {
    record(QStringLiteral("startLocalAudio"), {static_cast<int>(quality)});
}
void FakeRtcEngine::stopLocalAudio() { record(QStringLiteral("stopLocalAudio")); }
void FakeRtcEngine::muteLocalAudio(bool mute) { record(QStringLiteral("muteLocalAudio"), {mute}); }
void FakeRtcEngine::muteRemoteAudio(const QString& userId, bool mute) {
    record(QStringLiteral("muteRemoteAudio"), {userId, mute});
}
void FakeRtcEngine::muteAllRemoteAudio(bool mute) { record(QStringLiteral("muteAllRemoteAudio"), {mute}); }
void FakeRtcEngine::setBeautyStyle(RtcBeautyStyle style, int beauty, int whiteness, int ruddiness) {
    record(QStringLiteral("setBeautyStyle"), {static_cast<int>(style), beauty, whiteness, ruddiness});
}
// The thumbnail size reaches only the log; the answer is whatever the test put in screenSources.
QList<RtcScreenSource> FakeRtcEngine::getScreenCaptureSources(int thumbWidth, int thumbHeight) {
    record(QStringLiteral("getScreenCaptureSources"), {thumbWidth, thumbHeight});
    return screenSources;
}
void FakeRtcEngine::selectScreenCaptureTarget(const RtcScreenSource& source) {
    record(QStringLiteral("selectScreenCaptureTarget"), {source.id});
}
void FakeRtcEngine::startScreenCapture(qint64 viewId, RtcStreamType stream, const RtcVideoEncParams& params) {
    record(QStringLiteral("startScreenCapture"),
           {viewId, static_cast<int>(stream), params.width, params.height, params.fps, params.bitrateKbps});
}
void FakeRtcEngine::stopScreenCapture() { record(QStringLiteral("stopScreenCapture")); }
// Not logged, unlike the other overrides. The engine keeps ownership, so callers must not delete
// the pointer.
RtcDeviceManager* FakeRtcEngine::getDeviceManager() { return &devices_; }

}  // namespace qv::platform
