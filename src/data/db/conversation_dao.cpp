/*
 * Reads and writes the conversations table, with lookups in friends, group_members, messages and
 * sync_state. A typical method awaits the database handle, packs its arguments by value into a job
 * and awaits that job on the handle; rows come back as variant maps keyed by column name. Updates
 * from group events and the clearing of mentions go through updateConversation, which checks
 * column names, while other writes have fixed statements. Changes to unread counts, mentions and
 * drafts are announced by signals on db_ after the job has finished, so a listener that queries
 * again finds the new value.
 */
#include "data/db/conversation_dao.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/name_search.h"
#include "data/db/row_values.h"
#include "data/db/schema.h"
#include "data/db/db_log_categories.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

using db_log::kImConv;
using db_log::kImDb;

// No row, no such column and SQL NULL all give nullopt, while an empty string counts as a value.
// Callers that treat empty text as missing must test for it themselves.
std::optional<QString> textColumn(const std::optional<QVariantMap>& row, const char* column) {
    if (!row) {
        return std::nullopt;
    }
    const QVariant v = row->value(QLatin1String(column));
    if (v.isNull()) {
        return std::nullopt;
    }
    return v.toString();
}

// NULL, empty text, malformed JSON and JSON that is not an array all read as an empty list, so a
// damaged column shows no pinned messages instead of failing the read.
QVariantList decodePinned(const QVariant& json) {
    if (json.isNull()) {
        return {};
    }
    const QString text = json.toString();
    if (text.isEmpty()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return {};
    }
    QVariantList out;
    for (const QJsonValue v : doc.array()) {
        // Elements that are not objects are skipped: [{"messageId":"a"}, 5] yields one entry.
        // removePinnedMessage writes the decoded list back, so such elements then vanish from the
        // table too.
        if (v.isObject()) {
            out.append(v.toObject().toVariantMap());
        }
    }
    return out;
}

// Takes the connection rather than opening a job, so removePinnedMessage can read and write within
// one job.
std::optional<QVariantMap> readPinnedRow(SqliteConnection& c, const QString& id) {
    return c.queryOne(QStringLiteral("SELECT pinned_messages_json FROM conversations WHERE id = ? LIMIT 1"), {id});
}

}  // namespace

ConversationBrief ConversationBrief::fromRow(const QVariantMap& row) {
    ConversationBrief brief;
    brief.id = toStringOrEmpty(row.value(QStringLiteral("id")));
    const QVariant type = row.value(QStringLiteral("type"));
    // -1 marks a missing type, since 0 is a real one: the queries below use 0 for direct
    // conversations, 1 for groups and 2 for channels.
    brief.type = isNullValue(type) ? -1 : toIntOr(type, -1);
    // The first key with a non-null value wins, so group_name is used only when groupName and name
    // are both missing or null.
    for (const char* key : {"groupName", "name", "group_name"}) {
        const QVariant v = row.value(QLatin1String(key));
        if (!isNullValue(v)) {
            brief.name = toStringOrEmpty(v);
            break;
        }
    }
    return brief;
}

// ---- reads

namespace {

// The list is a plain read of the table: the store keeps each row's
// last-message columns from its messages as they are written
// (last_message_keeping.h).
QString listStatement(const QString& selected, bool sorted = true) {
    // The selection becomes part of the SQL text, so callers must pass only "*" or names already
    // checked against the table.
    QString statement = QStringLiteral("SELECT %1 FROM conversations").arg(selected);
    if (sorted) {
        // SQLite sorts NULL below every other value, so with DESC a conversation without a last
        // message time comes last within its pinned or unpinned group.
        statement += QStringLiteral(" ORDER BY pinned DESC, last_message_time DESC");
    }
    return statement;
}

}  // namespace

