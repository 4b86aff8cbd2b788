/*
 * Holds the client's current meeting with its status and running time, and separately the set of
 * meetings known to have ended. A meeting goes through enterMeeting(), then setActive(), which
 * starts the one-second tick, and reset() brings everything back to idle. Setters store the new
 * value before they emit, so a slot reads the new state.
 */
#include "features/meetings/meeting_state.h"

#include <QDebug>

namespace qv::meetings {

QString MeetingInfo::describe() const {
    return QStringLiteral("id=%1 code=%2 roomId=%3 type=%4 isCreator=%5 isLocked=%6")
        .arg(id, code)
        .arg(roomId)
        .arg(type)
        .arg(isCreator ? QStringLiteral("true") : QStringLiteral("false"),
             isLocked ? QStringLiteral("true") : QStringLiteral("false"));
}

MeetingState& MeetingState::instance() {
    // Never deleted, so no destructor runs at process exit while other objects may still hold a
    // reference.
    static auto* state = new MeetingState();
    return *state;
}

void MeetingState::enterMeeting(const MeetingInfo& info) {
    // The meeting is replaced before the status moves, so a statusChanged slot already sees the
    // new one. The running time is not touched; only reset() zeroes it.
    current_ = info;
    Q_EMIT currentMeetingChanged();
    if (status_ != MeetingStatus::joining) {
        status_ = MeetingStatus::joining;
        Q_EMIT statusChanged();
    }
    qDebug().noquote() << QStringLiteral("[MeetingState] enterMeeting: ") + info.describe();
}

void MeetingState::setActive() {
    // Only a joining meeting can become active; a call while idle or already active has no effect.
    if (status_ != MeetingStatus::joining) return;
    status_ = MeetingStatus::active;
    Q_EMIT statusChanged();
    if (!tick_.active()) {
        tick_ = Clock::instance().repeating(1000, [this] {
            ++duration_;
            Q_EMIT durationSecondsChanged();
        });
    }
    qDebug().noquote() << QStringLiteral("[MeetingState] setActive: ") + (current_ ? current_->id : QString());
}

void MeetingState::reset() {
    // Stopped first, so that no tick adds a second to the cleared duration.
    tick_.cancel();
    // Remembered before the clearing, so that a reset without a meeting does not emit
    // currentMeetingChanged.
    const bool hadMeeting = current_.has_value();
    current_.reset();
    if (status_ != MeetingStatus::idle) {
        status_ = MeetingStatus::idle;
        Q_EMIT statusChanged();
    }
    if (hadMeeting) Q_EMIT currentMeetingChanged();
    setMinimized(false);
    if (duration_ != 0) {
        duration_ = 0;
        Q_EMIT durationSecondsChanged();
    }
    qDebug().noquote() << QStringLiteral("[MeetingState] reset");
}

void MeetingState::setMinimized(bool minimized) {
    if (minimized_ == minimized) return;
    minimized_ = minimized;
    Q_EMIT isMinimizedChanged();
}

MeetingStatusNotifier& MeetingStatusNotifier::instance() {
    static auto* notifier = new MeetingStatusNotifier();
    return *notifier;
}

void MeetingStatusNotifier::markEnded(const QString& meetingId) {
    if (ended_.contains(meetingId)) return;
    // Inserted before the signal: a slot that asks isMeetingEnded() gets true, and one that calls
    // markEnded() again returns at once.
    ended_.insert(meetingId);
    qDebug().noquote() << QStringLiteral("[MeetingStatusNotifier] meeting ended: ") + meetingId;
    Q_EMIT meetingEnded(meetingId);
}

void MeetingStatusNotifier::markEndedBatch(const QStringList& ids) {
    // Each id passes the duplicate check by itself: a, b, a with b already known emits once, for
    // a.
    for (const QString& id : ids) markEnded(id);
}

void MeetingStatusNotifier::markStatusPolled(const QString& meetingId) {
    polledAt_.insert(meetingId, Clock::instance().nowMs());
}

bool MeetingStatusNotifier::wasPolledRecently(const QString& meetingId) const {
    const auto it = polledAt_.constFind(meetingId);
    // An id that was never polled does not count as recent.
    if (it == polledAt_.cend()) return false;
    // Whole minutes: 4:59 is recent, 5:00 is not.
    return Clock::instance().nowMs() - *it < kPollWindowMs;
}

}  // namespace qv::meetings
