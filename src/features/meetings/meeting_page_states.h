#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_api_service.h"
#include "platform/rtc/rtc_types.h"

namespace qv::meetings {

class MeetingFloating;

// "HH:mm" today, "昨天 HH:mm" yesterday, "M/d HH:mm" any other day (no
// year); "" for 0. Days are calendar days in local time.
QString formatMeetingCardTime(qint64 createdAtMs, const QDateTime& now);
// Minutes (not capped at 59) and seconds, two digits each.
QString formatMeetingDuration(qint64 seconds);
// The stage's columns for a window width and a tile count.
int meetingGridColumns(qreal width, int tiles);
// What the screen-share picker offers: every screen (the main one marked),
// then at most ten windows that are neither minimised nor unnamed.
struct MeetingShareChoice {
    QString label;
    platform::RtcScreenSource source;
};
QList<MeetingShareChoice> meetingShareChoices(const QList<platform::RtcScreenSource>& sources);
// The password dialogs' checks: the answer, or the error text to show.
struct MeetingPasswordCheck {
    std::optional<QString> answer;
    QString errorText;
};
MeetingPasswordCheck checkSetupPassword(bool enabled, const QString& text);
MeetingPasswordCheck checkPromptPassword(const QString& text);

// The lock of the meeting, one per room page: locks or unlocks on request,
// one request at a time.
class MeetingLockController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit MeetingLockController(MeetingApiService api = MeetingApiService(), QObject* parent = nullptr);
    void setLocked(bool locked);
    // Nothing on success, else the text to show.
    QCoro::Task<std::optional<QString>> toggle(QString meetingId);
    // The chip's confirmed change, with its toast unless the page went.
    Q_INVOKABLE void confirmChange(const QString& meetingId);
    bool isLocked() const { return locked_; }
    bool busy() const { return busy_; }

Q_SIGNALS:
    void isLockedChanged();
    void busyChanged();

private:
    void setBusy(bool busy);
    QCoro::Task<void> confirm(QString meetingId);
    MeetingApiService api_;
    bool locked_ = false;
    bool busy_ = false;
};

// The password loop of a join: "32001" and "32002" ask for a password
// (the second says the last one was wrong) and repeat the same join with
// it; a cancelled prompt ends the join.
class MeetingJoinPrompt : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The view answers a prompt with one of these.
    Q_INVOKABLE void providePassword(const QString& password);
    Q_INVOKABLE void cancelPassword() { retry_ = nullptr; }

Q_SIGNALS:
    void passwordPromptRequested(bool passwordWasWrong);

protected:
    // True when the refusal was a password one (the prompt is asked).
    bool askPasswordFor(const ApiResultMap& answer, std::function<void(QString)> retry);

private:
    std::function<void(QString)> retry_;
};

class MeetingLobbyPageState : public qv::meetings::MeetingJoinPrompt {
    Q_OBJECT
    Q_PROPERTY(QVariantList history READ history NOTIFY historyChanged)
    Q_PROPERTY(bool loadingHistory READ loadingHistory NOTIFY loadingHistoryChanged)
    Q_PROPERTY(bool joining READ joining NOTIFY joiningChanged)
public:
    explicit MeetingLobbyPageState(MeetingFloating* session = nullptr, QObject* parent = nullptr);

    Q_INVOKABLE void loadHistory();
    Q_INVOKABLE void joinByCode(const QString& code);
    Q_INVOKABLE void joinHistoryItem(int index);
    // The first step of creating: false (with the warning) for a user who
    // is not an operator.
    Q_INVOKABLE bool mayCreate() const;
    Q_INVOKABLE void createMeeting(const QString& title, int type, const QString& password);

    QCoro::Task<void> loadHistoryTask();
    QCoro::Task<void> joinByCodeTask(QString code, QString password);
    QCoro::Task<void> joinItemTask(QString id, QString password);
    QCoro::Task<void> createTask(QString title, int type, QString password);

    QVariantList history() const { return history_; }
    bool loadingHistory() const { return loadingHistory_; }
    bool joining() const { return joining_; }

Q_SIGNALS:
    void historyChanged();
    void loadingHistoryChanged();
    void joiningChanged();

private:
    QCoro::Task<void> onJoinAnswer(ApiResultMap answer, std::function<void(QString)> retry);
    MeetingFloating* session_;
    QVariantList history_;
    bool loadingHistory_ = false;
    bool joining_ = false;
};

