/*
 * Holds the SQL layout of the database as text constants, and creates that layout in a new file.
 * Each table constant starts at the table name, so createTable can put either form of CREATE TABLE
 * in front of it. create runs the finished statements in order on the caller's connection. The two
 * column lists repeat the names of their table definitions by hand, so a column added to one has
 * to be added to the other at the same position.
 */
#include "data/db/schema.h"

#include "data/db/sqlite_connection.h"

namespace qv::db::schema {

// The DEFAULT values apply when an insert leaves the column out; an explicit NULL in a NOT NULL
// column is still rejected. reply_to_json is the one column here besides id that is not declared
// NOT NULL.
const char* const kMessages =
    "messages ("
    "id TEXT PRIMARY KEY, "
    "conversation_id TEXT NOT NULL, "
    "sender_id TEXT NOT NULL, "
    "content TEXT NOT NULL DEFAULT '', "
    "content_type INTEGER NOT NULL DEFAULT 0, "
    "seq_id INTEGER NOT NULL DEFAULT 0, "
    "is_recalled INTEGER NOT NULL DEFAULT 0, "
    "is_deleted INTEGER NOT NULL DEFAULT 0, "
    "created_at INTEGER NOT NULL DEFAULT 0, "
    "reply_to_json TEXT)";

// original_url has no default and must be supplied. It is not unique either, so two ids may carry
// the same URL. A row inserted without is_favorite counts as a favorite.
const char* const kStickers =
    "stickers ("
    "id TEXT PRIMARY KEY, "
    "original_url TEXT NOT NULL, "
    "local_path TEXT, "
    "is_favorite INTEGER NOT NULL DEFAULT 1, "
    "sort_order INTEGER NOT NULL DEFAULT 0, "
    "created_at INTEGER NOT NULL DEFAULT 0)";

// An insert that gives just the id succeeds, because the NOT NULL columns have defaults. Most of
// the other columns accept NULL, so a reader has to expect it even where a default exists.
// add_friend_mode, searchable, history_visible and announcement_read start at 1, unlike the other
// integer columns, which start at 0.
const char* const kConversations =
    "conversations ("
    "id TEXT PRIMARY KEY, "
    "type INTEGER NOT NULL DEFAULT 0, "
    "peer_user_id TEXT, "
    "peer_user_name TEXT, "
    "peer_user_avatar TEXT, "
    "last_message_time INTEGER DEFAULT 0, "
    "unread_count INTEGER NOT NULL DEFAULT 0, "
    "group_name TEXT, "
    "group_avatar TEXT, "
    "owner_id TEXT, "
    "member_count INTEGER DEFAULT 0, "
    "mute_all INTEGER DEFAULT 0, "
    "block_links INTEGER DEFAULT 0, "
    "announcement TEXT DEFAULT '', "
    "my_nickname TEXT, "
    "group_remark TEXT, "
    "saved_to_contacts INTEGER DEFAULT 0, "
    "mentioned_seq_ids TEXT DEFAULT '[]', "
    "pinned INTEGER NOT NULL DEFAULT 0, "
    "muted INTEGER NOT NULL DEFAULT 0, "
    "peer_remark TEXT, "
    "read_seq_id INTEGER DEFAULT 0, "
    "pinned_message_id TEXT, "
    "pinned_message_json TEXT, "
    "pinned_message_seq_id INTEGER DEFAULT 0, "
    "pinned_by TEXT, "
    "pinned_messages_json TEXT, "
    "last_message_content TEXT, "
    "last_message_content_type INTEGER DEFAULT 0, "
    "cleared_before_seq_id INTEGER DEFAULT 0, "
    "join_mode INTEGER DEFAULT 0, "
    "add_friend_mode INTEGER DEFAULT 1, "
    "searchable INTEGER DEFAULT 1, "
    "history_visible INTEGER DEFAULT 1, "
    "announcement_read INTEGER DEFAULT 1, "
    "draft TEXT, "
    "server_max_seq_id INTEGER DEFAULT 0, "
    "my_device_read_seq_id INTEGER DEFAULT 0, "
    "peer_read_seq_id INTEGER DEFAULT 0)";

// The pair is the key, so a user has one row per conversation. Its index begins with conv_id and
// serves a lookup by conversation, but not one by user_id alone.
const char* const kGroupMembers =
    "group_members ("
    "conv_id TEXT NOT NULL, "
    "user_id TEXT NOT NULL, "
    "display_name TEXT, "
    "avatar_url TEXT, "
    "my_nickname TEXT, "
    "role INTEGER DEFAULT 0, "
    "last_active_at INTEGER DEFAULT 0, "
    "fetched_at INTEGER DEFAULT 0, "
    "PRIMARY KEY (conv_id, user_id))";

// Keyed by the same pair as group_members, yet without a foreign key: removing a member row leaves
// the matching row here.
const char* const kGroupReadCache =
    "group_read_cache ("
    "conv_id TEXT NOT NULL, "
    "user_id TEXT NOT NULL, "
    "read_seq_id INTEGER DEFAULT 0, "
    "PRIMARY KEY (conv_id, user_id))";

// The key is the request id, so one applicant may have several rows for the same conversation.
const char* const kGroupJoinRequests =
    "group_join_requests ("
    "id TEXT PRIMARY KEY, "
    "conv_id TEXT NOT NULL, "
    "applicant_id TEXT, "
    "applicant_name TEXT, "
    "applicant_avatar TEXT, "
    "message TEXT, "
    "status INTEGER DEFAULT 0, "
    "created_at INTEGER DEFAULT 0)";

// conversation_id, content, sent_at and payload have no default, so an insert must provide all
// four. Writing the same client_message_id twice is a key conflict.
const char* const kPendingMessages =
    "pending_messages ("
    "client_message_id TEXT PRIMARY KEY, "
    "conversation_id TEXT NOT NULL, "
    "content TEXT NOT NULL, "
    "content_type INTEGER DEFAULT 0, "
    "sent_at INTEGER NOT NULL, "
    "retry_count INTEGER DEFAULT 0, "
    "payload TEXT NOT NULL, "
    "send_status INTEGER DEFAULT 0, "
    "sender_id TEXT, "
    "reply_to_json TEXT)";

// One row per user_id; conversation_id is neither required nor unique.
const char* const kFriends =
    "friends ("
    "user_id TEXT PRIMARY KEY, "
    "username TEXT, "
    "display_name TEXT, "
    "avatar_url TEXT, "
    "conversation_id TEXT, "
    "friendship_id TEXT, "
    "raw_json TEXT, "
    "updated_at INTEGER DEFAULT 0, "
    "version INTEGER DEFAULT 0, "
    "is_deleted INTEGER DEFAULT 0)";

// INTEGER is a type affinity in SQLite, not a check: the text 12 is stored as the number 12, while
// a text that is no number stays text.
const char* const kSyncState =
    "sync_state ("
    "key TEXT PRIMARY KEY, "
    "value INTEGER DEFAULT 0)";

// The three JSON columns default to [], which parses as an empty list, but they may also hold
// NULL.
const char* const kMomentsCache =
    "moments_cache ("
    "id TEXT PRIMARY KEY, "
    "user_id TEXT NOT NULL, "
    "user_display_name TEXT, "
    "user_avatar_url TEXT, "
    "content TEXT NOT NULL DEFAULT '', "
    "medias_json TEXT DEFAULT '[]', "
    "likes_json TEXT DEFAULT '[]', "
    "comments_json TEXT DEFAULT '[]', "
    "visibility_type TEXT DEFAULT 'PUBLIC', "
    "created_at INTEGER NOT NULL DEFAULT 0, "
    "cached_at INTEGER NOT NULL DEFAULT 0)";

// Lets a newest-first read by created_at follow the index instead of sorting.
const char* const kCreateMomentsIndex = "CREATE INDEX IF NOT EXISTS idx_moments_time ON moments_cache(created_at DESC)";

// IF NOT EXISTS compares the name alone: a table that exists with other columns is left as it is,
// without an error.
QString createTable(const char* definition, bool ifNotExists) {
    return (ifNotExists ? QStringLiteral("CREATE TABLE IF NOT EXISTS ") : QStringLiteral("CREATE TABLE ")) +
           QString::fromUtf8(definition);
}

const QStringList& conversationColumns() {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList columns = {
        QStringLiteral("id"),
        QStringLiteral("type"),
        QStringLiteral("peer_user_id"),
        QStringLiteral("peer_user_name"),
        QStringLiteral("peer_user_avatar"),
        QStringLiteral("last_message_time"),
        QStringLiteral("unread_count"),
        QStringLiteral("group_name"),
        QStringLiteral("group_avatar"),
        QStringLiteral("owner_id"),
        QStringLiteral("member_count"),
        QStringLiteral("mute_all"),
        QStringLiteral("block_links"),
        QStringLiteral("announcement"),
        QStringLiteral("my_nickname"),
        QStringLiteral("group_remark"),
        QStringLiteral("saved_to_contacts"),
        QStringLiteral("mentioned_seq_ids"),
        QStringLiteral("pinned"),
        QStringLiteral("muted"),
        QStringLiteral("peer_remark"),
        QStringLiteral("read_seq_id"),
        QStringLiteral("pinned_message_id"),
        QStringLiteral("pinned_message_json"),
        QStringLiteral("pinned_message_seq_id"),
        QStringLiteral("pinned_by"),
        QStringLiteral("pinned_messages_json"),
        QStringLiteral("last_message_content"),
        QStringLiteral("last_message_content_type"),
        QStringLiteral("cleared_before_seq_id"),
        QStringLiteral("join_mode"),
        QStringLiteral("add_friend_mode"),
        QStringLiteral("searchable"),
        QStringLiteral("history_visible"),
        QStringLiteral("announcement_read"),
        QStringLiteral("draft"),
        QStringLiteral("server_max_seq_id"),
        QStringLiteral("my_device_read_seq_id"),
        QStringLiteral("peer_read_seq_id"),
    };
    return columns;
}

const QStringList& messageColumns() {
    static const QStringList columns = {
        QStringLiteral("id"),           QStringLiteral("conversation_id"),
        QStringLiteral("sender_id"),    QStringLiteral("content"),
        QStringLiteral("content_type"), QStringLiteral("seq_id"),
        QStringLiteral("is_recalled"),  QStringLiteral("is_deleted"),
        QStringLiteral("created_at"),   QStringLiteral("reply_to_json"),
    };
    return columns;
}

void create(SqliteConnection& connection) {
    // Each index comes after the table it refers to. An existing messages or conversations table
    // makes the run fail, whereas the tables created with IF NOT EXISTS are skipped when present.
    const QString statements[] = {
        createTable(kMessages, false),
        QStringLiteral("CREATE INDEX idx_msg_conv ON messages(conversation_id)"),
        QStringLiteral("CREATE INDEX idx_msg_seq ON messages(conversation_id, seq_id DESC)"),
        QStringLiteral("CREATE INDEX idx_msg_time ON messages(created_at DESC)"),
        createTable(kStickers, true),
        createTable(kConversations, false),
        createTable(kGroupMembers, false),
        createTable(kGroupReadCache, false),
        createTable(kGroupJoinRequests, false),
        createTable(kPendingMessages, true),
        createTable(kFriends, true),
        createTable(kSyncState, true),
        createTable(kMomentsCache, true),
        QString::fromUtf8(kCreateMomentsIndex),
    };
    // execute throws on the first failing statement and the rest do not run. Undoing the earlier
    // ones is left to the caller's transaction, and the schema version is not set here.
    for (const QString& sql : statements) {
        connection.execute(sql);
    }
}

}  // namespace qv::db::schema
