/*
 * Turns inbound "mute_control" events into mute state for the current meeting and enforces it on
 * the local user's devices. An event from the feed passes the type and meeting checks in
 * onMuteControl, is parsed by readMuteFrame into a MuteFrame, and then goes to applyMuteAll or
 * applyMuteUser. Both update the shared flags and sets before they emit mutesChanged and a notice.
 * Commands go the other way through send, which changes no state here. Attach must have supplied
 * the room and the own id before a mute can reach the devices or be matched to the local user.
 */
#include "features/meetings/meeting_mute_control.h"

#include <QDebug>
#include <algorithm>
#include <array>

#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {
namespace {

// The order of the own and the meeting-wide states.
const char* const kMuteTypeNames[4] = {"audio", "text", "camera", "screen_share"};

bool isMuteText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// A value of another type counts as absent and is not converted, so a numeric id never matches a
// user.
std::optional<QString> muteTextOrAbsent(const QVariant& v) {
    if (!isMuteText(v)) return std::nullopt;
    return v.toString();
}

}  // namespace

// Allocated once and never deleted, so its destructor does not run at process exit.
MeetingMuteControl& MeetingMuteControl::instance() {
    static auto* control = new MeetingMuteControl();
    return *control;
}

MeetingMuteControl::MeetingMuteControl(MeetingState* state, MeetingEventFeed* feed, QObject* parent)
    : MeetingMuteControl(std::make_shared<NoMeetingSignalling>(), state, feed, parent) {}

MeetingMuteControl::MeetingMuteControl(std::shared_ptr<MeetingSignalling> signalling, MeetingState* state,
                                       MeetingEventFeed* feed, QObject* parent)
    : QObject(parent), state_(state ? state : &MeetingState::instance()), signalling_(std::move(signalling)) {
    connect(feed ? feed : &MeetingEventFeed::instance(), &MeetingEventFeed::arrived, this,
            &MeetingMuteControl::onMuteControl);
}

// The room is set before the suspension, so frames arriving during the read already act on it,
// while isMe still uses the previous id. An empty id is stored as none, which makes isMe false for
// everybody.
QCoro::Task<void> MeetingMuteControl::attach(MeetingMediaRoom* room) {
    QPointer<MeetingMuteControl> self(this);
    room_ = room;
    // Held for the read: the control may be handed another socket meanwhile.
    const std::shared_ptr<MeetingSignalling> signalling = signalling_;
    auto reading = signalling->ownUserId();
    const QString own = co_await std::move(reading);
    // The control may be destroyed while the read is suspended, and no member may be touched then.
    if (!self) co_return;
    myUserId_ = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
}

// Sorted because a QSet has no stable order, which would otherwise show in the list the property
// gives.
QStringList MeetingMuteControl::audioMutedUserList() const {
    QStringList ids(audioMuted_.cbegin(), audioMuted_.cend());
    std::sort(ids.begin(), ids.end());
    return ids;
}

void MeetingMuteControl::setAudioMuted(QSet<QString> next) {
    if (next == audioMuted_) return;
    audioMuted_ = std::move(next);
    Q_EMIT audioMutedUsersChanged();
}

void MeetingMuteControl::emitNotice(MuteAction action, bool byMe) { Q_EMIT notice(action, byMe); }

// A mute_control frame as read. covered: audio, text, camera, screen
// share; without a list of types the frame covers audio only.
struct MeetingMuteControl::MuteFrame {
    QString action;
    std::array<bool, 4> covered = {true, false, false, false};
    // None when the frame carries no list, which spares nobody, just as an empty list does.
    std::optional<QStringList> immune;
    bool byMe = false;
    QString operatorName;
    std::optional<QString> target;
};