// The bubble of a meeting invitation (content type 16).
class MeetingInvitationCardState : public qv::meetings::MeetingJoinPrompt {
    Q_OBJECT
    Q_PROPERTY(bool ended READ ended NOTIFY endedChanged)
    Q_PROPERTY(QString meetingId READ meetingId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(QString inviteLine READ inviteLine CONSTANT)
public:
    MeetingInvitationCardState(const QString& content, const QString& senderName, MeetingFloating* session = nullptr,
                               QObject* parent = nullptr);
    Q_INVOKABLE void tap();
    QCoro::Task<void> poll();
    QCoro::Task<void> joinTask(QString password);

    bool ended() const { return ended_; }
    QString meetingId() const { return meetingId_; }
    QString title() const { return title_; }
    QString code() const { return code_; }
    QString inviteLine() const { return inviteLine_; }

Q_SIGNALS:
    void endedChanged();

private:
    void setEnded();
    MeetingFloating* session_;
    QString meetingId_;
    QString title_;
    QString rawTitle_;
    QString code_;
    QString inviteLine_;
    bool ended_ = false;
    QMetaObject::Connection endedSubscription_;
};

// Whether the host has muted the user's microphone: while it has, the room
// page's microphone button does nothing.
class MicrophoneLock {
public:
    virtual ~MicrophoneLock() = default;
    virtual bool microphoneLocked() = 0;
};

// A room page no controls have bound yet (and the tests of the page alone):
// the microphone is never locked.
class NoMicrophoneLock final : public MicrophoneLock {
public:
    bool microphoneLocked() override { return false; }
};

// The room page of the current meeting: its roles and texts, the toolbar's
// verbs and the roads out, all through the meeting session.
class MeetingRoomPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasMeeting READ hasMeeting CONSTANT)
    Q_PROPERTY(QString meetingId READ meetingId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(bool isLive READ isLive CONSTANT)
    Q_PROPERTY(bool isCreator READ isCreator CONSTANT)
    Q_PROPERTY(bool isAudience READ isAudience CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged)
    Q_PROPERTY(bool pageMicOn READ pageMicOn NOTIFY pageMicOnChanged)
    Q_PROPERTY(bool pageCameraOn READ pageCameraOn NOTIFY pageCameraOnChanged)
    Q_PROPERTY(bool isLeaving READ isLeaving NOTIFY isLeavingChanged)
    Q_PROPERTY(qv::meetings::MeetingLockController* lock READ lock CONSTANT)
public:
    explicit MeetingRoomPageState(MeetingFloating* session = nullptr, QObject* parent = nullptr);

    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void toggleCamera();
    // Sharing: stops; otherwise asks the view to pick among the choices.
    Q_INVOKABLE void toggleScreenShare();
    Q_INVOKABLE void startShareAt(int index);
    // A participant leaves at once; the creator is asked first.
    Q_INVOKABLE void leaveOrEnd();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void end();
    Q_INVOKABLE void minimize();
    // The conversation the picker chose (its map); an empty id sends nothing.
    Q_INVOKABLE void shareTo(const QVariantMap& conversation);
    // The microphone as a host's mute or a link-mic move leaves it.
    void setPageMicOn(bool on);
    // The host's mute, handed once by the room controls that bind the page
    // (the page is the view's, out of their hands).
    void attach(std::shared_ptr<MicrophoneLock> lock) { micLock_ = std::move(lock); }

    bool hasMeeting() const { return !meetingId_.isEmpty(); }
    QString meetingId() const { return meetingId_; }
    QString title() const { return title_; }
    QString code() const { return code_; }
    bool isLive() const { return type_ == 1; }
    bool isCreator() const { return creator_; }
    bool isAudience() const { return isLive() && !creator_; }
    QString countText() const;
    QString durationText() const;
    bool pageMicOn() const { return pageMicOn_; }
    bool pageCameraOn() const { return pageCameraOn_; }
    bool isLeaving() const { return leaving_; }
    MeetingLockController* lock() const { return lock_; }

Q_SIGNALS:
    void countTextChanged();
    void durationTextChanged();
    void pageMicOnChanged();
    void pageCameraOnChanged();
    void isLeavingChanged();
    void hostActionsRequested();
    // [{label}] in the order of the picker.
    void screenSourcesReady(const QVariantList& choices);

private:
    void setLeaving();
    MeetingFloating* session_;
    MeetingLockController* lock_;
    QString meetingId_;
    QString title_;
    QString code_;
    int type_ = 0;
    bool creator_ = false;
    bool pageMicOn_ = true;
    bool pageCameraOn_ = false;
    bool leaving_ = false;
    QList<MeetingShareChoice> choices_;
    std::shared_ptr<MicrophoneLock> micLock_ = std::make_shared<NoMicrophoneLock>();
};

}  // namespace qv::meetings
