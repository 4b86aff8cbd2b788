/*
 * Two inputs drive one set of lists and one status here: events from the feed, which enter through
 * onMessage, and commands from the panels, which leave through send. Commands change the local
 * state at once, without waiting for an answer from the server. The lists and the inviter change
 * through the small setters, which pair each change with its signal. The status goes through
 * moveStatus, which also switches the media role; reset alone writes it directly.
 */
#include "features/meetings/link_mic_controller.h"

#include <QDebug>

#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {
namespace {

// QVariant's toString would turn a number into text, so the type itself is checked: a meetingId
// sent as the number 42 is malformed here, not "42".
bool isLinkMicText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

}  // namespace

LinkMicController& LinkMicController::instance() {
    // Made on first use and never deleted, so it outlives everything that holds the reference.
    static auto* controller = new LinkMicController();
    return *controller;
}

LinkMicController::LinkMicController(MeetingState* state, MeetingMediaRoom* room, MeetingEventFeed* feed,
                                     QObject* parent)
    : LinkMicController(std::make_shared<NoMeetingSignalling>(), std::make_shared<StoredMeetingPreferences>(), state,
                        room, feed, parent) {}

// A null state, room or feed falls back to the process-wide one. The signalling and the
// preferences have no such fallback and are dereferenced unchecked later, so both must be
// non-null, here and in bind.
LinkMicController::LinkMicController(std::shared_ptr<MeetingSignalling> signalling,
                                     std::shared_ptr<MeetingPreferences> preferences, MeetingState* state,
                                     MeetingMediaRoom* room, MeetingEventFeed* feed, QObject* parent)
    : QObject(parent),
      state_(state ? state : &MeetingState::instance()),
      room_(room ? room : &MeetingMediaRoom::instance()),
      signalling_(std::move(signalling)),
      preferences_(std::move(preferences)) {
    // With this object as the receiver, Qt drops the connection when the controller is destroyed.
    connect(feed ? feed : &MeetingEventFeed::instance(), &MeetingEventFeed::arrived, this,
            &LinkMicController::onMessage);
}

QCoro::Task<void> LinkMicController::loadOwnUserId() {
    QPointer<LinkMicController> self(this);
    // Held for the read: the controller may be handed another socket meanwhile.
    const std::shared_ptr<MeetingSignalling> signalling = signalling_;
    auto reading = signalling->ownUserId();
    const QString own = co_await std::move(reading);
    // The controller can be destroyed while the read is suspended; no member may be touched before
    // this check.
    if (!self) co_return;
    // An empty id is stored as unknown, which lets ownId fall back to the preferences.
    myUserId_ = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
}

QString LinkMicController::preference(const QString& key) const { return preferences_->value(key); }

// The id read through the signalling wins; the stored "userId" stands in until there is one, and
// may itself be empty.
QString LinkMicController::ownId() const { return myUserId_.value_or(preference(QStringLiteral("userId"))); }

bool LinkMicController::isMe(const QString& userId) const {
    const QString own = ownId();
    // An unknown own id matches nobody. Without the first test, an event lacking a user id would
    // compare empty with empty and pass for the local user.
    return !own.isEmpty() && own == userId;
}

QVariantList LinkMicController::requestList() const {
    QVariantList out;
    for (const LinkMicRequest& r : requests_) {
        out.append(QVariantMap{{QStringLiteral("userId"), r.userId},
                               {QStringLiteral("userName"), r.userName},
                               {QStringLiteral("userAvatar"), r.userAvatar}});
    }
    return out;
}

QVariantList LinkMicController::linkedList() const {
    QVariantList out;
    for (const LinkMicUser& u : linked_) {
        out.append(QVariantMap{{QStringLiteral("userId"), u.userId}, {QStringLiteral("userName"), u.userName}});
    }
    return out;
}

// Signals on every call, even for an equal list; callers that may have changed nothing compare
// sizes first.
void LinkMicController::setRequests(QList<LinkMicRequest> next) {
    requests_ = std::move(next);
    Q_EMIT requestsChanged();
}

void LinkMicController::setLinked(QList<LinkMicUser> next) {
    linked_ = std::move(next);
    Q_EMIT linkedUsersChanged();
}

void LinkMicController::setInviter(std::optional<LinkMicUser> inviter) {
    // Clearing what is already clear stays silent, so callers can clear without looking. Setting
    // an inviter signals each time, even for the same one.
    if (!inviter && !inviter_) return;
    inviter_ = std::move(inviter);
    Q_EMIT pendingInviterChanged();
}

void LinkMicController::removeLinked(const QString& userId) {
    QList<LinkMicUser> next;
    for (const LinkMicUser& u : linked_) {
        if (u.userId != userId) next.append(u);
    }
    // Filtering can only shrink the list, so an equal size means the user was not in it and no
    // signal is due.
    if (next.size() != linked_.size()) setLinked(std::move(next));
}

