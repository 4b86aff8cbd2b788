/*
 * Keeps the group members, read points, join requests and friends of the local database. Each
 * method awaits the database handle from db_, queues a job that runs the SQL on the database
 * thread and resumes on the caller's thread with the rows or the failure. Most pass through run()
 * with a single job; replaceFriends instead holds an exclusive lease over two jobs, with its
 * transaction left open between them while the account is checked again. Rows come back as maps
 * keyed by column name, and some methods convert them after the job is back.
 */
#include "data/db/group_friend_dao.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/name_search.h"
#include "data/db/row_values.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

// Gives one bind value per id, in the order given. The statement needs as many marks, so callers
// build placeholders() from the size of the same list.
QVariantList idParams(const QStringList& ids) {
    QVariantList params;
    params.reserve(ids.size());
    for (const QString& id : ids) params.append(id);
    return params;
}

// The stored JSON wins, because it keeps keys that have no column of their own. Text that does not
// parse, or parses to an array, falls through to a map built from the columns, under the same
// camelCase keys.
QVariantMap friendFromRow(const QVariantMap& row) {
    const QVariant raw = row.value(QStringLiteral("raw_json"));
    const QByteArray json = raw.isNull() ? QByteArray("{}") : raw.toString().toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        return doc.object().toVariantMap();
    }
    // A damaged copy still gives the friend from the row's own columns.
    return {
        {QStringLiteral("userId"), row.value(QStringLiteral("user_id"))},
        {QStringLiteral("username"), row.value(QStringLiteral("username"))},
        {QStringLiteral("displayName"), row.value(QStringLiteral("display_name"))},
        {QStringLiteral("avatarUrl"), row.value(QStringLiteral("avatar_url"))},
        {QStringLiteral("conversationId"), row.value(QStringLiteral("conversation_id"))},
        {QStringLiteral("id"), row.value(QStringLiteral("friendship_id"))},
    };
}

}  // namespace

// ---- group tables

QCoro::Task<void> GroupFriendDao::saveGroupMembers(QString conversationId, QVariantList members) {
    if (members.isEmpty()) {
        co_return;
    }
    QList<QVariantList> rows;
    for (const QVariant& item : members) {
        // An entry of another type is skipped and does not fail the whole save.
        if (item.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap m = item.toMap();
        // The values are bound by position, so their order must follow the column list of the
        // INSERT below.
        rows.append({conversationId, toStringOrEmpty(m.value(QStringLiteral("userId"))),
                     db::textOrNull(m.value(QStringLiteral("displayName"))),
                     db::textOrNull(m.value(QStringLiteral("avatarUrl"))),
                     db::textOrNull(m.value(QStringLiteral("myNickname"))), toIntOr(m.value(QStringLiteral("role"))),
                     toIntOr(m.value(QStringLiteral("lastActiveAt")))});
    }
    auto db = co_await db_.getDatabase();
    auto job = [conversationId, rows](SqliteConnection& c) {
        SqliteTransaction tx(c);
        // The delete comes first, so that members missing from the new list disappear; after the
        // inserts it would remove the new rows as well.
        c.execute(QStringLiteral("DELETE FROM group_members WHERE conv_id = ?"), {conversationId});
        auto insert =
            c.prepare(QStringLiteral("INSERT OR REPLACE INTO group_members (conv_id, user_id, "
                                     "display_name, avatar_url, my_nickname, role, "
                                     "last_active_at) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariantList& values : rows) {
            insert.bindAll(values);
            insert.exec();
            // SQLite takes no new bindings on a statement that has run until it is reset.
            insert.reset();
        }
        tx.commit();
    };
    co_await db->run(std::move(job));
}

// Gives the rows by highest role number first, with column names such as user_id as keys.
// saveGroupMembers reads userId and the like, so this result cannot be passed back to it
// unchanged.
QCoro::Task<QVariantList> GroupFriendDao::getGroupMembers(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.query(QStringLiteral("SELECT * FROM group_members WHERE conv_id = ? ORDER BY role DESC"),
                       {conversationId});
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<void> GroupFriendDao::deleteGroupMember(QString conversationId, QString userId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId, userId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM group_members WHERE conv_id = ? AND user_id = ?"),
                  {conversationId, userId});
    };
    co_await db->run(std::move(job));
}

QCoro::Task<void> GroupFriendDao::updateGroupMemberNickname(QString conversationId, QString userId,
                                                            std::optional<QString> nickname) {
    auto db = co_await db_.getDatabase();
    // Not a conditional expression: this compiler destroys its temporary
    // twice inside a coroutine.
    QVariant value;
    // Without a nickname, value stays an invalid QVariant; an empty nickname is still a string, so
    // the two remain distinct when bound.
    if (nickname) {
        value = *nickname;
    }
    auto job = [conversationId, userId, value](SqliteConnection& c) {
        // Changes a stored member only: for an unknown one no row matches and none is added.
        c.execute(QStringLiteral("UPDATE group_members SET my_nickname = ? WHERE conv_id = ? AND user_id = ?"),
                  {value, conversationId, userId});
    };
    co_await db->run(std::move(job));
}

QCoro::Task<void> GroupFriendDao::saveGroupReadMap(QString conversationId, QVariantMap readSeqByUser) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId, readSeqByUser](SqliteConnection& c) {
        SqliteTransaction tx(c);
        auto insert =
            c.prepare(QStringLiteral("INSERT OR REPLACE INTO group_read_cache (conv_id, user_id, "
                                     "read_seq_id) VALUES (?, ?, ?)"));
        // Merges into what is stored, with no delete before: if a is at 5 and b at 7, the map {a:
        // 3} leaves a at 3 and b at 7.
        for (auto it = readSeqByUser.cbegin(); it != readSeqByUser.cend(); ++it) {
            insert.bindAll({conversationId, it.key(), toIntOr(it.value())});
            insert.exec();
            insert.reset();
        }
        tx.commit();
    };
    co_await db->run(std::move(job));
}

