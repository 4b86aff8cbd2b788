#include "features/meetings/meeting_mute_control.h"

#include <QDebug>
#include <algorithm>

#include "core/sdk/preferences_store.h"
#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {
namespace {

// The order of the own and the meeting-wide states.
const char* const kMuteTypeNames[4] = {"audio", "text", "camera", "screen_share"};

bool isMuteText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

std::optional<QString> muteTextOrAbsent(const QVariant& v) {
    if (!isMuteText(v)) return std::nullopt;
    return v.toString();
}

}  // namespace

MeetingMuteControl& MeetingMuteControl::instance() {
    static auto* control = new MeetingMuteControl();
    return *control;
}

MeetingMuteControl::MeetingMuteControl(MeetingState* state, MeetingEventFeed* feed, QObject* parent)
    : QObject(parent), state_(state ? state : &MeetingState::instance()) {
    connect(feed ? feed : &MeetingEventFeed::instance(), &MeetingEventFeed::arrived, this,
            &MeetingMuteControl::onMuteControl);
}

QCoro::Task<void> MeetingMuteControl::attach(MeetingMediaRoom* room) {
    QPointer<MeetingMuteControl> self(this);
    room_ = room;
    QString own;
    if (hooks_.ownUserId) {
        auto reading = hooks_.ownUserId();
        own = co_await std::move(reading);
        if (!self) co_return;
    } else {
        own = PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString());
    }
    myUserId_ = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
}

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

void MeetingMuteControl::onMuteControl(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("mute_control")) return;
    // Outside a meeting, or meant for another one, a frame must not mute
    // anything: the states would carry into the next meeting.
    const auto& current = state_->currentMeeting();
    if (!current) return;
    const QVariant meetingId = event.value(QStringLiteral("meetingId"));
    if (isMuteText(meetingId) && meetingId.toString() != current->id) return;

    const QVariant actionValue = event.value(QStringLiteral("action"));
    const QVariant typesValue = event.value(QStringLiteral("muteTypes"));
    const QVariant immuneValue = event.value(QStringLiteral("immuneUsers"));
    const bool typesMalformed = event.contains(QStringLiteral("muteTypes")) && !typesValue.isNull() &&
                                typesValue.typeId() != QMetaType::QVariantList;
    bool immuneMalformed = event.contains(QStringLiteral("immuneUsers")) && !immuneValue.isNull() &&
                           immuneValue.typeId() != QMetaType::QVariantList;
    std::optional<QStringList> immune;
    if (!immuneMalformed && immuneValue.typeId() == QMetaType::QVariantList) {
        immune = QStringList();
        for (const QVariant& v : immuneValue.toList()) {
            if (!isMuteText(v)) immuneMalformed = true;
            immune->append(v.toString());
        }
    }
    if ((!actionValue.isNull() && !isMuteText(actionValue)) || typesMalformed || immuneMalformed) {
        qWarning().noquote() << QStringLiteral("[MeetingMuteControl] malformed mute_control frame dropped");
        return;
    }
    const QString action = actionValue.toString();
    if (action.isEmpty()) return;

    bool covered[4] = {true, false, false, false};
    if (typesValue.typeId() == QMetaType::QVariantList) {
        const QVariantList types = typesValue.toList();
        for (int i = 0; i < 4; ++i) {
            covered[i] = std::any_of(types.cbegin(), types.cend(), [i](const QVariant& v) {
                return v.toString() == QLatin1String(kMuteTypeNames[i]);
            });
        }
    }
    // An absent operator is nobody, not the user whose id is unknown.
    const std::optional<QString> operatorId = muteTextOrAbsent(event.value(QStringLiteral("operatorId")));
    const bool byMe = operatorId && isMe(*operatorId);
    const QString operatorName = event.value(QStringLiteral("operatorName")).toString();
    const std::optional<QString> target = muteTextOrAbsent(event.value(QStringLiteral("targetUserId")));

    if (action == QLatin1String("mute_all") || action == QLatin1String("unmute_all")) {
        const bool on = action == QLatin1String("mute_all");
        for (int i = 0; i < 4; ++i) {
            if (covered[i]) all_[i] = on;
        }
        operatorName_ = operatorName;
        if (on) {
            const bool spared = immune && myUserId_ && immune->contains(*myUserId_);
            if (!byMe && !spared) {
                for (int i = 0; i < 4; ++i) {
                    if (covered[i]) mine_[i] = true;
                }
                if (room_) {
                    if (covered[0]) room_->muteByHost();
                    if (covered[2] && room_->cameraOn()) room_->toggleCamera();
                    if (covered[3] && room_->isScreenSharing()) room_->stopScreenShare();
                }
            }
        } else if (!byMe) {
            for (int i = 0; i < 4; ++i) {
                if (covered[i]) mine_[i] = false;
            }
        }
        Q_EMIT mutesChanged();
        emitNotice(on ? MuteAction::muteAll : MuteAction::unmuteAll, byMe);
        return;
    }
    if (action != QLatin1String("mute_user") && action != QLatin1String("unmute_user")) return;
    if (!target || target->isEmpty()) return;
    const bool on = action == QLatin1String("mute_user");
    QSet<QString> audio = audioMuted_;
    if (covered[0]) {
        if (on)
            audio.insert(*target);
        else
            audio.remove(*target);
    }
    if (covered[1]) {
        if (on)
            textMuted_.insert(*target);
        else
            textMuted_.remove(*target);
    }
    setAudioMuted(std::move(audio));
    if (!isMe(*target)) return;
    if (covered[0]) mine_[0] = on;
    if (covered[1]) mine_[1] = on;
    if (on && covered[0] && room_) room_->muteByHost();
    Q_EMIT mutesChanged();
    emitNotice(on ? MuteAction::muteUser : MuteAction::unmuteUser, false);
}

void MeetingMuteControl::send(const QString& meetingId, const QString& targetUserId, const QString& action) {
    if (meetingId.isEmpty() || targetUserId.isEmpty()) return;
    const QVariantMap frame{{QStringLiteral("type"), QStringLiteral("mute_control")},
                            {QStringLiteral("meetingId"), meetingId},
                            {QStringLiteral("action"), action},
                            {QStringLiteral("muteTypes"), QVariantList{QStringLiteral("audio")}},
                            {QStringLiteral("targetUserId"), targetUserId},
                            {QStringLiteral("operatorName"), QString()}};
    if (!hooks_.sendFrame || !hooks_.sendFrame(frame)) {
        qWarning().noquote() << QStringLiteral("[MeetingMuteControl] %1 not sent: no connection").arg(action);
    }
}

void MeetingMuteControl::sendMuteUser(const QString& meetingId, const QString& targetUserId) {
    send(meetingId, targetUserId, QStringLiteral("mute_user"));
}

void MeetingMuteControl::sendUnmuteUser(const QString& meetingId, const QString& targetUserId) {
    send(meetingId, targetUserId, QStringLiteral("unmute_user"));
}

void MeetingMuteControl::reset() {
    std::fill(std::begin(all_), std::end(all_), false);
    std::fill(std::begin(mine_), std::end(mine_), false);
    operatorName_.reset();
    textMuted_.clear();
    setAudioMuted({});
    Q_EMIT mutesChanged();
}

}  // namespace qv::meetings