QCoro::Task<QVariantList> ConversationDao::getConversationList() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) { return c.query(listStatement(QStringLiteral("*"))); };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<void> ConversationDao::visitConversationList(QStringList columns,
                                                         std::function<void(const db::SqliteStatement&)> visit,
                                                         RowOrder order) {
    auto db = co_await db_.getDatabase();
    auto job = [columns, visit, order](SqliteConnection& c) {
        // The table's actual columns are looked up on each call, so the caller may ask for names
        // that this database does not have.
        QSet<QString> stored;
        for (const QVariant& r : c.query(QStringLiteral("PRAGMA table_info(conversations)"))) {
            stored.insert(r.toMap().value(QStringLiteral("name")).toString());
        }
        QStringList selected;
        selected.reserve(columns.size());
        // Each requested name keeps its position, so index i in the statement is columns[i].
        // Asking for id, foo and type in a table without foo selects "id", NULL, "type". The check
        // matters because SQLite may read an unknown name in double quotes as a string literal,
        // which would return the text foo for every row.
        for (const QString& name : columns) {
            if (stored.contains(name)) {
                selected.append(QStringLiteral("\"%1\"").arg(name));
            } else {
                selected.append(QStringLiteral("NULL"));
            }
        }
        // An empty selection would be a syntax error. With a lone NULL the visitor is still called
        // once for each row.
        if (selected.isEmpty()) selected.append(QStringLiteral("NULL"));
        // The visitor runs inside the job and sees one statement that moves on with each step, so
        // it must copy what it wants to keep. It must not hold on to the statement, which ends
        // with the job.
        db::SqliteStatement statement =
            c.prepare(listStatement(selected.join(QStringLiteral(", ")), order == RowOrder::List));
        while (statement.step()) visit(statement);
    };
    co_await db->run(std::move(job));
}

QCoro::Task<std::optional<QVariantMap>> ConversationDao::getConversation(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.queryOne(QStringLiteral("SELECT * FROM conversations WHERE id = ? LIMIT 1"), {conversationId});
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<std::optional<QVariantMap>> ConversationDao::getConversationByPeer(QString peerUserId) {
    auto db = co_await db_.getDatabase();
    auto job = [peerUserId](SqliteConnection& c) {
        // There is no type filter and no ORDER BY, so if several rows share the peer, SQLite
        // decides which one comes back.
        return c.queryOne(QStringLiteral("SELECT * FROM conversations WHERE peer_user_id = ? LIMIT 1"), {peerUserId});
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<QVariantList> ConversationDao::getSavedGroups() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.query(
            QStringLiteral("SELECT * FROM conversations WHERE type = 1 AND saved_to_contacts = 1 "
                           "ORDER BY group_name ASC"));
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<QVariantList> ConversationDao::getChannelConversations() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.query(QStringLiteral("SELECT * FROM conversations WHERE type = 2 ORDER BY last_message_time DESC"));
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<std::optional<QString>> ConversationDao::getPeerRemark(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.queryOne(QStringLiteral("SELECT peer_remark FROM conversations WHERE id = ? LIMIT 1"),
                          {conversationId});
    };
    auto row = co_await db->run(std::move(job));
    std::optional<QString> remark = textColumn(row, "peer_remark");
    // A remark of only blanks counts as none. Any other remark is returned as stored, with its
    // outer spaces.
    if (!remark || remark->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return remark;
}

QCoro::Task<QString> ConversationDao::groupSenderName(QString conversationId, QString senderId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId, senderId](SqliteConnection& c) {
        // COALESCE takes the first name that is not NULL: the friend's display name, then the
        // member's nickname in this group, then the member's display name, then ''. A subquery
        // without a matching row gives NULL and passes the turn on, but an empty string ends the
        // search. The bound values must follow the order of the question marks: one sender id,
        // then two pairs of conversation and sender.
        return c.queryOne(
            QStringLiteral("SELECT COALESCE((SELECT display_name FROM friends WHERE user_id = ?), "
                           "(SELECT my_nickname FROM group_members WHERE conv_id = ? AND user_id = ?), "
                           "(SELECT display_name FROM group_members WHERE conv_id = ? AND user_id = ?), '') AS name"),
            {senderId, conversationId, senderId, conversationId, senderId});
    };
    auto row = co_await db->run(std::move(job));
    co_return textColumn(row, "name").value_or(QString());
}

QCoro::Task<QMap<QString, QString>> ConversationDao::getPeerRemarks(QStringList userIds) {
    // An empty list is answered without touching the database.
    if (userIds.isEmpty()) {
        co_return {};
    }
    auto db = co_await db_.getDatabase();
    auto job = [userIds](SqliteConnection& c) {
        QVariantList params;
        for (const QString& id : userIds) params.append(id);
        // One parameter is bound for each id, so the list must stay within SQLite's limit on bound
        // parameters. Users without a remark get no entry in the result; unlike in getPeerRemark,
        // a remark of only blanks passes this filter.
        return c.query(QStringLiteral("SELECT peer_user_id, peer_remark FROM conversations WHERE peer_user_id IN (") +
                           db::placeholders(userIds.size()) +
                           QStringLiteral(") AND type = 0 AND peer_remark IS NOT NULL AND peer_remark != ''"),
                       params);
    };
    const QVariantList rows = co_await db->run(std::move(job));
    QMap<QString, QString> out;
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        // If two rows name the same peer, the later one replaces the earlier.
        out.insert(row.value(QStringLiteral("peer_user_id")).toString(),
                   row.value(QStringLiteral("peer_remark")).toString());
    }
    co_return out;
}

QCoro::Task<QVariantList> ConversationDao::getPinnedMessages(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) { return readPinnedRow(c, conversationId); };
    auto row = co_await db->run(std::move(job));
    // An unknown conversation gives an empty list, just like one with nothing pinned.
    co_return row ? decodePinned(row->value(QStringLiteral("pinned_messages_json"))) : QVariantList();
}