// Types are checked before anything is used, so a malformed frame is dropped whole and never half
// applied. A missing or null list is not malformed.
std::optional<MeetingMuteControl::MuteFrame> MeetingMuteControl::readMuteFrame(const QVariantMap& event) const {
    MuteFrame frame;
    const QVariant actionValue = event.value(QStringLiteral("action"));
    const QVariant typesValue = event.value(QStringLiteral("muteTypes"));
    const QVariant immuneValue = event.value(QStringLiteral("immuneUsers"));
    const bool typesMalformed = event.contains(QStringLiteral("muteTypes")) && !typesValue.isNull() &&
                                typesValue.typeId() != QMetaType::QVariantList;
    bool immuneMalformed = event.contains(QStringLiteral("immuneUsers")) && !immuneValue.isNull() &&
                           immuneValue.typeId() != QMetaType::QVariantList;
    if (!immuneMalformed && immuneValue.typeId() == QMetaType::QVariantList) {
        frame.immune = QStringList();
        // One entry that is not text condemns the whole frame.
        for (const QVariant& v : immuneValue.toList()) {
            if (!isMuteText(v)) immuneMalformed = true;
            frame.immune->append(v.toString());
        }
    }
    if ((!actionValue.isNull() && !isMuteText(actionValue)) || typesMalformed || immuneMalformed) {
        qWarning().noquote() << QStringLiteral("[MeetingMuteControl] malformed mute_control frame dropped");
        return std::nullopt;
    }
    frame.action = actionValue.toString();
    if (frame.action.isEmpty()) return std::nullopt;

    // A list replaces the audio default entirely: ["text", "camera"] gives {false, true, true,
    // false}, and an empty list covers nothing. Unknown names are ignored.
    if (typesValue.typeId() == QMetaType::QVariantList) {
        const QVariantList types = typesValue.toList();
        for (int i = 0; i < 4; ++i) {
            frame.covered[i] = std::any_of(types.cbegin(), types.cend(), [i](const QVariant& v) {
                return v.toString() == QLatin1String(kMuteTypeNames[i]);
            });
        }
    }
    // An absent operator is nobody, not the user whose id is unknown.
    const std::optional<QString> operatorId = muteTextOrAbsent(event.value(QStringLiteral("operatorId")));
    frame.byMe = operatorId && isMe(*operatorId);
    frame.operatorName = event.value(QStringLiteral("operatorName")).toString();
    frame.target = muteTextOrAbsent(event.value(QStringLiteral("targetUserId")));
    return frame;
}

// The meeting-wide flags follow each frame, even when the local user is the operator or immune;
// only his own flags and devices depend on that.
void MeetingMuteControl::applyMuteAll(const MuteFrame& frame) {
    const bool on = frame.action == QLatin1String("mute_all");
    for (int i = 0; i < 4; ++i) {
        if (frame.covered[i]) all_[i] = on;
    }
    operatorName_ = frame.operatorName;
    if (on) {
        // While the own id is unknown, the user can be neither operator nor spared, so a mute_all
        // applies to him.
        const bool spared = frame.immune && myUserId_ && frame.immune->contains(*myUserId_);
        if (!frame.byMe && !spared) {
            for (int i = 0; i < 4; ++i) {
                if (frame.covered[i]) mine_[i] = true;
            }
            if (room_) {
                if (frame.covered[0]) room_->muteByHost();
                // A toggle on a camera that is already off would turn it on, hence the check of
                // its state first. Text has no device to stop.
                if (frame.covered[2] && room_->cameraOn()) room_->toggleCamera();
                if (frame.covered[3] && room_->isScreenSharing()) room_->stopScreenShare();
            }
        }
    } else if (!frame.byMe) {
        // Only the flags are lifted; microphone, camera and screen share are not switched back on.
        // The flags don't record which action set them, so this also ends a mute set by mute_user.
        for (int i = 0; i < 4; ++i) {
            if (frame.covered[i]) mine_[i] = false;
        }
    }
    Q_EMIT mutesChanged();
    emitNotice(on ? MuteAction::muteAll : MuteAction::unmuteAll, frame.byMe);
}

