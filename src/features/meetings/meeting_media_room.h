#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/beauty_settings.h"
#include "features/meetings/meeting_environment.h"
#include "platform/rtc/rtc_engine.h"

namespace qv::meetings {

// One remote member's camera as the stage knows it: the view showing it
// (once the tile made one) and whether his stream is available.
struct MeetingRemoteViewState {
    QString userId;
    std::optional<qint64> viewId;
    bool started = false;
};

// A participant's name as tiles and sheets show it: his known name, else
// "用户" and the last four characters of his id.
QString meetingParticipantDisplayName(const QHash<QString, QString>& names, const QString& userId);

// The media room of the one meeting on the shared real-time engine: enters
// with the role the meeting type gives, publishes microphone, camera and
// screen, shows remote cameras and a remote screen on the views the stage
// makes, keeps the members and their names, and reports the room's events
// as signals for the meeting session. While a one-to-one call holds the
// engine, leaving only takes this room's listener off it. UI thread only.
class MeetingMediaRoom : public QObject, public platform::RtcEngineListener, public BeautyApplier {
    Q_OBJECT
    Q_PROPERTY(bool inRoom READ inRoom NOTIFY inRoomChanged)
    Q_PROPERTY(bool audienceMode READ audienceMode NOTIFY inRoomChanged)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY micMutedChanged)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY cameraOnChanged)
    Q_PROPERTY(bool isScreenSharing READ isScreenSharing NOTIFY isScreenSharingChanged)
    Q_PROPERTY(int localNetworkQuality READ localNetworkQuality NOTIFY localNetworkQualityChanged)
    Q_PROPERTY(QStringList memberIds READ memberIdList NOTIFY memberIdsChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY memberIdsChanged)
    // [{userId, started, name, displayName}] in the order the members came.
    Q_PROPERTY(QVariantList remoteTiles READ remoteTiles NOTIFY remoteViewsChanged)
    Q_PROPERTY(QString remoteShareUserId READ remoteShareUserId NOTIFY remoteScreenShareChanged)
    Q_PROPERTY(QString remoteShareLabel READ remoteShareLabel NOTIFY remoteScreenShareChanged)
    // The users silenced on this device only, sorted.
    Q_PROPERTY(QStringList blockedAudioUsers READ blockedAudioUserList NOTIFY blockedAudioChanged)
