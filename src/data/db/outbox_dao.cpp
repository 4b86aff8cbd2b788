/*
 * Keeps the user's unconfirmed messages in pending_messages, with a journal file covering the time
 * between a save and its write to the store. A save appends the row to the journal synchronously,
 * then queues the store's write; once that write is made, the journal's count of unstored rows
 * drops, and at zero the file is removed. Deletes are noted in the journal before the store is
 * asked, because a replay goes by the last line of each id. The journal's path and counts are
 * members without a lock, so the queued jobs never touch them and capture only values.
 */
#include "data/db/outbox_dao.h"

#include <QDir>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/logging/im_logger.h"
#include "data/db/db_file_name.h"
#include "data/db/db_log_categories.h"
#include "data/db/im_database.h"
#include "data/db/outbox_journal.h"
#include "data/db/sqlite_connection.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;
using db_log::kImDb;

namespace {

// The outbox's columns, in the order of the inserts' placeholders; no other
// key of a row reaches a statement.
const QStringList& rowColumns() {
    static const QStringList columns{QStringLiteral("client_message_id"), QStringLiteral("conversation_id"),
                                     QStringLiteral("content"),           QStringLiteral("content_type"),
                                     QStringLiteral("sent_at"),           QStringLiteral("retry_count"),
                                     QStringLiteral("payload"),           QStringLiteral("send_status"),
                                     QStringLiteral("sender_id"),         QStringLiteral("reply_to_json")};
    return columns;
}

// Values come in the order of rowColumns(), so they line up with the placeholders of insertSql().
// A key missing from the row still takes its place, as a null variant; skipping it would shift
// every later value into the wrong column.
QVariantList rowValues(const QVariantMap& row) {
    QVariantList values;
    values.reserve(rowColumns().size());
    for (const QString& column : rowColumns()) {
        const QVariant value = row.value(column);
        values.append(value.isNull() ? QVariant() : value);
    }
    return values;
}

// Only the verb is spliced into the text, and both callers pass a literal; the values are bound.
// The column list repeats rowColumns() by hand, so a new column must go at the same place in both,
// with one more question mark.
QString insertSql(const char* verb) {
    return QStringLiteral(
               "%1 INTO pending_messages (client_message_id, conversation_id, content, content_type, "
               "sent_at, retry_count, payload, send_status, sender_id, reply_to_json) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .arg(QLatin1String(verb));
}

}  // namespace

// An ignored insert changes no row, so the count is 0 and the answer false. The row already in the
// store wins here, whereas writePendingRow() replaces it.
bool OutboxDao::insertRowIfAbsent(SqliteConnection& connection, const QVariantMap& row) {
    return connection.execute(insertSql("INSERT OR IGNORE"), rowValues(row)) > 0;
}

// The limit is strict: with a cutoff of 1000, a given-up row sent at 999 goes and one sent at 1000
// stays. A NULL in either column makes the test NULL, which also keeps the row.
int OutboxDao::deleteGivenUpBefore(SqliteConnection& connection, qint64 cutoffMs) {
    return connection.execute(QStringLiteral("DELETE FROM pending_messages WHERE sent_at < ? AND send_status != 0"),
                              {cutoffMs});
}

QCoro::Task<void> OutboxDao::savePendingMessage(QString clientMessageId, QString conversationId, QString content,
                                                int contentType, QString payload, PendingMessageOptions options) {
    // The write replaces a row of the same id whole, so saving a message again puts its retry
    // count back to 0 and its status to the one in options.
    const QVariantMap row{
        {QStringLiteral("client_message_id"), clientMessageId},
        {QStringLiteral("conversation_id"), conversationId},
        {QStringLiteral("content"), content},
        {QStringLiteral("content_type"), contentType},
        {QStringLiteral("sent_at"), options.sentAt.value_or(Clock::instance().nowMs())},
        {QStringLiteral("retry_count"), 0},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("send_status"), options.sendStatus},
        {QStringLiteral("sender_id"), options.senderId ? QVariant(*options.senderId) : QVariant()},
        {QStringLiteral("reply_to_json"), options.replyToJson ? QVariant(*options.replyToJson) : QVariant()}};
    // Not a coroutine: the row is in the journal before the caller goes on,
    // however long the store's write then waits for its turn.
    const QString journal = journalRow(row);
    // The journal's name travels with the row: another user may be current by the time the write
    // is done, and the count to lower is the one journalRow() raised.
    return writePendingRow(row, journal);
}

QCoro::Task<void> OutboxDao::writePendingRow(QVariantMap row, QString journal) {
    const QVariantList values = rowValues(row);
    // A failed write leaves the row in the journal, for the next open.
    auto db = co_await db_.getDatabase();
    // The job runs later, on the database thread, so it holds its own copy of the values. Its true
    // gives runKeeping() a result, which tells a finished write from one still waiting.
    auto job = [values](SqliteConnection& c) {
        c.execute(insertSql("INSERT OR REPLACE"), values);
        return true;
    };
    // Kept in memory when the disk is full, written when it has room; the
    // journal's line stays until the row is in the store, so that a kill
    // while the write waits loses nothing.
    const std::optional<bool> written = co_await db->runKeeping(std::move(job));
    // An empty result leaves the count up and so keeps the file. An empty journal name, from a
    // failed append or no current user, matches no count in rowStored().
    if (written) rowStored(journal);
}

QCoro::Task<void> OutboxDao::deletePendingMessage(QString clientMessageId) {
    // This must come before the first await, so that the line follows the row's own line at once.
    // With "row A" and then "A removed" in the journal, a replay sees the second as A's last line
    // and leaves A out.
    journalRowsRemoved({clientMessageId});
    auto db = co_await db_.getDatabase();
    auto job = [clientMessageId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM pending_messages WHERE client_message_id = ?"), {clientMessageId});
        return true;
    };
    co_await db->runKeeping(std::move(job));
}

