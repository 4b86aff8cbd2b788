/*
 * Stores messages in the messages table and reads them back as pages, seqs, counts and search
 * hits, with each query running as a job on the store's connection. An incoming message passes an
 * id check and a length bound, becomes a list of column values and goes through one shared upsert,
 * which decides whether a stored copy may be replaced. Writes that insert or flag messages report
 * them to a LastMessageBatch and finish it before their commit, so a conversation's row changes
 * together with its messages. Those writes run through runKeeping, whose empty answer means the
 * job was kept for later, not that it failed. Rows flagged as deleted stay in the table, so reads
 * filter them out themselves.
 */
#include "data/db/message_dao.h"

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/sdk/html_text.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/last_message_keeping.h"
#include "data/db/row_values.h"
#include "data/db/schema.h"
#include "data/db/db_log_categories.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

using db_log::kImDb;

// The keys of an incoming message, made once: the batch path looks up a
// dozen keys per message.
struct MessageKeys {
    // Fields with two spellings are looked up under both; id and content have a single one.
    const QString id = QStringLiteral("id");
    const QString conversationId = QStringLiteral("conversationId");
    const QString conversation_id = QStringLiteral("conversation_id");
    const QString senderId = QStringLiteral("senderId");
    const QString sender_id = QStringLiteral("sender_id");
    const QString content = QStringLiteral("content");
    const QString contentType = QStringLiteral("contentType");
    const QString content_type = QStringLiteral("content_type");
    const QString seqId = QStringLiteral("seqId");
    const QString seq_id = QStringLiteral("seq_id");
    const QString isRecalled = QStringLiteral("isRecalled");
    const QString is_recalled = QStringLiteral("is_recalled");
    const QString createdAt = QStringLiteral("createdAt");
    const QString created_at = QStringLiteral("created_at");
    const QString replyTo = QStringLiteral("replyTo");
    const QString reply_to = QStringLiteral("reply_to");
};

// The static is built on the first call, which the language makes thread-safe. That matters here
// because the intake checks run on the caller's side while messageRowValues also runs inside the
// batch job.
const MessageKeys& keys() {
    static const MessageKeys k;
    return k;
}

// Gives an empty string, not null, when neither spelling holds an id. The upsert compares the
// stored conversation_id with '', and a null would never match that comparison.
QString conversationIdOf(const QVariantMap& message) {
    return toStringOrEmpty(db::pickValue(message, keys().conversationId, keys().conversation_id));
}

// Text is taken as JSON already and stored unchanged, a map is serialised, and another type is
// stored as null. A map that serialises to nothing also becomes null, so the column holds either
// text or null.
QVariant replyToJson(const QVariantMap& message) {
    const QVariant reply = db::pickValue(message, keys().replyTo, keys().reply_to);
    if (isNullValue(reply)) {
        return QVariant();
    }
    if (reply.typeId() == QMetaType::QString) {
        return reply;
    }
    if (reply.typeId() == QMetaType::QVariantMap) {
        const QString json = db::toJsonText(reply);
        return json.isEmpty() ? QVariant() : QVariant(json);
    }
    return QVariant();
}

// A stored message that an incoming copy of the same id was not allowed to
// replace: a copy of another conversation or with a lower seq.
struct RefusedCopy {
    // The first three fields come from the incoming copy, the stored ones from the row that
    // stayed. Comparing them in the log tells which rule refused it: differing conversation ids,
    // or a stored seq above the incoming one.
    QString messageId;
    QString convId;
    qint64 seq = 0;
    QString storedConvId;
    qint64 storedSeq = 0;
};

