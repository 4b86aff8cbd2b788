#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "features/calls/call_environment.h"
#include "features/calls/call_media_room.h"
#include "features/calls/call_types.h"

namespace qv::calls {

// The single owner of the client's one call (voice or video, with one
// peer): its state, the signalling with the server, every timer of the
// call, the media room, the end with its call record, and the call page
// and floating window. The server arbitrates; this follows its signals and
// bounds every wait with its own timers. UI thread only.
class CallService : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::calls::CallState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString stateName READ stateNameText NOTIFY stateChanged)
    Q_PROPERTY(bool minimised READ minimised NOTIFY minimisedChanged)
    Q_PROPERTY(QString endText READ endTextOrEmpty NOTIFY endTextChanged)
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString floatingStatusText READ floatingStatusText NOTIFY floatingStatusChanged)
    Q_PROPERTY(bool ringing READ ringing NOTIFY stateChanged)
    Q_PROPERTY(bool inCall READ inCall NOTIFY stateChanged)
    Q_PROPERTY(QString peerName READ peerName NOTIFY callDataChanged)
    Q_PROPERTY(QString peerAvatar READ peerAvatar NOTIFY callDataChanged)
    Q_PROPERTY(int callType READ callType NOTIFY callDataChanged)
    Q_PROPERTY(bool video READ video NOTIFY callDataChanged)
    Q_PROPERTY(qv::calls::CallMediaRoom* media READ media CONSTANT)
public:
    static constexpr qint64 kRingMs = 58000;
    static constexpr qint64 kAcceptMs = 5000;
    static constexpr qint64 kConnectMs = 15000;
    static constexpr qint64 kKeepAliveMs = 15000;
    static constexpr qint64 kEndedCloseMs = 1500;
    static constexpr qint64 kEndedWatchdogMs = 3500;
    static constexpr qint64 kHangupResendMs = 5000;

    // Made with the null implementations; the application binds its own
    // before the boot step attaches it.
    static CallService& instance();

    // The socket, the store, the desktop's windows, the engine and its
    // devices, and the console the call works through.
    CallService(std::shared_ptr<CallSignalling> signalling, std::shared_ptr<CallRecordStore> records,
                std::shared_ptr<CallWindows> windows, std::shared_ptr<CallMediaDevices> devices,
                std::shared_ptr<CallConsole> console, QObject* parent = nullptr);
    // Over none of them (NoCallSignalling, ...).
    explicit CallService(QObject* parent = nullptr);
    ~CallService() override;
    // The process's service is made before the application's wiring runs:
    // the wiring hands it what it works through once, as a constructor
    // would (the view tests hand the process's service their fakes, and the
    // null implementations back once done).
    void bind(std::shared_ptr<CallSignalling> signalling, std::shared_ptr<CallRecordStore> records,
              std::shared_ptr<CallWindows> windows, std::shared_ptr<CallMediaDevices> devices,
              std::shared_ptr<CallConsole> console);

    // The boot step: the media room's callbacks, the own ids, and a check
    // for an invitation that rang before this client was up.
    void attach();

    Q_INVOKABLE void startCall(const QString& peerId, int callType, const QString& peerName, const QString& peerAvatar);
    Q_INVOKABLE void acceptIncoming();
    Q_INVOKABLE void rejectIncoming();
    Q_INVOKABLE void hangup();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void restoreFromFloating();
    void endCall(CallEndReason reason);

    // Inbound: the socket's call events and its auth-success signal; the
    // application becoming active again; the call page leaving the navigator.
    void onCallEvent(const QVariantMap& event);
    void onAuthSuccess();
    void onAppResumed();
    void onPageGone();

    CallState state() const { return state_; }
    QString stateNameText() const { return callStateName(state_); }
    bool minimised() const { return minimised_; }
    std::optional<QString> endText() const { return endText_; }
    QString endTextOrEmpty() const { return endText_.value_or(QString()); }
    int duration() const { return duration_; }
    QString durationText() const;
    QString statusText() const;
    QString floatingStatusText() const;
    // Where the floating window settles when let go: against the nearer
    // side of the window, 8 px in.
    Q_INVOKABLE static int floatingSnapX(int x, int barWidth, int windowWidth);
    bool ringing() const;
    bool inCall() const;
    QString peerName() const { return peerName_; }
    QString peerAvatar() const { return peerAvatar_; }
    QString peerId() const { return peerId_; }
    int callType() const { return callType_; }
    bool video() const { return isVideoCall(callType_); }
    std::optional<qint64> roomId() const { return roomId_; }
    bool pageOnStack() const { return pageOnStack_; }
    bool holdsMediaEngine() const { return callHoldsMediaEngine(state_); }
    CallMediaRoom* media() { return &media_; }

