#include "data/db/migrations.h"

#include <QVariantList>

#include "data/db/schema.h"
#include "data/db/sqlite_connection.h"

namespace qv::db {
namespace {

enum class Kind {
    plain,       // a failure ends the upgrade
    addColumn,   // "duplicate column name" is tolerated, nothing else
    movePinned,  // block 21's data move
};

struct Step {
    int block;
    Kind kind;
    QString sql;
};

QString addTo(const char* table, const char* definition) {
    return QStringLiteral("ALTER TABLE ") + QLatin1String(table) + QStringLiteral(" ADD COLUMN ") +
           QLatin1String(definition);
}

QString createIfMissing(const char* definition) { return schema::createTable(definition, true); }

// Files before version 3 had no group table; this is the member table as
// version 3 made it (fetched_at came with version 13).
const char* const kGroupMembersV3 =
    "group_members ("
    "conv_id TEXT NOT NULL, "
    "user_id TEXT NOT NULL, "
    "display_name TEXT, "
    "avatar_url TEXT, "
    "my_nickname TEXT, "
    "role INTEGER DEFAULT 0, "
    "last_active_at INTEGER DEFAULT 0, "
    "PRIMARY KEY (conv_id, user_id))";

// The friend cache as version 8 made it (version and is_deleted came with 13).
const char* const kFriendsV8 =
    "friends ("
    "user_id TEXT PRIMARY KEY, "
    "username TEXT, "
    "display_name TEXT, "
    "avatar_url TEXT, "
    "conversation_id TEXT, "
    "friendship_id TEXT, "
    "raw_json TEXT, "
    "updated_at INTEGER DEFAULT 0)";

const std::vector<Step>& steps() {
    // The whole schema history in order; splitting it would hide the sequence it must keep.
    static const std::vector<Step> list = [] {
        std::vector<Step> s;
        auto add = [&s](int block, const char* table, const char* definition) {
            s.push_back({block, Kind::addColumn, addTo(table, definition)});
        };
        auto plain = [&s](int block, QString sql) { s.push_back({block, Kind::plain, std::move(sql)}); };

        // 2: unread counts kept locally.
        plain(2, addTo("conversations", "unread_count INTEGER NOT NULL DEFAULT 0"));
        // 3: groups: their columns on the conversation, members, read points, join requests.
        for (const char* definition :
             {"group_name TEXT", "group_avatar TEXT", "owner_id TEXT", "member_count INTEGER DEFAULT 0",
              "mute_all INTEGER DEFAULT 0", "block_links INTEGER DEFAULT 0", "announcement TEXT DEFAULT ''",
              "my_nickname TEXT", "group_remark TEXT", "saved_to_contacts INTEGER DEFAULT 0",
              "mentioned_seq_ids TEXT DEFAULT '[]'"}) {
            add(3, "conversations", definition);
        }
        plain(3, createIfMissing(kGroupMembersV3));
        plain(3, createIfMissing(schema::kGroupReadCache));
        plain(3, createIfMissing(schema::kGroupJoinRequests));
        // 4: the outbox, created whole (block 9 then finds its columns present).
        plain(4, createIfMissing(schema::kPendingMessages));
        // 5: the sticker library.
        plain(5, createIfMissing(schema::kStickers));
        // 6: pinned and muted conversations.
        add(6, "conversations", "pinned INTEGER NOT NULL DEFAULT 0");
        add(6, "conversations", "muted INTEGER NOT NULL DEFAULT 0");
        // 7: private remark for the peer.
        add(7, "conversations", "peer_remark TEXT");
        // 8: the friend cache.
        plain(8, createIfMissing(kFriendsV8));
        // 9: outbox send state and quoting, for outboxes made before block 4 had them.
        add(9, "pending_messages", "send_status INTEGER DEFAULT 0");
        add(9, "pending_messages", "sender_id TEXT");
        add(9, "pending_messages", "reply_to_json TEXT");
        // 10: the peer of a one-to-one conversation by id.
        add(10, "conversations", "peer_user_id TEXT");
        // 11: the group read point reported by the server.
        add(11, "conversations", "read_seq_id INTEGER DEFAULT 0");
        // 12: one pinned message per conversation (superseded by block 21).
        add(12, "conversations", "pinned_message_id TEXT");
        add(12, "conversations", "pinned_message_json TEXT");
        add(12, "conversations", "pinned_message_seq_id INTEGER DEFAULT 0");
        add(12, "conversations", "pinned_by TEXT");
        // 13: sync cursors, friend record versions, member fetch times.
        plain(13, createIfMissing(schema::kSyncState));
        add(13, "friends", "version INTEGER DEFAULT 0");
        add(13, "friends", "is_deleted INTEGER DEFAULT 0");
        add(13, "group_members", "fetched_at INTEGER DEFAULT 0");
        // 14: the list preview of the newest message.
        add(14, "conversations", "last_message_content TEXT");
        add(14, "conversations", "last_message_content_type INTEGER DEFAULT 0");
        // 15: the moments cache.
        plain(15, createIfMissing(schema::kMomentsCache));
        plain(15, QString::fromUtf8(schema::kCreateMomentsIndex));
        // 16: history cleared by the user.
        add(16, "conversations", "cleared_before_seq_id INTEGER DEFAULT 0");
        // 17: group settings.
        add(17, "conversations", "join_mode INTEGER DEFAULT 0");
        add(17, "conversations", "add_friend_mode INTEGER DEFAULT 1");
        add(17, "conversations", "searchable INTEGER DEFAULT 1");
        add(17, "conversations", "history_visible INTEGER DEFAULT 1");
        // 18: unseen announcement changes.
        add(18, "conversations", "announcement_read INTEGER DEFAULT 1");
        // 19: quoted messages.
        add(19, "messages", "reply_to_json TEXT");
        // 20: drafts.
        add(20, "conversations", "draft TEXT");
        // 21: several pinned messages; the single one moves into the list.
        add(21, "conversations", "pinned_messages_json TEXT");
        s.push_back({21, Kind::movePinned, QString()});
        // 22: groups stored with add-friend mode 0 get the default mode 1.
        plain(22, QStringLiteral("UPDATE conversations SET add_friend_mode = 1 WHERE type = 1 AND "
                                 "add_friend_mode = 0"));
        // 23: the server's highest seq id.
        add(23, "conversations", "server_max_seq_id INTEGER DEFAULT 0");
        // 24: this device's own read point.
        add(24, "conversations", "my_device_read_seq_id INTEGER DEFAULT 0");
        // 25: the peer's read point.
        add(25, "conversations", "peer_read_seq_id INTEGER DEFAULT 0");
        return s;
    }();
    return list;
}

bool isDuplicateColumn(const SqliteError& error) {
    return error.engineMessage().startsWith(QStringLiteral("duplicate column name"));
}

void movePinnedMessageIntoList(SqliteConnection& connection) {
    const QVariantList rows = connection.query(
        QStringLiteral("SELECT id, pinned_message_json FROM conversations WHERE pinned_message_id IS NOT NULL"));
    SqliteStatement update =
        connection.prepare(QStringLiteral("UPDATE conversations SET pinned_messages_json = ? WHERE id = ?"));
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        const QVariant json = row.value(QStringLiteral("pinned_message_json"));
        if (json.isNull() || json.toString().isEmpty()) {
            continue;
        }
        update.bindAll({QStringLiteral("[") + json.toString() + QStringLiteral("]"), row.value(QStringLiteral("id"))});
        update.exec();
        update.reset();
    }
}

}  // namespace

void upgradeSchema(SqliteConnection& connection, int fromVersion, int toVersion, DeferredLogs& logs) {
    logs.push_back({LogLevel::info,
                    QStringLiteral("migration"),
                    {{QStringLiteral("from"), fromVersion}, {QStringLiteral("to"), toVersion}}});
    try {
        for (const Step& step : steps()) {
            if (step.block <= fromVersion || step.block > toVersion) {
                continue;
            }
            switch (step.kind) {
                case Kind::plain:
                    connection.execute(step.sql);
                    break;
                case Kind::addColumn:
                    try {
                        connection.execute(step.sql);
                    } catch (const SqliteError& e) {
                        if (!isDuplicateColumn(e)) {
                            throw;
                        }
                    }
                    break;
                case Kind::movePinned:
                    movePinnedMessageIntoList(connection);
                    break;
            }
        }
    } catch (const std::exception& e) {
        logs.push_back({LogLevel::error,
                        QStringLiteral("migration failed"),
                        {{QStringLiteral("from"), fromVersion},
                         {QStringLiteral("to"), toVersion},
                         {QStringLiteral("error"), QString::fromUtf8(e.what())}}});
        throw;
    }
}

}  // namespace qv::db