// After the upsert of values: the refusal when it changed no row.
std::optional<RefusedCopy> refusalOf(SqliteConnection& c, const QVariantList& values) {
    // Has to run before another write on this connection, because changes() speaks of the latest
    // insert, update or delete. A conflict whose WHERE is false changes no row and leaves it at 0,
    // which is how a refusal is recognised. The SELECT below does not disturb the count.
    if (c.changes() > 0) {
        return std::nullopt;
    }
    const auto stored =
        c.queryOne(QStringLiteral("SELECT conversation_id, seq_id FROM messages WHERE id = ?"), {values[0]});
    if (!stored) {
        return std::nullopt;
    }
    // The indexes follow the order of messageRowValues: 0 is the id, 1 the conversation and 5 the
    // seq. A change to that order has to be carried over here and into both upsert jobs.
    return RefusedCopy{values[0].toString(), values[1].toString(), values[5].toLongLong(),
                       stored->value(QStringLiteral("conversation_id")).toString(),
                       stored->value(QStringLiteral("seq_id")).toLongLong()};
}

// Ids and seqs only: the text of a message never reaches the log.
void logRefusals(const QList<RefusedCopy>& refused) {
    // Called after the job has returned, so the lines describe a write that was committed.
    for (const RefusedCopy& r : refused) {
        ImLogger::instance().warn(kImDb, QStringLiteral("upsert refused"),
                                  {{QStringLiteral("msgId"), r.messageId},
                                   {QStringLiteral("convId"), r.convId},
                                   {QStringLiteral("seqId"), r.seq},
                                   {QStringLiteral("storedConvId"), r.storedConvId},
                                   {QStringLiteral("storedSeqId"), r.storedSeq}});
    }
}

// A message naming a conversation id that could name a folder is not
// taken in: ids name rows and keys, and through them files.
bool refusedAtIntake(const QVariantMap& message) {
    if (isAcceptableConversationId(conversationIdOf(message))) {
        return false;
    }
    ImLogger::instance().warn(kImDb, QStringLiteral("upsert refused: malformed conversation id"),
                              {{QStringLiteral("msgId"), toStringOrEmpty(message.value(keys().id))}});
    return true;
}

// A message's content is stored at most this long (UTF-16 units, as the
// text is counted everywhere): the server relays any length, and a text of
// megabytes would be read back whole with every page of its conversation.
// Far above anything this client sends (5000) or a card's JSON holds.
constexpr qsizetype kStoredContentLimit = qsizetype(1) << 20;

// Cuts a content over the bound, with a log line naming the message.
void capContentAtIntake(QVariantMap& message) {
    // A content that is not a string is left as it is. The bound is inclusive: a text of 1048576
    // units stays whole, one of 1048577 is cut.
    const QVariant content = message.value(keys().content);
    if (content.typeId() != QMetaType::QString) return;
    const QString text = content.toString();
    if (text.size() <= kStoredContentLimit) return;
    const QString kept = leftWhole(text, kStoredContentLimit);
    message.insert(keys().content, kept);
    ImLogger::instance().warn(kImDb, QStringLiteral("content cut at the stored bound"),
                              {{QStringLiteral("msgId"), toStringOrEmpty(message.value(keys().id))},
                               {QStringLiteral("length"), text.size()},
                               {QStringLiteral("kept"), kept.size()}});
}

// After an upsert: whether it added its row (a new rowid) or changed, or
// left, a stored one.
db::LastMessageBatch::Write writeOf(SqliteConnection& c, qint64 lastRowidBefore) {
    // An update through ON CONFLICT leaves the last insert rowid alone, so a different one proves
    // an insert. With 40 before the upsert, a new row moves it to, say, 41 and counts as added,
    // while a replaced copy leaves it at 40 and counts as changed. A refused copy has no changes
    // and counts as changed too.
    return c.changes() > 0 && c.lastInsertRowid() != lastRowidBefore ? db::LastMessageBatch::Write::added
                                                                     : db::LastMessageBatch::Write::changed;
}

// Runs the upsert of a page for one row's values.
db::LastMessageBatch::Write upsertRow(SqliteConnection& c, db::SqliteStatement& upsert, const QVariantList& values) {
    // Read before exec, since writeOf needs the value from before this row. The reset after exec
    // makes the statement ready for the next row's values.
    const qint64 lastBefore = c.lastInsertRowid();
    upsert.bindAll(values);
    upsert.exec();
    upsert.reset();
    return writeOf(c, lastBefore);
}

