/*
 * Keeps friendships, friend requests, per-pair privacy flags and reports as SQLite rows, and
 * answers queries about them as JSON objects. A request moves from sendRequest() to accept() or
 * reject(), and accept() hands the pair to befriend(), which writes the two mirrored friendship
 * rows. Unfriending deletes both rows, while remarks and blocks touch just the caller's own row.
 * Rows are written before the sinks are called, so whoever receives an event finds the new state
 * already stored. The schema has to exist before the other methods run, because they prepare
 * statements against its tables.
 */
#include "friend_store.h"

#include <QDateTime>
#include <QRegularExpression>

#include "account_store.h"
#include "server_database.h"
#include "server_values.h"

namespace qv::server {
namespace {

// The order is a contract with userFrom(), which reads these six columns by position. The queries
// that spell the columns out themselves must keep the same order.
constexpr const char* kUserColumns = "u.id, u.username, u.display_name, u.avatar_url, u.bio, u.gender";

// Reads six consecutive columns starting at first, so a query may put other columns before or
// after them. The id goes out as a string under both "id" and "userId"; friendList() later
// overwrites "id" and relies on "userId" still naming the user.
QJsonObject userFrom(const Statement& stmt, int first = 0) {
    const QString id = QString::number(stmt.columnInt(first));
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("userId"), id},
                       {QStringLiteral("username"), stmt.columnText(first + 1)},
                       {QStringLiteral("displayName"), textOrNull(stmt, first + 2)},
                       {QStringLiteral("avatarUrl"), textOrNull(stmt, first + 3)},
                       {QStringLiteral("bio"), textOrNull(stmt, first + 4)},
                       {QStringLiteral("gender"), stmt.columnInt(first + 5)}};
}

}  // namespace

// Sorting the two ids makes the result the same whichever side asks: (7, 3) and (3, 7) both give
// "private_3_7". befriend() stores this string and unfriend() computes it again, so the format
// must not change while rows exist.
QString privateConversationId(qint64 a, qint64 b) {
    return QStringLiteral("private_%1_%2").arg(std::min(a, b)).arg(std::max(a, b));
}

std::optional<std::pair<qint64, qint64>> privateConversationUsers(const QString& conversationId) {
    // Eighteen digits at most keeps each number below the qint64 limit of 9223372036854775807,
    // which has nineteen, so toLongLong() cannot overflow on a match. The pattern is static, so it
    // is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^private_(\\d{1,18})_(\\d{1,18})$"));
    const QRegularExpressionMatch m = pattern.match(conversationId);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return std::pair<qint64, qint64>{m.captured(1).toLongLong(), m.captured(2).toLongLong()};
}

// Request status is 0 while pending, 1 once accepted, 2 when rejected and 3 when rejected for
// good; the methods below use these numbers directly. The composite primary keys allow one
// friendship row and one privacy row per ordered pair, which the INSERT OR IGNORE in befriend()
// and the upsert in setRelationPrivacy() depend on. AUTOINCREMENT keeps request ids rising and
// never reuses a deleted one.
void FriendStore::ensureSchema() {
    // Kept out of the numbered account steps: the friend tables come and go
    // with this store alone, and every statement is idempotent.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS friendships ("
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " friend_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " conversation_id TEXT NOT NULL,"
        " remark TEXT,"
        " blocked_at INTEGER,"
        " version INTEGER NOT NULL DEFAULT 1,"
        " created_at INTEGER NOT NULL,"
        " PRIMARY KEY (user_id, friend_id));"
        "CREATE TABLE IF NOT EXISTS friend_requests ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " from_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " to_user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " message TEXT NOT NULL DEFAULT '',"
        " status INTEGER NOT NULL DEFAULT 0,"
        " from_group_id TEXT,"
        " source_card_message_id TEXT,"
        " created_at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS friend_requests_to ON friend_requests(to_user_id, status);"
        "CREATE TABLE IF NOT EXISTS reports ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " reporter_id INTEGER NOT NULL,"
        " target_id TEXT NOT NULL,"
        " target_type TEXT NOT NULL,"
        " category TEXT NOT NULL,"
        " description TEXT NOT NULL,"
        " created_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS relation_privacy ("
        " owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " target_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " hide_my_moments INTEGER NOT NULL DEFAULT 0,"
        " hide_his_moments INTEGER NOT NULL DEFAULT 0,"
        " PRIMARY KEY (owner_id, target_id));");
}

