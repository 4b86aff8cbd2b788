#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <atomic>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/rtc/gst_rtc_device_manager.h"
#include "platform/rtc/rtc_engine.h"
#include "platform/rtc/rtc_listener_hub.h"

class QTimer;
class QWebSocket;

namespace qv::platform {

class RtcReceiveStream;
class RtcSendStream;

// The engine over GStreamer: the chosen microphone and camera (or the test
// sources) encoded as Opus and VP8, sent as RTP over UDP to the room relay,
// whose control socket announces members and streams; each remote member's
// streams are decoded and handed to the video view of its view id.
class GstreamerRtcEngine : public QObject, public RtcEngine {
    Q_OBJECT
public:
    struct Options {
        // The relay's control socket, "ws://host:port/rtc"; when empty, asked
        // of relayUrlSource at each entry (the node can change between rooms).
        QString relayUrl;
        std::function<QString()> relayUrlSource;
        RtcTestSources test = RtcTestSources::fromEnvironment();
        // The console print ("[RTC] ..."); qDebug when unset. Never given a
        // credential.
        std::function<void(const QString&)> print;
        // Where decoded pictures go, by view id; RtcVideoSinks when unset.
        // A client that loads the engine as a plugin library passes its own
        // registry's, which the library's copy is not.
        std::function<bool(qint64 viewId, const RtcVideoFrame& frame)> deliverFrame;
        // The camera stream's picture and rate.
        RtcVideoEncParams camera{320, 180, 15, 300};
        int enterTimeoutMs = 5000;
        // No answer to the keep-alive pings this long: the connection is lost.
        int silenceMs = 1500;
    };

    explicit GstreamerRtcEngine(Options options, QObject* parent = nullptr);
    ~GstreamerRtcEngine() override;

    void setRelayUrl(const QString& url) { options_.relayUrl = url; }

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
    RtcDeviceManager* getDeviceManager() override { return devices_; }

    // The root mean square (0..1) of a remote member's last decoded audio.
    double remoteAudioLevel(const QString& userId) const;

private:
    struct Remote;
    void print(const QString& text) const;
    void onControl(const QString& text);
    void onEntered(const QJsonObject& frame);
    void receiveLoop();
    void onDatagram(const char* data, qsizetype size);
    void startStream(const QString& userId, quint64 serial, quint8 kind);
    void onQualityTick();
    void onPingTick();
    void leaveRoom(int reason, bool tellRelay);
    void sendControl(const QJsonObject& frame);
    void sendStreams();
    void sendPacket(quint8 kind, const char* rtp, qsizetype size);
    void restartAudio();
    void releaseHeapWhenIdle();
    void restartVideo();
    void addRemote(const QString& userId, quint32 index);
    void removeRemote(const QString& userId);
    void deliverFrame(const QString& userId, quint8 kind, quint64 serial, const RtcVideoFrame& frame);
    void showFrame(qint64 viewId, const RtcVideoFrame& frame);
    Remote* remoteByIndex(quint32 index) const;

    Options options_;
    RtcListenerHub hub_;
    GstRtcDeviceManager* devices_ = nullptr;

    // Room.
    RtcRoomParams params_;
    bool joining_ = false;
    bool inRoom_ = false;
    QElapsedTimer enterClock_;
    QWebSocket* control_ = nullptr;
    int socketFd_ = -1;
    int wakeFd_ = -1;  // tells the receiving thread to stop
    std::thread receiver_;
    // Held by the receiving thread for each packet; by the UI thread while
    // it adds or takes away a member or a stream, or reads the counts.
    std::mutex receiveMutex_;
    std::atomic<quint32> relayHost_{0};
    std::atomic<quint16> relayUdpPort_{0};
    std::atomic<quint32> token_{0};
    std::atomic<bool> sending_{false};
    std::atomic<quint16> sequence_[3] = {0, 0, 0};
    QTimer* enterTimer_ = nullptr;
    QTimer* qualityTimer_ = nullptr;
    QTimer* pingTimer_ = nullptr;
    qint64 lastPongMs_ = 0;
    bool connectionLost_ = false;
    int uplinkLoss_ = 0;
    qint64 sentBytes_ = 0;
    std::atomic<qint64> receivedBytes_{0};

    // Local media.
    bool audioWanted_ = false;
    bool audioMuted_ = false;
    bool previewWanted_ = false;
    qint64 previewView_ = 0;
    bool screenWanted_ = false;
    qint64 screenView_ = 0;
    RtcVideoEncParams screenParams_;
    RtcScreenSource screenTarget_;
    int beauty_[3] = {0, 0, 0};
    bool allRemoteMuted_ = false;
    std::unique_ptr<RtcSendStream> audio_;
    std::unique_ptr<RtcSendStream> video_;
    std::unique_ptr<RtcSendStream> screen_;

    QHash<QString, Remote*> remotes_;
    quint64 nextSerial_ = 1;
    bool heapReleasePending_ = false;
};

}  // namespace qv::platform
