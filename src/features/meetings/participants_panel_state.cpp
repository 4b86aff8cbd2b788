/*
 * Loads the meeting's participants, turns them into rows for the view and lets the creator remove
 * others. Loading fills participants_, and rebuildRows() derives the rows from it, the media
 * room's member ids and the creator flag. A removal runs from requestKick() through the view's
 * answer in answerKick() to kickParticipant(), which reloads the list on success. The meeting id
 * must be set before start(), as setting it loads nothing.
 */
#include "features/meetings/participants_panel_state.h"

#include <QPointer>
#include <algorithm>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_media_room.h"

namespace qv::meetings {

MeetingParticipant MeetingParticipant::read(const QVariantMap& map) {
    MeetingParticipant p;
    p.userId = toStringOrEmpty(map.value(QStringLiteral("userId")));
    const QVariant name = map.value(QStringLiteral("displayName"));
    // A missing or null name gets the placeholder; an empty string does not, and goes through the
    // repair like any other name.
    p.displayName = name.isNull() ? QStringLiteral("未知用户") : repairParticipantName(toStringOrEmpty(name));
    p.avatarUrl = toStringOrEmpty(map.value(QStringLiteral("avatarUrl")));
    const QVariant creator = map.value(QStringLiteral("isCreator"));
    // Only a real boolean counts: a 1 or the text "true" reads as not the creator.
    p.isCreator = creator.typeId() == QMetaType::Bool && creator.toBool();
    return p;
}

ParticipantsPanelState::ParticipantsPanelState(MeetingFloating* session, QObject* parent)
    : QObject(parent), session_(session ? session : &MeetingFloating::instance()) {
    connect(&session_->room(), &MeetingMediaRoom::memberIdsChanged, this, &ParticipantsPanelState::onlineTextChanged);
}

void ParticipantsPanelState::setMeetingId(const QString& id) {
    if (meetingId_ == id) return;
    meetingId_ = id;
    Q_EMIT meetingIdChanged();
}

void ParticipantsPanelState::setIsCreator(bool creator) {
    if (creator_ == creator) return;
    creator_ = creator;
    Q_EMIT isCreatorChanged();
    // canRemove() depends on the flag, so the rows already built would otherwise keep their old
    // canRemove values.
    rebuildRows();
}

QString ParticipantsPanelState::onlineText() const {
    // Counts the members of the media room, not the server's list, so the two numbers can differ.
    return QString::number(session_->room().memberCount()) + QStringLiteral(" 人在线");
}

void ParticipantsPanelState::start() { spawn(loadParticipants(), QStringLiteral("meeting participants")); }

QCoro::Task<void> ParticipantsPanelState::loadParticipants() {
    // The panel can be destroyed while the request is under way; the weak pointer is tested after
    // the wait, before any member is used.
    QPointer<ParticipantsPanelState> self(this);
    auto asking = session_->api().getParticipants(meetingId_);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    if (MeetingApiService::succeeded(answer)) {
        QList<MeetingParticipant> list;
        for (const QVariant& v : answer.value(QStringLiteral("data")).toList())
            list.append(MeetingParticipant::read(v.toMap()));
        // Stable, so the server's order survives within both groups: A, B (creator), C becomes B,
        // A, C.
        std::stable_sort(list.begin(), list.end(), [](const MeetingParticipant& a, const MeetingParticipant& b) {
            return a.isCreator && !b.isCreator;
        });
        participants_ = list;
        rebuildRows();
    }
    // Ends the loading state after a failure too, in which case the old list stays. It is never
    // set again, so a reload after a removal does not show the panel as loading.
    if (loading_) {
        loading_ = false;
        Q_EMIT loadingChanged();
    }
}

void ParticipantsPanelState::rebuildRows() {
    // The online flag is a snapshot of the room at this moment.
    const QSet<QString>& present = session_->room().memberIds();
    QVariantList rows;
    for (const MeetingParticipant& p : participants_) {
        // One row per participant in the same order, because requestKick() uses the view's row
        // index on participants_.
        rows.append(QVariantMap{{QStringLiteral("userId"), p.userId},
                                {QStringLiteral("displayName"), p.displayName},
                                {QStringLiteral("avatarUrl"), p.avatarUrl},
                                {QStringLiteral("isCreator"), p.isCreator},
                                {QStringLiteral("online"), present.contains(p.userId)},
                                {QStringLiteral("canRemove"), canRemove(p)}});
    }
    rows_ = rows;
    Q_EMIT participantsChanged();
}

void ParticipantsPanelState::requestKick(int index) {
    if (index < 0 || index >= participants_.size() || !canRemove(participants_.at(index))) return;
    // A copy, so a reload that reorders the list while the question is open cannot change who is
    // removed. It is stored before the signal because the view may answer from within its slot.
    pendingKick_ = participants_.at(index);
    Q_EMIT kickConfirmationRequested(QStringLiteral("确定要将 ") + pendingKick_->displayName +
                                     QStringLiteral(" 移出会议吗？"));
}

void ParticipantsPanelState::answerKick(bool confirmed) {
    // Taken out whatever the answer, so one question leads to at most one removal; a second
    // confirmation finds nothing.
    const std::optional<MeetingParticipant> pending = std::exchange(pendingKick_, std::nullopt);
    if (!confirmed || !pending) return;
    spawn(kickParticipant(*pending), QStringLiteral("meeting kick"));
}

// The participant is passed by value: the coroutine keeps its own copy across the wait, after
// answerKick()'s local has gone.
QCoro::Task<void> ParticipantsPanelState::kickParticipant(MeetingParticipant participant) {
    QPointer<ParticipantsPanelState> self(this);
    auto asking = session_->api().kick(meetingId_, participant.userId);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    if (MeetingApiService::succeeded(answer)) {
        session_->toast(QStringLiteral("已移除 ") + participant.displayName, MeetingToast::success);
        auto loading = loadParticipants();
        co_await std::move(loading);
        // No member is used after the reload, so the panel needs no further check here.
        co_return;
    }
    const QString message = toStringOrEmpty(answer.value(QStringLiteral("message")));
    // The server's message is preferred, with a general text if it sent none; the list stays as it
    // is.
    session_->toast(message.isEmpty() ? QStringLiteral("操作失败") : message, MeetingToast::error);
}

}  // namespace qv::meetings