// Needs a frame with a target, which onMuteControl ensures before calling. Of the four types only
// audio and text are handled per user.
void MeetingMuteControl::applyMuteUser(const MuteFrame& frame) {
    const bool on = frame.action == QLatin1String("mute_user");
    // Changed on a copy so that setAudioMuted can compare it with the current set and stay silent
    // when a repeated frame changes nothing.
    QSet<QString> audio = audioMuted_;
    if (frame.covered[0]) {
        if (on)
            audio.insert(*frame.target);
        else
            audio.remove(*frame.target);
    }
    if (frame.covered[1]) {
        if (on)
            textMuted_.insert(*frame.target);
        else
            textMuted_.remove(*frame.target);
    }
    setAudioMuted(std::move(audio));
    // For another user the sets are all there is to update; the own flags, microphone and notice
    // are left alone.
    if (!isMe(*frame.target)) return;
    if (frame.covered[0]) mine_[0] = on;
    if (frame.covered[1]) mine_[1] = on;
    if (on && frame.covered[0] && room_) room_->muteByHost();
    Q_EMIT mutesChanged();
    emitNotice(on ? MuteAction::muteUser : MuteAction::unmuteUser, false);
}

void MeetingMuteControl::onMuteControl(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("mute_control")) return;
    // Outside a meeting, or meant for another one, a frame must not mute
    // anything: the states would carry into the next meeting.
    const auto& current = state_->currentMeeting();
    if (!current) return;
    const QVariant meetingId = event.value(QStringLiteral("meetingId"));
    // A frame without a textual meetingId is taken as meant for the current meeting. With "m1"
    // current, one for "m2" stops here.
    if (isMuteText(meetingId) && meetingId.toString() != current->id) return;

    const std::optional<MuteFrame> frame = readMuteFrame(event);
    if (!frame) return;
    if (frame->action == QLatin1String("mute_all") || frame->action == QLatin1String("unmute_all")) {
        applyMuteAll(*frame);
        return;
    }
    if (frame->action != QLatin1String("mute_user") && frame->action != QLatin1String("unmute_user")) return;
    // applyMuteUser dereferences the target unchecked, so a missing or empty one must end here.
    if (!frame->target || frame->target->isEmpty()) return;
    applyMuteUser(*frame);
}

// Covers audio only. A command that can't be sent is logged and dropped, without a retry.
void MeetingMuteControl::send(const QString& meetingId, const QString& targetUserId, const QString& action) {
    if (meetingId.isEmpty() || targetUserId.isEmpty()) return;
    const QVariantMap frame{{QStringLiteral("type"), QStringLiteral("mute_control")},
                            {QStringLiteral("meetingId"), meetingId},
                            {QStringLiteral("action"), action},
                            {QStringLiteral("muteTypes"), QVariantList{QStringLiteral("audio")}},
                            {QStringLiteral("targetUserId"), targetUserId},
                            {QStringLiteral("operatorName"), QString()}};
    if (!signalling_->send(frame)) {
        qWarning().noquote() << QStringLiteral("[MeetingMuteControl] %1 not sent: no connection").arg(action);
    }
}

void MeetingMuteControl::sendMuteUser(const QString& meetingId, const QString& targetUserId) {
    send(meetingId, targetUserId, QStringLiteral("mute_user"));
}

void MeetingMuteControl::sendUnmuteUser(const QString& meetingId, const QString& targetUserId) {
    send(meetingId, targetUserId, QStringLiteral("unmute_user"));
}

// The room and the own id stay bound, as they come from attach and not from frames. mutesChanged
// is emitted even if nothing was muted, audioMutedUsersChanged only if the set had entries.
void MeetingMuteControl::reset() {
    std::fill(std::begin(all_), std::end(all_), false);
    std::fill(std::begin(mine_), std::end(mine_), false);
    operatorName_.reset();
    textMuted_.clear();
    setAudioMuted({});
    Q_EMIT mutesChanged();
}

}  // namespace qv::meetings