// What a batch reports in its log lines.
struct BatchSummary {
    // The conversation of the first message written; a batch may hold others, and this one serves
    // the log lines alone.
    QString convId;
    qsizetype kept = 0;
    // Both stay empty when no message of the batch has a seq above 0, and they are set together,
    // so testing one of them is enough.
    std::optional<qint64> lowest;
    std::optional<qint64> highest;
    QList<RefusedCopy> refused;
};

}  // namespace

namespace db {

// The values stand in the order of schema::messageColumns(), because the upsert binds them by
// position; a column added there needs its value at the same place here. The literal 0 is
// is_deleted. It reaches new rows only, as the update part of the upsert leaves that column out,
// so a message deleted here stays deleted when the server sends it again.
QVariantList messageRowValues(const QVariantMap& message) {
    const MessageKeys& k = keys();
    return {
        toStringOrEmpty(message.value(k.id)),
        conversationIdOf(message),
        toStringOrEmpty(pickValue(message, k.senderId, k.sender_id)),
        toStringOrEmpty(message.value(k.content)),
        toIntOr(pickValue(message, k.contentType, k.content_type)),
        toIntOr(pickValue(message, k.seqId, k.seq_id)),
        flagValue(pickValue(message, k.isRecalled, k.is_recalled)),
        0,
        toIntOr(pickValue(message, k.createdAt, k.created_at)),
        replyToJson(message),
    };
}

// Equal seqs count as new enough: with seq 10 stored, a copy with 10 replaces the row and one with
// 9 is refused. A replacing copy overwrites the reply as well, so one without a reply sets
// reply_to_json to null. The placeholders are counted from the same column list that names the
// columns, so the two cannot drift apart.
const QString& messageUpsertSql() {
    // An incoming copy with a lower seq_id changes nothing; is_deleted is
    // never touched; a recall is kept whatever the later copy says. A copy
    // that names another conversation is another message under a reused id
    // (a server that handed out its ids again): the stored one stays. Only
    // a row stored without a conversation takes the one a copy names.
    static const QString sql = QStringLiteral("INSERT INTO messages (") +
                               schema::messageColumns().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                               placeholders(schema::messageColumns().size()) +
                               QStringLiteral(
                                   ") ON CONFLICT(id) DO UPDATE SET "
                                   "conversation_id = excluded.conversation_id, sender_id = excluded.sender_id, "
                                   "content = excluded.content, content_type = excluded.content_type, seq_id = "
                                   "excluded.seq_id, "
                                   "is_recalled = CASE WHEN excluded.is_recalled = 1 THEN 1 ELSE is_recalled END, "
                                   "created_at = excluded.created_at, reply_to_json = excluded.reply_to_json"
                                   " WHERE excluded.seq_id >= messages.seq_id AND (excluded.conversation_id = "
                                   "messages.conversation_id OR messages.conversation_id = '')");
    return sql;
}

}  // namespace db

