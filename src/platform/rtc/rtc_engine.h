#pragma once

#include <memory>

#include "platform/rtc/rtc_types.h"

namespace qv::platform {

// What the engine reports. Every callback arrives queued on the UI thread;
// a listener removed from the engine receives nothing more, not even an
// event that was already queued. Room events (from onEnterRoom down to the
// screen-capture events) reach only the listener that entered the room.
class RtcEngineListener {
public:
    virtual ~RtcEngineListener() = default;

    virtual void onError(int /*code*/, const QString& /*message*/) {}
    virtual void onWarning(int /*code*/, const QString& /*message*/) {}
    virtual void onAudioRouteChanged(RtcAudioRoute /*route*/, RtcAudioRoute /*from*/) {}

    // Negative: a failure code; otherwise the milliseconds the entry took.
    virtual void onEnterRoom(qint64 /*result*/) {}
    // 0 own exit, 1 the same user entered elsewhere, 2 the room was dissolved.
    virtual void onExitRoom(int /*reason*/) {}
    virtual void onSwitchRole(int /*code*/, const QString& /*message*/) {}
    virtual void onRemoteUserEnterRoom(const QString& /*userId*/) {}
    // 0 left, 1 timed out, 2 kicked.
    virtual void onRemoteUserLeaveRoom(const QString& /*userId*/, int /*reason*/) {}
    virtual void onUserVideoAvailable(const QString& /*userId*/, bool /*available*/) {}
    virtual void onUserSubStreamAvailable(const QString& /*userId*/, bool /*available*/) {}
    virtual void onUserAudioAvailable(const QString& /*userId*/, bool /*available*/) {}
    virtual void onNetworkQuality(const RtcUserQuality& /*local*/, const QList<RtcUserQuality>& /*remote*/) {}
    virtual void onStatistics(const RtcStatistics& /*statistics*/) {}
    virtual void onConnectionLost() {}
    virtual void onTryToReconnect() {}
    virtual void onConnectionRecovery() {}
    virtual void onScreenCaptureStarted() {}
    virtual void onScreenCaptureStopped(int /*reason*/) {}
};

// The words of the log for onRemoteUserLeaveRoom's reason.
QString remoteLeaveReasonText(int reason);

// Reports plugged and removed devices; installed on a device manager, one at
// a time. A notice is checked against the installed observer when it is
// delivered, so an observer removed meanwhile is never called.
class RtcDeviceObserver {
public:
    virtual ~RtcDeviceObserver() = default;
    virtual void onDeviceChanged(const QString& deviceId, RtcDeviceType type, RtcDeviceState state) = 0;
};

class RtcDeviceManager {
public:
    virtual ~RtcDeviceManager() = default;

    virtual QList<AvDeviceInfo> getDevicesList(RtcDeviceType type) = 0;
    // The empty info when the kind has no current device.
    virtual AvDeviceInfo getCurrentDevice(RtcDeviceType type) = 0;
    // 0, or kInvalidParameter for an id that is not listed.
    virtual int setCurrentDevice(RtcDeviceType type, const QString& deviceId) = 0;
    // nullptr removes the observer.
    virtual void setDeviceObserver(RtcDeviceObserver* observer) = 0;
    virtual RtcDeviceObserver* deviceObserver() const = 0;

    // Linux has no front camera and no earpiece: false and -1 there.
    virtual bool isFrontCamera() = 0;
    // Moves to the next listed camera; -1 with fewer than two.
    virtual int switchCamera(bool frontCamera) = 0;
    virtual int setAudioRoute(RtcAudioRoute route) = 0;
};

class RtcEngine;

// Makes the process's engine when it is first asked for.
class RtcEngineFactory {
public:
    virtual ~RtcEngineFactory() = default;
    // Null when no engine can be made.
    virtual std::unique_ptr<RtcEngine> make() = 0;
};

// No engine: the process before the wiring attached its factory, and tests
// that run without one.
class NoRtcEngineFactory final : public RtcEngineFactory {
public:
    std::unique_ptr<RtcEngine> make() override;
};

// The real-time audio and video engine that calls, meetings and the devices
// page share. Operations return at once; outcomes come back as callbacks.
class RtcEngine {
public:
    virtual ~RtcEngine() = default;

    // The process's engine, made by the attached factory on the first call
    // (never at start-up). Null while the factory makes none.
    static RtcEngine* instance();
    // Handed once by the composition root; tests attach their own, and null
    // goes back to the factory that makes none. Attaching another factory
    // drops an engine made by the old one.
    static void attach(std::shared_ptr<RtcEngineFactory> factory);

    virtual void addListener(RtcEngineListener* listener) = 0;
    virtual void removeListener(RtcEngineListener* listener) = 0;

    // One room at a time: entering another leaves the first, whose listener
    // gets onExitRoom(0). roomListener receives this room's events.
    virtual void enterRoom(const RtcRoomParams& params, RtcScene scene, RtcEngineListener* roomListener) = 0;
    virtual void exitRoom() = 0;
    virtual void switchRole(RtcRole role) = 0;

    virtual void startLocalPreview(bool frontCamera, qint64 viewId) = 0;
    virtual void stopLocalPreview() = 0;
    virtual void startRemoteView(const QString& userId, RtcStreamType stream, qint64 viewId) = 0;
    virtual void stopRemoteView(const QString& userId, RtcStreamType stream) = 0;

    virtual void startLocalAudio(RtcAudioQuality quality) = 0;
    virtual void stopLocalAudio() = 0;
    virtual void muteLocalAudio(bool mute) = 0;
    virtual void muteRemoteAudio(const QString& userId, bool mute) = 0;
    virtual void muteAllRemoteAudio(bool mute) = 0;

    virtual void setBeautyStyle(RtcBeautyStyle style, int beauty, int whiteness, int ruddiness) = 0;

    virtual QList<RtcScreenSource> getScreenCaptureSources(int thumbWidth, int thumbHeight) = 0;
    virtual void selectScreenCaptureTarget(const RtcScreenSource& source) = 0;
    virtual void startScreenCapture(qint64 viewId, RtcStreamType stream, const RtcVideoEncParams& params) = 0;
    virtual void stopScreenCapture() = 0;

    virtual RtcDeviceManager* getDeviceManager() = 0;
};

}  // namespace qv::platform