// The flags belong to the ordered pair, so (owner, target) and (target, owner) are separate rows
// with separate answers.
QJsonObject FriendStore::relationPrivacy(qint64 owner, qint64 target) {
    Statement read = db_.prepare(
        "SELECT hide_my_moments, hide_his_moments FROM relation_privacy WHERE owner_id = ?1 AND target_id = ?2");
    read.bind(1, owner).bind(2, target);
    const bool found = read.step();
    // Testing found first keeps the columns from being read when there is no row, and a missing
    // row then reads as both flags false.
    return QJsonObject{{QStringLiteral("hideMyMoments"), found && read.columnInt(0) != 0},
                       {QStringLiteral("hideHisMoments"), found && read.columnInt(1) != 0}};
}

// Inserts the row on first use and overwrites it afterwards. Both flags are written each time, so
// a caller changing one must pass the current value of the other.
void FriendStore::setRelationPrivacy(qint64 owner, qint64 target, bool hideMyMoments, bool hideHisMoments) {
    Statement write = db_.prepare(
        "INSERT INTO relation_privacy (owner_id, target_id, hide_my_moments, hide_his_moments) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT (owner_id, target_id) DO UPDATE SET hide_my_moments = ?3, hide_his_moments = ?4");
    write.bind(1, owner).bind(2, target).bind(3, hideMyMoments ? 1 : 0).bind(4, hideHisMoments ? 1 : 0);
    write.run();
}

void FriendStore::seedDemoFriends() {
    QList<qint64> ids;
    for (const DemoAccount& demo : AccountStore::demoAccounts()) {
        // Demo accounts that were not created are skipped, so the pairs below are formed from
        // existing users only.
        if (const auto user = accounts_.findUser(demo.username)) {
            ids.append(user->id);
        }
    }
    for (int i = 0; i < ids.size(); ++i) {
        // Starting j after i visits each unordered pair once and never pairs a user with itself:
        // three ids give (0,1), (0,2) and (1,2).
        for (int j = i + 1; j < ids.size(); ++j) {
            // befriend() would leave existing rows alone but still call the friendship sink, so
            // the check keeps a repeated seeding from announcing old friendships again.
            if (!areFriends(ids[i], ids[j])) {
                befriend(ids[i], ids[j]);
            }
        }
    }
}

void FriendStore::push(qint64 userId, const QVariantMap& event) {
    // Calling an empty std::function throws, so without a sink the event is dropped here and
    // callers need no check of their own.
    if (push_) {
        push_(userId, event);
    }
}

std::optional<QJsonObject> FriendStore::userMap(qint64 userId) {
    Statement stmt = db_.prepare(
        "SELECT u.id, u.username, u.display_name, u.avatar_url, u.bio, u.gender FROM users u WHERE u.id = ?1");
    stmt.bind(1, userId);
    if (!stmt.step()) {
        return std::nullopt;
    }
    return userFrom(stmt);
}

// Matches a user by exact id, by exact username ignoring ASCII case, or by a part of the username
// or display name. The searcher is left out of the results, which come in id order up to limit.
QJsonArray FriendStore::searchUsers(qint64 self, const QString& keyword, int limit) {
    const QString k = keyword.trimmed();
    QJsonArray out;
    // A blank keyword would turn into the pattern "%%" and match every user, so it returns an
    // empty array instead.
    if (k.isEmpty()) {
        return out;
    }
    QString escaped = k;
    // The backslash has to be doubled first; done last, it would also double the ones just added
    // before % and _. The keyword "50%_a" becomes "50\%\_a", so LIKE takes both signs literally.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const QString sql = QStringLiteral(
                            "SELECT %1 FROM users u WHERE u.id <> ?1 AND (CAST(u.id AS TEXT) = ?2 OR u.username = ?2 "
                            "COLLATE NOCASE OR u.username LIKE ?3 ESCAPE '\\' OR u.display_name LIKE ?3 ESCAPE '\\') "
                            "ORDER BY u.id LIMIT ?4")
                            .arg(QLatin1String(kUserColumns));
    // constData() points into this array, so it needs a name that outlives the prepare() call.
    const QByteArray utf8 = sql.toUtf8();
    Statement stmt = db_.prepare(utf8.constData());
    // The exact comparisons use the trimmed keyword as typed, and only the LIKE pattern uses the
    // escaped one. For "42", ?2 finds the user with id 42 while ?3 finds names containing 42.
    stmt.bind(1, self).bind(2, k).bind(3, QStringLiteral("%") + escaped + QStringLiteral("%")).bind(4, limit);
    while (stmt.step()) {
        out.append(userFrom(stmt));
    }
    return out;
}

