#pragma once

#include <QVariantList>

#include "platform/rtc/rtc_engine.h"
#include "platform/rtc/rtc_listener_hub.h"

namespace qv::platform {

// One operation as the fake received it.
struct RtcOperation {
    QString name;
    QVariantList args;
};

// A device manager whose lists, current devices and answers a test sets.
class FakeRtcDeviceManager : public RtcDeviceManager {
public:
    explicit FakeRtcDeviceManager(QList<RtcOperation>* log, RtcListenerHub* hub) : log_(log), hub_(hub) {}

    void setDevices(RtcDeviceType type, QList<AvDeviceInfo> devices);
    // Sets the current device without logging an operation (what the
    // system chose on its own).
    void setCurrent(RtcDeviceType type, const QString& deviceId);
    // Queues a change notice; it reaches the observer installed at delivery.
    void notifyDeviceChange(const QString& deviceId, RtcDeviceType type, RtcDeviceState state);

    QList<AvDeviceInfo> getDevicesList(RtcDeviceType type) override;
    AvDeviceInfo getCurrentDevice(RtcDeviceType type) override;
    int setCurrentDevice(RtcDeviceType type, const QString& deviceId) override;
    void setDeviceObserver(RtcDeviceObserver* observer) override;
    RtcDeviceObserver* deviceObserver() const override { return observer_; }
    bool isFrontCamera() override;
    int switchCamera(bool frontCamera) override;
    int setAudioRoute(RtcAudioRoute route) override;

private:
    QList<RtcOperation>* log_;
    RtcListenerHub* hub_;
    QList<AvDeviceInfo> devices_[3];
    QString current_[3];
    RtcDeviceObserver* observer_ = nullptr;
};

// The engine of the logic tests: it records every operation (name and
// arguments, in order) and delivers nothing on its own; a test fires the
// callbacks it needs, which travel the same queued road as the real
// engine's.
class FakeRtcEngine : public RtcEngine {
public:
    FakeRtcEngine();
    ~FakeRtcEngine() override;

    const QList<RtcOperation>& operations() const { return log_; }
    QStringList operationNames() const;
    void clearOperations() { log_.clear(); }
    FakeRtcDeviceManager& devices() { return devices_; }
    RtcListenerHub& hub() { return hub_; }

    // Queue a callback to the room's listener or to every listener.
    void fireRoomEvent(RtcListenerHub::Event event) { hub_.postToRoom(std::move(event)); }
    void fireEvent(RtcListenerHub::Event event) { hub_.postToAll(std::move(event)); }
    // What a relay would answer to the last enterRoom.
    void fireEnterRoom(qint64 result);

    bool inRoom() const { return inRoom_; }

    void addListener(RtcEngineListener* listener) override;
    void removeListener(RtcEngineListener* listener) override;
    void enterRoom(const RtcRoomParams& params, RtcScene scene, RtcEngineListener* roomListener) override;
    void exitRoom() override;
    void switchRole(RtcRole role) override;
    void startLocalPreview(bool frontCamera, qint64 viewId) override;
    void stopLocalPreview() override;
    void startRemoteView(const QString& userId, RtcStreamType stream, qint64 viewId) override;
    void stopRemoteView(const QString& userId, RtcStreamType stream) override;
    void startLocalAudio(RtcAudioQuality quality) override;
    void stopLocalAudio() override;
    void muteLocalAudio(bool mute) override;
    void muteRemoteAudio(const QString& userId, bool mute) override;
    void muteAllRemoteAudio(bool mute) override;
    void setBeautyStyle(RtcBeautyStyle style, int beauty, int whiteness, int ruddiness) override;
    QList<RtcScreenSource> getScreenCaptureSources(int thumbWidth, int thumbHeight) override;
    void selectScreenCaptureTarget(const RtcScreenSource& source) override;
    void startScreenCapture(qint64 viewId, RtcStreamType stream, const RtcVideoEncParams& params) override;
    void stopScreenCapture() override;
    RtcDeviceManager* getDeviceManager() override;

    QList<RtcScreenSource> screenSources;

private:
    void record(const QString& name, QVariantList args = {});

    QList<RtcOperation> log_;
    RtcListenerHub hub_;
    FakeRtcDeviceManager devices_;
    bool inRoom_ = false;
};

}  // namespace qv::platform
