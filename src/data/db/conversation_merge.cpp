// The merge of one page of the server's conversation list into table
// conversations. Each server map is merged with the stored row of its id
// (read in the same transaction) column by column; the rules keep local
// state the server does not own (cleared history, drafts, pinned messages,
// mentions) and never move a read or max-seq column backwards.

#include <QStringList>

#include "core/base/message_content_type.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/db_log_categories.h"
#include "data/db/conversation_dao.h"
#include "data/db/im_database.h"
#include "data/db/row_values.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

// The columns the merge writes; every other column of a stored row (draft,
// pinned_messages_json and the single-pin leftovers) keeps its value.
const QStringList& mergedColumns() {
    static const QStringList columns = {
        QStringLiteral("id"),
        QStringLiteral("type"),
        QStringLiteral("peer_user_id"),
        QStringLiteral("peer_user_name"),
        QStringLiteral("peer_user_avatar"),
        QStringLiteral("group_name"),
        QStringLiteral("group_avatar"),
        QStringLiteral("owner_id"),
        QStringLiteral("my_nickname"),
        QStringLiteral("group_remark"),
        QStringLiteral("member_count"),
        QStringLiteral("mute_all"),
        QStringLiteral("block_links"),
        QStringLiteral("saved_to_contacts"),
        QStringLiteral("pinned"),
        QStringLiteral("muted"),
        QStringLiteral("announcement"),
        QStringLiteral("announcement_read"),
        QStringLiteral("peer_remark"),
        QStringLiteral("last_message_time"),
        QStringLiteral("last_message_content"),
        QStringLiteral("last_message_content_type"),
        QStringLiteral("mentioned_seq_ids"),
        QStringLiteral("cleared_before_seq_id"),
        QStringLiteral("join_mode"),
        QStringLiteral("add_friend_mode"),
        QStringLiteral("searchable"),
        QStringLiteral("history_visible"),
        QStringLiteral("server_max_seq_id"),
        QStringLiteral("my_device_read_seq_id"),
        QStringLiteral("read_seq_id"),
        QStringLiteral("peer_read_seq_id"),
        QStringLiteral("unread_count"),
    };
    return columns;
}