QCoro::Task<qint64> ConversationDao::getClearedBeforeSeqId(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.scalar(QStringLiteral("SELECT cleared_before_seq_id FROM conversations WHERE id = ? LIMIT 1"),
                        {conversationId});
    };
    const QVariant v = co_await db->run(std::move(job));
    // A NULL column reads as 0, so the caller cannot tell it from a stored 0.
    co_return toIntOr(v, 0);
}

QCoro::Task<std::optional<QString>> ConversationDao::getDraft(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        return c.queryOne(QStringLiteral("SELECT draft FROM conversations WHERE id = ? LIMIT 1"), {conversationId});
    };
    auto row = co_await db->run(std::move(job));
    // nullopt covers both an unknown conversation and a cleared draft, which saveDraft stores as
    // NULL.
    co_return textColumn(row, "draft");
}

QCoro::Task<qint64> ConversationDao::getMaxLastMessageTime() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.scalar(QStringLiteral("SELECT MAX(last_message_time) as max_time FROM conversations"));
    };
    const QVariant v = co_await db->run(std::move(job));
    // MAX over an empty table is NULL, which becomes 0 here.
    const qint64 result = toIntOr(v, 0);
    ImLogger::instance().debug(kImDb, QStringLiteral("getMaxLastMessageTime"), {{QStringLiteral("result"), result}});
    co_return result;
}

QCoro::Task<qint64> ConversationDao::sumUnreadCount() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        // Comparing NULL with 0 is not true in SQL, so rows whose muted was never set need the IS
        // NULL test to be counted. SUM is NULL when no row matches, and the fallback below turns
        // that into 0.
        return c.scalar(
            QStringLiteral("SELECT SUM(unread_count) as total FROM conversations "
                           "WHERE unread_count > 0 AND (muted = 0 OR muted IS NULL)"));
    };
    const QVariant v = co_await db->run(std::move(job));
    co_return toIntOr(v, 0);
}

