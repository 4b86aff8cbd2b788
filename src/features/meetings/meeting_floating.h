#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "features/meetings/meeting_api_service.h"

namespace qv::meetings {

class MeetingMediaRoom;
class MeetingState;
class MeetingStatusNotifier;

enum class MeetingToast { info = 0, success = 1, warning = 2, error = 3 };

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

    struct Hooks {
        // Pushes the room page on the root navigator; false without one.
        std::function<bool()> pushPage;
        // Removes the room page (and what was pushed above it).
        std::function<void()> popPage;
        // Puts the floating window over every page; false when it could not.
        std::function<bool()> showOverlay;
        std::function<void()> removeOverlay;
        std::function<void(const QString&, MeetingToast)> toast;
        // The stored own user id ("" when none).
        std::function<QCoro::Task<QString>()> ownUserId;
        // Sends a frame on the socket; false when it could not leave now.
        std::function<bool(const QVariantMap&)> sendFrame;
        // The signed-in user's info says "isOperator" true.
        std::function<bool()> isOperator;
    };

    static MeetingFloating& instance();
    explicit MeetingFloating(MeetingState* state = nullptr, MeetingStatusNotifier* notifier = nullptr,
                             MeetingMediaRoom* room = nullptr, MeetingApiService api = MeetingApiService(),
                             QObject* parent = nullptr);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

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
    bool sendFrame(const QVariantMap& frame) const { return hooks_.sendFrame && hooks_.sendFrame(frame); }
    bool isOperator() const { return hooks_.isOperator && hooks_.isOperator(); }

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
    Hooks hooks_;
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
