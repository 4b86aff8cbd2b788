#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "features/calls/call_environment.h"
#include "platform/rtc/rtc_engine.h"

namespace qv::calls {

// The media room of the one call on the shared real-time engine: enters the
// room the server assigned, starts local audio and the camera preview once
// inside, shows the peer's video, follows the room's events and the audio
// route, and leaves. The call service decides when; this reports back
// through remoteEntered and remoteLeft (the peer left, or the connection
// stayed lost for 8 s). One instance serves every call. UI thread only.
class CallMediaRoom : public QObject, public platform::RtcEngineListener {
    Q_OBJECT
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY micMutedChanged)
    Q_PROPERTY(bool speakerOn READ speakerOn NOTIFY speakerOnChanged)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY cameraOnChanged)
    Q_PROPERTY(bool remoteVideoAvailable READ remoteVideoAvailable NOTIFY remoteVideoAvailableChanged)
    Q_PROPERTY(QString remoteUserId READ remoteUserIdText NOTIFY remoteUserIdChanged)
    Q_PROPERTY(bool roomEntered READ roomEntered NOTIFY roomEnteredChanged)
public:
    static constexpr qint64 kConnectionLostMs = 8000;
    static constexpr qint64 kRouteCheckMs = 800;
    static constexpr qint64 kBluetoothReapplyMs = 250;
    static constexpr qint64 kDecoderRefreshMs = 80;

    // devices: the engine and the saved device choices; console: where the
    // room's diagnostic lines go.
    CallMediaRoom(std::shared_ptr<CallMediaDevices> devices, std::shared_ptr<CallConsole> console,
                  QObject* parent = nullptr);
    ~CallMediaRoom() override;

    // The call service's, handed on when the application hands it its own.
    void bind(std::shared_ptr<CallMediaDevices> devices, std::shared_ptr<CallConsole> console);
    std::function<void()> remoteEntered;
    std::function<void()> remoteLeft;

    // Refused (nothing reaches the engine) without a user id, a room or an
    // application id; joined runs once the engine reports the entry.
    QCoro::Task<void> enterRoom(int callType, QString userId, std::function<void()> joined, quint32 roomId,
                                quint32 sdkAppId, QString userSig);
    void startMediaAfterJoin(int callType);
    QCoro::Task<void> leave();
    void recoverAudio();
    QCoro::Task<void> applyInitialCameraState();

    Q_INVOKABLE void toggleMicrophone();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void onLocalViewCreated(qint64 viewId, int callType);
    Q_INVOKABLE void onRemoteViewCreated(qint64 viewId, const QString& fallbackUserId);
    void setAudioRoute(platform::RtcAudioRoute route);

    bool micMuted() const { return micMuted_; }
    bool speakerOn() const { return speakerOn_; }
    bool cameraOn() const { return cameraOn_; }
    bool remoteVideoAvailable() const { return remoteVideoAvailable_; }
    std::optional<QString> remoteUserId() const { return remoteUserId_; }
    QString remoteUserIdText() const { return remoteUserId_.value_or(QString()); }
    bool roomEntered() const { return roomEntered_; }
    QSet<QString> members() const { return members_; }
    platform::RtcAudioRoute currentRoute() const { return currentRoute_; }

    // Engine events.
    void onError(int code, const QString& message) override;
    void onWarning(int code, const QString& message) override;
    void onAudioRouteChanged(platform::RtcAudioRoute route, platform::RtcAudioRoute from) override;
    void onEnterRoom(qint64 result) override;
    void onRemoteUserEnterRoom(const QString& userId) override;
    void onRemoteUserLeaveRoom(const QString& userId, int reason) override;
    void onUserVideoAvailable(const QString& userId, bool available) override;
    void onUserAudioAvailable(const QString& userId, bool available) override;
    void onNetworkQuality(const platform::RtcUserQuality& local,
                          const QList<platform::RtcUserQuality>& remote) override;
    void onStatistics(const platform::RtcStatistics& statistics) override;
    void onConnectionLost() override;
    void onTryToReconnect() override;
    void onConnectionRecovery() override;

Q_SIGNALS:
    void micMutedChanged();
    void speakerOnChanged();
    void cameraOnChanged();
    void remoteVideoAvailableChanged();
    void remoteUserIdChanged();
    void roomEnteredChanged();

private:
    void print(const QString& line) const;
    void setMicMuted(bool on);
    void setSpeakerOn(bool on);
    void setCameraOn(bool on);
    void setRemoteVideoAvailable(bool on);
    void setRemoteUserId(std::optional<QString> id);
    void setRoomEntered(bool on);
    platform::RtcAudioRoute preferredNonSpeakerRoute() const;
    void scheduleRouteCheck();
    // Mutes the user's audio and unmutes it a moment later, which makes the
    // engine rebuild that peer's decoding.
    void refreshDecoder(const QString& userId);
    QString membersText() const;

    std::shared_ptr<CallMediaDevices> devices_;
    std::shared_ptr<CallConsole> console_;
    platform::RtcEngine* engine_ = nullptr;
    bool listening_ = false;
    bool roomEntered_ = false;
    std::optional<qint64> localViewId_;
    std::optional<qint64> remoteViewId_;
    bool micMuted_ = false;
    bool speakerOn_ = true;
    bool cameraOn_ = true;
    bool remoteVideoAvailable_ = false;
    std::optional<QString> remoteUserId_;
    std::optional<QString> remoteVideoUser_;
    QSet<QString> members_;
    QHash<QString, platform::RtcQuality> quality_;
    quint32 roomId_ = 0;
    QString userId_;
    int callType_ = 0;
    std::function<void()> joined_;
    bool headsetConnected_ = false;
    platform::RtcAudioRoute currentRoute_ = platform::RtcAudioRoute::Speakerphone;
    platform::RtcAudioRoute lastNonSpeakerRoute_ = platform::RtcAudioRoute::Earpiece;
    bool speakerWanted_ = true;
    bool routeCheckPending_ = false;
    bool bluetoothReapplied_ = false;
    Timer connectionLostTimer_;
    Timer routeCheckTimer_;
    QList<std::shared_ptr<Timer>> delayed_;  // bluetooth re-apply, decoder refreshes
};

}  // namespace qv::calls