// Three passes: messages with a refused conversation id are dropped, long contents are cut, and
// one job writes the rest in a single transaction. Returning normally does not prove the rows are
// on disk, since the job may have been kept in memory.
QCoro::Task<void> MessageDao::upsertMessages(QVariantList messages) {
    if (messages.isEmpty()) {
        co_return;
    }
    // Taken before the refused ones are removed, so the logged count is what the caller handed
    // over; the summary's kept count is what reached the upsert.
    const qsizetype received = messages.size();
    // Items that are not maps pass this filter and are skipped later inside the job, so the list
    // can still hold some of them.
    messages.removeIf(
        [](const QVariant& item) { return item.typeId() == QMetaType::QVariantMap && refusedAtIntake(item.toMap()); });
    if (messages.isEmpty()) {
        co_return;
    }
    for (QVariant& item : messages) {
        if (item.typeId() != QMetaType::QVariantMap) continue;
        QVariantMap message = item.toMap();
        // The length is tested before the map is written back. An ordinary message therefore
        // leaves its list item untouched, and only a cut one replaces it.
        if (message.value(keys().content).toString().size() <= kStoredContentLimit) continue;
        capContentAtIntake(message);
        item = message;
    }
    try {
        auto db = co_await db_.getDatabase();
        // The maps are converted on the database thread too, so a history
        // page costs the UI thread nothing but the hand-over.
        auto job = [messages](SqliteConnection& c) {
            // The job owns its list by value and keeps no reference to this coroutine, because a
            // refused write can run long after the call has returned. It must also give the same
            // result when run again from the start.
            BatchSummary summary;
            SqliteTransaction tx(c);
            // Opened inside the transaction and finished before the commit, so the messages and
            // the conversation rows that show them become visible together.
            db::LastMessageBatch shown(c);
            // Prepared once per page: no trigger of the table compiles with it.
            db::SqliteStatement upsert = c.prepare(db::messageUpsertSql());
            for (const QVariant& item : messages) {
                if (item.typeId() != QMetaType::QVariantMap) continue;
                const QVariantMap message = item.toMap();
                // Messages without an id would share the key '' and replace one another, so they
                // are left out.
                if (toStringOrEmpty(message.value(keys().id)).isEmpty()) continue;
                const QVariantList values = db::messageRowValues(message);
                if (summary.kept++ == 0) {
                    summary.convId = values[1].toString();
                }
                const qint64 seq = values[5].toLongLong();
                // A seq of 0 or below stays out of the logged range: the seqs 7, 0 and 12 are
                // logged as 7..12.
                if (seq > 0) {
                    summary.lowest = summary.lowest ? std::min(*summary.lowest, seq) : seq;
                    summary.highest = summary.highest ? std::max(*summary.highest, seq) : seq;
                }
                const db::LastMessageBatch::Write write = upsertRow(c, upsert, values);
                // A refused copy is named here too, as changed. finish() reads the stored messages
                // rather than the incoming values, so the conversation's row still follows what
                // the table holds.
                shown.wrote(values[1].toString(), values[0].toString(), write);
                if (auto refused = refusalOf(c, values)) {
                    summary.refused.append(*refused);
                }
            }
            // Costs one round per conversation, not per message: a page of 50 messages of one
            // conversation applies the rules once.
            shown.finish();
            tx.commit();
            return summary;
        };
        // Kept in memory when the disk is full: the messages are written
        // with the next write that the disk takes, or by the store's retry.
        const std::optional<BatchSummary> written = co_await db->runKeeping(std::move(job));
        // No summary exists yet for a kept job, so neither refusals nor a seq range can be logged,
        // and the count is the received one.
        if (!written) {
            ImLogger::instance().warn(kImDb, QStringLiteral("upsert kept"), {{QStringLiteral("count"), received}});
            co_return;
        }
        const BatchSummary& summary = *written;
        logRefusals(summary.refused);
        ImLogger::instance().debug(
            kImDb, QStringLiteral("upsert detail"),
            {{QStringLiteral("convId"), summary.convId},
             {QStringLiteral("count"), summary.kept},
             {QStringLiteral("received"), received},
             {QStringLiteral("seqRange"), summary.lowest ? QString::number(*summary.lowest) + QStringLiteral("..") +
                                                               QString::number(*summary.highest)
                                                         : QString()}});
        ImLogger::instance().debug(kImDb, QStringLiteral("upsert done"),
                                   {{QStringLiteral("count"), received}, {QStringLiteral("convId"), summary.convId}});
    } catch (...) {
        // Reached by failures that were not kept. They are logged and thrown on, so the caller
        // learns that the batch was not stored; a refused copy is no failure and does not come
        // here.
        ImLogger::instance().error(
            kImDb, QStringLiteral("upsert failed"),
            {{QStringLiteral("count"), received}, {QStringLiteral("error"), db::currentErrorText()}});
        throw;
    }
}

