// The read state of conversations: read points, the max-seq column and
// the unread recount. Read and max-seq columns only move up.

#include "core/logging/im_logger.h"
#include "data/db/conversation_dao.h"
#include "data/db/im_database.h"
#include "data/db/db_log_categories.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

using db_log::kImConv;
}  // namespace

QCoro::Task<QVariantList> ConversationDao::getReadPoints() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        const QString point = QStringLiteral(
            "(CASE WHEN COALESCE(type, 0) = 0 THEN COALESCE(my_device_read_seq_id, 0) "
            "ELSE MAX(COALESCE(read_seq_id, 0), COALESCE(my_device_read_seq_id, 0)) END)");
        return c.query(QStringLiteral("SELECT id, ") + point +
                       QStringLiteral(" AS read_seq_id FROM conversations WHERE ") + point + QStringLiteral(" > 0"));
    };
    co_return co_await db->run(std::move(job));
}

QCoro::Task<void> ConversationDao::raiseSeqColumn(QString column, QString conversationId, qint64 seq) {
    auto db = co_await db_.getDatabase();
    const QString sql =
        QStringLiteral("UPDATE conversations SET %1 = MAX(COALESCE(%1, 0), ?) WHERE id = ?").arg(column);
    auto job = [sql, conversationId, seq](SqliteConnection& c) {
        c.execute(sql, {seq, conversationId});
        return true;
    };
    // Read points only rise, so a write kept while the disk is full and
    // written later cannot undo a later one.
    co_await db->runKeeping(std::move(job));
}

QCoro::Task<void> ConversationDao::updatePeerReadSeqId(QString conversationId, qint64 seq) {
    return raiseSeqColumn(QStringLiteral("peer_read_seq_id"), conversationId, seq);
}

QCoro::Task<void> ConversationDao::updateMyDeviceReadSeqId(QString conversationId, qint64 seq) {
    return raiseSeqColumn(QStringLiteral("my_device_read_seq_id"), conversationId, seq);
}

QCoro::Task<void> ConversationDao::updateServerMaxSeqId(QString conversationId, qint64 seq) {
    return raiseSeqColumn(QStringLiteral("server_max_seq_id"), conversationId, seq);
}

QCoro::Task<void> ConversationDao::markConversationReadToLatest(QString conversationId) {
    auto db = co_await db_.getDatabase();
    auto job = [conversationId](SqliteConnection& c) {
        c.execute(QStringLiteral("UPDATE conversations SET my_device_read_seq_id = "
                                 "MAX(COALESCE(my_device_read_seq_id, 0), "
                                 "COALESCE((SELECT MAX(seq_id) FROM messages WHERE conversation_id "
                                 "= ? AND is_deleted = 0), 0)) "
                                 "WHERE id = ?"),
                  {conversationId, conversationId});
        return true;
    };
    co_await db->runKeeping(std::move(job));
}

QCoro::Task<int> ConversationDao::recountUnread(std::optional<QString> excludedConversationId, QString userId) {
    if (userId.isEmpty()) {
        co_return 0;
    }
    auto db = co_await db_.getDatabase();
    const QVariant excluded = excludedConversationId ? QVariant(*excludedConversationId) : QVariant();
    auto countUnread = [excluded, userId](SqliteConnection& c) {
        return c.query(
            QStringLiteral("SELECT id, stored, counted FROM (SELECT c.id AS id, c.unread_count AS stored, "
                           "(SELECT COUNT(*) FROM messages m WHERE m.conversation_id = c.id AND m.is_deleted "
                           "= 0 "
                           "AND m.sender_id != ? AND m.seq_id > MAX(COALESCE(c.my_device_read_seq_id, 0), "
                           "COALESCE(c.cleared_before_seq_id, 0), "
                           "CASE WHEN COALESCE(c.type, 0) != 0 THEN COALESCE(c.read_seq_id, 0) ELSE 0 END)) "
                           "AS counted "
                           "FROM conversations c WHERE ? IS NULL OR c.id != ?) WHERE counted > "
                           "COALESCE(stored, 0)"),
            {userId, excluded, excluded});
    };
    const QVariantList raised = co_await db->run(std::move(countUnread));
    if (raised.isEmpty()) {
        co_return 0;
    }
    QVariantList items;
    for (const QVariant& r : raised) {
        if (items.size() >= 20) break;  // enough to see what happened without a huge record
        const QVariantMap row = r.toMap();
        items.append(QVariantMap{{QStringLiteral("convId"), row.value(QStringLiteral("id"))},
                                 {QStringLiteral("from"), row.value(QStringLiteral("stored"))},
                                 {QStringLiteral("to"), row.value(QStringLiteral("counted"))}});
    }
    ImLogger::instance().info(kImConv, QStringLiteral("reconcile inflate"),
                              {{QStringLiteral("count"), raised.size()},
                               {QStringLiteral("excluded"), excludedConversationId.value_or(QString())},
                               {QStringLiteral("items"), items}});
    auto raise = [raised](SqliteConnection& c) {
        SqliteTransaction tx(c);
        int n = 0;
        auto update =
            c.prepare(QStringLiteral("UPDATE conversations SET unread_count = ? WHERE id = ? AND unread_count < ?"));
        for (const QVariant& r : raised) {
            const QVariantMap row = r.toMap();
            const QVariant counted = row.value(QStringLiteral("counted"));
            // Only raises: a count that went down in the meantime is left alone.
            update.bindAll({counted, row.value(QStringLiteral("id")), counted});
            update.exec();
            update.reset();
            n += c.changes();
        }
        tx.commit();
        return n;
    };
    const int changed = co_await db->run(std::move(raise));
    if (changed > 0) {
        Q_EMIT db_.unreadChanged();
    }
    co_return changed;
}

}  // namespace qv