QCoro::Task<QMap<QString, qint64>> GroupFriendDao::getGroupReadMap(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.query(QStringLiteral("SELECT user_id, read_seq_id FROM group_read_cache WHERE conv_id = ?"),
                       {conversationId});
    };
    const QVariantList rows = co_await db->run(std::move(job));
    QMap<QString, qint64> out;
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        out.insert(toStringOrEmpty(row.value(QStringLiteral("user_id"))),
                   toIntOr(row.value(QStringLiteral("read_seq_id"))));
    }
    co_return out;
}

QCoro::Task<void> GroupFriendDao::upsertGroupJoinRequest(QVariantMap request) {
    // Ids and the creation time are looked up under two key names, the other fields under one. The
    // order is that of the column list below.
    const QVariantList values{
        toStringOrEmpty(db::pickValue(request, "requestId", "id")),
        toStringOrEmpty(db::pickValue(request, "conversationId", "conv_id")),
        toStringOrEmpty(db::pickValue(request, "applicantId", "applicant_id")),
        db::textOrNull(request.value(QStringLiteral("applicantName"))),
        db::textOrNull(request.value(QStringLiteral("applicantAvatar"))),
        toStringOrEmpty(request.value(QStringLiteral("message"))),
        toIntOr(request.value(QStringLiteral("status"))),
        toIntOr(db::pickValue(request, "createdAt", "created_at")),
    };
    auto db = co_await db_.getDatabase();
    auto job = [values](SqliteConnection& c) {
        // The row is replaced whole, so a request that carries only a new status does not keep the
        // name or message stored earlier.
        c.execute(QStringLiteral("INSERT OR REPLACE INTO group_join_requests (id, conv_id, applicant_id, "
                                 "applicant_name, "
                                 "applicant_avatar, message, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  values);
    };
    co_await db->run(std::move(job));
}

// ---- friend cache

QCoro::Task<bool> GroupFriendDao::replaceFriends(QVariantList friends, StillCurrentTest stillCurrent) {
    // Not a coroutine lambda: it returns the task of a plain coroutine.
    struct Adapter {
        // The test is a by-value parameter, so the coroutine's frame holds its own copy for as
        // long as the task lives.
        static QCoro::Task<bool> check(StillCurrentTest test) { co_return test(); }
    };
    return replaceFriends(std::move(friends),
                          StillCurrentCheck([stillCurrent] { return Adapter::check(stillCurrent); }));
}

QCoro::Task<bool> GroupFriendDao::replaceFriends(QVariantList friends, StillCurrentCheck stillCurrent) {
    auto db = co_await db_.getDatabase();
    // Awaited into locals: this compiler leaks the frame of a task awaited
    // inside an if condition.
    const bool currentBefore = co_await stillCurrent();
    if (!currentBefore) {
        co_return false;
    }
    // The transaction spans the checks below; the lease keeps every other
    // operation on this file waiting so none of them lands inside it.
    db::DbExclusiveLease lease = co_await db->lease();
    // The wait for the lease can be long and the account may change during it, so the first answer
    // no longer counts. Nothing is written yet, and leaving here just gives the lease back.
    const bool currentInLease = co_await stillCurrent();
    if (!currentInLease) {
        co_return false;
    }
    const qint64 now = Clock::instance().nowMs();
    QList<QVariantList> rows;
    QSet<QString> kept;
    for (const QVariant& item : friends) {
        if (item.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap f = item.toMap();
        const QString userId = toStringOrEmpty(db::pickValue(f, "userId", "id"));
        // An entry without an id has no row to go to, and it stays out of kept, which decides
        // below what survives.
        if (userId.isEmpty()) continue;
        kept.insert(userId);
        rows.append({userId, db::textOrNull(f.value(QStringLiteral("username"))),
                     db::textOrNull(f.value(QStringLiteral("displayName"))),
                     db::textOrNull(f.value(QStringLiteral("avatarUrl"))),
                     db::textOrNull(f.value(QStringLiteral("conversationId"))),
                     db::textOrNull(f.value(QStringLiteral("id"))), db::toJsonText(f), now,
                     toIntOr(f.value(QStringLiteral("version")))});
    }
    auto writeFriends = [rows, kept](SqliteConnection& c) {
        // A plain BEGIN, because the transaction must outlive this job. IMMEDIATE takes the write
        // lock now, not at the first insert. It stands outside the try: if it fails, there is no
        // transaction to roll back.
        c.execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            auto insert =
                c.prepare(QStringLiteral("INSERT OR REPLACE INTO friends (user_id, username, "
                                         "display_name, avatar_url, conversation_id, "
                                         "friendship_id, raw_json, updated_at, version) VALUES (?, "
                                         "?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const QVariantList& values : rows) {
                insert.bindAll(values);
                insert.exec();
                insert.reset();
            }
            auto remove = c.prepare(QStringLiteral("DELETE FROM friends WHERE user_id = ?"));
            // Removes the friends that the list no longer has. With a, b and c stored and a list
            // of b and d, b is replaced, d added, and a and c deleted. An empty list therefore
            // clears the cache, unlike saveGroupMembers.
            for (const QVariant& r : c.query(QStringLiteral("SELECT user_id FROM friends"))) {
                const QString id = toStringOrEmpty(r.toMap().value(QStringLiteral("user_id")));
                if (!id.isEmpty() && !kept.contains(id)) {
                    remove.bindAll({id});
                    remove.exec();
                    remove.reset();
                }
            }
        } catch (...) {
            // The failure leaves replaceFriends before its finish job is queued, so the
            // transaction has to be ended here.
            c.execute(QStringLiteral("ROLLBACK"));
            throw;
        }
    };
    // Must go through the lease: db->run() waits until no lease is held, and this coroutine holds
    // it, so it would wait for itself.
    co_await lease.run(std::move(writeFriends));
    bool current = false;
    std::exception_ptr checkFailure;
    try {
        // A throw must not leave the transaction open. The exception is kept, current stays false,
        // finish rolls back, and only then does the caller see the failure.
        current = co_await stillCurrent();
    } catch (...) {
        checkFailure = std::current_exception();
    }
    auto finish = [current](SqliteConnection& c) {
        c.execute(current ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    };
    co_await lease.run(std::move(finish));
    if (checkFailure) {
        std::rethrow_exception(checkFailure);
    }
    // True is reached only after COMMIT has run without an error.
    co_return current;
}

QCoro::Task<QVariantList> GroupFriendDao::getFriends() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.query(QStringLiteral("SELECT * FROM friends ORDER BY display_name ASC"));
    };
    // The JSON is parsed after the job is back, on the caller's thread. Friends without a display
    // name come first, since SQLite sorts NULL lowest.
    const QVariantList rows = co_await db->run(std::move(job));
    QVariantList out;
    out.reserve(rows.size());
    for (const QVariant& r : rows) {
        out.append(friendFromRow(r.toMap()));
    }
    co_return out;
}

QCoro::Task<QVariantList> GroupFriendDao::getFriendsByIds(QStringList userIds) {
    if (userIds.isEmpty()) {
        co_return {};
    }
    auto db = co_await db_.getDatabase();
    auto job = [userIds](SqliteConnection& c) {
        // Gives raw rows, not the maps of getFriends, and in no set order. Unknown ids are simply
        // absent and a repeated id yields one row. Each id takes one parameter, so SQLite's limit
        // on parameters bounds the list.
        return c.query(QStringLiteral("SELECT * FROM friends WHERE user_id IN (") + db::placeholders(userIds.size()) +
                           QStringLiteral(")"),
                       idParams(userIds));
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<void> GroupFriendDao::deleteFriends(QStringList userIds) {
    if (userIds.isEmpty()) {
        co_return;
    }
    auto db = co_await db_.getDatabase();
    auto job = [userIds](SqliteConnection& c) {
        // A single statement, so the friends go all together or not at all without an explicit
        // transaction.
        c.execute(QStringLiteral("DELETE FROM friends WHERE user_id IN (") + db::placeholders(userIds.size()) +
                      QStringLiteral(")"),
                  idParams(userIds));
    };
    co_await db->run(std::move(job));
}

QCoro::Task<QVariantList> GroupFriendDao::searchFriends(QString keyword, int limit) {
    const db::NameSearch search({QStringLiteral("display_name"), QStringLiteral("username")}, keyword);
    if (search.keyword.isEmpty()) {
        co_return {};
    }
    auto db = co_await db_.getDatabase();
    auto job = [search, limit](SqliteConnection& c) {
        // The statement has no LIMIT, since that would cut off rows before keepHits has seen them;
        // keepHits applies the limit itself. It reads the result's aliases, so name and username
        // there must match the SELECT, while the condition uses the real columns.
        const QVariantList rows =
            c.query(QStringLiteral("SELECT user_id AS id, user_id AS userId, display_name AS name, username, "
                                   "avatar_url AS avatar FROM friends WHERE ") +
                        search.condition() + QStringLiteral(" ORDER BY display_name ASC"),
                    search.params());
        return search.keepHits(rows, limit, {QStringLiteral("name"), QStringLiteral("username")});
    };
    co_return co_await db->run(std::move(job));
}

}  // namespace qv
