/*
 * Relays what people do inside a running meeting, chat lines, emoji and raised hands, to everyone
 * in it. The constructor hooks take() into the realtime server; take() looks the meeting up,
 * checks that the sender is inside, and hands a copy of the room to one of three handlers, which
 * therefore need no membership check of their own. Chat lines and raised hands stay in memory,
 * keyed by meeting id, until forget(); reactions are passed on without being kept.
 */
#include "meeting_room_frames.h"

#include <QDateTime>

#include "account_store.h"
#include "realtime_server.h"

namespace qv::server {

MeetingRoomFrames::MeetingRoomFrames(RealtimeServer& realtime, AccountStore& accounts, RoomLookup lookup)
    : realtime_(realtime), accounts_(accounts), lookup_(std::move(lookup)) {
    // The handler holds a plain this and the class has no call that takes it back, so the object
    // must live as long as the realtime server may dispatch commands.
    realtime_.addCommandHandler([this](qint64 userId, const QVariantMap& command) { return take(userId, command); });
}

QVariantList MeetingRoomFrames::chatHistory(const QString& meetingId) const { return chats_.value(meetingId); }

// Relies on the lookup giving nothing for an ended meeting: chat() and raiseHand() create entries
// on demand, so a later frame let through would start new ones.
void MeetingRoomFrames::forget(const QString& meetingId) {
    chats_.remove(meetingId);
    hands_.remove(meetingId);
}

// Returns false only for a type that is not handled here; a refused frame still counts as taken.
bool MeetingRoomFrames::take(qint64 userId, const QVariantMap& command) {
    const QString type = command.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("meeting_chat") && type != QLatin1String("emoji_reaction") &&
        type != QLatin1String("raise_hand")) {
        return false;
    }
    const QVariant idValue = command.value(QStringLiteral("meetingId"));
    // A meetingId sent as a number is not converted: it becomes empty, skips the lookup and is
    // refused like an unknown meeting.
    const QString meetingId = idValue.typeId() == QMetaType::QString ? idValue.toString() : QString();
    const std::optional<Room> room = meetingId.isEmpty() ? std::nullopt : lookup_(meetingId);
    // Only someone in the meeting now speaks in it.
    if (!room || !room->participants.contains(userId)) {
        refuse(userId, type, QStringLiteral("不在会议中"));
        return true;
    }
    if (type == QLatin1String("meeting_chat"))
        chat(userId, meetingId, *room, command);
    else if (type == QLatin1String("emoji_reaction"))
        reaction(userId, meetingId, *room, command);
    else
        raiseHand(userId, meetingId, *room, command);
    return true;
}

void MeetingRoomFrames::chat(qint64 userId, const QString& meetingId, const Room& room, const QVariantMap& command) {
    const QVariant value = command.value(QStringLiteral("content"));
    // Trimmed before both checks, so blank text is refused and outer spaces do not use up the
    // length.
    QString content = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
    if (content.isEmpty()) {
        refuse(userId, QStringLiteral("meeting_chat"), QStringLiteral("消息不能为空"));
        return;
    }
    if (content.size() > kMaxChatLength) {
        // Never half of a surrogate pair.
        int cut = kMaxChatLength;
        // Lengths are in UTF-16 units. If index 199 holds the first half of an emoji, cut drops to
        // 199 and the whole emoji goes.
        if (content.at(cut - 1).isHighSurrogate()) --cut;
        content.truncate(cut);
    }
    const QVariantMap message{{"senderId", QString::number(userId)},
                              {"senderName", nameOf(userId)},
                              {"content", content},
                              {"timestamp", QDateTime::currentSecsSinceEpoch()}};
    // The kept line has no type or meetingId; those are added to the copy that is sent.
    chats_[meetingId].append(message);
    QVariantMap event = message;
    event.insert("type", "meeting_chat");
    event.insert("meetingId", meetingId);
    toRoom(room, event);
}

void MeetingRoomFrames::reaction(qint64 userId, const QString& meetingId, const Room& room,
                                 const QVariantMap& command) {
    const QVariant value = command.value(QStringLiteral("emoji"));
    const QString emoji = value.typeId() == QMetaType::QString ? value.toString() : QString();
    // Refused rather than cut, since a shortened sequence would be another emoji. A family of four
    // joined by three joiners takes 11 units.
    if (emoji.isEmpty() || emoji.size() > 16) {
        refuse(userId, QStringLiteral("emoji_reaction"), QStringLiteral("表情无效"));
        return;
    }
    toRoom(room, {{"type", "emoji_reaction"},
                  {"meetingId", meetingId},
                  {"senderId", QString::number(userId)},
                  {"senderName", nameOf(userId)},
                  {"emoji", emoji},
                  {"timestamp", QDateTime::currentMSecsSinceEpoch()}});
}

void MeetingRoomFrames::raiseHand(qint64 userId, const QString& meetingId, const Room& room,
                                  const QVariantMap& command) {
    const QString action = command.value(QStringLiteral("action")).toString();
    // The reference points into hands_, so nothing may add a meeting to that hash while it is in
    // use.
    QSet<qint64>& hands = hands_[meetingId];
    if (action == QLatin1String("raise") || action == QLatin1String("lower")) {
        const bool raise = action == QLatin1String("raise");
        if (raise)
            hands.insert(userId);
        else
            hands.remove(userId);
        QVariantMap event{
            {"type", "raise_hand"}, {"meetingId", meetingId}, {"userId", QString::number(userId)}, {"action", action}};
        if (raise) event.insert("userName", nameOf(userId));
        toRoom(room, event);
        return;
    }
    if (action == QLatin1String("allow")) {
        if (userId != room.creatorId) {
            refuse(userId, QStringLiteral("raise_hand"), QStringLiteral("只有主持人可以允许发言"));
            return;
        }
        bool ok = false;
        const qint64 target = command.value(QStringLiteral("targetUserId")).toString().toLongLong(&ok);
        // A missing target parses as no number and gets the same answer as a user whose hand is
        // down.
        if (!ok || !hands.contains(target)) {
            refuse(userId, QStringLiteral("raise_hand"), QStringLiteral("该用户没有举手"));
            return;
        }
        // Allowing uses the raised hand up: a second allow is refused until the user raises it
        // again.
        hands.remove(target);
        toRoom(room, {{"type", "raise_hand"},
                      {"meetingId", meetingId},
                      {"userId", QString::number(target)},
                      {"action", "allow"}});
        return;
    }
    refuse(userId, QStringLiteral("raise_hand"), QStringLiteral("未知操作"));
}

void MeetingRoomFrames::refuse(qint64 userId, const QString& type, const QString& message) {
    realtime_.pushEvent(userId, {{"type", "error"}, {"requestType", type}, {"message", message}});
}

void MeetingRoomFrames::toRoom(const Room& room, const QVariantMap& event) {
    for (qint64 member : room.participants) realtime_.pushEvent(member, event);
}

QString MeetingRoomFrames::nameOf(qint64 userId) const {
    const auto user = accounts_.userById(userId);
    return user ? user->displayName : QString();
}

}  // namespace qv::server
