#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "features/meetings/meeting_api_service.h"
#include "features/meetings/meeting_environment.h"

namespace qv::meetings {

class MeetingMediaRoom;
class MeetingState;
class MeetingStatusNotifier;

// The reader of a join answer ("data" of create, join and join-by-code):
// the meeting's fields nested under "meeting" or flat, the credential and
// the application id looked up at the top level first.
struct MeetingJoinAnswer {
    QString id;
    QString code;
    QString title;
    quint32 roomId = 0;
    int type = 0;
    QString creatorId;
    QString userSig;
    quint32 sdkAppId = 0;
    bool isLocked = false;
    static MeetingJoinAnswer read(const QVariantMap& data);
};

// The one meeting session: the road in (a join answer becomes the current
// meeting, its page shows, the page's start enters the media room), the
// room's events, and every road out (own leave, the host's end, a forced
// leave, the server's end, the floating window's hang-up). The room's
// events are handled here, not by a page, so none reaches a page that is
// gone and they still act after the page was reopened from the floating
// window. Every road out runs one reset list, with which each in-room
// service registers. UI thread only.
class MeetingFloating : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPageOpen READ isPageOpen NOTIFY isPageOpenChanged)
public:
    static constexpr qint64 kNamesRetryMs = 2000;

    // Made over the null implementations; the application binds its own.
    static MeetingFloating& instance();
    // The desktop's pages, floating window and toasts, the socket, and the
    // signed-in user the session works through.
    MeetingFloating(std::shared_ptr<MeetingWindows> windows, std::shared_ptr<MeetingSignalling> signalling,
                    std::shared_ptr<MeetingAccount> account, MeetingState* state = nullptr,
                    MeetingStatusNotifier* notifier = nullptr, MeetingMediaRoom* room = nullptr,
                    MeetingApiService api = MeetingApiService(), QObject* parent = nullptr);
    // Over none of them (NoMeetingWindows, NoMeetingSignalling, NoMeetingAccount).
    explicit MeetingFloating(MeetingState* state = nullptr, MeetingStatusNotifier* notifier = nullptr,
                             MeetingMediaRoom* room = nullptr, MeetingApiService api = MeetingApiService(),
                             QObject* parent = nullptr);
    // The process's session is made before the application's wiring runs:
    // the wiring hands it what it works through once, as a constructor
    // would (view tests hand it their fakes, and the null ones back).
    void bind(std::shared_ptr<MeetingWindows> windows, std::shared_ptr<MeetingSignalling> signalling,
              std::shared_ptr<MeetingAccount> account);

    // The current meeting from a join answer; isCreator given after a
    // create, else whether the creator is the stored own user.
    QCoro::Task<void> enterFromJoinAnswer(QVariantMap data, std::optional<bool> isCreator);
    void enterMeeting(const MeetingJoinAnswer& fields, bool isCreator);
    // Non-empty and the stored own user id.
    QCoro::Task<bool> isOwnUserId(QString userId);
    void showMeeting();
    void openPage();
    void closeMeetingPage();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void restoreFromFloating();
    // The room page went (popped by the navigator or closed here).
    void onPageGone();

    // The room page's start-up: enters the media room once per meeting.
    QCoro::Task<void> startRoom();

    QCoro::Task<void> leave();
    // The host's end: true when the server ended it (only then is the
    // meeting marked ended here; the server's event marks it otherwise).
    QCoro::Task<bool> end();
    void forceLeave(const QString& message);
    // The server ended the current meeting.
    QCoro::Task<void> leaveMeeting();
    Q_INVOKABLE void hangUpFromFloating();
    QCoro::Task<void> leaveFromFloating();

    // "meeting_ended" and "ended_meetings_sync".
    void handleMeetingEvent(const QVariantMap& event);

    QCoro::Task<void> refreshParticipantNames();
    QCoro::Task<QHash<QString, QString>> fetchParticipantNames();

    // Runs at every road out, in registration order.
    void registerReset(const QString& name, std::function<void()> reset);
    void toast(const QString& text, MeetingToast kind) const;
    bool sendFrame(const QVariantMap& frame) const { return signalling_->send(frame); }
    bool isOperator() const { return account_->isOperator(); }

    bool isPageOpen() const { return pageOpen_; }
    bool isLeaving() const { return leaving_; }
    MeetingState& state() const { return *state_; }
    MeetingMediaRoom& room() const { return *room_; }
    MeetingStatusNotifier& notifier() const { return *notifier_; }
    const MeetingApiService& api() const { return api_; }

Q_SIGNALS:
    void isPageOpenChanged();

private:
    void runResets();
    void onRoomEnterFailed(qint64 code);
    void onRoomExited(int reason);
    void onParticipantLeft();
    bool isCreator() const;

    MeetingState* state_;
    MeetingStatusNotifier* notifier_;
    MeetingMediaRoom* room_;
    MeetingApiService api_;
    std::shared_ptr<MeetingWindows> windows_;
    std::shared_ptr<MeetingSignalling> signalling_;
    std::shared_ptr<MeetingAccount> account_;
    bool pageOpen_ = false;
    bool leaving_ = false;
    bool roomStarted_ = false;
    QList<QPair<QString, std::function<void()>>> resets_;
    Timer namesRetry_;
};

// A name a wrong character set damaged (UTF-8 bytes read as Latin-1) back
// in its characters; any other name as it came.
QString repairParticipantName(const QString& name);

}  // namespace qv::meetings