QCoro::Task<void> OutboxDao::deletePendingMessages(QStringList clientMessageIds) {
    if (clientMessageIds.isEmpty()) {
        co_return;
    }
    journalRowsRemoved(clientMessageIds);
    auto db = co_await db_.getDatabase();
    auto job = [clientMessageIds](SqliteConnection& c) {
        // One commit covers all the ids, so the list is not committed piece by piece. An id
        // without a row deletes nothing and does not stop the rest.
        SqliteTransaction tx(c);
        for (const QString& id : clientMessageIds) {
            c.execute(QStringLiteral("DELETE FROM pending_messages WHERE client_message_id = ?"), {id});
        }
        tx.commit();
        return true;
    };
    co_await db->runKeeping(std::move(job));
}

// Rows with the same sent_at, possible since it counts milliseconds, are ordered by rowid, which
// keeps their order fixed from one call to the next.
QCoro::Task<QVariantList> OutboxDao::getPendingMessages(std::optional<QString> conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        if (conversationId) {
            return c.query(QStringLiteral("SELECT * FROM pending_messages WHERE conversation_id = "
                                          "? ORDER BY sent_at ASC, rowid ASC"),
                           {*conversationId});
        }
        return c.query(QStringLiteral("SELECT * FROM pending_messages ORDER BY sent_at ASC, rowid ASC"));
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<void> OutboxDao::updatePendingSendStatus(QString clientMessageId, int sendStatus) {
    auto db = co_await db_.getDatabase();
    auto job = [clientMessageId, sendStatus](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE pending_messages SET send_status = ? WHERE client_message_id = ?"),
                  {sendStatus, clientMessageId});
        return true;
    };
    co_await db->runKeeping(std::move(job));
}

// An empty list returns before the database is asked for, which saves opening a transaction with
// nothing in it.
QCoro::Task<void> OutboxDao::updatePendingSendStatuses(QStringList clientMessageIds, int sendStatus) {
    if (clientMessageIds.isEmpty()) {
        co_return;
    }
    auto db = co_await db_.getDatabase();
    auto job = [clientMessageIds, sendStatus](SqliteConnection& c) {
        SqliteTransaction tx(c);
        for (const QString& id : clientMessageIds) {
            c.execute(QStringLiteral("UPDATE pending_messages SET send_status = ? WHERE client_message_id = ?"),
                      {sendStatus, id});
        }
        tx.commit();
    };
    co_await db->run(std::move(job));
}

// The addition is done inside the statement, so no earlier read can go stale: two queued calls on
// a count of 0 leave 2. An id without a row changes nothing.
QCoro::Task<void> OutboxDao::incrementPendingRetry(QString clientMessageId) {
    auto db = co_await db_.getDatabase();
    auto job = [clientMessageId](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE pending_messages SET retry_count = retry_count + 1 WHERE "
                                 "client_message_id = ?"),
                  {clientMessageId});
    };
    co_await db->run(std::move(job));
}

// ---- journal

QString OutboxDao::journalRow(const QVariantMap& row) {
    QString path;
    try {
        const QString& user = db_.currentUserId();
        if (user.isEmpty()) {
            return {};
        }
        // The path is worked out once per user. journalUserId_ is set last, so if building the
        // path throws, the next call tries again instead of using the former user's path.
        if (journalUserId_ != user) {
            journalPath_ = db::OutboxJournal::pathFor(QDir(db_.resolveDbDir()).filePath(db::databaseFileName(user)));
            journalUserId_ = user;
        }
        path = journalPath_;
        db::OutboxJournal::append(path, row);
    } catch (const std::exception& e) {
        // The store's write still follows; only a kill before it would
        // lose the row now.
        ImLogger::instance().warn(kImDb, QStringLiteral("outbox journal append failed"),
                                  {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
        return {};
    }
    // Counted only after the append succeeded, and per file, so rows of a user who has since been
    // switched away from still lower their own journal's count.
    ++journalRowsUnstored_[path];
    return path;
}

void OutboxDao::rowStored(const QString& journalPath) {
    const auto it = journalRowsUnstored_.find(journalPath);
    if (it == journalRowsUnstored_.end()) {
        return;
    }
    // With two saves in flight the count is 2; the first write stored makes it 1 and the file
    // stays, the second makes it 0 and the file goes. Removing it earlier would drop the line of a
    // row not yet stored.
    if (--*it <= 0) {
        journalRowsUnstored_.erase(it);
        db::OutboxJournal::discard(journalPath);
    }
}

void OutboxDao::journalRowsRemoved(const QStringList& clientMessageIds) {
    // Only while the journal holds rows the store may not have: a replay
    // must not bring back a row taken out since.
    if (journalUserId_ != db_.currentUserId() || !journalRowsUnstored_.contains(journalPath_)) {
        return;
    }
    try {
        // These lines are not counted as unstored: they matter only while a row's line is in the
        // same file, and go with it.
        for (const QString& id : clientMessageIds) {
            db::OutboxJournal::append(journalPath_,
                                      {{QStringLiteral("client_message_id"), id}, {QStringLiteral("removed"), true}});
        }
    } catch (const std::exception& e) {
        // The failure is logged and not passed on, so the caller's delete in the store still goes
        // ahead.
        ImLogger::instance().warn(kImDb, QStringLiteral("outbox journal append failed"),
                                  {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    }
}

}  // namespace qv
