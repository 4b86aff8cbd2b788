#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/base/clock.h"

namespace qv::meetings {

enum class MeetingStatus { idle, joining, active, ended };

// The meeting this client is in, as the join answer described it. The
// credential and the application id are secrets of the media room: they are
// never logged (describe() leaves them out).
struct MeetingInfo {
    QString id;
    QString code;
    QString title;
    quint32 roomId = 0;
    int type = 0;
    bool isCreator = false;
    QString userSig;
    quint32 sdkAppId = 0;
    bool isLocked = false;

    bool isLive() const { return type == 1; }
    QString describe() const;
};

// The one meeting of this client: what it is, how far it got, whether it is
// shown as the floating window and how long it has been running. UI thread.
class MeetingState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(bool isMinimized READ isMinimized NOTIFY isMinimizedChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY durationSecondsChanged)
    Q_PROPERTY(bool hasMeeting READ hasMeeting NOTIFY currentMeetingChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentMeetingChanged)
public:
    static MeetingState& instance();
    using QObject::QObject;

    void enterMeeting(const MeetingInfo& info);
    void setActive();
    void reset();
    void setMinimized(bool minimized);

    MeetingStatus status() const { return status_; }
    int statusValue() const { return int(status_); }
    bool isActive() const { return status_ == MeetingStatus::active; }
    const std::optional<MeetingInfo>& currentMeeting() const { return current_; }
    bool hasMeeting() const { return current_.has_value(); }
    QString title() const { return current_ ? current_->title : QString(); }
    bool isMinimized() const { return minimized_; }
    int durationSeconds() const { return duration_; }

Q_SIGNALS:
    void statusChanged();
    void currentMeetingChanged();
    void isMinimizedChanged();
    void durationSecondsChanged();

private:
    MeetingStatus status_ = MeetingStatus::idle;
    std::optional<MeetingInfo> current_;
    bool minimized_ = false;
    int duration_ = 0;
    Timer tick_;
};

// The meetings known to have ended, fed by the server's events and by the
// client's own checks; it only grows during the process. Cards ask it, and
// the time each meeting's status was last asked of the server.
class MeetingStatusNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollWindowMs = 5 * 60 * 1000;
    static MeetingStatusNotifier& instance();
    using QObject::QObject;

    void markEnded(const QString& meetingId);
    void markEndedBatch(const QStringList& ids);
    bool isMeetingEnded(const QString& meetingId) const { return ended_.contains(meetingId); }
    void markStatusPolled(const QString& meetingId);
    bool wasPolledRecently(const QString& meetingId) const;

Q_SIGNALS:
    // Once per id, when it first enters the set.
    void meetingEnded(const QString& meetingId);

private:
    QSet<QString> ended_;
    QHash<QString, qint64> polledAt_;
};

}  // namespace qv::meetings