// The single-message form of upsertMessages, with the same checks and the same SQL. Here the
// values are made before the job starts, and a missing id ends the call before the database is
// opened.
QCoro::Task<void> MessageDao::upsertMessage(QVariantMap message) {
    if (toStringOrEmpty(message.value(QStringLiteral("id"))).isEmpty() || refusedAtIntake(message)) {
        co_return;
    }
    capContentAtIntake(message);
    try {
        auto db = co_await db_.getDatabase();
        const QVariantList values = db::messageRowValues(message);
        auto job = [values](SqliteConnection& c) {
            SqliteTransaction tx(c);
            db::LastMessageBatch shown(c);
            // Kept prepared: a live message comes one at a time.
            const qint64 lastBefore = c.lastInsertRowid();
            c.executeCached(db::messageUpsertSql(), values);
            const db::LastMessageBatch::Write write = writeOf(c, lastBefore);
            QList<RefusedCopy> refused;
            // A refused copy left the table as it was, so it is not named and finish() has nothing
            // to do for it.
            if (auto r = refusalOf(c, values)) {
                refused.append(*r);
            } else {
                shown.wrote(values[1].toString(), values[0].toString(), write);
            }
            shown.finish();
            tx.commit();
            return refused;
        };
        const std::optional<QList<RefusedCopy>> refused = co_await db->runKeeping(std::move(job));
        if (!refused) {
            ImLogger::instance().warn(kImDb, QStringLiteral("upsert kept"), {{QStringLiteral("count"), 1}});
            co_return;
        }
        logRefusals(*refused);
        ImLogger::instance().debug(
            kImDb, QStringLiteral("upsert done"),
            {{QStringLiteral("count"), 1}, {QStringLiteral("convId"), conversationIdOf(message)}});
    } catch (...) {
        ImLogger::instance().error(kImDb, QStringLiteral("upsert failed"),
                                   {{QStringLiteral("count"), 1}, {QStringLiteral("error"), db::currentErrorText()}});
        throw;
    }
}

namespace {

// Sets one flag of a stored message and keeps its conversation's row, in
// one transaction.
bool setMessageFlag(SqliteConnection& c, const QString& update, const QString& messageId) {
    // The conversation is looked up first because the update names the message by id alone, while
    // LastMessageBatch works per conversation. An unknown id updates no row, so nothing is noted
    // and the transaction commits empty. The answer is true in that case as well and does not tell
    // whether a message was found.
    SqliteTransaction tx(c);
    db::LastMessageBatch shown(c);
    const QVariant conversationId =
        c.scalar(QStringLiteral("SELECT conversation_id FROM messages WHERE id = ?"), {messageId});
    if (c.execute(update, {messageId}) > 0) {
        // Noted as changed, the default, so a row showing this message follows it. If the
        // conversation shows m9 and m9 is deleted, it moves to the newest remaining message, say
        // m8, with that one's time; if m9 is recalled, it shows the recall text instead.
        shown.wrote(conversationId.toString(), messageId);
    }
    shown.finish();
    tx.commit();
    return true;
}

}  // namespace

// The content stays in the row and the reads that build a preview replace it. The upsert keeps the
// flag against later copies.
QCoro::Task<void> MessageDao::markMessageRecalled(QString messageId) {
    auto db = co_await db_.getDatabase();
    auto job = [messageId](SqliteConnection& c) {
        return setMessageFlag(c, QStringLiteral("UPDATE messages SET is_recalled = 1 WHERE id = ?"), messageId);
    };
    co_await db->runKeeping(std::move(job));
}