QString upsertSql() {
    const QStringList& columns = mergedColumns();
    QStringList updates;
    for (const QString& column : columns) {
        if (column != u"id") {
            updates.append(column + QStringLiteral(" = excluded.") + column);
        }
    }
    return QStringLiteral("INSERT INTO conversations (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + db::placeholders(columns.size()) +
           QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") + updates.join(QStringLiteral(", "));
}

class Merge {
public:
    Merge(const QVariantMap& server, const std::optional<QVariantMap>& stored) : server_(server), stored_(stored) {}

    QVariantMap row() const {
        QVariantMap r;
        const qint64 type = server_.contains(QStringLiteral("type")) ? toIntOr(server_.value(QStringLiteral("type")))
                                                                     : storedInt("type", 0);
        r[QStringLiteral("id")] = toStringOrEmpty(server_.value(QStringLiteral("id")));
        r[QStringLiteral("type")] = type;
        r[QStringLiteral("peer_user_id")] = serverUnlessNull("peerUserId", "peer_user_id");
        r[QStringLiteral("peer_user_name")] = serverUnlessBlank("peerUserName", "peer_user_name");
        r[QStringLiteral("peer_user_avatar")] = serverUnlessBlank("peerUserAvatar", "peer_user_avatar");
        r[QStringLiteral("group_name")] = serverUnlessNull("groupName", "group_name");
        r[QStringLiteral("group_avatar")] = serverUnlessNull("groupAvatar", "group_avatar");
        r[QStringLiteral("owner_id")] = serverUnlessNull("ownerId", "owner_id");
        r[QStringLiteral("my_nickname")] = serverUnlessNull("myNickname", "my_nickname");
        r[QStringLiteral("group_remark")] = serverUnlessNull("groupRemark", "group_remark");
        r[QStringLiteral("member_count")] = server_.contains(QStringLiteral("memberCount"))
                                                ? toIntOr(server_.value(QStringLiteral("memberCount")))
                                                : storedInt("member_count", 0);
        r[QStringLiteral("mute_all")] = flagOrStored("muteAll", "mute_all");
        r[QStringLiteral("block_links")] = flagOrStored("blockLinks", "block_links");
        r[QStringLiteral("saved_to_contacts")] = flagOrStored("savedToContacts", "saved_to_contacts");
        r[QStringLiteral("pinned")] = flagOrStored("pinned", "pinned");
        r[QStringLiteral("muted")] = flagOrStored("muted", "muted");

        const QString storedAnnouncement = storedText("announcement");
        if (server_.contains(QStringLiteral("announcement"))) {
            const QString announcement = toStringOrEmpty(server_.value(QStringLiteral("announcement")));
            r[QStringLiteral("announcement")] = announcement;
            const bool changed = !announcement.isEmpty() && announcement != storedAnnouncement;
            r[QStringLiteral("announcement_read")] = changed ? 0 : storedInt("announcement_read", 1);
        } else {
            r[QStringLiteral("announcement")] = storedAnnouncement;
            r[QStringLiteral("announcement_read")] = storedInt("announcement_read", 1);
        }

        r[QStringLiteral("peer_remark")] = serverUnlessNull("peerRemark", "peer_remark");
        const qint64 serverTime = toIntOr(db::pickValue(server_, "lastMessageTime", "last_message_time"));
        r[QStringLiteral("last_message_time")] = std::max(storedInt("last_message_time", 0), serverTime);
        if (storedIsNewer(serverTime)) {
            r[QStringLiteral("last_message_content")] = storedValue("last_message_content");
            r[QStringLiteral("last_message_content_type")] =
                storedInt("last_message_content_type", MessageContentType::text);
        } else {
            r[QStringLiteral("last_message_content")] = server_.value(QStringLiteral("lastMessageContent"));
            r[QStringLiteral("last_message_content_type")] =
                (server_.contains(QStringLiteral("lastMessageContentType")) ||
                 server_.contains(QStringLiteral("last_message_content_type")))
                    ? toIntOr(db::pickValue(server_, "lastMessageContentType", "last_message_content_type"))
                    : storedInt("last_message_content_type", MessageContentType::text);
        }

        // A non-empty list from the server is not taken: mentions are
        // cleared locally when read, and a page must not bring them back.
        QString mentions = QStringLiteral("[]");
        if (stored_) {
            const QVariant serverMentions = server_.value(QStringLiteral("mentionedSeqIds"));
            const bool serverEmptyList =
                serverMentions.typeId() == QMetaType::QVariantList && serverMentions.toList().isEmpty();
            const QVariant storedMentions = stored_->value(QStringLiteral("mentioned_seq_ids"));
            if (!serverEmptyList && !storedMentions.isNull()) {
                mentions = storedMentions.toString();
            }
        }
        r[QStringLiteral("mentioned_seq_ids")] = mentions;
        r[QStringLiteral("cleared_before_seq_id")] = storedInt("cleared_before_seq_id", 0);
        r[QStringLiteral("join_mode")] = intOfEither("joinMode", "join_mode", 0);
        r[QStringLiteral("add_friend_mode")] = intOfEither("addFriendMode", "add_friend_mode", 1);
        r[QStringLiteral("searchable")] = server_.contains(QStringLiteral("searchable"))
                                              ? flagNullTrue(server_.value(QStringLiteral("searchable")))
                                              : storedInt("searchable", 1);
        r[QStringLiteral("history_visible")] =
            (server_.contains(QStringLiteral("historyVisible")) || server_.contains(QStringLiteral("history_visible")))
                ? flagNullTrue(db::pickValue(server_, "historyVisible", "history_visible"))
                : storedInt("history_visible", 1);
        r[QStringLiteral("server_max_seq_id")] = std::max(
            storedInt("server_max_seq_id", 0), toIntOr(db::pickValue(server_, "serverMaxSeqId", "server_max_seq_id")));
        r[QStringLiteral("my_device_read_seq_id")] =
            std::max(storedInt("my_device_read_seq_id", 0),
                     toIntOr(db::pickValue(server_, "myDeviceReadSeqId", "my_device_read_seq_id")));
        const qint64 serverReadSeq = toIntOr(db::pickValue(server_, "readSeqId", "read_seq_id"));
        r[QStringLiteral("read_seq_id")] =
            type != 0 ? std::max(storedInt("read_seq_id", 0), serverReadSeq) : storedInt("read_seq_id", 0);
        r[QStringLiteral("peer_read_seq_id")] =
            type == 0 ? std::max(storedInt("peer_read_seq_id", 0), serverReadSeq) : storedInt("peer_read_seq_id", 0);
        r[QStringLiteral("unread_count")] =
            storedIsNewer(serverTime) ? storedInt("unread_count", 0) : unreadCount(type, serverTime);
        return r;
    }

private:
    // The server wrote this page before a message that is stored here already
    // (its push overtook the page's answer): what that message set, the
    // preview and the unread count, is newer than the page's.
    bool storedIsNewer(qint64 serverTime) const { return stored_ && storedInt("last_message_time", 0) > serverTime; }

    // A conversation the user has read here stays read when a page reports
    // unread messages the local state already covers.
    qint64 unreadCount(qint64 type, qint64 serverTime) const {
        const qint64 serverCount = toIntOr(db::pickValue(server_, "unreadCount", "unread_count"));
        if (!stored_ || serverCount <= 0) {
            return serverCount;
        }
        const QVariant storedUnread = stored_->value(QStringLiteral("unread_count"));
        if (storedUnread.isNull() || toIntOr(storedUnread, -1) != 0) {
            return serverCount;
        }
        qint64 localRead = storedInt("my_device_read_seq_id", 0);
        if (type != 0) {
            localRead = std::max(localRead, storedInt("read_seq_id", 0));
        }
        const qint64 serverRead =
            toIntOr(server_.value(type != 0 ? QStringLiteral("readSeqId") : QStringLiteral("myDeviceReadSeqId")));
        // The time this list wrote with its unread count, not that of a
        // stored message the count may not include yet.
        const bool coveredByTime =
            storedInt("last_message_written_time", storedInt("last_message_time", 0)) >= serverTime;
        const bool coveredByRead = localRead >= serverRead && (localRead > 0 || serverRead > 0);
        return (coveredByTime || coveredByRead) ? 0 : serverCount;
    }

    QVariant storedValue(const char* column) const {
        return stored_ ? stored_->value(QLatin1String(column)) : QVariant();
    }
    qint64 storedInt(const char* column, qint64 fallback) const {
        const QVariant v = storedValue(column);
        return v.isNull() ? fallback : toIntOr(v, fallback);
    }
    QString storedText(const char* column) const {
        const QVariant v = storedValue(column);
        return v.isNull() ? QString() : v.toString();
    }
    QVariant serverUnlessNull(const char* key, const char* column) const {
        const QVariant v = server_.value(QLatin1String(key));
        return isNullValue(v) ? storedValue(column) : v;
    }
    QVariant serverUnlessBlank(const char* key, const char* column) const {
        const QVariant v = server_.value(QLatin1String(key));
        return (isNullValue(v) || toStringOrEmpty(v).isEmpty()) ? storedValue(column) : v;
    }
    qint64 flagOrStored(const char* key, const char* column) const {
        return server_.contains(QLatin1String(key)) ? db::flagValue(server_.value(QLatin1String(key)))
                                                    : storedInt(column, 0);
    }
    static qint64 flagNullTrue(const QVariant& v) { return isNullValue(v) ? 1 : db::flagValue(v); }
    qint64 intOfEither(const char* camel, const char* snake, qint64 fallback) const {
        if (server_.contains(QLatin1String(camel)) || server_.contains(QLatin1String(snake))) {
            return toIntOr(db::pickValue(server_, camel, snake), 0);
        }
        return storedInt(snake, fallback);
    }

    const QVariantMap& server_;
    const std::optional<QVariantMap>& stored_;
};

}  // namespace

