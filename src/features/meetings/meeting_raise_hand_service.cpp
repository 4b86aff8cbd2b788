/*
 * Keeps the list of raised hands for the current meeting and a flag for the user's own hand, both
 * driven by "raise_hand" frames. The request methods only send frames; the local list changes when
 * a frame arrives at onMessage(), not when the request is made. start() must run first, as it
 * reads the user's own id and subscribes to the channel. attachTo() registers reset() with the
 * session, which empties the state.
 */
#include "features/meetings/meeting_raise_hand_service.h"

#include <QPointer>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_frame_channel.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {

MeetingRaiseHandService& MeetingRaiseHandService::instance() {
    // Allocated once and never deleted, so the service is not torn down during static destruction
    // at exit.
    static auto* service = new MeetingRaiseHandService();
    return *service;
}

MeetingRaiseHandService::MeetingRaiseHandService(MeetingFrameChannel* channel, MeetingState* state, QObject* parent)
    : QObject(parent),
      channel_(channel ? channel : &MeetingFrameChannel::instance()),
      state_(state ? state : &MeetingState::instance()) {}

void MeetingRaiseHandService::attachTo(MeetingFloating& session) {
    // The session keeps the callback without owning the service, so the QPointer turns a reset
    // after the service's destruction into a no-op.
    QPointer<MeetingRaiseHandService> self(this);
    session.registerReset(QStringLiteral("meeting raise hand"), [self] {
        if (self) self->reset();
    });
}

void MeetingRaiseHandService::startLater() { spawn(start(), QStringLiteral("meeting raise hand start")); }

QCoro::Task<void> MeetingRaiseHandService::start() {
    QPointer<MeetingRaiseHandService> self(this);
    auto reading = channel_->ownUserId();
    const std::optional<QString> own = co_await std::move(reading);
    if (!self) co_return;
    myUserId_ = own;
    // Dropping the earlier connection first lets start() run again without each frame being
    // handled twice. On the first run the connection is empty and disconnecting it does nothing.
    disconnect(subscription_);
    subscription_ = connect(channel_, &MeetingFrameChannel::frameArrived, this, &MeetingRaiseHandService::onMessage);
    updateMyHand();
}

void MeetingRaiseHandService::raiseHand(const QString& meetingId) {
    channel_->send({{QStringLiteral("type"), QStringLiteral("raise_hand")},
                    {QStringLiteral("meetingId"), meetingId},
                    {QStringLiteral("action"), QStringLiteral("raise")},
                    {QStringLiteral("userName"), QString()}});
}

void MeetingRaiseHandService::lowerHand(const QString& meetingId) {
    channel_->send({{QStringLiteral("type"), QStringLiteral("raise_hand")},
                    {QStringLiteral("meetingId"), meetingId},
                    {QStringLiteral("action"), QStringLiteral("lower")}});
}

void MeetingRaiseHandService::allowSpeak(const QString& meetingId, const QString& userId) {
    channel_->send({{QStringLiteral("type"), QStringLiteral("raise_hand")},
                    {QStringLiteral("meetingId"), meetingId},
                    {QStringLiteral("action"), QStringLiteral("allow")},
                    {QStringLiteral("targetUserId"), userId}});
}

void MeetingRaiseHandService::reset() {
    // Whether anything was raised is noted before clearing, so an already empty list sends no
    // signal. The own flag is cleared directly because updateMyHand() does nothing while the
    // user's id is unknown.
    const bool had = !raised_.isEmpty();
    raised_.clear();
    names_.clear();
    if (had) Q_EMIT raisedUsersChanged();
    if (myHandRaised_) {
        myHandRaised_ = false;
        Q_EMIT myHandRaisedChanged();
    }
}

void MeetingRaiseHandService::onMessage(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("raise_hand")) return;
    // A hand belongs to the meeting the user is in: with none, a late frame
    // of the last one must not raise a hand in the next.
    if (!state_->hasMeeting()) return;
    MeetingFrameReader r(event);
    const QString userId = r.text("userId");
    const QString action = r.text("action");
    const QString userName = r.text("userName");
    // Checked once after the three reads, so one bad field drops the whole frame before any state
    // changes.
    if (r.malformed()) {
        debugConsolePrint(QStringLiteral("[MeetingRaiseHandService] 丢弃格式错误的举手消息"));
        return;
    }
    if (userId.isEmpty() || action.isEmpty()) return;
    if (action == QLatin1String("raise")) {
        // A repeated raise keeps the hand's first place in the queue and its first name. In the
        // same way, lowering a hand that is not up returns without a signal.
        if (raised_.contains(userId)) return;
        raised_.append(userId);
        names_.insert(userId, userName);
    } else if (action == QLatin1String("lower") || action == QLatin1String("allow")) {
        if (!raised_.contains(userId)) return;
        raised_.removeAll(userId);
        names_.remove(userId);
    } else {
        return;
    }
    Q_EMIT raisedUsersChanged();
    updateMyHand();
}

// Lists hands in the order they were raised. A user without a name is labelled by id, so id 42
// shows as "用户 42".
QVariantList MeetingRaiseHandService::raisedList() const {
    QVariantList list;
    for (const QString& id : raised_) {
        const QString name = names_.value(id);
        list.append(QVariantMap{{QStringLiteral("userId"), id},
                                {QStringLiteral("label"), name.isEmpty() ? QStringLiteral("用户 ") + id : name}});
    }
    return list;
}

// Derives the own flag from the list and signals only a real change, so other users' hands do not
// trigger myHandRaisedChanged.
void MeetingRaiseHandService::updateMyHand() {
    if (!myUserId_) return;
    const bool raised = raised_.contains(*myUserId_);
    if (raised == myHandRaised_) return;
    myHandRaised_ = raised;
    Q_EMIT myHandRaisedChanged();
}

}  // namespace qv::meetings
