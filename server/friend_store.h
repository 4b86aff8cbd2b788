#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::server {

class AccountStore;
class ServerDatabase;

// The one-to-one conversation of two users: "private_<lower id>_<higher id>".
QString privateConversationId(qint64 a, qint64 b);
// The two user ids of such a conversation id, lower first; nullopt for any
// other id.
std::optional<std::pair<qint64, qint64>> privateConversationUsers(const QString& conversationId);

// The friendships, friend requests, blocks and reports of the server, in its
// SQLite file. A friendship is two rows (one per side), so each side keeps
// its own remark and block. Events for connected clients go to the push
// sink, when one is set.
class FriendStore {
public:
    using PushSink = std::function<void(qint64 userId, const QVariantMap& event)>;
    // Runs when two users become friends (the real-time side learns who is
    // in their conversation).
    using FriendshipSink = std::function<void(qint64 a, qint64 b, const QString& conversationId)>;

    FriendStore(ServerDatabase& db, AccountStore& accounts) : db_(db), accounts_(accounts) {}

    void ensureSchema();
    // demo1, demo2 and demo3 friends of each other (those that exist).
    void seedDemoFriends();

    void setPushSink(PushSink sink) { push_ = std::move(sink); }
    void setFriendshipSink(FriendshipSink sink) { friendship_ = std::move(sink); }

    // {id, userId, username, displayName, avatarUrl, bio, gender}; nullopt
    // for an unknown user.
    std::optional<QJsonObject> userMap(qint64 userId);
    QJsonArray searchUsers(qint64 self, const QString& keyword, int limit = 20);

    bool areFriends(qint64 userId, qint64 friendId);
    // Whether owner has blocked other.
    bool hasBlocked(qint64 owner, qint64 other);
    QJsonArray friendList(qint64 userId);
    // {isFriend, blockedAt, conversationId}.
    QJsonObject check(qint64 userId, qint64 otherId);
    // Makes the two users friends (both rows) and answers the conversation.
    QString befriend(qint64 a, qint64 b);
    // Removes both rows; false when they were not friends.
    bool unfriend(qint64 userId, qint64 friendId);
    bool setRemark(qint64 userId, qint64 friendId, const QString& remark);
    bool setBlocked(qint64 userId, qint64 friendId, bool blocked);

    enum class RequestResult { sent, self, unknownUser, alreadyFriends, refusedForever };
    RequestResult sendRequest(qint64 from, qint64 to, const QString& message, const QString& fromGroupId,
                              const QString& sourceCardMessageId, qint64* requestId);
    // The request as the lists show it; nullopt for an unknown id.
    std::optional<QJsonObject> request(qint64 requestId);
    // Pending requests to the user, newest first.
    QJsonArray pendingRequests(qint64 userId);
    // Every request to or from the user, newest first.
    QJsonArray allRequests(qint64 userId);
    enum class AnswerResult { done, notFound, notYours, notPending };
    AnswerResult accept(qint64 userId, qint64 requestId, QString* conversationId);
    AnswerResult reject(qint64 userId, qint64 requestId, bool permanent);

    // Whose moments the owner hides from the target, and the target's from
    // the owner: {hideMyMoments, hideHisMoments}, both false until set.
    QJsonObject relationPrivacy(qint64 owner, qint64 target);
    void setRelationPrivacy(qint64 owner, qint64 target, bool hideMyMoments, bool hideHisMoments);

    void addReport(qint64 reporter, const QString& targetId, const QString& targetType, const QString& category,
                   const QString& description);
    int reportCount();

private:
    void push(qint64 userId, const QVariantMap& event);

    ServerDatabase& db_;
    AccountStore& accounts_;
    PushSink push_;
    FriendshipSink friendship_;
};

}  // namespace qv::server