QCoro::Task<void> ConversationDao::mergeConversationList(QVariantList conversations) {
    if (conversations.isEmpty()) {
        co_return;
    }
    auto db = co_await db_.getDatabase();
    QStringList refused;
    auto job = [conversations, &refused](SqliteConnection& c) {
        QStringList ids;
        for (const QVariant& item : conversations) {
            if (item.typeId() == QMetaType::QVariantMap) {
                const QString id = toStringOrEmpty(item.toMap().value(QStringLiteral("id")));
                if (!isAcceptableConversationId(id)) {
                    refused.append(id);
                } else if (!id.isEmpty() && !ids.contains(id)) {
                    ids.append(id);
                }
            }
        }
        if (ids.isEmpty()) {
            return;
        }
        SqliteTransaction tx(c);
        QHash<QString, QVariantMap> stored;
        QVariantList params;
        for (const QString& id : ids) params.append(id);
        const QVariantList rows = c.query(QStringLiteral("SELECT * FROM conversations WHERE id IN (") +
                                              db::placeholders(ids.size()) + QStringLiteral(")"),
                                          params);
        for (const QVariant& r : rows) {
            const QVariantMap row = r.toMap();
            stored.insert(row.value(QStringLiteral("id")).toString(), row);
        }
        auto statement = c.prepare(upsertSql());
        const QStringList& columns = mergedColumns();
        for (const QVariant& item : conversations) {
            if (item.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap server = item.toMap();
            const QString id = toStringOrEmpty(server.value(QStringLiteral("id")));
            if (id.isEmpty()) continue;
            const auto it = stored.constFind(id);
            const std::optional<QVariantMap> storedRow = it == stored.constEnd() ? std::nullopt : std::optional(*it);
            const QVariantMap merged = Merge(server, storedRow).row();
            QVariantList values;
            values.reserve(columns.size());
            for (const QString& column : columns) values.append(merged.value(column));
            statement.bindAll(values);
            statement.exec();
            statement.reset();
        }
        tx.commit();
    };
    co_await db->run(std::move(job));
    if (!refused.isEmpty()) {
        ImLogger::instance().warn(db_log::kImDb, QStringLiteral("conversation list: malformed ids refused"),
                                  {{QStringLiteral("count"), refused.size()}});
    }
    Q_EMIT db_.unreadChanged();
}

}  // namespace qv