Q_SIGNALS:
    void stateChanged();
    void minimisedChanged();
    void endTextChanged();
    void durationChanged();
    void callDataChanged();
    void floatingStatusChanged();

private:
    QCoro::Task<void> startCallTask(QString peerId, int callType, QString peerName, QString peerAvatar);
    QCoro::Task<void> acceptTask();
    QCoro::Task<void> incomingTask(QVariantMap data);
    // Answers true when an invitation needs no new call: one without a room
    // while a call runs, the accepted one again, or a duplicate.
    bool answeredWithoutNewCall(const QVariantMap& data, std::optional<qint64> frameRoom);
    // The invitation's room, caller and credentials become the call's.
    void adoptInvitation(const QVariantMap& data, std::optional<qint64> frameRoom, std::optional<qint64> frameType);
    QCoro::Task<void> enterRoomTask();
    QCoro::Task<void> guardedEnd();
    QCoro::Task<void> endSequence();
    QCoro::Task<void> saveRecordTask(CallEndReason reason, int duration);
    QCoro::Task<void> forceResetToIdle(QString reason);
    QCoro::Task<QString> restoreUserId();

    void onInviteAck(const QVariantMap& data);
    void onCallAccepted(const QVariantMap& data);
    void onAcceptRejected(const QVariantMap& data);
    void onEndEvent(const QVariantMap& data, CallEndReason reason, const QString& type);
    void onMyCallState(const QVariantMap& data);
    void onRemoteEntered();
    void cancelOutgoing();
    void sendAccept();
    void startAcceptTimer();
    void startConnecting();
    void finishEnded();
    void returnToIdle(bool closePage);
    void pushCallPage();
    void closeCallPage();
    void clearCallData();
    void stopCallTimers();
    bool isStale(const QVariantMap& data) const;
    void send(const QString& type, QVariantMap fields = {});
    QVariant roomIdValue() const;
    void print(const QString& line) const;
    void connectFloatingStatus();
    void setState(CallState state);
    void setMinimised(bool on);
    void setEndText(std::optional<QString> text);
    void setDuration(int seconds);
    void setWakeLock(bool on);
    bool authenticated() const { return signalling_->isAuthenticated(); }

    std::shared_ptr<CallSignalling> signalling_;
    std::shared_ptr<CallRecordStore> records_;
    std::shared_ptr<CallWindows> windows_;
    std::shared_ptr<CallMediaDevices> devices_;
    std::shared_ptr<CallConsole> console_;
    CallMediaRoom media_;
    CallState state_ = CallState::Idle;
    bool minimised_ = false;
    std::optional<QString> endText_;
    int duration_ = 0;

    std::optional<qint64> roomId_;
    std::optional<qint64> settingUpRoom_;  // an invitation waiting for its camera state
    QString userSig_;
    std::optional<qint64> sdkAppId_;
    QString peerId_;
    QString callerId_;
    QString peerName_;
    QString peerAvatar_;
    int callType_ = 0;
    QString myUserId_;
    QString deviceId_;
    CallEndReason pendingReason_ = CallEndReason::None;
    bool endInFlight_ = false;
    bool startInFlight_ = false;  // a startCall is between its checks and outgoing
    bool pageOnStack_ = false;
    bool floatingShown_ = false;
    int acceptRetry_ = 0;

    Timer ringTimer_;
    Timer acceptTimer_;
    Timer connectTimer_;
    Timer durationTicker_;
    Timer keepAlive_;
    Timer endedClose_;
    Timer endedWatchdog_;
    Timer hangupResendBound_;
    // One-shot waits for the next auth-success signal.
    std::function<void()> hangupResend_;
    std::function<void()> acceptResend_;
};

}  // namespace qv::calls