void LinkMicController::appendLinked(const LinkMicUser& user) {
    for (const LinkMicUser& u : linked_) {
        // One entry per user id: a repeated accept or approval keeps the first entry, with its
        // name.
        if (u.userId == user.userId) return;
    }
    QList<LinkMicUser> next = linked_;
    next.append(user);
    setLinked(std::move(next));
}

// Media follows only the edges into and out of linked. Requesting to linked switches to Anchor and
// then starts the media; linked to none switches to Audience and stops it; requesting to none
// touches neither. statusMoved goes out last and on every call, even when the status stays the
// same, whereas statusChanged needs a real change.
void LinkMicController::moveStatus(MyLinkMicStatus status) {
    // Kept because status_ is overwritten before the role decision, which needs both ends of the
    // move.
    const MyLinkMicStatus before = status_;
    if (status != status_) {
        status_ = status;
        Q_EMIT statusChanged();
    }
    const auto& meeting = state_->currentMeeting();
    // Roles exist in live meetings only, and the creator is always on stage.
    if (meeting && meeting->isLive() && !meeting->isCreator && room_) {
        if (status == MyLinkMicStatus::linked && before != MyLinkMicStatus::linked) {
            room_->switchRole(platform::RtcRole::Anchor);
            room_->startLinkMicMedia();
        } else if (status == MyLinkMicStatus::none && before == MyLinkMicStatus::linked) {
            room_->switchRole(platform::RtcRole::Audience);
            room_->stopLinkMicMedia();
        }
    }
    Q_EMIT statusMoved(int(status));
}

// Filters from the outside in: event type, shape of the data, text fields, then the meeting. Only
// an event for the current meeting reaches the actions, and an unknown action falls through
// without effect.
void LinkMicController::onMessage(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("link_mic")) return;
    const QVariant dataValue = event.value(QStringLiteral("data"));
    if (dataValue.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap data = dataValue.toMap();
    const QVariant action = data.value(QStringLiteral("action"));
    const QVariant meetingId = data.value(QStringLiteral("meetingId"));
    if (!isLinkMicText(action) || !isLinkMicText(meetingId)) {
        qWarning().noquote() << QStringLiteral("[LinkMic] malformed link_mic event dropped");
        return;
    }
    const auto& meeting = state_->currentMeeting();
    // The feed may still deliver an event of another meeting; taking it would mix that meeting's
    // users into these lists.
    if (!meeting || meeting->id != meetingId.toString()) return;
    const QString userId = data.value(QStringLiteral("userId")).toString();
    const QString userName = data.value(QStringLiteral("userName")).toString();
    const QString a = action.toString();
    if (a == QLatin1String("request")) {
        for (const LinkMicRequest& r : requests_) {
            // A repeated request neither adds a second row nor announces itself again.
            if (r.userId == userId) return;
        }
        QList<LinkMicRequest> next = requests_;
        next.append({userId, userName, data.value(QStringLiteral("userAvatar")).toString()});
        setRequests(std::move(next));
        Q_EMIT requestReceived(userName);
    } else if (a == QLatin1String("cancel")) {
        QList<LinkMicRequest> next;
        for (const LinkMicRequest& r : requests_) {
            if (r.userId != userId) next.append(r);
        }
        if (next.size() != requests_.size()) setRequests(std::move(next));
    } else if (a == QLatin1String("approved")) {
        // A request withdrawn on this side is no longer an offer to go on
        // stage: an approval racing the withdrawal is not taken.
        if (status_ != MyLinkMicStatus::requesting) return;
        moveStatus(MyLinkMicStatus::linked);
    } else if (a == QLatin1String("rejected")) {
        // As with approvals, a late rejection must not reset a status that has moved on, for
        // example to invited.
        if (status_ != MyLinkMicStatus::requesting) return;
        moveStatus(MyLinkMicStatus::none);
        Q_EMIT requestRejected();
    } else if (a == QLatin1String("invite")) {
        // Someone already on stage keeps his status; an invitation would otherwise replace linked
        // with invited.
        if (status_ == MyLinkMicStatus::linked) return;
        // Set before the status moves, so that handlers of the status signals already find the
        // inviter's name.
        setInviter(LinkMicUser{userId, userName});
        moveStatus(MyLinkMicStatus::invited);
    } else if (a == QLatin1String("accept_invite")) {
        // The invited user may also have had a request waiting; it is settled by his acceptance
        // and must leave the list.
        QList<LinkMicRequest> next;
        for (const LinkMicRequest& r : requests_) {
            if (r.userId != userId) next.append(r);
        }
        if (next.size() != requests_.size()) setRequests(std::move(next));
        appendLinked({userId, userName});
    } else if (a == QLatin1String("ended")) {
        // The event can name the ended link in either field, so both are tried. Removing an id
        // that is not on stage does nothing.
        const QString target = data.value(QStringLiteral("targetUserId")).toString();
        if (!target.isEmpty()) removeLinked(target);
        if (!userId.isEmpty()) removeLinked(userId);
        // Only the link of the local user moves his own status; the host
        // hears of every link that ends.
        if (isMe(target) || isMe(userId)) {
            setInviter(std::nullopt);
            moveStatus(MyLinkMicStatus::none);
        }
    }
}