// Only sets the flag. The row has to remain, because an incoming copy of the same id would
// otherwise be inserted as a new, visible message.
QCoro::Task<void> MessageDao::markMessageDeleted(QString messageId) {
    auto db = co_await db_.getDatabase();
    auto job = [messageId](SqliteConnection& c) {
        return setMessageFlag(c, QStringLiteral("UPDATE messages SET is_deleted = 1 WHERE id = ?"), messageId);
    };
    co_await db->runKeeping(std::move(job));
}

// Removes the rows themselves, flagged ones included, so a copy that arrives later is inserted as
// new. No LastMessageBatch is needed: the delete trigger on messages moves the conversation's row
// along and leaves an empty preview once the shown message was the last one.
QCoro::Task<void> MessageDao::deleteMessagesOfConversation(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM messages WHERE conversation_id = ?"), {conversationId});
    };
    co_await db->run(std::move(job));
}

// A conversation whose messages are all flagged as deleted, or whose highest seq is not above 0,
// is absent from the map. Callers have to treat a missing key as no known seq.
QCoro::Task<QMap<QString, qint64>> MessageDao::getMaxSeqIdPerConversation() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.query(
            QStringLiteral("SELECT conversation_id, MAX(seq_id) AS max_seq FROM messages "
                           "WHERE is_deleted = 0 GROUP BY conversation_id"));
    };
    const QVariantList rows = co_await db->run(std::move(job));
    QMap<QString, qint64> out;
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        const QVariant id = row.value(QStringLiteral("conversation_id"));
        const qint64 maxSeq = toIntOr(row.value(QStringLiteral("max_seq")));
        if (!id.isNull() && maxSeq > 0) {
            out.insert(id.toString(), maxSeq);
        }
    }
    co_return out;
}

// Recalled messages are counted, deleted ones are not.
QCoro::Task<qint64> MessageDao::countMessages() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM messages WHERE is_deleted = 0"));
    };
    const QVariant v = co_await db->run(std::move(job));
    co_return toIntOr(v);
}

// Follows the same choice as the conversation rows: the highest seq that is not deleted, with a
// recalled message shown as the recall text. The content type is bound first because its
// placeholder stands in the SELECT list, ahead of the one for the conversation.
QCoro::Task<std::optional<QVariantMap>> MessageDao::getLatestMessagePreview(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.queryOne(
            QStringLiteral("SELECT CASE WHEN is_recalled = 1 THEN '[消息已撤回]' ELSE content END AS "
                           "display_content, "
                           "CASE WHEN is_recalled = 1 THEN ? ELSE content_type END AS display_content_type "
                           "FROM messages WHERE conversation_id = ? AND is_deleted = 0 "
                           "ORDER BY seq_id DESC LIMIT 1"),
            {MessageContentType::text, conversationId});
    };
    co_return co_await db->run(std::move(job));
}

// Deleted and recalled messages are found as well, since the query does not filter on their flags.
// A message stored without a conversation gives the same empty answer as an unknown one.
QCoro::Task<std::optional<QString>> MessageDao::getConversationIdOfMessage(QString messageId) {
    if (messageId.isEmpty()) {
        co_return std::nullopt;
    }
    auto db = co_await db_.getDatabase();
    auto job = [messageId](SqliteConnection& c) {
        return c.scalar(QStringLiteral("SELECT conversation_id FROM messages WHERE id = ? LIMIT 1"), {messageId});
    };
    const QVariant v = co_await db->run(std::move(job));
    if (v.isNull() || v.toString().isEmpty()) {
        co_return std::nullopt;
    }
    co_return v.toString();
}

QCoro::Task<QVariantList> MessageDao::getMessagesAroundSeq(QString conversationId, qint64 centreSeq, qint64 floorSeq,
                                                           qint64 radius) {
    auto db = co_await db_.getDatabase();
    // The floor is exclusive and the window holds at most twice the radius in seqs. A centre of
    // 100 with radius 20 and floor 0 gives 81 to 120; with floor 95 it gives 96 to 120. A floor at
    // or above the upper end leaves low above high, and BETWEEN then matches nothing.
    const qint64 low = std::max(centreSeq - radius, floorSeq) + 1;
    const qint64 high = centreSeq + radius;
    auto job = [conversationId, low, high](SqliteConnection& c) {
        return c.queryCached(QStringLiteral("SELECT * FROM messages WHERE conversation_id = ? AND is_deleted = 0 "
                                            "AND seq_id BETWEEN ? AND ? ORDER BY seq_id DESC"),
                             {conversationId, low, high});
    };
    co_return co_await db->read(std::move(job));
}