// One direction is enough to look up, because befriend() inserts both rows and unfriend() deletes
// both.
bool FriendStore::areFriends(qint64 userId, qint64 friendId) {
    Statement stmt = db_.prepare("SELECT 1 FROM friendships WHERE user_id = ?1 AND friend_id = ?2");
    stmt.bind(1, userId).bind(2, friendId);
    return stmt.step();
}

// The block is kept on the owner's own friendship row. It is therefore false for a pair that are
// not friends, and a block disappears when the friendship is removed.
bool FriendStore::hasBlocked(qint64 owner, qint64 other) {
    Statement stmt =
        db_.prepare("SELECT 1 FROM friendships WHERE user_id = ?1 AND friend_id = ?2 AND blocked_at IS NOT NULL");
    stmt.bind(1, owner).bind(2, other);
    return stmt.step();
}

QJsonArray FriendStore::friendList(qint64 userId) {
    Statement stmt = db_.prepare(
        "SELECT u.id, u.username, u.display_name, u.avatar_url, u.bio, u.gender, f.rowid, f.conversation_id, "
        "f.remark, f.blocked_at, f.version FROM friendships f JOIN users u ON u.id = f.friend_id "
        "WHERE f.user_id = ?1 ORDER BY u.display_name");
    stmt.bind(1, userId);
    QJsonArray out;
    while (stmt.step()) {
        QJsonObject f = userFrom(stmt);
        // Replaces the user id that userFrom() put under "id" with one for the friendship row,
        // such as "fr-12" for rowid 12. The friend's own id stays available as "userId".
        f.insert(QStringLiteral("id"), QStringLiteral("fr-%1").arg(stmt.columnInt(6)));
        f.insert(QStringLiteral("conversationId"), stmt.columnText(7));
        f.insert(QStringLiteral("remark"), textOrNull(stmt, 8));
        // Null means not blocked; otherwise the value is the time the block was set, in the
        // milliseconds of nowMs().
        f.insert(QStringLiteral("blockedAt"), stmt.columnIsNull(9) ? QJsonValue() : QJsonValue(stmt.columnInt(9)));
        f.insert(QStringLiteral("version"), stmt.columnInt(10));
        out.append(f);
    }
    return out;
}

// Describes the friendship from userId's side only: blockedAt says whether userId blocked the
// other, not the reverse. Without a row the same three keys are still present, with null for the
// last two.
QJsonObject FriendStore::check(qint64 userId, qint64 otherId) {
    Statement stmt =
        db_.prepare("SELECT conversation_id, blocked_at FROM friendships WHERE user_id = ?1 AND friend_id = ?2");
    stmt.bind(1, userId).bind(2, otherId);
    if (!stmt.step()) {
        return QJsonObject{{QStringLiteral("isFriend"), false},
                           {QStringLiteral("blockedAt"), QJsonValue()},
                           {QStringLiteral("conversationId"), QJsonValue()}};
    }
    return QJsonObject{
        {QStringLiteral("isFriend"), true},
        {QStringLiteral("blockedAt"), stmt.columnIsNull(1) ? QJsonValue() : QJsonValue(stmt.columnInt(1))},
        {QStringLiteral("conversationId"), stmt.columnText(0)}};
}