QCoro::Task<QList<ConversationBrief>> ConversationDao::getConversationBriefs() {
    // Goes through the full list query, so the briefs keep its order: pinned first, then by latest
    // message.
    const QVariantList rows = co_await getConversationList();
    QList<ConversationBrief> briefs;
    briefs.reserve(rows.size());
    for (const QVariant& r : rows) {
        briefs.append(ConversationBrief::fromRow(r.toMap()));
    }
    co_return briefs;
}

QCoro::Task<qint64> ConversationDao::getConversationSyncTimestamp() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        return c.scalar(QStringLiteral("SELECT value FROM sync_state WHERE key = 'conv_sync_ts' LIMIT 1"));
    };
    const QVariant v = co_await db->run(std::move(job));
    // Reads the row that setConversationSyncTimestamp writes; 0 is the answer for a NULL value.
    co_return toIntOr(v, 0);
}

QCoro::Task<QSet<QString>> ConversationDao::filterConversationsWithMessages(QStringList conversationIds) {
    if (conversationIds.isEmpty()) {
        co_return {};
    }
    auto db = co_await db_.getDatabase();
    auto job = [conversationIds](SqliteConnection& c) {
        QVariantList params;
        for (const QString& id : conversationIds) params.append(id);
        // DISTINCT gives at most one row for each id, so a LIMIT equal to the number of ids cuts
        // nothing off. A conversation whose messages are all marked deleted is left out of the
        // result.
        return c.query(QStringLiteral("SELECT DISTINCT conversation_id FROM messages WHERE conversation_id IN (") +
                           db::placeholders(conversationIds.size()) + QStringLiteral(") AND is_deleted = 0 LIMIT ") +
                           QString::number(conversationIds.size()),
                       params);
    };
    const QVariantList rows = co_await db->run(std::move(job));
    QSet<QString> out;
    for (const QVariant& r : rows) {
        out.insert(r.toMap().value(QStringLiteral("conversation_id")).toString());
    }
    co_return out;
}

QCoro::Task<QVariantList> ConversationDao::searchDirectConversations(QString keyword, int limit) {
    const db::NameSearch search({QStringLiteral("peer_remark"), QStringLiteral("peer_user_name")}, keyword);
    // Tests the keyword as NameSearch holds it, not the raw argument.
    if (search.keyword.isEmpty()) {
        co_return {};
    }
    auto db = co_await db_.getDatabase();
    auto job = [search, limit](SqliteConnection& c) {
        const QVariantList rows =
            c.query(QStringLiteral("SELECT id, type, peer_user_id, peer_user_name, peer_user_avatar, peer_remark "
                                   "FROM conversations WHERE type = 0 AND ") +
                        search.condition() + QStringLiteral(" ORDER BY last_message_time DESC"),
                    search.params());
        // The limit goes to keepHits and not into the SQL, so keepHits gets every row that meets
        // the condition, newest conversation first.
        return search.keepHits(rows, limit);
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<QVariantList> ConversationDao::searchGroupConversations(QString keyword, int limit) {
    // Takes the same path as searchDirectConversations, over the group's remark and name and with
    // type 1.
    const db::NameSearch search({QStringLiteral("group_remark"), QStringLiteral("group_name")}, keyword);
    if (search.keyword.isEmpty()) {
        co_return {};
    }
    auto db = co_await db_.getDatabase();
    auto job = [search, limit](SqliteConnection& c) {
        const QVariantList rows =
            c.query(QStringLiteral("SELECT id, type, group_name, group_remark, group_avatar, member_count "
                                   "FROM conversations WHERE type = 1 AND ") +
                        search.condition() + QStringLiteral(" ORDER BY last_message_time DESC"),
                    search.params());
        return search.keepHits(rows, limit);
    };
    co_return co_await db->run(std::move(job));
}

// ---- writes

QCoro::Task<void> ConversationDao::updateConversation(QString conversationId, QVariantMap values) {
    // Column names become part of the statement text, so only the table's
    // own columns pass; the key itself is not an updatable value.
    const QStringList& columns = db::schema::conversationColumns();
    QStringList assignments;
    QVariantList params;
    // Assignments and parameters grow together, so the nth question mark always meets the nth
    // value. For {draft: "x", id: "9"} the id is dropped and logged, leaving "SET draft = ?" with
    // "x".
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == u"id" || !columns.contains(it.key())) {
            ImLogger::instance().warn(kImDb, QStringLiteral("updateConversation dropped key"),
                                      {{QStringLiteral("convId"), conversationId}, {QStringLiteral("key"), it.key()}});
            continue;
        }
        assignments.append(it.key() + QStringLiteral(" = ?"));
        params.append(it.value());
    }
    // If no key passed, nothing is run, since an UPDATE with an empty SET list is a syntax error.
    if (!assignments.isEmpty()) {
        // The id comes last because its question mark stands in the WHERE clause, after all
        // assignments.
        params.append(conversationId);
        auto db = co_await db_.getDatabase();
        const QString sql = QStringLiteral("UPDATE conversations SET ") + assignments.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE id = ?");
        // An id that matches no row changes nothing and raises no error; conversations are not
        // created here.
        auto job = [sql, params](SqliteConnection& c) { c.execute(sql, params); };
        co_await db->run(std::move(job));
    }
    if (values.contains(QStringLiteral("unread_count"))) {
        Q_EMIT db_.unreadChanged();
    }
}