QCoro::Task<QVariantList> MessageDao::getMessagesByContentTypes(QString conversationId, std::optional<qint64> beforeSeq,
                                                                QList<int> contentTypes, int limit) {
    auto db = co_await db_.getDatabase();
    // Recalled messages are excluded explicitly, because a recall leaves content_type as it was
    // and they would still match the list.
    QString condition = QStringLiteral("conversation_id = ? AND content_type IN (") +
                        db::placeholders(contentTypes.size()) +
                        QStringLiteral(") AND is_deleted = 0 AND is_recalled = 0");
    // The parameters must be appended in the order of their placeholders: conversation, types, the
    // optional seq bound, limit.
    QVariantList params{conversationId};
    for (int type : contentTypes) params.append(type);
    if (beforeSeq) {
        condition += QStringLiteral(" AND seq_id < ?");
        params.append(*beforeSeq);
    }
    params.append(limit);
    const QString sql =
        QStringLiteral("SELECT * FROM messages WHERE ") + condition + QStringLiteral(" ORDER BY seq_id DESC LIMIT ?");
    auto job = [sql, params](SqliteConnection& c) { return c.query(sql, params); };
    co_return co_await db->run(std::move(job));
}

// Needs both ids to match, so a message of another conversation gives no answer. Neither does a
// deleted one, nor one whose seq is not above 0.
QCoro::Task<std::optional<qint64>> MessageDao::getSeqIdOfMessage(QString conversationId, QString messageId) {
    if (conversationId.isEmpty() || messageId.isEmpty()) {
        co_return std::nullopt;
    }
    auto db = co_await db_.getDatabase();
    auto job = [conversationId, messageId](SqliteConnection& c) {
        return c.scalar(QStringLiteral("SELECT seq_id FROM messages WHERE conversation_id = ? AND id = ? "
                                       "AND is_deleted = 0 LIMIT 1"),
                        {conversationId, messageId});
    };
    const QVariant v = co_await db->run(std::move(job));
    const qint64 seq = toIntOr(v);
    if (seq <= 0) {
        co_return std::nullopt;
    }
    co_return seq;
}

// after and before are exclusive, atLeast is inclusive, and the bounds that are set apply
// together: after 10 with before 20 reads 11 to 19. Rows come newest first, so the limit keeps the
// newest of the range. With after 10, limit 20 and a hundred newer messages, the answer is the
// newest 20, not the 20 next to seq 10.
QCoro::Task<QVariantList> MessageDao::queryMessagesBySeq(QString conversationId, MessageSeqQuery query) {
    auto db = co_await db_.getDatabase();
    QString sql = QStringLiteral("SELECT * FROM messages WHERE conversation_id = ? AND is_deleted = 0");
    QVariantList params{conversationId};
    // An after of 0 or below means no lower bound. The three optional conditions give at most
    // eight texts, since the values and the limit are bound and not written into the SQL.
    if (query.after > 0) {
        sql += QStringLiteral(" AND seq_id > ?");
        params.append(query.after);
    }
    if (query.before) {
        sql += QStringLiteral(" AND seq_id < ?");
        params.append(*query.before);
    }
    if (query.atLeast) {
        sql += QStringLiteral(" AND seq_id >= ?");
        params.append(*query.atLeast);
    }
    sql += QStringLiteral(" ORDER BY seq_id DESC LIMIT ?");
    params.append(query.limit);
    // The chat page asks for windows of the same few shapes all the time:
    // read where the page is, each shape kept prepared.
    auto job = [sql, params](SqliteConnection& c) { return c.queryCached(sql, params); };
    co_return co_await db->read(std::move(job));
}