// befriend(7, 3) writes the rows (7, 3) and (3, 7), both carrying "private_3_7". It may be called
// again for the same pair: the rows stay as they are, and the sink is still told.
QString FriendStore::befriend(qint64 a, qint64 b) {
    const QString conversation = privateConversationId(a, b);
    // Both inserts share one transaction so that a friendship is not left with one side only,
    // which areFriends() would answer differently depending on who asks.
    db_.transaction([&] {
        for (const auto& [owner, other] : {std::pair{a, b}, std::pair{b, a}}) {
            // OR IGNORE leaves an existing row untouched, so its remark, block and version survive
            // a repeated call.
            Statement insert = db_.prepare(
                "INSERT OR IGNORE INTO friendships (user_id, friend_id, conversation_id, created_at) "
                "VALUES (?1, ?2, ?3, ?4)");
            insert.bind(1, owner).bind(2, other).bind(3, conversation).bind(4, nowMs());
            insert.run();
        }
    });
    // Called after the transaction, so a sink that queries the store sees both rows.
    if (friendship_) {
        friendship_(a, b, conversation);
    }
    return conversation;
}

bool FriendStore::unfriend(qint64 userId, qint64 friendId) {
    // Checked before deleting, so that a pair who were not friends get false and neither user
    // receives a deletion event.
    if (!areFriends(userId, friendId)) {
        return false;
    }
    // The two ids are used in both orders to remove both rows, and with them each side's remark
    // and block. Friend requests and privacy flags of the pair are left in place.
    db_.transaction([&] {
        Statement remove = db_.prepare(
            "DELETE FROM friendships WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND friend_id = ?1)");
        remove.bind(1, userId).bind(2, friendId);
        remove.run();
    });
    const QString conversation = privateConversationId(userId, friendId);
    // Each receiver gets the id of the other person: after unfriend(3, 7), user 7 is told friendId
    // "3" and user 3 is told "7".
    push(friendId, {{"type", "friend_deleted_notification"},
                    {"data", QVariantMap{{"friendId", QString::number(userId)}, {"conversationId", conversation}}}});
    // The deleting user's other devices drop the friend too.
    push(userId, {{"type", "friend_deleted_notification"},
                  {"data", QVariantMap{{"friendId", QString::number(friendId)}, {"conversationId", conversation}}}});
    return true;
}

bool FriendStore::setRemark(qint64 userId, qint64 friendId, const QString& remark) {
    Statement update =
        db_.prepare("UPDATE friendships SET remark = ?3, version = version + 1 WHERE user_id = ?1 AND friend_id = ?2");
    // An empty remark clears the column to NULL, so friendList() reports null rather than an empty
    // string.
    update.bind(1, userId).bind(2, friendId).bind(3, remark.isEmpty() ? QVariant() : QVariant(remark));
    update.run();
    // The version is raised even when the remark is the same, so a matching row counts as changed.
    // False therefore means that userId has no such friend.
    return db_.changes() > 0;
}

// Sets or clears the block on userId's row only and sends no event. Blocking again replaces the
// earlier time, and both directions raise the version.
bool FriendStore::setBlocked(qint64 userId, qint64 friendId, bool blocked) {
    Statement update = db_.prepare(
        "UPDATE friendships SET blocked_at = ?3, version = version + 1 WHERE user_id = ?1 AND friend_id = ?2");
    update.bind(1, userId).bind(2, friendId).bind(3, blocked ? QVariant(nowMs()) : QVariant());
    update.run();
    return db_.changes() > 0;
}

