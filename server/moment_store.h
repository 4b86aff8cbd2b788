#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "server_database.h"

namespace qv::server {

class FriendStore;

// The moments of the server, in its SQLite file: posts with their pictures,
// likes and comments, each user's cover and global visibility, and when a
// user last cleared the unread count. What a viewer sees is decided here:
// own posts always; a friend's posts unless private, hidden by either
// side's relation setting, or older than the author's visibility range.
class MomentStore {
public:
    MomentStore(ServerDatabase& db, FriendStore& friends) : db_(db), friends_(friends) {}

    void ensureSchema();

    struct Media {
        QString url;
        QString type;  // "IMAGE" or "VIDEO"
        int sortOrder = 0;
        QString thumbnailUrl;
    };
    qint64 publish(qint64 author, const QString& content, const QString& visibilityType, const QList<Media>& medias,
                   const std::optional<QJsonObject>& location);
    // The viewer's timeline page (own and friends' posts, newest first).
    QJsonObject timeline(qint64 viewer, int page, int size);
    // One author's posts as the viewer may see them, newest first.
    QJsonArray userMoments(qint64 viewer, qint64 author, int page, int size);
    // nullopt: no such post, or the viewer may not see it.
    std::optional<qint64> authorIfVisible(qint64 viewer, qint64 momentId);
    enum class Removal { done, notFound, notYours };
    Removal deleteMoment(qint64 user, qint64 momentId);
    void like(qint64 user, qint64 momentId);
    void unlike(qint64 user, qint64 momentId);
    qint64 addComment(qint64 user, qint64 momentId, const QString& content, std::optional<qint64> replyTo);
    Removal deleteComment(qint64 user, qint64 commentId);
    qint64 unreadCount(qint64 viewer);
    void clearUnread(qint64 viewer);
    qint64 latestTimestamp(qint64 viewer);

    void setCover(qint64 user, const QString& url);
    void setVisibility(qint64 user, const QString& wire);
    // {momentsBgUrl, momentsVisibility} of a user (null / "forever" when
    // unset), for the profile maps.
    QJsonObject profileFields(qint64 user) { return profileFields(db_, user); }
    static QJsonObject profileFields(ServerDatabase& db, qint64 user);
    // The users who may hold the post in an open feed: the author and the
    // author's friends.
    QList<qint64> audienceOf(qint64 author);

    // Where "moment_deleted" goes: (user, event).
    using PushSink = std::function<void(qint64 userId, const QVariantMap& event)>;
    void setPushSink(PushSink sink) { push_ = std::move(sink); }
    void pushDeleted(qint64 author, qint64 momentId);

private:
    bool visibleTo(qint64 viewer, qint64 author, const QString& visibility, qint64 createdAt);
    QJsonObject postJson(qint64 momentId);
    QString displayName(qint64 user);
    // Ids of the viewer's visible posts among the candidates, newest first.
    QList<qint64> visiblePosts(qint64 viewer, const QList<qint64>& authors);

    ServerDatabase& db_;
    FriendStore& friends_;
    PushSink push_;
};

}  // namespace qv::server