// Not a coroutine itself: it hands back the task of search(), which takes its arguments by value
// and so does not depend on this call's parameters.
QCoro::Task<QVariantList> MessageDao::searchMessages(QString keyword, int limit) {
    return search(std::nullopt, keyword, limit);
}

QCoro::Task<QVariantList> MessageDao::searchMessagesInConversation(QString conversationId, QString keyword, int limit) {
    return search(conversationId, keyword, limit);
}

QCoro::Task<QVariantList> MessageDao::search(std::optional<QString> conversationId, QString keyword, int limit) {
    const QString trimmed = keyword.trimmed();
    // An empty keyword would make a pattern that matches any content, so it answers no hits
    // instead.
    if (trimmed.isEmpty()) {
        co_return {};
    }
    const QString operation =
        conversationId ? QStringLiteral("searchMessagesInConversation") : QStringLiteral("searchMessages");
    try {
        auto db = co_await db_.getDatabase();
        // The left joins keep a hit whose conversation, member or friend row is missing; the type
        // then reads 0 and the sender name may be null. NULLIF turns an empty name into null so
        // that COALESCE goes on to the next: a group with an empty remark shows its group name. A
        // sender is named by group nickname, then member name, then friend name.
        QString sql = QStringLiteral(
            "SELECT m.id, m.conversation_id, m.sender_id, m.content, m.content_type, m.seq_id, "
            "m.created_at, "
            "COALESCE(CASE WHEN c.type = 1 THEN NULLIF(c.group_remark, '') ELSE NULL END, "
            "CASE WHEN c.type = 1 THEN c.group_name ELSE c.peer_user_name END) AS peer_user_name, "
            "CASE WHEN c.type = 1 THEN c.group_avatar ELSE c.peer_user_avatar END AS "
            "peer_user_avatar, "
            "COALESCE(c.type, 0) AS conv_type, "
            "COALESCE(NULLIF(gm.my_nickname, ''), NULLIF(gm.display_name, ''), "
            "NULLIF(f.display_name, '')) AS sender_name "
            "FROM messages m "
            "LEFT JOIN conversations c ON c.id = m.conversation_id "
            "LEFT JOIN group_members gm ON gm.user_id = m.sender_id AND gm.conv_id = "
            "m.conversation_id "
            "LEFT JOIN friends f ON f.user_id = m.sender_id WHERE ");
        QVariantList params;
        if (conversationId) {
            sql += QStringLiteral("m.conversation_id = ? AND ");
            params.append(*conversationId);
        }
        // Texts, and the JSON of transfers, red packets and wallet notices.
        namespace T = MessageContentType;
        // The placeholders run on in the order the parameters are appended below: pattern, four
        // types, limit. Another content type needs a further mark in the IN list and a further
        // value.
        sql += QStringLiteral("m.content LIKE ?") + QLatin1String(db::kLikeEscape) +
               QStringLiteral(
                   " AND m.content_type IN (?, ?, ?, ?) AND m.is_deleted = 0 AND m.is_recalled = 0 "
                   "ORDER BY m.created_at DESC LIMIT ?");
        params.append(db::containsPattern(trimmed));
        params << T::text << T::pointsTransfer << T::redPacket << T::walletNotice;
        params.append(limit);
        auto job = [sql, params](SqliteConnection& c) { return c.query(sql, params); };
        co_return co_await db->run(std::move(job));
    } catch (...) {
        // Unlike the upserts, a search does not pass its error on: the text is printed and the
        // caller gets an empty list, the same answer as for no hits.
        debugConsolePrint(QStringLiteral("[DB] ") + operation + QStringLiteral(" error: ") + db::currentErrorText() +
                          QStringLiteral("\n    at MessageDao::") + operation);
    }
    co_return {};
}

}  // namespace qv