// The checks run from cheapest to most specific, and the first that applies decides the result.
// Nothing is written, and requestId is left untouched, unless the result is sent.
FriendStore::RequestResult FriendStore::sendRequest(qint64 from, qint64 to, const QString& message,
                                                    const QString& fromGroupId, const QString& sourceCardMessageId,
                                                    qint64* requestId) {
    if (from == to) {
        return RequestResult::self;
    }
    if (!accounts_.userById(to)) {
        return RequestResult::unknownUser;
    }
    if (areFriends(from, to)) {
        return RequestResult::alreadyFriends;
    }
    // Only a permanent refusal in this same direction stops the request. After an ordinary
    // rejection (status 2) the sender may ask again, and the user who refused can still send a
    // request the other way.
    Statement refused =
        db_.prepare("SELECT 1 FROM friend_requests WHERE from_user_id = ?1 AND to_user_id = ?2 AND status = 3");
    refused.bind(1, from).bind(2, to);
    if (refused.step()) {
        return RequestResult::refusedForever;
    }
    qint64 id = 0;
    // Deleting the old request and inserting the new one together keeps at most one pending
    // request from this sender to this user. The replaced id is gone for good, so answering it
    // later gives notFound instead of reaching the new request.
    db_.transaction([&] {
        // A new request replaces a pending one of the same pair.
        Statement stale =
            db_.prepare("DELETE FROM friend_requests WHERE from_user_id = ?1 AND to_user_id = ?2 AND status = 0");
        stale.bind(1, from).bind(2, to);
        stale.run();
        Statement insert = db_.prepare(
            "INSERT INTO friend_requests (from_user_id, to_user_id, message, from_group_id, source_card_message_id, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, from)
            .bind(2, to)
            .bind(3, message)
            .bind(4, fromGroupId.isEmpty() ? QVariant() : QVariant(fromGroupId))
            .bind(5, sourceCardMessageId.isEmpty() ? QVariant() : QVariant(sourceCardMessageId))
            .bind(6, nowMs());
        insert.run();
        // Read straight after the insert, before another insert on the connection can change it.
        id = db_.lastInsertId();
    });
    if (requestId) {
        *requestId = id;
    }
    // Reads the request back so the event carries the names and avatars joined from users, in the
    // same form the lists use. The id is repeated as "requestId", the key the acceptance events
    // also use.
    if (const auto r = request(id)) {
        QVariantMap data = r->toVariantMap();
        data.insert(QStringLiteral("requestId"), data.value(QStringLiteral("id")));
        push(to, {{"type", "friend_request_notification"}, {"data", data}});
    }
    return RequestResult::sent;
}

// Joins users twice, u for the sender and t for the recipient. Both are inner joins, so a request
// is returned only when both accounts exist. Ids go out as strings, and accept() and reject()
// compare them in that form.
std::optional<QJsonObject> FriendStore::request(qint64 requestId) {
    Statement stmt = db_.prepare(
        "SELECT r.id, r.from_user_id, u.display_name, u.username, u.avatar_url, r.to_user_id, t.display_name, "
        "t.username, t.avatar_url, r.message, r.status, r.created_at FROM friend_requests r "
        "JOIN users u ON u.id = r.from_user_id JOIN users t ON t.id = r.to_user_id WHERE r.id = ?1");
    stmt.bind(1, requestId);
    if (!stmt.step()) {
        return std::nullopt;
    }
    return QJsonObject{{QStringLiteral("id"), QString::number(stmt.columnInt(0))},
                       {QStringLiteral("fromUserId"), QString::number(stmt.columnInt(1))},
                       {QStringLiteral("fromUserDisplayName"), textOrNull(stmt, 2)},
                       {QStringLiteral("fromUserUsername"), stmt.columnText(3)},
                       {QStringLiteral("fromUserAvatarUrl"), textOrNull(stmt, 4)},
                       {QStringLiteral("toUserId"), QString::number(stmt.columnInt(5))},
                       {QStringLiteral("toUserDisplayName"), textOrNull(stmt, 6)},
                       {QStringLiteral("toUserUsername"), stmt.columnText(7)},
                       {QStringLiteral("toUserAvatarUrl"), textOrNull(stmt, 8)},
                       {QStringLiteral("message"), stmt.columnText(9)},
                       {QStringLiteral("status"), stmt.columnInt(10)},
                       {QStringLiteral("createdAt"), stmt.columnInt(11)}};
}

// Collects ids here and lets request() build each entry, so lists and notifications share one
// format. Ordering by id gives newest first because ids only grow.
QJsonArray FriendStore::pendingRequests(qint64 userId) {
    Statement stmt =
        db_.prepare("SELECT id FROM friend_requests WHERE to_user_id = ?1 AND status = 0 ORDER BY id DESC");
    stmt.bind(1, userId);
    QJsonArray out;
    while (stmt.step()) {
        if (const auto r = request(stmt.columnInt(0))) {
            out.append(*r);
        }
    }
    return out;
}

// Unlike pendingRequests(), this includes requests the user sent and those already answered;
// "status" tells them apart.
QJsonArray FriendStore::allRequests(qint64 userId) {
    Statement stmt =
        db_.prepare("SELECT id FROM friend_requests WHERE to_user_id = ?1 OR from_user_id = ?1 ORDER BY id DESC");
    stmt.bind(1, userId);
    QJsonArray out;
    while (stmt.step()) {
        if (const auto r = request(stmt.columnInt(0))) {
            out.append(*r);
        }
    }
    return out;
}

// Only the recipient can accept, and only while the request is pending, so a second call returns
// notPending without sending events again. conversationId may be null and is written only on
// success.
FriendStore::AnswerResult FriendStore::accept(qint64 userId, qint64 requestId, QString* conversationId) {
    const auto r = request(requestId);
    if (!r) {
        return AnswerResult::notFound;
    }
    if (r->value(QStringLiteral("toUserId")).toString() != QString::number(userId)) {
        return AnswerResult::notYours;
    }
    if (r->value(QStringLiteral("status")).toInt() != 0) {
        return AnswerResult::notPending;
    }
    // The sender's id comes from the JSON text of the request, so it is parsed back into a number
    // for befriend() and push().
    const qint64 from = r->value(QStringLiteral("fromUserId")).toString().toLongLong();
    Statement update = db_.prepare("UPDATE friend_requests SET status = 1 WHERE id = ?1");
    update.bind(1, requestId);
    update.run();
    // Runs before the pushes below, so the friendship sink learns about the conversation before
    // either client is told of it.
    const QString conversation = befriend(userId, from);
    if (conversationId) {
        *conversationId = conversation;
    }
    const QVariantMap data{{"requestId", QString::number(requestId)},
                           {"conversationId", conversation},
                           {"friendId", QString::number(userId)}};
    push(from, {{"type", "friend_accepted_notification"}, {"data", data}});
    QVariantMap mine = data;
    // The two events differ in type and friendId. If user 7 accepts user 3, then 3 is told
    // friendId "7" and 7 is told "3".
    mine.insert(QStringLiteral("friendId"), QString::number(from));
    push(userId, {{"type", "friend_accept_success"}, {"data", mine}});
    return AnswerResult::done;
}

// Makes the same checks as accept(), in the same order, but pushes no event, so the sender is not
// notified.
FriendStore::AnswerResult FriendStore::reject(qint64 userId, qint64 requestId, bool permanent) {
    const auto r = request(requestId);
    if (!r) {
        return AnswerResult::notFound;
    }
    if (r->value(QStringLiteral("toUserId")).toString() != QString::number(userId)) {
        return AnswerResult::notYours;
    }
    if (r->value(QStringLiteral("status")).toInt() != 0) {
        return AnswerResult::notPending;
    }
    Statement update = db_.prepare("UPDATE friend_requests SET status = ?2 WHERE id = ?1");
    // The 3 is what sendRequest() looks for to answer refusedForever; a 2 closes this request
    // without blocking later ones.
    update.bind(1, requestId).bind(2, permanent ? 3 : 2);
    update.run();
    return AnswerResult::done;
}

// Each call adds a row, so repeated reports of one target are all counted. The reports table has
// no foreign keys, so a report outlives the account of its reporter.
void FriendStore::addReport(qint64 reporter, const QString& targetId, const QString& targetType,
                            const QString& category, const QString& description) {
    Statement insert = db_.prepare(
        "INSERT INTO reports (reporter_id, target_id, target_type, category, description, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, reporter)
        .bind(2, targetId)
        .bind(3, targetType)
        .bind(4, category)
        .bind(5, description)
        .bind(6, nowMs());
    insert.run();
}

int FriendStore::reportCount() {
    Statement stmt = db_.prepare("SELECT COUNT(*) FROM reports");
    // COUNT(*) yields one row even for an empty table, so the 0 covers a step that returns no row.
    return stmt.step() ? static_cast<int>(stmt.columnInt(0)) : 0;
}

}  // namespace qv::server