// Returns false only when there is no current meeting. A frame the signalling does not take is
// logged and still counts as true, so the calling command goes on to change the local state.
bool LinkMicController::send(const QString& action, QVariantMap more) {
    const auto& meeting = state_->currentMeeting();
    if (!meeting) return false;
    // Inserted after the caller's fields: insert replaces an existing key, so these three cannot
    // be overridden by what is in more.
    more.insert(QStringLiteral("type"), QStringLiteral("link_mic"));
    more.insert(QStringLiteral("action"), action);
    more.insert(QStringLiteral("meetingId"), meeting->id);
    if (!signalling_->send(more)) {
        qWarning().noquote() << QStringLiteral("[LinkMic] %1 not sent: no connection").arg(action);
    }
    return true;
}

void LinkMicController::requestLink() {
    const QVariantMap profile{{QStringLiteral("userName"), preference(QStringLiteral("displayName"))},
                              {QStringLiteral("userAvatar"), preference(QStringLiteral("avatar"))}};
    if (!send(QStringLiteral("request"), profile)) return;
    moveStatus(MyLinkMicStatus::requesting);
}

void LinkMicController::acceptInvite() {
    const QVariantMap profile{{QStringLiteral("userName"), preference(QStringLiteral("displayName"))},
                              {QStringLiteral("userAvatar"), preference(QStringLiteral("avatar"))}};
    if (!send(QStringLiteral("accept_invite"), profile)) return;
    setInviter(std::nullopt);
    moveStatus(MyLinkMicStatus::linked);
}

void LinkMicController::approve(const QString& userId) {
    if (!send(QStringLiteral("approve"), {{QStringLiteral("targetUserId"), userId}})) return;
    // The name is known only from the waiting request, so it is picked up in the same pass that
    // drops that request.
    QString name;
    QList<LinkMicRequest> next;
    for (const LinkMicRequest& r : requests_) {
        if (r.userId == userId)
            name = r.userName;
        else
            next.append(r);
    }
    setRequests(std::move(next));
    appendLinked({userId, name});
}

void LinkMicController::reject(const QString& userId) {
    if (!send(QStringLiteral("reject"), {{QStringLiteral("targetUserId"), userId}})) return;
    QList<LinkMicRequest> next;
    for (const LinkMicRequest& r : requests_) {
        if (r.userId != userId) next.append(r);
    }
    setRequests(std::move(next));
}

void LinkMicController::endLink(const QString& userId) {
    // Resolved once, so that the frame and the local removal name the same user.
    const QString target = userId.isEmpty() ? ownId() : userId;
    if (!send(QStringLiteral("end"), {{QStringLiteral("targetUserId"), target}})) return;
    removeLinked(target);
    // The host ending another's link stays where he is.
    if (userId.isEmpty() || isMe(target)) {
        setInviter(std::nullopt);
        moveStatus(MyLinkMicStatus::none);
    }
}

void LinkMicController::cancelRequest() {
    // The host must hear of it, or his list keeps an offer nobody makes.
    send(QStringLiteral("cancel"), {});
    // Runs whatever send returned, so the user is not left requesting when there is no meeting.
    moveStatus(MyLinkMicStatus::none);
}

void LinkMicController::declineInvite() {
    // Must be read before setInviter clears it, since the frame names the inviter as its target.
    const QString inviter = inviter_ ? inviter_->userId : QString();
    send(QStringLiteral("decline_invite"), {{QStringLiteral("targetUserId"), inviter}});
    setInviter(std::nullopt);
    moveStatus(MyLinkMicStatus::none);
}

// Clears the state without going through moveStatus: no role switch, no media stop and no
// statusMoved, only the property signals for what really changed.
void LinkMicController::reset() {
    if (!requests_.isEmpty()) setRequests({});
    if (!linked_.isEmpty()) setLinked({});
    setInviter(std::nullopt);
    if (status_ != MyLinkMicStatus::none) {
        status_ = MyLinkMicStatus::none;
        Q_EMIT statusChanged();
    }
}

}  // namespace qv::meetings
