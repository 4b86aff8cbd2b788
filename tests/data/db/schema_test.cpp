/*
 * Checks that a new database file gets the version-25 layout, and that files written in older
 * layouts are upgraded to the same one with their rows kept, or stay as they were when an upgrade
 * step fails. The expected layout is held as text lines, and two queries run through the sqlite3
 * tool describe a real file in the same form. Older files are built from a script that takes a
 * version number. They must be written before openAs, because opening is what creates or upgrades
 * the layout. After a successful open, the store is closed before the tool inspects its file.
 */
#include <QFile>

#include "data/db/db_test_support.h"

namespace qv {
namespace {

using test::DbTest;

// The version-25 layout, one line per column: table|column|type|notnull|default|pk.
const QStringList kExpectedColumns = {
    "conversations|id|TEXT|0||1",
    "conversations|type|INTEGER|1|0|0",
    "conversations|peer_user_id|TEXT|0||0",
    "conversations|peer_user_name|TEXT|0||0",
    "conversations|peer_user_avatar|TEXT|0||0",
    "conversations|last_message_time|INTEGER|0|0|0",
    "conversations|unread_count|INTEGER|1|0|0",
    "conversations|group_name|TEXT|0||0",
    "conversations|group_avatar|TEXT|0||0",
    "conversations|owner_id|TEXT|0||0",
    "conversations|member_count|INTEGER|0|0|0",
    "conversations|mute_all|INTEGER|0|0|0",
    "conversations|block_links|INTEGER|0|0|0",
    "conversations|announcement|TEXT|0|''|0",
    "conversations|my_nickname|TEXT|0||0",
    "conversations|group_remark|TEXT|0||0",
    "conversations|saved_to_contacts|INTEGER|0|0|0",
    "conversations|mentioned_seq_ids|TEXT|0|'[]'|0",
    "conversations|pinned|INTEGER|1|0|0",
    "conversations|muted|INTEGER|1|0|0",
    "conversations|peer_remark|TEXT|0||0",
    "conversations|read_seq_id|INTEGER|0|0|0",
    "conversations|pinned_message_id|TEXT|0||0",
    "conversations|pinned_message_json|TEXT|0||0",
    "conversations|pinned_message_seq_id|INTEGER|0|0|0",
    "conversations|pinned_by|TEXT|0||0",
    "conversations|pinned_messages_json|TEXT|0||0",
    "conversations|last_message_content|TEXT|0||0",
    "conversations|last_message_content_type|INTEGER|0|0|0",
    "conversations|cleared_before_seq_id|INTEGER|0|0|0",
    "conversations|join_mode|INTEGER|0|0|0",
    "conversations|add_friend_mode|INTEGER|0|1|0",
    "conversations|searchable|INTEGER|0|1|0",
    "conversations|history_visible|INTEGER|0|1|0",
    "conversations|announcement_read|INTEGER|0|1|0",
    "conversations|draft|TEXT|0||0",
    "conversations|server_max_seq_id|INTEGER|0|0|0",
    "conversations|my_device_read_seq_id|INTEGER|0|0|0",
    "conversations|peer_read_seq_id|INTEGER|0|0|0",
    "conversations|last_message_id|TEXT|0||0",
    "conversations|last_message_sender_id|TEXT|0||0",
    "conversations|last_message_sender_name|TEXT|0||0",
    "conversations|last_message_written_time|INTEGER|0||0",
    "friends|user_id|TEXT|0||1",
    "friends|username|TEXT|0||0",
    "friends|display_name|TEXT|0||0",
    "friends|avatar_url|TEXT|0||0",
    "friends|conversation_id|TEXT|0||0",
    "friends|friendship_id|TEXT|0||0",
    "friends|raw_json|TEXT|0||0",
    "friends|updated_at|INTEGER|0|0|0",
    "friends|version|INTEGER|0|0|0",
    "friends|is_deleted|INTEGER|0|0|0",
    "group_join_requests|id|TEXT|0||1",
    "group_join_requests|conv_id|TEXT|1||0",
    "group_join_requests|applicant_id|TEXT|0||0",
    "group_join_requests|applicant_name|TEXT|0||0",
    "group_join_requests|applicant_avatar|TEXT|0||0",
    "group_join_requests|message|TEXT|0||0",
    "group_join_requests|status|INTEGER|0|0|0",
    "group_join_requests|created_at|INTEGER|0|0|0",
    "group_members|conv_id|TEXT|1||1",
    "group_members|user_id|TEXT|1||2",
    "group_members|display_name|TEXT|0||0",
    "group_members|avatar_url|TEXT|0||0",
    "group_members|my_nickname|TEXT|0||0",
    "group_members|role|INTEGER|0|0|0",
    "group_members|last_active_at|INTEGER|0|0|0",
    "group_members|fetched_at|INTEGER|0|0|0",
    "group_read_cache|conv_id|TEXT|1||1",
    "group_read_cache|user_id|TEXT|1||2",
    "group_read_cache|read_seq_id|INTEGER|0|0|0",
    "messages|id|TEXT|0||1",
    "messages|conversation_id|TEXT|1||0",
    "messages|sender_id|TEXT|1||0",
    "messages|content|TEXT|1|''|0",
    "messages|content_type|INTEGER|1|0|0",
    "messages|seq_id|INTEGER|1|0|0",
    "messages|is_recalled|INTEGER|1|0|0",
    "messages|is_deleted|INTEGER|1|0|0",
    "messages|created_at|INTEGER|1|0|0",
    "messages|reply_to_json|TEXT|0||0",
    "moments_cache|id|TEXT|0||1",
    "moments_cache|user_id|TEXT|1||0",
    "moments_cache|user_display_name|TEXT|0||0",
    "moments_cache|user_avatar_url|TEXT|0||0",
    "moments_cache|content|TEXT|1|''|0",
    "moments_cache|medias_json|TEXT|0|'[]'|0",
    "moments_cache|likes_json|TEXT|0|'[]'|0",
    "moments_cache|comments_json|TEXT|0|'[]'|0",
    "moments_cache|visibility_type|TEXT|0|'PUBLIC'|0",
    "moments_cache|created_at|INTEGER|1|0|0",
    "moments_cache|cached_at|INTEGER|1|0|0",
    "pending_messages|client_message_id|TEXT|0||1",
    "pending_messages|conversation_id|TEXT|1||0",
    "pending_messages|content|TEXT|1||0",
    "pending_messages|content_type|INTEGER|0|0|0",
    "pending_messages|sent_at|INTEGER|1||0",
    "pending_messages|retry_count|INTEGER|0|0|0",
    "pending_messages|payload|TEXT|1||0",
    "pending_messages|send_status|INTEGER|0|0|0",
    "pending_messages|sender_id|TEXT|0||0",
    "pending_messages|reply_to_json|TEXT|0||0",
    "stickers|id|TEXT|0||1",
    "stickers|original_url|TEXT|1||0",
    "stickers|local_path|TEXT|0||0",
    "stickers|is_favorite|INTEGER|1|1|0",
    "stickers|sort_order|INTEGER|1|0|0",
    "stickers|created_at|INTEGER|1|0|0",
    "sync_state|key|TEXT|0||1",
    "sync_state|value|INTEGER|0|0|0",
};

// One line per index: table, index name, then the key columns in index order, with DESC where a
// column runs downwards. The lines stand in order of index name, as indexesOf returns them, and
// the comparison includes that order, so a new index has to be added at its sorted place.
const QStringList kExpectedIndexes = {
    "conversations|idx_conv_last_sender|last_message_sender_id",
    "moments_cache|idx_moments_time|created_at DESC",
    "messages|idx_msg_conv|conversation_id",
    "messages|idx_msg_seq|conversation_id,seq_id DESC",
    "messages|idx_msg_time|created_at DESC",
};

// Read back by the sqlite3 tool itself, not through the store's wrapper.
QStringList columnsOf(const QString& file) {
    return test::sqliteCli(file, QStringLiteral("SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
                                                "FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                                                "WHERE m.type = 'table' ORDER BY m.name, p.cid;"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Describes the named indexes of a file in the form of kExpectedIndexes.
QStringList indexesOf(const QString& file) {
    return test::sqliteCli(file,
                           QStringLiteral("SELECT m.tbl_name || '|' || m.name || '|' || (SELECT group_concat(x.name || "
                                          "CASE WHEN x.desc THEN ' DESC' ELSE '' END, ',') FROM "
                                          "pragma_index_xinfo(m.name) x "
                                          "WHERE x.key = 1) FROM sqlite_master m WHERE m.type = 'index' "
                                          "AND m.name NOT LIKE 'sqlite_autoindex%' ORDER BY m.name;"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Takes the list by value, so the caller's list, such as the shared kExpectedColumns, keeps its
// order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// ---- fixtures: files as older clients left them

struct FixtureColumn {
    // The first file version whose conversations table has the column; later versions keep it.
    int since;
    // The column as SQL text, used unchanged inside CREATE TABLE.
    const char* definition;
};

// The conversations columns with the version that brought each one. Five columns of the version-25
// layout are absent here: peer_read_seq_id, last_message_id, last_message_sender_id,
// last_message_sender_name and last_message_written_time. An upgrade from a fixture of version 24
// or below therefore has to add them. The order also differs from a fresh table: peer_user_id is
// third there, but comes after peer_remark here.
const FixtureColumn kConversationHistory[] = {
    {1, "id TEXT PRIMARY KEY"},
    {1, "type INTEGER NOT NULL DEFAULT 0"},
    {1, "peer_user_name TEXT"},
    {1, "peer_user_avatar TEXT"},
    {1, "last_message_time INTEGER DEFAULT 0"},
    {2, "unread_count INTEGER NOT NULL DEFAULT 0"},
    {3, "group_name TEXT"},
    {3, "group_avatar TEXT"},
    {3, "owner_id TEXT"},
    {3, "member_count INTEGER DEFAULT 0"},
    {3, "mute_all INTEGER DEFAULT 0"},
    {3, "block_links INTEGER DEFAULT 0"},
    {3, "announcement TEXT DEFAULT ''"},
    {3, "my_nickname TEXT"},
    {3, "group_remark TEXT"},
    {3, "saved_to_contacts INTEGER DEFAULT 0"},
    {3, "mentioned_seq_ids TEXT DEFAULT '[]'"},
    {6, "pinned INTEGER NOT NULL DEFAULT 0"},
    {6, "muted INTEGER NOT NULL DEFAULT 0"},
    {7, "peer_remark TEXT"},
    {10, "peer_user_id TEXT"},
    {11, "read_seq_id INTEGER DEFAULT 0"},
    {12, "pinned_message_id TEXT"},
    {12, "pinned_message_json TEXT"},
    {12, "pinned_message_seq_id INTEGER DEFAULT 0"},
    {12, "pinned_by TEXT"},
    {14, "last_message_content TEXT"},
    {14, "last_message_content_type INTEGER DEFAULT 0"},
    {16, "cleared_before_seq_id INTEGER DEFAULT 0"},
    {17, "join_mode INTEGER DEFAULT 0"},
    {17, "add_friend_mode INTEGER DEFAULT 1"},
    {17, "searchable INTEGER DEFAULT 1"},
    {17, "history_visible INTEGER DEFAULT 1"},
    {18, "announcement_read INTEGER DEFAULT 1"},
    {20, "draft TEXT"},
    {21, "pinned_messages_json TEXT"},
    {23, "server_max_seq_id INTEGER DEFAULT 0"},
    {24, "my_device_read_seq_id INTEGER DEFAULT 0"},
};

// Builds the CREATE TABLE statement from the columns that existed at that version. Version 1 gives
// the five columns marked 1, and version 3 gives 17: those five, unread_count and the eleven
// marked 3.
QString conversationsAt(int version) {
    QStringList defs;
    for (const FixtureColumn& c : kConversationHistory) {
        if (c.since <= version) defs << QString::fromLatin1(c.definition);
    }
    return QStringLiteral("CREATE TABLE conversations (") + defs.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// The SQL script of a file at an older version, with a little data.
QStringList fixtureScript(int version) {
    // The order matters: tables come before their indexes and rows. The %1 markers stand where
    // later versions appended columns, and are filled with either the extra definitions or an
    // empty string.
    QStringList s;
    s << QStringLiteral(
             "CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, sender_id "
             "TEXT NOT NULL, "
             "content TEXT NOT NULL DEFAULT '', content_type INTEGER NOT NULL DEFAULT 0, seq_id "
             "INTEGER NOT NULL DEFAULT 0, "
             "is_recalled INTEGER NOT NULL DEFAULT 0, is_deleted INTEGER NOT NULL DEFAULT 0, "
             "created_at INTEGER NOT NULL DEFAULT 0%1)")
             .arg(version >= 19 ? QStringLiteral(", reply_to_json TEXT") : QString());
    // The three message indexes exist in every fixture, while idx_conv_last_sender exists in none,
    // so a migrated file can only have got that one from the upgrade.
    s << QStringLiteral("CREATE INDEX idx_msg_conv ON messages(conversation_id)")
      << QStringLiteral("CREATE INDEX idx_msg_seq ON messages(conversation_id, seq_id DESC)")
      << QStringLiteral("CREATE INDEX idx_msg_time ON messages(created_at DESC)") << conversationsAt(version);
    // The group tables start at version 3, together with the group columns of conversations. The
    // fetched_at column follows at 13, so a version-7 file has the members table without it.
    if (version >= 3) {
        s << QStringLiteral(
                 "CREATE TABLE group_members (conv_id TEXT NOT NULL, user_id TEXT NOT NULL, "
                 "display_name TEXT, "
                 "avatar_url TEXT, my_nickname TEXT, role INTEGER DEFAULT 0, last_active_at "
                 "INTEGER DEFAULT 0%1, "
                 "PRIMARY KEY (conv_id, user_id))")
                 .arg(version >= 13 ? QStringLiteral(", fetched_at INTEGER DEFAULT 0") : QString());
        s << QStringLiteral(
            "CREATE TABLE group_read_cache (conv_id TEXT NOT NULL, user_id TEXT NOT NULL, "
            "read_seq_id INTEGER DEFAULT 0, PRIMARY KEY (conv_id, user_id))");
        s << QStringLiteral(
            "CREATE TABLE group_join_requests (id TEXT PRIMARY KEY, conv_id TEXT NOT NULL, "
            "applicant_id TEXT, applicant_name TEXT, applicant_avatar TEXT, message TEXT, "
            "status INTEGER DEFAULT 0, created_at INTEGER DEFAULT 0)");
        s << QStringLiteral(
            "INSERT INTO group_members (conv_id, user_id, display_name) VALUES ('g1', 'u9', "
            "'Nine')");
    }
    if (version >= 4) {
        // Outboxes of that time had no send status, sender or quote yet.
        s << QStringLiteral(
                 "CREATE TABLE pending_messages (client_message_id TEXT PRIMARY KEY, "
                 "conversation_id TEXT NOT NULL, "
                 "content TEXT NOT NULL, content_type INTEGER DEFAULT 0, sent_at INTEGER NOT NULL, "
                 "retry_count INTEGER DEFAULT 0, payload TEXT NOT NULL%1)")
                 .arg(version >= 9 ? QStringLiteral(", send_status INTEGER DEFAULT 0, sender_id "
                                                    "TEXT, reply_to_json TEXT")
                                   : QString());
        // Names only columns that the table has had since version 4, so the same statement works
        // with and without the columns of version 9. Those then read their defaults.
        s << QStringLiteral(
            "INSERT INTO pending_messages (client_message_id, conversation_id, content, sent_at, "
            "payload) "
            "VALUES ('p1', 'c1', 'queued', 5, '{}')");
    }
    if (version >= 5) {
        s << QStringLiteral(
            "CREATE TABLE stickers (id TEXT PRIMARY KEY, original_url TEXT NOT NULL, local_path "
            "TEXT, "
            "is_favorite INTEGER NOT NULL DEFAULT 1, sort_order INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER NOT NULL DEFAULT 0)");
    }
    // A friends table exists from version 8, and its version and is_deleted columns from 13. The
    // row 'f1' leaves those two out, so it can be inserted into both forms of the table.
    if (version >= 8) {
        s << QStringLiteral(
                 "CREATE TABLE friends (user_id TEXT PRIMARY KEY, username TEXT, display_name "
                 "TEXT, avatar_url TEXT, "
                 "conversation_id TEXT, friendship_id TEXT, raw_json TEXT, updated_at INTEGER "
                 "DEFAULT 0%1)")
                 .arg(version >= 13 ? QStringLiteral(", version INTEGER DEFAULT 0, is_deleted INTEGER DEFAULT 0")
                                    : QString());
        s << QStringLiteral("INSERT INTO friends (user_id, display_name) VALUES ('f1', 'Friend')");
    }
    if (version >= 13) {
        s << QStringLiteral("CREATE TABLE sync_state (key TEXT PRIMARY KEY, value INTEGER DEFAULT 0)")
          << QStringLiteral("INSERT INTO sync_state VALUES ('conv_sync_ts', 77)");
    }
    if (version >= 15) {
        s << QStringLiteral(
                 "CREATE TABLE moments_cache (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                 "user_display_name TEXT, "
                 "user_avatar_url TEXT, content TEXT NOT NULL DEFAULT '', medias_json TEXT DEFAULT "
                 "'[]', "
                 "likes_json TEXT DEFAULT '[]', comments_json TEXT DEFAULT '[]', visibility_type "
                 "TEXT DEFAULT 'PUBLIC', "
                 "created_at INTEGER NOT NULL DEFAULT 0, cached_at INTEGER NOT NULL DEFAULT 0)")
          << QStringLiteral("CREATE INDEX idx_moments_time ON moments_cache(created_at DESC)");
    }
    // These rows also use only columns known since version 1. What a test later reads from other
    // columns of m1 and c1 is therefore a default, either from the fixture's own table or from the
    // upgrade.
    s << QStringLiteral(
        "INSERT INTO messages (id, conversation_id, sender_id, content, seq_id, created_at) "
        "VALUES ('m1', 'c1', 'peer', 'old hello', 3, 1000)");
    s << QStringLiteral(
        "INSERT INTO conversations (id, type, peer_user_name, last_message_time) VALUES ('c1', 0, "
        "'Peer', 1000)");
    // Needs the group_name column, which conversations has only from version 3.
    if (version >= 3) {
        s << QStringLiteral("INSERT INTO conversations (id, type, group_name) VALUES ('g1', 1, 'Group')");
    }
    // Stamps the file with its age. A SQLite file that never sets user_version reports 0, so
    // without this line the fixture would not carry the version it imitates.
    s << QStringLiteral("PRAGMA user_version = %1").arg(version);
    return s;
}

// Adds to the database fixture a way to plant an old file at the store's path and a way to take a
// textual snapshot of it.
class SchemaTest : public DbTest {
protected:
    // Has to run before openAs, so it creates the directory itself. The extra statements run after
    // the whole script, when the tables, rows and version number are in place, so they can alter
    // or drop what the script made. The connection is local and ends with this method, before the
    // caller opens the store.
    void writeFixture(int version, const QStringList& extra = {}) {
        QDir().mkpath(supportDir());
        db::SqliteConnection c(dbPath());
        for (const QString& sql : fixtureScript(version) + extra) {
            c.execute(sql);
        }
    }
    // Puts the version, the names in sqlite_master and the column lines into one string, so that
    // comparing two snapshots shows whether a failed upgrade left a table, index, column or
    // version number behind. Row contents are not part of it.
    QString fileState() {
        return test::sqliteCli(dbPath(),
                               QStringLiteral("PRAGMA user_version; SELECT group_concat(name) FROM sqlite_master;")) +
               QLatin1Char('\n') + columnsOf(dbPath()).join(QLatin1Char('\n'));
    }
};

// Compares the columns unsorted, so a new file must match the order of the columns as well as
// their definitions.
TEST_F(SchemaTest, ANewFileHasExactlyTheVersion25Layout) {
    openAs();
    run(db->closeForLogout());
    EXPECT_EQ(columnsOf(dbPath()), kExpectedColumns);
    EXPECT_EQ(indexesOf(dbPath()), kExpectedIndexes);
    EXPECT_EQ(test::sqliteCli(dbPath(), QStringLiteral("PRAGMA user_version;")), QStringLiteral("25"));
}

// Inserts rows that give only the key and the columns that are NOT NULL without a default.
// Everything else read back comes from the layout's defaults, and reply_to_json, which has none,
// comes back as a null QVariant.
TEST_F(SchemaTest, MinimalRowsTakeTheColumnDefaults) {
    openAs();
    db::SqliteConnection& c = raw();
    c.execute(QStringLiteral("INSERT INTO messages (id, conversation_id, sender_id) VALUES ('m', 'c', 's')"));
    c.execute(QStringLiteral("INSERT INTO conversations (id) VALUES ('c')"));
    c.execute(QStringLiteral("INSERT INTO moments_cache (id, user_id) VALUES ('x', 'u')"));
    EXPECT_EQ(*c.queryOne(QStringLiteral("SELECT content, content_type, seq_id, is_recalled, is_deleted, created_at, "
                                         "reply_to_json FROM messages")),
              (QVariantMap{{"content", ""},
                           {"content_type", 0LL},
                           {"seq_id", 0LL},
                           {"is_recalled", 0LL},
                           {"is_deleted", 0LL},
                           {"created_at", 0LL},
                           {"reply_to_json", QVariant()}}));
    // The five seq columns are checked through their sum. In SQL, adding NULL gives NULL, so a
    // result of 0 shows that none of them defaults to NULL.
    EXPECT_EQ(*c.queryOne(QStringLiteral("SELECT mentioned_seq_ids, add_friend_mode, searchable, history_visible, "
                                         "announcement_read, announcement, read_seq_id + server_max_seq_id + "
                                         "my_device_read_seq_id + peer_read_seq_id + cleared_before_seq_id AS seqs "
                                         "FROM conversations")),
              (QVariantMap{{"mentioned_seq_ids", "[]"},
                           {"add_friend_mode", 1LL},
                           {"searchable", 1LL},
                           {"history_visible", 1LL},
                           {"announcement_read", 1LL},
                           {"announcement", ""},
                           {"seqs", 0LL}}));
    EXPECT_EQ(
        *c.queryOne(
            QStringLiteral("SELECT visibility_type, medias_json, likes_json, comments_json FROM moments_cache")),
        (QVariantMap{
            {"visibility_type", "PUBLIC"}, {"medias_json", "[]"}, {"likes_json", "[]"}, {"comments_json", "[]"}}));
}

// Each round plants a file of one version, opens it, closes it and inspects the result. The
// versions fall between different layout steps: 1 has no group tables, 3 no outbox, 7 an outbox
// without send status and no friends, 14 no reply_to_json, and 20 and 24 only lack late
// conversation columns and the sender index.
TEST_F(SchemaTest, OlderFilesReachVersion25WithTheirDataAndTheFreshLayout) {
    for (int version : {1, 3, 7, 14, 20, 24}) {
        SCOPED_TRACE(version);
        writeFixture(version);
        openAs();
        // The friend row exists only in fixtures from version 8, which in this loop are 14, 20 and
        // 24. It is read through the store, so this must happen before closeForLogout.
        if (version >= 8) {
            const QVariantList friends = run(db->groupFriends().getFriendsByIds({"f1"}));
            ASSERT_EQ(friends.size(), 1);
            EXPECT_EQ(friends.first().toMap().value("display_name").toString(), QStringLiteral("Friend"));
            EXPECT_EQ(friends.first().toMap().value("version").toInt(), 0);
        }
        run(db->closeForLogout());
        EXPECT_EQ(test::sqliteCli(dbPath(), QStringLiteral("PRAGMA user_version;")), QStringLiteral("25"));
        // Migrated equals fresh, apart from the order of added columns.
        EXPECT_EQ(sorted(columnsOf(dbPath())), sorted(kExpectedColumns));
        // The indexes need no sorting here, since indexesOf already orders them by name and their
        // creation order has no effect.
        EXPECT_EQ(indexesOf(dbPath()), kExpectedIndexes);
        // The data came along, and the added columns read their defaults.
        EXPECT_EQ(
            test::sqliteCli(dbPath(), QStringLiteral("SELECT content, seq_id, reply_to_json IS NULL FROM messages;")),
            QStringLiteral("old hello|3|1"));
        // From version 1, only "Peer" was stored and the other five values come from added
        // columns. From version 24, only the last one, peer_read_seq_id, is new. The result is the
        // same for both, because the fixtures and the upgrade use the same defaults.
        EXPECT_EQ(
            test::sqliteCli(dbPath(),
                            QStringLiteral("SELECT peer_user_name, unread_count, mentioned_seq_ids, pinned, "
                                           "add_friend_mode, peer_read_seq_id FROM conversations WHERE id = 'c1';")),
            QStringLiteral("Peer|0|[]|0|1|0"));
        // The outbox starts at version 4. The version-7 file has the queued row but no send_status
        // or sender_id, so there the 0 and the NULL come from the columns the upgrade added.
        if (version >= 4) {
            EXPECT_EQ(
                test::sqliteCli(
                    dbPath(), QStringLiteral("SELECT content, send_status, sender_id IS NULL FROM pending_messages;")),
                QStringLiteral("queued|0|1"));
        }
        // The log entry spans the whole jump, for instance from 1 to 25, rather than a single step
        // of it.
        const QVariantMap migration = logs->fieldsOf(QStringLiteral("migration"));
        EXPECT_EQ(migration.value(QStringLiteral("from")).toInt(), version);
        EXPECT_EQ(migration.value(QStringLiteral("to")).toInt(), 25);
        // The next round writes to the same path with plain CREATE TABLE statements, which would
        // collide with the tables of a file left in place.
        QFile::remove(dbPath());
    }
}

// Two data changes happen on the way from 20 to 25. A pinned message stored as one JSON object
// moves into pinned_messages_json, which the fixture at 20 does not have yet, and groups with
// add_friend_mode 0 get 1. The extra rows hold one case that changes for each rule and neighbours
// that must not.
TEST_F(SchemaTest, Version20MovesTheSinglePinnedMessageAndFixesGroupAddFriendMode) {
    writeFixture(20, {
                         QStringLiteral("INSERT INTO conversations (id, type, pinned_message_id, pinned_message_json) "
                                        "VALUES ('p1', 0, 'm7', '{\"messageId\":\"m7\",\"content\":\"x\"}')"),
                         QStringLiteral("INSERT INTO conversations (id, type, pinned_message_id, pinned_message_json) "
                                        "VALUES ('p2', 0, 'm8', '')"),
                         QStringLiteral("INSERT INTO conversations (id, type, add_friend_mode) VALUES ('g0', 1, 0)"),
                         QStringLiteral("INSERT INTO conversations (id, type, add_friend_mode) VALUES ('d0', 0, 0)"),
                         QStringLiteral("INSERT INTO conversations (id, type, add_friend_mode) VALUES ('g2', 1, 2)"),
                     });
    openAs();
    // The old object is wrapped in brackets, giving an array of one, which is the form
    // getPinnedMessages reads as a list.
    EXPECT_EQ(cell(QStringLiteral("SELECT pinned_messages_json FROM conversations WHERE id = 'p1'")).toString(),
              QStringLiteral("[{\"messageId\":\"m7\",\"content\":\"x\"}]"));
    EXPECT_EQ(run(db->conversations().getPinnedMessages(QStringLiteral("p1"))),
              (QVariantList{QVariantMap{{"messageId", "m7"}, {"content", "x"}}}));
    // p2 has a pinned id but an empty JSON text, so there is no object to wrap and the new column
    // stays NULL instead of becoming a broken array.
    EXPECT_TRUE(cell(QStringLiteral("SELECT pinned_messages_json FROM conversations WHERE id = 'p2'")).isNull());
    // The old single-pin columns stay as they were.
    EXPECT_EQ(cell(QStringLiteral("SELECT pinned_message_id FROM conversations WHERE id = 'p1'")).toString(),
              QStringLiteral("m7"));
    // Only a group (type 1) with the value 0 is changed: g0 goes from 0 to 1. The direct
    // conversation d0 keeps its 0, and g2, a group with another value, keeps its 2.
    EXPECT_EQ(cell(QStringLiteral("SELECT add_friend_mode FROM conversations WHERE id = 'g0'")).toInt(), 1);
    EXPECT_EQ(cell(QStringLiteral("SELECT add_friend_mode FROM conversations WHERE id = 'd0'")).toInt(), 0);
    EXPECT_EQ(cell(QStringLiteral("SELECT add_friend_mode FROM conversations WHERE id = 'g2'")).toInt(), 2);
}

// The file says version 19 but already has the draft column, which belongs to version 20. The
// upgrade has to accept the duplicate column and carry on to 25. The stored text 'kept' shows that
// the existing column was left alone and not rebuilt.
TEST_F(SchemaTest, AColumnAddedByAnInterruptedAttemptIsTolerated) {
    writeFixture(19, {QStringLiteral("ALTER TABLE conversations ADD COLUMN draft TEXT"),
                      QStringLiteral("UPDATE conversations SET draft = 'kept' WHERE id = 'c1'")});
    openAs();
    EXPECT_EQ(run(db->conversations().getDraft(QStringLiteral("c1"))), std::optional<QString>(QStringLiteral("kept")));
    EXPECT_EQ(cell(QStringLiteral("PRAGMA user_version")).toInt(), 25);
}

TEST_F(SchemaTest, AFailingBlockLeavesTheFileUnchangedAndTheNextOpenRetries) {
    // A moments table of some broken build without created_at: block 15's
    // index cannot be made.
    writeFixture(7, {QStringLiteral("CREATE TABLE moments_cache (id TEXT PRIMARY KEY, user_id TEXT NOT NULL)")});
    // Taken before the open as the reference: version 7, the fixture's tables and the incomplete
    // moments_cache.
    const QString before = fileState();
    EXPECT_THROW(openAs(), db::SqliteError);
    // The upgrade from 7 passes several steps before it reaches the index of 15, among them the
    // friends table of 8. An equal snapshot shows that those earlier steps were undone too, and
    // that the version is still 7.
    EXPECT_EQ(fileState(), before);
    EXPECT_EQ(logs->count(QStringLiteral("migration failed")), 1);
    EXPECT_EQ(logs->fieldsOf(QStringLiteral("migration failed")).value(QStringLiteral("from")).toInt(), 7);
    // The failure is reported twice: once for the migration, with the starting version, and once
    // for the open as a whole, with the error text and the time taken. The error must name
    // created_at, so that the log points to the cause.
    const QVariantMap failed = logs->fieldsOf(QStringLiteral("open failed"));
    EXPECT_TRUE(failed.value(QStringLiteral("error")).toString().contains(QStringLiteral("created_at")));
    EXPECT_TRUE(failed.contains(QStringLiteral("durationMs")));

    // The next open runs the same upgrade again and now gets through.
    raw().execute(QStringLiteral("DROP TABLE moments_cache"));
    // Asking for the database opens it again. The failed first attempt must not be remembered as
    // final.
    auto handle = run(db->getDatabase());
    EXPECT_EQ(cell(QStringLiteral("PRAGMA user_version")).toInt(), 25);
    // A version-7 fixture has no friends table, so a count of 0 instead of an error shows that the
    // second run created it.
    EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM friends")).toInt(), 0);
}

// The counterpart of the duplicate-column case: only that one kind of ALTER TABLE failure may be
// passed over.
TEST_F(SchemaTest, AnAddColumnThatFailsForAnotherReasonEndsTheUpgrade) {
    // A version-8 file whose outbox is missing: adding its columns in block
    // 9 fails with "no such table", which is not a leftover of an earlier
    // attempt and must not be skipped.
    writeFixture(8, {QStringLiteral("DROP TABLE pending_messages")});
    // The version must still read 8 afterwards. If the failed step were skipped, the file would be
    // stamped with a higher version while its outbox was still missing, and no later open would
    // repair it.
    const QString before = fileState();
    EXPECT_THROW(openAs(), db::SqliteError);
    EXPECT_EQ(fileState(), before);
    EXPECT_TRUE(logs->fieldsOf(QStringLiteral("migration failed"))
                    .value(QStringLiteral("error"))
                    .toString()
                    .contains(QStringLiteral("no such table")));
}

// A file at version 0 is treated as new, so opening it creates the layout instead of upgrading.
// The table already present makes that fail, and the creation must be undone as a whole.
TEST_F(SchemaTest, AFailedCreateLeavesVersion0) {
    // Something made a messages table but never finished the layout.
    QDir().mkpath(supportDir());
    {
        // The inner block ends this connection before the store opens the same file. No
        // user_version is set, so it stays 0.
        db::SqliteConnection c(dbPath());
        c.execute(QStringLiteral("CREATE TABLE messages (x)"));
    }
    EXPECT_THROW(openAs(), db::SqliteError);
    // The two statements print one line each. The names list only messages, so no other table or
    // index from the failed creation is left, and version 0 lets the next open try the creation
    // again.
    EXPECT_EQ(
        test::sqliteCli(dbPath(), QStringLiteral("PRAGMA user_version; SELECT group_concat(name) FROM sqlite_master;")),
        QStringLiteral("0\nmessages"));
}

}  // namespace
}  // namespace qv