QCoro::Task<void> ConversationDao::saveGroupFlagsFromEvent(QVariantMap event) {
    const std::optional<QString> conversationId = extractConversationIdForStore(event);
    // An event from which no conversation id can be taken is ignored.
    if (!conversationId) {
        co_return;
    }
    // Only a real boolean true counts. The type is checked first because QVariant::toBool would
    // also accept a number 1 or the string "true"; both are stored as 0 here.
    auto isTrue = [](const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); };
    QVariantMap values;
    // A key missing from the event leaves its column alone, while a key that is present with null
    // writes 0.
    if (event.contains(QStringLiteral("muteAll"))) {
        values.insert(QStringLiteral("mute_all"), isTrue(event.value(QStringLiteral("muteAll"))) ? 1 : 0);
    }
    if (event.contains(QStringLiteral("blockLinks"))) {
        values.insert(QStringLiteral("block_links"), isTrue(event.value(QStringLiteral("blockLinks"))) ? 1 : 0);
    }
    if (!values.isEmpty()) {
        co_await updateConversation(*conversationId, values);
    }
}

QCoro::Task<void> ConversationDao::setUnreadCount(QString conversationId, qint64 count) {
    if (count != 0) {
        ImLogger::instance().debug(kImConv, QStringLiteral("unread set"),
                                   {{QStringLiteral("convId"), conversationId}, {QStringLiteral("newCount"), count}});
    } else {
        ImLogger::instance().debug(kImConv, QStringLiteral("unread clear"),
                                   {{QStringLiteral("convId"), conversationId}});
    }
    auto db = co_await db_.getDatabase();
    auto job = [conversationId, count](SqliteConnection& c) {
        // The count replaces the stored one and is not added to it.
        c.execute(QStringLiteral("UPDATE conversations SET unread_count = ? WHERE id = ?"), {count, conversationId});
    };
    co_await db->run(std::move(job));
    // Sent after the write has finished, also when the id matched no row.
    Q_EMIT db_.unreadChanged();
}

QCoro::Task<void> ConversationDao::clearMentions(QString conversationId) {
    // An empty id neither writes nor sends mentionsCleared.
    if (conversationId.isEmpty()) {
        co_return;
    }
    // Built ahead: GCC 12 cannot place a QStringLiteral inside a braced
    // argument of a coroutine call.
    QVariantMap values;
    // The column holds a JSON array as text, so cleared means "[]" and not NULL.
    values.insert(QStringLiteral("mentioned_seq_ids"), QStringLiteral("[]"));
    co_await updateConversation(conversationId, values);
    Q_EMIT db_.mentionsCleared(conversationId);
}

