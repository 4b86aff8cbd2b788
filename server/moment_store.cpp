/*
 * Stores posts, pictures, likes, comments and per-user settings in SQLite, and builds the JSON
 * that clients read. The list reads share one path: audienceOf or a single author gives the
 * candidates, visiblePosts filters them through visibleTo and sorts them, and postJson renders the
 * ids of the requested page. Write methods such as like, unlike and addComment do no visibility
 * check themselves, so authorIfVisible is the test to run before them. The tables refer to users,
 * and the queries also read friendships; neither is created here. ensureSchema has to run before
 * the other queries can work.
 */
#include "moment_store.h"

#include <QJsonDocument>
#include <algorithm>

#include "friend_store.h"
#include "protocol/moments_wire.h"
#include "server_values.h"

namespace qv::server {
namespace {

// One day is 86,400,000 ms. The 64-bit type matters when it is multiplied: 30 days is
// 2,592,000,000 ms, which no longer fits a 32-bit int.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

}  // namespace

// IF NOT EXISTS makes repeated calls harmless, but it also means that a column added to this text
// does not reach a table that already exists. UNIQUE (moment_id, user_id) is what like() relies on
// to keep one like per user and post. reply_to_user_id has no foreign key, so it can outlast the
// user it names.
void MomentStore::ensureSchema() {
    db_.exec(
        "CREATE TABLE IF NOT EXISTS moments ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " content TEXT NOT NULL,"
        " visibility_type TEXT NOT NULL,"
        " location_json TEXT,"
        " created_at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS moments_by_user ON moments(user_id, created_at);"
        "CREATE TABLE IF NOT EXISTS moment_medias ("
        " moment_id INTEGER NOT NULL REFERENCES moments(id) ON DELETE CASCADE,"
        " url TEXT NOT NULL, type TEXT NOT NULL, sort_order INTEGER NOT NULL, thumbnail_url TEXT);"
        "CREATE TABLE IF NOT EXISTS moment_likes ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " moment_id INTEGER NOT NULL REFERENCES moments(id) ON DELETE CASCADE,"
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " created_at INTEGER NOT NULL, UNIQUE (moment_id, user_id));"
        "CREATE TABLE IF NOT EXISTS moment_comments ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " moment_id INTEGER NOT NULL REFERENCES moments(id) ON DELETE CASCADE,"
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " reply_to_user_id INTEGER, content TEXT NOT NULL, created_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS moment_settings ("
        " user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,"
        " moments_bg_url TEXT, moments_visibility TEXT, unread_cleared_at INTEGER NOT NULL DEFAULT 0);");
}

QString MomentStore::displayName(qint64 user) {
    Statement s = db_.prepare("SELECT COALESCE(NULLIF(display_name, ''), username) FROM users WHERE id = ?1");
    s.bind(1, user);
    return s.step() ? s.columnText(0) : QString();
}

// Post and pictures are written in one transaction, so a reader on another connection does not
// find a post with half its pictures.
qint64 MomentStore::publish(qint64 author, const QString& content, const QString& visibilityType,
                            const QList<Media>& medias, const std::optional<QJsonObject>& location) {
    qint64 id = 0;
    db_.transaction([&] {
        Statement insert = db_.prepare(
            "INSERT INTO moments (user_id, content, visibility_type, location_json, created_at) VALUES (?1, ?2, ?3, "
            "?4, ?5)");
        insert.bind(1, author).bind(2, content).bind(3, visibilityType);
        // An absent location is stored as NULL, which postJson turns into a missing "location" key
        // rather than an empty object.
        insert.bind(4, location ? QVariant(QString::fromUtf8(QJsonDocument(*location).toJson(QJsonDocument::Compact)))
                                : QVariant());
        insert.bind(5, nowMs());
        insert.run();
        // Read the id before the picture inserts: each of those is an insert too and would change
        // the last id.
        id = db_.lastInsertId();
        for (const Media& m : medias) {
            Statement media = db_.prepare(
                "INSERT INTO moment_medias (moment_id, url, type, sort_order, thumbnail_url) VALUES (?1, ?2, ?3, ?4, "
                "?5)");
            media.bind(1, id).bind(2, m.url).bind(3, m.type).bind(4, m.sortOrder);
            media.bind(5, m.thumbnailUrl.isEmpty() ? QVariant() : QVariant(m.thumbnailUrl));
            media.run();
        }
    });
    return id;
}

// Checks run from the strongest rule down. The author passes at once, so own posts ignore privacy
// and age; everyone else must be a friend and then clear each remaining rule.
bool MomentStore::visibleTo(qint64 viewer, qint64 author, const QString& visibility, qint64 createdAt) {
    if (viewer == author) return true;
    if (!friends_.areFriends(viewer, author)) return false;
    if (moments_wire::isPrivatePost(visibility)) return false;
    // The two lookups swap their arguments: first the author's setting about the viewer, then the
    // viewer's setting about the author. A missing key reads as false and hides nothing.
    if (friends_.relationPrivacy(author, viewer).value(QStringLiteral("hideMyMoments")).toBool()) return false;
    if (friends_.relationPrivacy(viewer, author).value(QStringLiteral("hideHisMoments")).toBool()) return false;
    const int days =
        moments_wire::visibilityDays(profileFields(author).value(QStringLiteral("momentsVisibility")).toString());
    // Zero days hides everything from friends and a negative count means no age limit. With 3
    // days, a post passes if it was created no more than 259,200,000 ms ago; the exact boundary
    // still counts.
    if (days == 0) return false;
    return days < 0 || createdAt >= nowMs() - days * kDayMs;
}

// Reads every post of every candidate, since visibility depends on settings as well as the row.
// Paging therefore happens afterwards, on the filtered list; paging in SQL would give short pages
// wherever a post is hidden. An author listed twice would have their posts returned twice.
QList<qint64> MomentStore::visiblePosts(qint64 viewer, const QList<qint64>& authors) {
    QList<qint64> out;
    QList<QPair<qint64, qint64>> sorted;  // (created_at, id)
    for (qint64 author : authors) {
        Statement s = db_.prepare("SELECT id, visibility_type, created_at FROM moments WHERE user_id = ?1");
        s.bind(1, author);
        while (s.step()) {
            if (visibleTo(viewer, author, s.columnText(1), s.columnInt(2)))
                sorted.append({s.columnInt(2), s.columnInt(0)});
        }
    }
    // Pairs compare by time, then id, so posts from the same millisecond keep a stable order
    // between pages. For example (1000, 7), (900, 12), (1000, 9) comes out as ids 9, 7, 12.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a > b; });
    for (const auto& p : sorted) out.append(p.second);
    return out;
}

// Only rows with the author as user_id are read, so a friendship counts here when it is stored
// under the author's side. The author comes first and is included even without friends.
QList<qint64> MomentStore::audienceOf(qint64 author) {
    QList<qint64> out{author};
    Statement s = db_.prepare("SELECT friend_id FROM friendships WHERE user_id = ?1");
    s.bind(1, author);
    while (s.step()) out.append(s.columnInt(0));
    return out;
}

// Makes no visibility check: callers pass ids that have already been through visiblePosts. An
// unknown id gives an empty object. Ids are sent as decimal strings, while times and sort orders
// stay numbers.
QJsonObject MomentStore::postJson(qint64 momentId) {
    Statement s = db_.prepare(
        "SELECT m.id, m.user_id, u.avatar_url, COALESCE(NULLIF(u.display_name, ''), u.username), m.content,"
        " m.location_json, m.visibility_type, m.created_at FROM moments m JOIN users u ON u.id = m.user_id WHERE m.id "
        "= ?1");
    s.bind(1, momentId);
    if (!s.step()) return {};
    // The column numbers follow the SELECT, not the JSON order: 5 is the location, handled below
    // because it may be NULL, and 6 is the visibility.
    QJsonObject post{{"id", QString::number(s.columnInt(0))},
                     {"userId", QString::number(s.columnInt(1))},
                     {"userAvatarUrl", s.columnText(2)},
                     {"userDisplayName", s.columnText(3)},
                     {"content", s.columnText(4)},
                     {"visibilityType", s.columnText(6)},
                     {"createdAt", s.columnInt(7)}};
    if (!s.columnIsNull(5)) post.insert("location", QJsonDocument::fromJson(s.columnText(5).toUtf8()).object());
    QJsonArray medias;
    Statement m = db_.prepare(
        "SELECT url, type, sort_order, thumbnail_url FROM moment_medias WHERE moment_id = ?1 ORDER BY sort_order");
    m.bind(1, momentId);
    while (m.step()) {
        QJsonObject media{{"url", m.columnText(0)}, {"type", m.columnText(1)}, {"sortOrder", m.columnInt(2)}};
        if (!m.columnIsNull(3)) media.insert("thumbnailUrl", m.columnText(3));
        medias.append(media);
    }
    post.insert("medias", medias);
    QJsonArray likes;
    Statement l = db_.prepare(
        "SELECT l.id, l.user_id, COALESCE(NULLIF(u.display_name, ''), u.username), l.created_at FROM moment_likes l"
        " JOIN users u ON u.id = l.user_id WHERE l.moment_id = ?1 ORDER BY l.created_at, l.id");
    l.bind(1, momentId);
    while (l.step()) {
        likes.append(QJsonObject{{"id", QString::number(l.columnInt(0))},
                                 {"userId", QString::number(l.columnInt(1))},
                                 {"userDisplayName", l.columnText(2)},
                                 {"createdAt", l.columnInt(3)}});
    }
    post.insert("likes", likes);
    QJsonArray comments;
    // The LEFT JOIN keeps comments that answer nobody. It also keeps a reply whose target user no
    // longer exists: the id is still sent, but the name column is NULL.
    Statement c = db_.prepare(
        "SELECT c.id, c.user_id, COALESCE(NULLIF(u.display_name, ''), u.username), c.reply_to_user_id,"
        " COALESCE(NULLIF(r.display_name, ''), r.username), c.content, c.created_at FROM moment_comments c"
        " JOIN users u ON u.id = c.user_id LEFT JOIN users r ON r.id = c.reply_to_user_id"
        " WHERE c.moment_id = ?1 ORDER BY c.created_at, c.id");
    c.bind(1, momentId);
    while (c.step()) {
        comments.append(QJsonObject{
            {"id", QString::number(c.columnInt(0))},
            {"userId", QString::number(c.columnInt(1))},
            {"userDisplayName", c.columnText(2)},
            {"replyToUserId", c.columnIsNull(3) ? QJsonValue() : QJsonValue(QString::number(c.columnInt(3)))},
            {"replyToUserDisplayName", textOrNull(c, 4)},
            {"content", c.columnText(5)},
            {"createdAt", c.columnInt(6)}});
    }
    post.insert("comments", comments);
    return post;
}

QJsonObject MomentStore::timeline(qint64 viewer, int page, int size) {
    const QList<qint64> ids = visiblePosts(viewer, audienceOf(viewer));
    QJsonArray out;
    // Pages count from 0. With 45 visible posts, page 1 of size 20 covers indexes 20 to 39, and
    // hasMore is true because 45 > 40. A page past the end gives an empty list.
    const qsizetype from = qsizetype(page) * size;
    for (qsizetype i = from; i < ids.size() && i < from + size; ++i) out.append(postJson(ids.at(i)));
    return {{"moments", out}, {"hasMore", ids.size() > from + size}};
}

QJsonArray MomentStore::userMoments(qint64 viewer, qint64 author, int page, int size) {
    const QList<qint64> ids = visiblePosts(viewer, {author});
    QJsonArray out;
    const qsizetype from = qsizetype(page) * size;
    for (qsizetype i = from; i < ids.size() && i < from + size; ++i) out.append(postJson(ids.at(i)));
    return out;
}

// A missing post and a hidden one give the same answer, so a caller cannot reveal that a hidden
// post exists.
std::optional<qint64> MomentStore::authorIfVisible(qint64 viewer, qint64 momentId) {
    Statement s = db_.prepare("SELECT user_id, visibility_type, created_at FROM moments WHERE id = ?1");
    s.bind(1, momentId);
    if (!s.step()) return std::nullopt;
    const qint64 author = s.columnInt(0);
    if (!visibleTo(viewer, author, s.columnText(1), s.columnInt(2))) return std::nullopt;
    return author;
}

MomentStore::Removal MomentStore::deleteMoment(qint64 user, qint64 momentId) {
    Statement s = db_.prepare("SELECT user_id FROM moments WHERE id = ?1");
    s.bind(1, momentId);
    if (!s.step()) return Removal::notFound;
    if (s.columnInt(0) != user) return Removal::notYours;
    // Child rows are deleted explicitly and before the post, so the result does not depend on
    // SQLite's foreign key enforcement, which is a per-connection setting. The transaction keeps
    // the four deletes together.
    db_.transaction([&] {
        for (const char* sql :
             {"DELETE FROM moment_medias WHERE moment_id = ?1", "DELETE FROM moment_likes WHERE moment_id = ?1",
              "DELETE FROM moment_comments WHERE moment_id = ?1", "DELETE FROM moments WHERE id = ?1"}) {
            Statement d = db_.prepare(sql);
            d.bind(1, momentId);
            d.run();
        }
    });
    return Removal::done;
}

// A second like hits the UNIQUE constraint and is ignored, so the first like keeps its id and
// time, and with them its place in the list.
void MomentStore::like(qint64 user, qint64 momentId) {
    Statement s =
        db_.prepare("INSERT OR IGNORE INTO moment_likes (moment_id, user_id, created_at) VALUES (?1, ?2, ?3)");
    s.bind(1, momentId).bind(2, user).bind(3, nowMs());
    s.run();
}

void MomentStore::unlike(qint64 user, qint64 momentId) {
    Statement s = db_.prepare("DELETE FROM moment_likes WHERE moment_id = ?1 AND user_id = ?2");
    s.bind(1, momentId).bind(2, user);
    s.run();
}

qint64 MomentStore::addComment(qint64 user, qint64 momentId, const QString& content, std::optional<qint64> replyTo) {
    Statement s = db_.prepare(
        "INSERT INTO moment_comments (moment_id, user_id, reply_to_user_id, content, created_at) VALUES (?1, ?2, ?3, "
        "?4, ?5)");
    s.bind(1, momentId)
        .bind(2, user)
        .bind(3, replyTo ? QVariant(*replyTo) : QVariant())
        .bind(4, content)
        .bind(5, nowMs());
    s.run();
    return db_.lastInsertId();
}

MomentStore::Removal MomentStore::deleteComment(qint64 user, qint64 commentId) {
    // Fetches both people who may delete, the commenter and the post's author, in one row.
    Statement s = db_.prepare(
        "SELECT c.user_id, m.user_id FROM moment_comments c JOIN moments m ON m.id = c.moment_id WHERE c.id = ?1");
    s.bind(1, commentId);
    if (!s.step()) return Removal::notFound;
    // The commenter, or the post's author, who may remove any comment on it.
    if (s.columnInt(0) != user && s.columnInt(1) != user) return Removal::notYours;
    Statement d = db_.prepare("DELETE FROM moment_comments WHERE id = ?1");
    d.bind(1, commentId);
    d.run();
    return Removal::done;
}

// Counts visible posts by others that are newer than the last clear. A user without a settings row
// has 0 as the clear time, so all of them count. The comparison is strict: after a clear at 5000,
// a post at 5000 is read and one at 5001 is unread.
qint64 MomentStore::unreadCount(qint64 viewer) {
    Statement since = db_.prepare("SELECT unread_cleared_at FROM moment_settings WHERE user_id = ?1");
    since.bind(1, viewer);
    const qint64 cleared = since.step() ? since.columnInt(0) : 0;
    qint64 count = 0;
    for (qint64 id : visiblePosts(viewer, audienceOf(viewer))) {
        Statement s = db_.prepare("SELECT user_id, created_at FROM moments WHERE id = ?1");
        s.bind(1, id);
        if (s.step() && s.columnInt(0) != viewer && s.columnInt(1) > cleared) ++count;
    }
    return count;
}

// The settings row is shared with setCover and setVisibility. Each upsert names only its own
// column, so the other two values survive; replacing the whole row would reset them.
void MomentStore::clearUnread(qint64 viewer) {
    Statement s = db_.prepare(
        "INSERT INTO moment_settings (user_id, unread_cleared_at) VALUES (?1, ?2)"
        " ON CONFLICT(user_id) DO UPDATE SET unread_cleared_at = excluded.unread_cleared_at");
    s.bind(1, viewer).bind(2, nowMs());
    s.run();
}

// The list is newest first, so its first id holds the answer. Own posts count here, unlike in
// unreadCount; 0 means nothing is visible.
qint64 MomentStore::latestTimestamp(qint64 viewer) {
    const QList<qint64> ids = visiblePosts(viewer, audienceOf(viewer));
    if (ids.isEmpty()) return 0;
    Statement s = db_.prepare("SELECT created_at FROM moments WHERE id = ?1");
    s.bind(1, ids.first());
    return s.step() ? s.columnInt(0) : 0;
}

void MomentStore::setCover(qint64 user, const QString& url) {
    Statement s = db_.prepare(
        "INSERT INTO moment_settings (user_id, moments_bg_url) VALUES (?1, ?2)"
        " ON CONFLICT(user_id) DO UPDATE SET moments_bg_url = excluded.moments_bg_url");
    s.bind(1, user).bind(2, url);
    s.run();
}

void MomentStore::setVisibility(qint64 user, const QString& wire) {
    Statement s = db_.prepare(
        "INSERT INTO moment_settings (user_id, moments_visibility) VALUES (?1, ?2)"
        " ON CONFLICT(user_id) DO UPDATE SET moments_visibility = excluded.moments_visibility");
    s.bind(1, user).bind(2, wire);
    s.run();
}

// The defaults are filled in first and overwritten only by stored values. A closed database, a
// missing row, or a row made by clearUnread alone thus still reads as unlimited visibility.
QJsonObject MomentStore::profileFields(ServerDatabase& db, qint64 user) {
    QJsonObject out{{"momentsBgUrl", QJsonValue()},
                    {"momentsVisibility", QString::fromLatin1(moments_wire::kVisibilityForever)}};
    if (!db.isOpen()) return out;
    Statement s = db.prepare("SELECT moments_bg_url, moments_visibility FROM moment_settings WHERE user_id = ?1");
    s.bind(1, user);
    if (s.step()) {
        out.insert("momentsBgUrl", textOrNull(s, 0));
        if (!s.columnIsNull(1)) out.insert("momentsVisibility", s.columnText(1));
    }
    return out;
}

// Works from the two ids without reading the post, so it can run after deleteMoment has removed
// the row. Without a sink it does nothing.
void MomentStore::pushDeleted(qint64 author, qint64 momentId) {
    if (!push_) return;
    const QVariantMap event{{"type", "moment_deleted"}, {"data", QVariantMap{{"momentId", QString::number(momentId)}}}};
    for (qint64 user : audienceOf(author)) push_(user, event);
}

}  // namespace qv::server
