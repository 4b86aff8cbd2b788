#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::server {

class AccountStore;
class RealtimeServer;

// The in-room frames of the meetings: a participant's chat line (trimmed,
// cut to 200 characters, kept for the chat history, sent to every
// participant the sender included), emoji reactions, and raised hands
// (raised and lowered by their owner, allowed by the creator). Every right
// is judged here; a refused frame answers its sender with an "error".
class MeetingRoomFrames {
public:
    static constexpr int kMaxChatLength = 200;

    // What the frames need of a meeting; none when there is no such
    // meeting or it has ended.
    struct Room {
        qint64 creatorId = 0;
        QList<qint64> participants;
    };
    using RoomLookup = std::function<std::optional<Room>(const QString& meetingId)>;

    MeetingRoomFrames(RealtimeServer& realtime, AccountStore& accounts, RoomLookup lookup);

    // The chat of a meeting, oldest first, as the history answer lists it.
    QVariantList chatHistory(const QString& meetingId) const;
    // The meeting ended: its chat and hands go.
    void forget(const QString& meetingId);

private:
    bool take(qint64 userId, const QVariantMap& command);
    void chat(qint64 userId, const QString& meetingId, const Room& room, const QVariantMap& command);
    void reaction(qint64 userId, const QString& meetingId, const Room& room, const QVariantMap& command);
    void raiseHand(qint64 userId, const QString& meetingId, const Room& room, const QVariantMap& command);
    void refuse(qint64 userId, const QString& type, const QString& message);
    void toRoom(const Room& room, const QVariantMap& event);
    QString nameOf(qint64 userId) const;

    RealtimeServer& realtime_;
    AccountStore& accounts_;
    RoomLookup lookup_;
    QHash<QString, QVariantList> chats_;
    QHash<QString, QSet<qint64>> hands_;
};

}  // namespace qv::server