public:
    static constexpr int kShareWeakLimit = 3;

    struct RemoteScreenShare {
        QString userId;
        std::optional<QString> name;
    };

    // Made with the null implementations; the application binds its own.
    static MeetingMediaRoom& instance();
    // The engine and devices the room is entered with, and its console.
    MeetingMediaRoom(std::shared_ptr<MeetingRoomDevices> devices, std::shared_ptr<MeetingConsole> console,
                     QObject* parent = nullptr);
    // Over none of them (NoMeetingRoomDevices, QtLogMeetingConsole).
    explicit MeetingMediaRoom(QObject* parent = nullptr);
    ~MeetingMediaRoom() override;
    // The process's room is made before the application's wiring runs: the
    // wiring hands it what it works through once, as a constructor would
    // (view tests hand it their fakes, and the null implementations back).
    void bind(std::shared_ptr<MeetingRoomDevices> devices, std::shared_ptr<MeetingConsole> console);

    QCoro::Task<void> enterRoom(bool isAnchor, bool isLive, quint32 roomId, quint32 sdkAppId, QString userId,
                                QString userSig);
    void exitRoom();

    Q_INVOKABLE void setLocalViewId(qint64 viewId);
    Q_INVOKABLE void setRemoteViewId(const QString& userId, qint64 viewId);
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleMicrophone();
    void muteByHost();
    Q_INVOKABLE void switchCamera();
    void setRemoteAudioBlocked(const QString& userId, bool blocked);
    void mergeUserNames(const QHash<QString, QString>& names);
    Q_INVOKABLE void startScreenShareView(qint64 viewId, const QString& userId);
    QList<platform::RtcScreenSource> listScreenSources();
    void startScreenShare(const platform::RtcScreenSource& source);
    Q_INVOKABLE void stopScreenShare();
    void switchRole(platform::RtcRole role);
    // On stage after a link-mic approval: microphone and camera on.
    void startLinkMicMedia();
    // Back in the audience: nothing of the own is captured any more.
    void stopLinkMicMedia();
    void applyBeauty(const BeautySettings& settings) override;
    // Adds ids the server lists as present (the room may not have told yet).
    void addMemberIds(const QStringList& ids);

    bool inRoom() const { return inRoom_; }
    bool audienceMode() const { return audienceMode_; }
    bool micMuted() const { return micMuted_; }
    bool cameraOn() const { return cameraOn_; }
    bool isScreenSharing() const { return isScreenSharing_; }
    int localNetworkQuality() const { return localNetworkQuality_; }
    int shareWeakCount() const { return shareWeakCount_; }
    const QSet<QString>& memberIds() const { return memberIds_; }
    QStringList memberIdList() const;
    int memberCount() const { return int(memberIds_.size()); }
    const QList<MeetingRemoteViewState>& remoteViews() const { return remoteViews_; }
    QVariantList remoteTiles() const;
    const QHash<QString, QString>& userNames() const { return userNames_; }
    const std::optional<RemoteScreenShare>& remoteScreenShare() const { return remoteShare_; }
    QString remoteShareUserId() const { return remoteShare_ ? remoteShare_->userId : QString(); }
    QString remoteShareLabel() const;
    std::optional<qint64> localViewId() const { return localViewId_; }
    QSet<QString> blockedAudioUserIds() const { return blockedAudio_; }
    QStringList blockedAudioUserList() const;
    platform::RtcEngine* engine() const { return engine_; }

    // Engine events.
    void onError(int code, const QString& message) override;
    void onWarning(int code, const QString& message) override;
    void onEnterRoom(qint64 result) override;
    void onExitRoom(int reason) override;
    void onRemoteUserEnterRoom(const QString& userId) override;
    void onRemoteUserLeaveRoom(const QString& userId, int reason) override;
    void onUserVideoAvailable(const QString& userId, bool available) override;
    void onUserSubStreamAvailable(const QString& userId, bool available) override;
    void onUserAudioAvailable(const QString& userId, bool available) override;
    void onNetworkQuality(const platform::RtcUserQuality& local,
                          const QList<platform::RtcUserQuality>& remote) override;
    void onConnectionLost() override;
    void onTryToReconnect() override;
    void onConnectionRecovery() override;
    void onScreenCaptureStarted() override;
    void onScreenCaptureStopped(int reason) override;

Q_SIGNALS:
    void inRoomChanged();
    void micMutedChanged();
    void cameraOnChanged();
    void isScreenSharingChanged();
    void localNetworkQualityChanged();
    void memberIdsChanged();
    void remoteViewsChanged();
    void remoteScreenShareChanged();
    void userNamesChanged();
    void blockedAudioChanged();
    // For the meeting session.
    void roomEntered();
    void roomEnterFailed(qint64 code);
    void roomExited(int reason);
    void participantJoined(const QString& userId);
    void participantLeft(const QString& userId);

private:
    void print(const QString& line) const;
    QCoro::Task<void> afterEnter();
    void setInRoom(bool on);
    void setMicMuted(bool on);
    void setCameraOn(bool on);
    void setScreenSharing(bool on);
    void setMembers(QSet<QString> members);
    void setRemoteShare(std::optional<RemoteScreenShare> share);
    int indexOfRemote(const QString& userId) const;
    void clearRoomState();

    std::shared_ptr<MeetingRoomDevices> devices_;
    std::shared_ptr<MeetingConsole> console_;
    platform::RtcEngine* engine_ = nullptr;
    bool listening_ = false;
    QString userId_;
    bool inRoom_ = false;
    bool audienceMode_ = false;
    int shareWeakCount_ = 0;
    std::optional<qint64> localViewId_;
    QList<MeetingRemoteViewState> remoteViews_;
    QHash<QString, QString> userNames_;
    QSet<QString> memberIds_;
    bool micMuted_ = false;
    QSet<QString> blockedAudio_;
    bool cameraOn_ = true;
    std::optional<RemoteScreenShare> remoteShare_;
    int localNetworkQuality_ = 0;
    bool isScreenSharing_ = false;
};

}  // namespace qv::meetings