QCoro::Task<void> ConversationDao::savePinnedMessages(QString conversationId, QVariantList messages) {
    auto db = co_await db_.getDatabase();
    // The given list replaces the whole stored one; to drop a single entry without a separate
    // read, use removePinnedMessage.
    const QString json = db::toJsonText(messages);
    auto job = [conversationId, json](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE conversations SET pinned_messages_json = ? WHERE id = ?"),
                  {json, conversationId});
    };
    co_await db->run(std::move(job));
}

QCoro::Task<void> ConversationDao::removePinnedMessage(QString conversationId, QString messageId) {
    auto db = co_await db_.getDatabase();
    // Read and rewrite in one job, so no other write to the list falls in between.
    auto job = [conversationId, messageId](SqliteConnection& c) {
        const auto row = readPinnedRow(c, conversationId);
        const QVariantList stored =
            row ? decodePinned(row->value(QStringLiteral("pinned_messages_json"))) : QVariantList();
        QVariantList kept;
        for (const QVariant& entry : stored) {
            // Every entry with this id is dropped and the rest keep their order: removing b from
            // a, b, c leaves a, c.
            if (toStringOrEmpty(entry.toMap().value(QStringLiteral("messageId"))) != messageId) {
                kept.append(entry);
            }
        }
        // Written back even when no entry matched. For an unknown conversation the UPDATE finds no
        // row.
        c.execute(QStringLiteral("UPDATE conversations SET pinned_messages_json = ? WHERE id = ?"),
                  {db::toJsonText(kept), conversationId});
    };
    co_await db->run(std::move(job));
}

QCoro::Task<void> ConversationDao::clearPinnedMessages(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        // decodePinned reads NULL as an empty list, so getPinnedMessages needs no special case.
        c.execute(QStringLiteral("UPDATE conversations SET pinned_messages_json = NULL WHERE id = ?"),
                  {conversationId});
    };
    co_await db->run(std::move(job));
}

QCoro::Task<void> ConversationDao::saveDraft(QString conversationId, QString text) {
    auto db = co_await db_.getDatabase();
    // Blank text clears the draft by storing NULL, which getDraft reports as nullopt. Other text
    // is stored untrimmed, so " hi " keeps its spaces.
    const QVariant value = text.trimmed().isEmpty() ? QVariant() : QVariant(text);
    auto job = [conversationId, value](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE conversations SET draft = ? WHERE id = ?"), {value, conversationId});
    };
    co_await db->run(std::move(job));
    // Carries what was stored and not the argument: for text of only blanks the listener receives
    // an empty string.
    Q_EMIT db_.draftSaved(conversationId, value.toString());
}

QCoro::Task<void> ConversationDao::deleteConversation(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        // The conversation, its members and its read points are deleted in one transaction. If a
        // statement throws, commit is not reached. No statement here deletes from messages.
        SqliteTransaction tx(c);
        c.execute(QStringLiteral("DELETE FROM conversations WHERE id = ?"), {conversationId});
        c.execute(QStringLiteral("DELETE FROM group_members WHERE conv_id = ?"), {conversationId});
        c.execute(QStringLiteral("DELETE FROM group_read_cache WHERE conv_id = ?"), {conversationId});
        tx.commit();
    };
    co_await db->run(std::move(job));
    // The deleted row no longer counts in sumUnreadCount, so the total may have changed.
    Q_EMIT db_.unreadChanged();
}

QCoro::Task<void> ConversationDao::setConversationSyncTimestamp(qint64 timestampMs) {
    auto db = co_await db_.getDatabase();
    auto job = [timestampMs](SqliteConnection& c) {
        // The row is replaced rather than updated, so the first call needs no existing entry.
        c.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('conv_sync_ts', ?)"),
                  {timestampMs});
    };
    co_await db->run(std::move(job));
}

}  // namespace qv
