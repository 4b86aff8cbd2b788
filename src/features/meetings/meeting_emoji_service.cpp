/*
 * Turns emoji reactions from the frame channel into a short list and into particles for an
 * overlay. onMessage parses a frame, makes room in the list, appends the reaction and announces
 * it; ReactionOverlayState hears that and inserts a row with random size, position and sway. When
 * a particle is finished, particleDone removes its rows and has the service drop the reactions of
 * the same id. The overlay's particles_ and serials_ are parallel lists and must change together.
 */
#include "features/meetings/meeting_emoji_service.h"

#include <QPointer>

#include "core/base/debug_console.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_frame_channel.h"

namespace qv::meetings {
namespace {

// The timestamp as the sender's frame carried it, for the reaction's id.
QString reactionStampText(const QVariant& v) {
    // A missing stamp still gives a text, so the sender "u1" would get the id "u1_null".
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole double is written like an integer: 1700000000.0 gives "1700000000", with no
        // exponent or fraction.
        if (d == double(qint64(d))) return QString::number(qint64(d));
        // 17 significant digits are enough to keep two different doubles apart; 1.5 stays "1.5".
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

}  // namespace

std::optional<MeetingReaction> MeetingReaction::read(const QVariantMap& frame) {
    MeetingFrameReader r(frame);
    MeetingReaction reaction;
    reaction.senderId = r.text("senderId");
    reaction.senderName = r.text("senderName", QStringLiteral("未知用户"));
    reaction.emoji = r.text("emoji");
    r.text("meetingId");
    // Read only for the type check; the id below takes the raw value from the frame.
    r.number("timestamp");
    if (r.malformed()) return std::nullopt;
    // Sender "u7" with stamp 1700000000 gives "u7_1700000000". Two reactions of one sender with
    // the same stamp share an id and are therefore removed together.
    reaction.id = reaction.senderId + QLatin1Char('_') + reactionStampText(frame.value(QStringLiteral("timestamp")));
    return reaction;
}

MeetingEmojiService& MeetingEmojiService::instance() {
    static auto* service = new MeetingEmojiService();
    return *service;
}

MeetingEmojiService::MeetingEmojiService(MeetingFrameChannel* channel, QObject* parent)
    : QObject(parent), channel_(channel ? channel : &MeetingFrameChannel::instance()) {
    // A queued connection can carry the reaction of reactionArrived only if its type is
    // registered.
    qRegisterMetaType<MeetingReaction>();
}

void MeetingEmojiService::attachTo(MeetingFloating& session) {
    QPointer<MeetingEmojiService> self(this);
    session.registerReset(QStringLiteral("meeting emoji"), [self] {
        if (self) self->reset();
    });
}

void MeetingEmojiService::start() {
    // Drops an earlier connection first; otherwise a second start() would deliver each frame
    // twice.
    disconnect(subscription_);
    subscription_ = connect(channel_, &MeetingFrameChannel::frameArrived, this, &MeetingEmojiService::onMessage);
}

void MeetingEmojiService::sendReaction(const QString& meetingId, const QString& emoji) {
    if (meetingId.isEmpty() || emoji.isEmpty()) {
        debugConsolePrint(QStringLiteral("[MeetingEmojiService] 参数无效: meetingId=") + meetingId +
                          QStringLiteral(", emoji=") + emoji);
        return;
    }
    channel_->send({{QStringLiteral("type"), QStringLiteral("emoji_reaction")},
                    {QStringLiteral("meetingId"), meetingId},
                    {QStringLiteral("emoji"), emoji}});
}

void MeetingEmojiService::removeReaction(const QString& id) {
    // The sizes are compared because an id may match several entries or none, and no match must
    // not signal a change.
    const qsizetype before = reactions_.size();
    reactions_.removeIf([&id](const MeetingReaction& r) { return r.id == id; });
    if (reactions_.size() != before) Q_EMIT reactionsChanged();
}

void MeetingEmojiService::reset() {
    // Unsubscribes even when the list is empty. After a reset no frame arrives until start() is
    // called again.
    disconnect(subscription_);
    subscription_ = {};
    if (reactions_.isEmpty()) return;
    reactions_.clear();
    Q_EMIT reactionsChanged();
}

void MeetingEmojiService::onMessage(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("emoji_reaction")) return;
    const auto reaction = MeetingReaction::read(event);
    if (!reaction) {
        debugConsolePrint(QStringLiteral("[MeetingEmojiService] 丢弃格式错误的表情消息"));
        return;
    }
    // Such a frame is well formed but has nothing to show, so it is dropped without a log line.
    if (reaction->emoji.isEmpty()) return;
    while (reactions_.size() >= kMaxReactions) reactions_.removeFirst();
    // The loop above leaves at most 9 entries, so the list ends at no more than ten.
    reactions_.append(*reaction);
    Q_EMIT reactionsChanged();
    Q_EMIT reactionArrived(*reaction);
}

ReactionOverlayState::ReactionOverlayState(MeetingEmojiService* service, QObject* parent)
    : ReactionOverlayState(QRandomGenerator::global()->generate(), service, parent) {}

ReactionOverlayState::ReactionOverlayState(quint32 seed, MeetingEmojiService* service, QObject* parent)
    : QAbstractListModel(parent), service_(service ? service : &MeetingEmojiService::instance()), random_(seed) {
    // Reactions already in the service's list get no particle; only those announced from here on
    // do.
    connect(service_, &MeetingEmojiService::reactionArrived, this, &ReactionOverlayState::onReaction);
}

ParticleSpec ReactionOverlayState::makeSpec(const MeetingReaction& reaction) {
    ParticleSpec spec;
    spec.id = reaction.id;
    spec.emoji = reaction.emoji;
    // Separate statements fix the order of the draws, so that a given seed repeats the same
    // particles.
    const double r1 = random_.generateDouble();
    const double r2 = random_.generateDouble();
    const double r3 = random_.generateDouble();
    // The draws lie in 0 up to but not including 1, so the size runs from 24 to below 36 and the
    // sway from 8 to below 20. A first draw of 0.5 gives size 30, a third of 0.25 gives sway 11.
    spec.fontSize = 24 + 12 * r1;
    spec.x = r2;
    spec.wobble = 8 + 12 * r3;
    return spec;
}

void ReactionOverlayState::onReaction(const MeetingReaction& reaction) {
    const ParticleSpec spec = makeSpec(reaction);
    // A full list loses its oldest row in a remove step of its own, before the insert is
    // announced.
    if (particles_.size() >= kMaxParticles) {
        beginRemoveRows({}, 0, 0);
        particles_.removeFirst();
        serials_.removeFirst();
        endRemoveRows();
    }
    // Taken after the removal: with a full list the new row is 9, not 10.
    const int row = int(particles_.size());
    beginInsertRows({}, row, row);
    particles_.append(spec);
    // Serials are not reused, so two rows with the same id can still be told apart.
    serials_.append(nextSerial_++);
    endInsertRows();
    // Set before the signal, which lastEmoji shares with count. With a full list the count stays
    // at 10, yet the emoji may have changed.
    lastEmoji_ = spec.emoji;
    Q_EMIT countChanged();
}

void ReactionOverlayState::particleDone(const QString& id) {
    // Goes from the end, so that removing a row does not shift those still to be looked at.
    for (int row = int(particles_.size()) - 1; row >= 0; --row) {
        if (particles_.at(row).id != id) continue;
        beginRemoveRows({}, row, row);
        particles_.removeAt(row);
        serials_.removeAt(row);
        endRemoveRows();
    }
    Q_EMIT countChanged();
    // Runs even when no row matched, so a reaction whose particle was already pushed out by newer
    // ones goes as well.
    service_->removeReaction(id);
}

int ReactionOverlayState::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(particles_.size());
}

QVariant ReactionOverlayState::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= particles_.size()) return {};
    const ParticleSpec& p = particles_.at(index.row());
    switch (role) {
        case ParticleIdRole:
            return p.id;
        case EmojiRole:
            return p.emoji;
        case FontSizeRole:
            return p.fontSize;
        case XRole:
            return p.x;
        case WobbleRole:
            return p.wobble;
        case SerialRole:
            return serials_.at(index.row());
        default:
            return {};
    }
}

QHash<int, QByteArray> ReactionOverlayState::roleNames() const {
    // XRole is published as "x0" because a QML delegate has an x property of its own.
    return {{ParticleIdRole, "particleId"}, {EmojiRole, "emoji"},  {FontSizeRole, "fontSize"}, {XRole, "x0"},
            {WobbleRole, "wobble"},         {SerialRole, "serial"}};
}

}  // namespace qv::meetings
