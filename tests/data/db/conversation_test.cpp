/*
 * Exercises the conversation table of a real SQLite database: tests plant rows with raw SQL, act
 * through the database object's own functions and read the rows back. The central rule is that a
 * conversation's row itself holds the preview, type, time and sender name of its newest message,
 * so writes to messages, members and friends have to move it. Pages from the server are merged
 * into the same rows and must not undo newer local state. Sequence numbers and unread counts
 * follow rules of their own, and changes to unread counts are announced by signal.
 */
#include <QSignalSpy>

#include "core/sdk/payload_readers.h"
#include "data/db/db_test_support.h"
#include "data/db/schema.h"

namespace qv {
namespace {

using test::DbTest;
using test::msg;

class ConversationTest : public DbTest {
protected:
    void SetUp() override { openAs(); }
    ConversationDao& dao() { return db->conversations(); }
    // Goes past the DAO, so a test can plant rows in states the DAO's own functions need not
    // produce, such as NULL sequence columns or text that is not JSON.
    void exec(const QString& sql, const QVariantList& params = {}) { raw().execute(sql, params); }
    // A missing conversation becomes an empty map, whose values read as 0 or an empty string; an
    // expectation of 0 on a row therefore does not prove that the row exists.
    QVariantMap row(const QString& id) { return run(dao().getConversation(id)).value_or(QVariantMap()); }
    QVariantMap listRow(const QVariantList& list, const QString& id) {
        for (const QVariant& r : list) {
            if (r.toMap().value(QStringLiteral("id")).toString() == id) return r.toMap();
        }
        return {};
    }
};

// The row "old" holds time 1000 and gets a local message of 2000, so the message takes it over,
// type included. The row "new" holds 5000, so its local message of 2000 leaves the stored preview
// and type 5 alone.
TEST_F(ConversationTest, ListTakesTheNewestLocalMessageWhenItIsAtLeastAsNew) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, type, last_message_time, last_message_content, "
                       "last_message_content_type) VALUES ('old', 0, 1000, 'stored', 5), ('new', 0, 5000, "
                       "'stored', 5), "
                       "('empty', 0, 0, NULL, 0), ('grp', 1, 0, NULL, 0)"));
    // The arguments of msg() are id, conversation, sequence number, text, time and, last, the
    // sender.
    run(db->messages().upsertMessages({msg("a1", "old", 1, "first", 1500), msg("a2", "old", 2, "local", 2000),
                                       msg("b1", "new", 1, "local", 2000), msg("g1", "grp", 1, "hello", 10, "u7")}));
    // The member is planted after the message and by raw SQL, yet the list must show the nickname:
    // the name may not be fixed at the moment the message is stored.
    exec(
        QStringLiteral("INSERT INTO group_members (conv_id, user_id, display_name, my_nickname) VALUES "
                       "('grp', 'u7', 'Member Seven', 'Nick')"));
    QVariantList list = run(dao().getConversationList());
    ASSERT_EQ(list.size(), 4);

    QVariantMap old = listRow(list, "old");
    EXPECT_EQ(old.value("last_message_content").toString(), QStringLiteral("local"));
    EXPECT_EQ(old.value("last_message_content_type").toInt(), 0);
    EXPECT_EQ(old.value("last_message_time").toLongLong(), 2000);
    EXPECT_TRUE(old.value("last_message_sender_name").isNull());
    EXPECT_TRUE(old.contains("draft"));  // every stored column comes along

    QVariantMap newer = listRow(list, "new");
    EXPECT_EQ(newer.value("last_message_content").toString(), QStringLiteral("stored"));
    EXPECT_EQ(newer.value("last_message_content_type").toInt(), 5);
    EXPECT_EQ(newer.value("last_message_time").toLongLong(), 5000);

    QVariantMap empty = listRow(list, "empty");
    EXPECT_TRUE(empty.value("last_message_content").isNull());
    // The stored type was 0, but without a preview it has to read as null, so that "no message"
    // stays distinct from type 0.
    EXPECT_TRUE(empty.value("last_message_content_type").isNull());

    // Group sender name: friend name, else group nickname, else member name.
    EXPECT_EQ(listRow(list, "grp").value("last_message_sender_name").toString(), QStringLiteral("Nick"));
    run(db->groupFriends().replaceFriends({QVariantMap{{"userId", "u7"}, {"displayName", "Friend Seven"}}},
                                          GroupFriendDao::StillCurrentTest([] { return true; })));
    list = run(dao().getConversationList());
    EXPECT_EQ(listRow(list, "grp").value("last_message_sender_name").toString(), QStringLiteral("Friend Seven"));

    // A recalled newest message reads as recalled, type 0; deleted ones are skipped.
    run(db->messages().markMessageRecalled("a2"));
    list = run(dao().getConversationList());
    EXPECT_EQ(listRow(list, "old").value("last_message_content").toString(), QStringLiteral("[消息已撤回]"));
    EXPECT_EQ(listRow(list, "old").value("last_message_content_type").toInt(), 0);
    run(db->messages().markMessageDeleted("a2"));
    list = run(dao().getConversationList());
    EXPECT_EQ(listRow(list, "old").value("last_message_content").toString(), QStringLiteral("first"));
    EXPECT_EQ(listRow(list, "old").value("last_message_time").toLongLong(), 1500);
}

// A file an earlier client left: its rows hold what that client wrote
// (the time and preview of the newest message it saw), its messages what
// happened since. The first open sets every row from its messages.
TEST_F(ConversationTest, RowsWrittenBeforeAreRepairedFromTheirMessagesAtOpen) {
    // The first fields are what the earlier client stored, with the type column fixed at 5 by the
    // insert below; the shown fields are what must stand after the open. A type of 0 in the result
    // thus shows that the row no longer holds the stored 5.
    struct Case {
        const char* id;
        int type;
        QVariant time;
        QVariant content;
        QList<QVariantList> messages;  // id, seq, content, created_at, is_recalled, is_deleted, sender
        // A QVariant rather than a string, since null and empty differ here: a conversation whose
        // messages are all deleted ends with "", one that never had a message with null.
        QVariant shownContent;
        qint64 shownType;
        qint64 shownTime;
        QVariant senderName;
    };
    const QVariant null;
    // In "deleted-all" the text goes but the time 2000 stays, since no remaining message offers
    // another one. In "server-newer" the row's 9000 beats the message's 2000, so text, type 5 and
    // time all stand. "deleted" falls back to d1 and its 1500, because d2 is the newest but
    // deleted.
    const QList<Case> cases = {
        {"newer", 0, 1000, "stored", {QVariantList{"n1", 1, "local", 2000, 0, 0, "u1"}}, "local", 0, 2000, null},
        {"recalled",
         0,
         2000,
         "secret",
         {QVariantList{"r1", 1, "secret", 2000, 1, 0, "u1"}},
         "[消息已撤回]",
         0,
         2000,
         null},
        {"deleted",
         0,
         2000,
         "second",
         {QVariantList{"d1", 1, "first", 1500, 0, 0, "u1"}, QVariantList{"d2", 2, "second", 2000, 0, 1, "u1"}},
         "first",
         0,
         1500,
         null},
        {"deleted-all", 0, 2000, "gone", {QVariantList{"x1", 1, "gone", 2000, 0, 1, "u1"}}, "", 0, 2000, null},
        {"empty", 0, 0, null, {}, null, 0, 0, null},
        {"server-newer",
         0,
         9000,
         "from server",
         {QVariantList{"s1", 1, "older", 2000, 0, 0, "u1"}},
         "from server",
         5,
         9000,
         null},
        {"group", 1, 1000, "stored", {QVariantList{"g1", 1, "hello", 3000, 0, 0, "u7"}}, "hello", 0, 3000, "Nick"},
    };
    // Laid out as version 25 without what this client adds.
    const QString user = QStringLiteral("earlier");
    {
        // The inner block closes this connection before openAs() opens the same file. The user
        // version is already the current one, so the repair cannot depend on a schema upgrade
        // being due.
        db::SqliteConnection c(dbPath(user));
        db::schema::create(c);
        c.setUserVersion(db::kSchemaVersion);
        for (const Case& k : cases) {
            c.execute(QStringLiteral("INSERT INTO conversations (id, type, last_message_time, last_message_content, "
                                     "last_message_content_type) VALUES (?, ?, ?, ?, 5)"),
                      {k.id, k.type, k.time, k.content});
            for (const QVariantList& m : k.messages) {
                QVariantList values = m;
                // Puts the conversation id second: the seven listed values become eight and match
                // the column order of the insert.
                values.insert(1, k.id);
                c.execute(QStringLiteral("INSERT INTO messages (id, conversation_id, seq_id, content, created_at, "
                                         "is_recalled, is_deleted, sender_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          values);
            }
        }
        c.execute(
            QStringLiteral("INSERT INTO group_members (conv_id, user_id, display_name, my_nickname) "
                           "VALUES ('group', 'u7', 'Member Seven', 'Nick')"));
    }
    // Taken as a base because SetUp() has already opened a database, which may have logged the
    // same line.
    const int installs = logs->count("last message columns installed");
    openAs(user);
    const QVariantList list = run(dao().getConversationList());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const QVariantMap r = listRow(list, k.id);
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(r.value("last_message_content"), k.shownContent);
        EXPECT_EQ(toIntOr(r.value("last_message_content_type"), 0), k.shownType);
        EXPECT_EQ(r.value("last_message_time").toLongLong(), k.shownTime);
        EXPECT_EQ(r.value("last_message_sender_name"), k.senderName);
        EXPECT_EQ(row(k.id), r);  // the row itself holds it
    }
    EXPECT_EQ(logs->count("last message columns installed"), installs + 1);
    // Once installed, a later open changes nothing.
    run(db->closeForLogout());
    openAs(user);
    EXPECT_EQ(run(dao().getConversationList()), list);
    EXPECT_EQ(logs->count("last message columns installed"), installs + 1);
}

// Every store function that changes a conversation's newest message keeps
// its row: the list reads the row alone.
TEST_F(ConversationTest, TheRowFollowsEveryWriteOfItsNewestMessage) {
    exec(QStringLiteral("INSERT INTO conversations (id, type, last_message_time) VALUES ('c', 0, 0), ('g', 1, 0)"));
    // Renders a row as text|type|time. A null prints as nothing, so "|0|5000" has an empty text
    // with type 0, while "||0" has a null type too.
    auto shown = [&](const QString& id) {
        const QVariantMap r = row(id);
        return QStringLiteral("%1|%2|%3")
            .arg(r.value("last_message_content").toString(), r.value("last_message_content_type").toString(),
                 r.value("last_message_time").toString());
    };
    run(db->messages().upsertMessages({msg("c1", "c", 1, "one", 1000), msg("c2", "c", 2, "two", 2000)}));
    EXPECT_EQ(shown("c"), "two|0|2000");
    run(db->messages().upsertMessage(msg("c0", "c", 0, "older page", 10)));  // history changes nothing
    EXPECT_EQ(shown("c"), "two|0|2000");
    // A copy of the newest with more: the row follows it.
    QVariantMap edited = msg("c2", "c", 2, "two, edited", 2000);
    // The same id and the same time, 2000, so this is not a newer message; the row must follow
    // because it already shows c2.
    edited.insert("contentType", 1);
    run(db->messages().upsertMessage(edited));
    EXPECT_EQ(shown("c"), "two, edited|1|2000");
    run(db->messages().markMessageRecalled("c2"));
    EXPECT_EQ(shown("c"), "[消息已撤回]|0|2000");
    run(db->messages().markMessageDeleted("c2"));
    EXPECT_EQ(shown("c"), "one|0|1000");
    // A writer's older preview does not hide the stored newest; a newer one
    // stands until a message at least as new arrives.
    run(dao().updateConversation("c", {{"last_message_content", ""}, {"last_message_content_type", 0}}));
    EXPECT_EQ(shown("c"), "one|0|1000");
    run(dao().mergeConversationList(
        {QVariantMap{{"id", "c"}, {"type", 0}, {"lastMessageTime", 5000}, {"lastMessageContent", "server's"}}}));
    EXPECT_EQ(shown("c"), "server's|0|5000");
    // Equal times, 5000 against 5000: the tie goes to the stored message, not to the server's
    // preview.
    run(db->messages().upsertMessage(msg("c5", "c", 5, "five", 5000)));
    EXPECT_EQ(shown("c"), "five|0|5000");
    // Cleared history: nothing left to show, then the page's own reset.
    run(db->messages().deleteMessagesOfConversation("c"));
    // The time stays at 5000 when the messages go, so emptying a conversation does not by itself
    // move it down the list; the explicit update that follows resets it.
    EXPECT_EQ(shown("c"), "|0|5000");
    run(dao().updateConversation(
        "c", {{"last_message_content", ""}, {"last_message_content_type", 0}, {"last_message_time", 0}}));
    // Type 0 was written, but with time 0 and no text left the row reads like a conversation that
    // never had a message, with a null type.
    EXPECT_EQ(shown("c"), "||0");

    // A group's sender name follows the member and friend tables.
    run(db->messages().upsertMessage(msg("g1", "g", 1, "hi all", 100, "u7")));
    EXPECT_EQ(row("g").value("last_message_sender_name").toString(), "");
    run(db->groupFriends().saveGroupMembers("g", {QVariantMap{{"userId", "u7"}, {"displayName", "Seven"}}}));
    EXPECT_EQ(row("g").value("last_message_sender_name").toString(), "Seven");
    run(db->groupFriends().replaceFriends({QVariantMap{{"userId", "u7"}, {"displayName", "Friend Seven"}}},
                                          GroupFriendDao::StillCurrentTest([] { return true; })));
    EXPECT_EQ(row("g").value("last_message_sender_name").toString(), "Friend Seven");
    run(db->closeForLogout());  // the friend cache goes with the session
    // Reopens the same user's file: the members are still stored but the friends are not, so the
    // name drops from "Friend Seven" to the member's "Seven".
    openAs();
    EXPECT_EQ(row("g").value("last_message_sender_name").toString(), "Seven");
    EXPECT_TRUE(row("c").value("last_message_sender_name").isNull());
}

// A page of history or of a sync carries messages of several conversations
// in any order: each row ends showing what its own messages say.
TEST_F(ConversationTest, APageOverSeveralConversationsLeavesEachRowRight) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, type, last_message_time) VALUES ('a', 0, 0), "
                       "('server', 0, 9000), ('g', 1, 0), ('e', 0, 0)"));
    exec(
        QStringLiteral("INSERT INTO group_members (conv_id, user_id, display_name) VALUES ('g', 'u7', '七'), "
                       "('g', 'u8', '八')"));
    // Stored before the page, so that the page's e1 meets an existing message with the same id and
    // time.
    run(db->messages().upsertMessage(msg("e1", "e", 1, "旧的", 100)));
    QVariantMap recalled = msg("g2", "g", 2, "撤回前", 250, "u8");
    recalled.insert("isRecalled", true);
    // In the page, a3 (300) comes before a2 (200): taking the last message written for each
    // conversation would leave a2 in row a, so the newest has to be chosen by what the messages
    // say, not by their order. Row g sees g1 (150) and then g2 (250), which wins with its
    // placeholder and the name of its own sender, u8.
    run(db->messages().upsertMessages({msg("a1", "a", 1, "一", 100), msg("g1", "g", 1, "大家好", 150, "u7"),
                                       msg("s1", "server", 1, "早的", 200), msg("a3", "a", 3, "三", 300),
                                       msg("e1", "e", 1, "旧的，改过", 100), msg("a2", "a", 2, "二", 200), recalled}));
    auto shown = [&](const QString& id) {
        const QVariantMap r = row(id);
        return QStringLiteral("%1|%2|%3|%4")
            .arg(r.value("last_message_content").toString(), r.value("last_message_content_type").toString(),
                 r.value("last_message_time").toString(), r.value("last_message_sender_name").toString());
    };
    EXPECT_EQ(shown("a"), "三|0|300|");
    EXPECT_EQ(shown("server"), "|0|9000|");  // the server's newer time stands
    EXPECT_EQ(shown("g"), "[消息已撤回]|0|250|八");
    EXPECT_EQ(shown("e"), "旧的，改过|0|100|");

    // A message the row does not show changes nothing; the shown one recalled
    // or deleted moves the row; a single newer message takes it.
    run(db->messages().markMessageRecalled("a1"));
    run(db->messages().markMessageDeleted("a2"));
    EXPECT_EQ(shown("a"), "三|0|300|");
    run(db->messages().markMessageDeleted("a3"));
    // With a3 and a2 deleted, a1 is the newest left; it was recalled while hidden, and that now
    // shows, with its time of 100.
    EXPECT_EQ(shown("a"), "[消息已撤回]|0|100|");
    run(db->messages().upsertMessage(msg("s2", "server", 2, "新的", 9500)));
    EXPECT_EQ(shown("server"), "新的|0|9500|");
    run(db->messages().markMessageRecalled("missing"));  // no such message: no row moves
    EXPECT_EQ(shown("server"), "新的|0|9500|");
}

// Earlier clients kept the row with triggers run after every written
// message; a file of theirs loses them at its next open.
TEST_F(ConversationTest, TheMessageTriggersOfEarlierClientsGoAtOpen) {
    // Planted after SetUp() has opened the database, because an open removes them. Each firing
    // would add 100 to unread_count, so a final 0 proves that neither ran.
    for (const char* trigger : {"keep_last_message_added AFTER INSERT", "keep_last_message_changed AFTER UPDATE"}) {
        // A body that shows when it still runs.
        exec(QStringLiteral("CREATE TRIGGER %1 ON messages BEGIN UPDATE conversations SET unread_count = "
                            "unread_count + 100 WHERE id = NEW.conversation_id; END")
                 .arg(QLatin1String(trigger)));
    }
    exec(QStringLiteral("INSERT INTO conversations (id, type, last_message_time) VALUES ('c', 0, 0)"));
    // Both connections are closed, so that openAs() is a real next open and finds the triggers in
    // the file.
    closeRaw();
    run(db->closeForLogout());
    openAs();
    run(db->messages().upsertMessages({msg("c1", "c", 1, "一", 100)}));
    run(db->messages().markMessageRecalled("c1"));
    EXPECT_EQ(row("c").value("unread_count").toInt(), 0);
    EXPECT_EQ(row("c").value("last_message_content").toString(), "[消息已撤回]");
    EXPECT_EQ(cell(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('keep_last_message_added', "
                                  "'keep_last_message_changed')"))
                  .toInt(),
              0);
}

// Pinned rows come first even with older times: b (1000) and d (500) stand before c and a. Among
// the rest, c is planted at 2000 but its message lifts it to 4000, above a's 3000.
TEST_F(ConversationTest, ListOrderIsPinnedFirstThenNewest) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, last_message_time, pinned) VALUES "
                       "('a', 3000, 0), ('b', 1000, 1), ('c', 2000, 0), ('d', 500, 1)"));
    run(db->messages().upsertMessage(msg("m", "c", 1, "x", 4000)));  // c's local message is newest of all
    QStringList order;
    for (const QVariant& r : run(dao().getConversationList())) order << r.toMap().value("id").toString();
    EXPECT_EQ(order, (QStringList{"b", "d", "c", "a"}));
    EXPECT_EQ(run(dao().getConversationBriefs()).first().id, QStringLiteral("b"));
}

// A lower number must not replace a higher one: 40 leaves 50, 60 raises it, so updates that arrive
// late or out of order cannot move a point back. Columns that are NULL need care, since in SQLite
// both a comparison and the two-argument max() with NULL yield NULL; the first value, 7, must
// still be stored.
TEST_F(ConversationTest, SequenceColumnsOnlyRise) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, server_max_seq_id, my_device_read_seq_id, "
                       "peer_read_seq_id) "
                       "VALUES ('c', 50, 50, 50), ('n', NULL, NULL, NULL)"));
    for (const char* column : {"server_max_seq_id", "my_device_read_seq_id", "peer_read_seq_id"}) {
        SCOPED_TRACE(column);
        // Picks the update function by column name, so one set of checks runs for each of the
        // three columns. QByteArray compares the text, where == on two const char* would compare
        // pointers.
        auto update = [&](const QString& id, qint64 seq) {
            if (QByteArray(column) == "server_max_seq_id") return run(dao().updateServerMaxSeqId(id, seq));
            if (QByteArray(column) == "my_device_read_seq_id") return run(dao().updateMyDeviceReadSeqId(id, seq));
            return run(dao().updatePeerReadSeqId(id, seq));
        };
        update("c", 40);
        EXPECT_EQ(row("c").value(column).toLongLong(), 50);
        update("c", 60);
        EXPECT_EQ(row("c").value(column).toLongLong(), 60);
        update("n", 7);
        EXPECT_EQ(row("n").value(column).toLongLong(), 7);
        update("missing", 9);  // no row: nothing, no error
    }
}

TEST_F(ConversationTest, UpdateConversationSetsOnlyTableColumnsAndAnnouncesUnreadChanges) {
    exec(QStringLiteral("INSERT INTO conversations (id, unread_count) VALUES ('c', 3)"));
    QSignalSpy unread(db.get(), &ImDatabase::unreadChanged);
    run(dao().updateConversation("c", {{"draft", "hello"}, {"muted", true}}));
    // Only a change that names unread_count is announced; a draft or mute flag sends no signal.
    EXPECT_EQ(unread.count(), 0);
    EXPECT_EQ(row("c").value("draft").toString(), QStringLiteral("hello"));
    EXPECT_EQ(row("c").value("muted").toInt(), 1);

    run(dao().updateConversation("c", {{"unread_count", 0}}));
    EXPECT_EQ(unread.count(), 1);
    EXPECT_EQ(row("c").value("unread_count").toInt(), 0);

    // A key that is not a column never reaches the statement.
    run(dao().updateConversation("c", {{"draft = 'x', unread_count", 9}, {"group_name", "G"}}));
    // The bad key does not fail the call: group_name from the same map is still written. Column
    // names are part of the SQL text and cannot be bound as parameters, so checking keys against
    // the table's columns is what keeps such text out of the statement.
    EXPECT_EQ(row("c").value("group_name").toString(), QStringLiteral("G"));
    EXPECT_EQ(row("c").value("draft").toString(), QStringLiteral("hello"));
    EXPECT_EQ(logs->count("updateConversation dropped key"), 1);
    EXPECT_EQ(logs->fieldsOf("updateConversation dropped key").value("key").toString(),
              QStringLiteral("draft = 'x', unread_count"));
}

TEST_F(ConversationTest, UnreadCountsMentionsAndTheirSignals) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, unread_count, muted, mentioned_seq_ids) VALUES "
                       "('a', 3, 0, '[4,5]'), ('b', 2, 0, '[]'), ('m', 7, 1, '[]')"));
    // 3 + 2 = 5: the muted conversation with 7 is left out.
    EXPECT_EQ(run(dao().sumUnreadCount()), 5);

    QSignalSpy unread(db.get(), &ImDatabase::unreadChanged);
    QSignalSpy mentions(db.get(), &ImDatabase::mentionsCleared);
    run(dao().setUnreadCount("a", 0));
    run(dao().setUnreadCount("b", 4));
    EXPECT_EQ(unread.count(), 2);
    EXPECT_EQ(logs->count("unread clear"), 1);
    EXPECT_EQ(logs->fieldsOf("unread set").value("newCount").toInt(), 4);
    EXPECT_EQ(run(dao().sumUnreadCount()), 4);

    run(dao().clearMentions("a"));
    run(dao().clearMentions(QString()));
    ASSERT_EQ(mentions.count(), 1);
    EXPECT_EQ(mentions.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(row("a").value("mentioned_seq_ids").toString(), QStringLiteral("[]"));
    EXPECT_EQ(unread.count(), 2);  // clearing mentions is no unread change
}

TEST_F(ConversationTest, DraftsRemarksAndPinnedMessages) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, type, peer_user_id, peer_remark, "
                       "pinned_messages_json) VALUES "
                       "('c', 0, 'p1', '  Bob  ', NULL), ('s', 0, 'p2', '   ', 'not json'), ('g', "
                       "1, 'p3', 'Grp', '[]')"));
    // A draft of blanks alone counts as no draft, while " a " keeps its blanks: trimming is only
    // the test for emptiness, not part of what is stored.
    run(dao().saveDraft("c", "   "));
    EXPECT_EQ(run(dao().getDraft("c")), std::nullopt);
    run(dao().saveDraft("c", " a "));
    EXPECT_EQ(run(dao().getDraft("c")), std::optional<QString>(" a "));
    EXPECT_EQ(run(dao().getDraft("none")), std::nullopt);

    EXPECT_EQ(run(dao().getPeerRemark("c")), std::optional<QString>("  Bob  "));
    EXPECT_EQ(run(dao().getPeerRemark("s")), std::nullopt);
    EXPECT_EQ(run(dao().getPeerRemark("none")), std::nullopt);
    // The single lookup turns a blank remark into none, but the bulk lookup hands it back as
    // stored, so its callers must be ready for "   ". The group's p3 is left out although its row
    // has a peer id.
    const QMap<QString, QString> remarks = run(dao().getPeerRemarks({"p1", "p2", "p3"}));
    EXPECT_EQ(remarks, (QMap<QString, QString>{{"p1", "  Bob  "}, {"p2", "   "}}));  // groups are not peers
    EXPECT_TRUE(run(dao().getPeerRemarks({})).isEmpty());
    EXPECT_EQ(run(dao().getConversationByPeer("p2")).value_or(QVariantMap()).value("id").toString(),
              QStringLiteral("s"));

    EXPECT_TRUE(run(dao().getPinnedMessages("s")).isEmpty());  // corrupt text reads as none
    // Removing from unreadable text replaces it with an empty list, so the column holds valid JSON
    // afterwards.
    run(dao().removePinnedMessage("s", "m1"));
    EXPECT_EQ(row("s").value("pinned_messages_json").toString(), QStringLiteral("[]"));

    run(dao().savePinnedMessages("c",
                                 {QVariantMap{{"messageId", "m1"}}, QVariantMap{{"messageId", "m2"}, {"text", "t"}}}));
    run(dao().removePinnedMessage("c", "m1"));
    EXPECT_EQ(run(dao().getPinnedMessages("c")), (QVariantList{QVariantMap{{"messageId", "m2"}, {"text", "t"}}}));
    run(dao().clearPinnedMessages("c"));
    EXPECT_TRUE(row("c").value("pinned_messages_json").isNull());
}

// A second group with the same member shows that the delete is limited to the given conversation:
// the row, members and read map of g go, while h keeps its member. The message of g stays in its
// table, which the count of 1 at the end confirms.
TEST_F(ConversationTest, DeleteConversationTakesItsGroupRowsButNotItsMessages) {
    exec(QStringLiteral("INSERT INTO conversations (id, type) VALUES ('g', 1), ('h', 1)"));
    run(db->groupFriends().saveGroupMembers("g", {QVariantMap{{"userId", "u1"}}}));
    run(db->groupFriends().saveGroupMembers("h", {QVariantMap{{"userId", "u1"}}}));
    run(db->groupFriends().saveGroupReadMap("g", {{"u1", 4}}));
    run(db->messages().upsertMessage(msg("m", "g", 1)));
    QSignalSpy unread(db.get(), &ImDatabase::unreadChanged);
    run(dao().deleteConversation("g"));
    EXPECT_EQ(unread.count(), 1);
    EXPECT_EQ(run(dao().getConversation("g")), std::nullopt);
    EXPECT_TRUE(run(db->groupFriends().getGroupMembers("g")).isEmpty());
    EXPECT_TRUE(run(db->groupFriends().getGroupReadMap("g")).isEmpty());
    EXPECT_EQ(run(db->groupFriends().getGroupMembers("h")).size(), 1);
    EXPECT_EQ(run(db->messages().countMessages()), 1);
}

TEST_F(ConversationTest, GroupFlagsFromAMembersEvent) {
    exec(QStringLiteral("INSERT INTO conversations (id, type, mute_all, block_links) VALUES ('g', 1, 1, 1)"));
    struct Case {
        QVariantMap event;
        int muteAll;
        int blockLinks;
    };
    // The cases run in order on one row, and each expectation builds on the one before; reordering
    // them breaks the test. From 1 and 1, the first event stores 0 for muteAll, as only a boolean
    // true counts, and leaves blockLinks at 1. The second stores 1 and 0, and the last two leave
    // that alone. The conversation id is accepted under three spellings.
    const Case cases[] = {
        {{{"conversationId", "g"}, {"muteAll", 1}}, 0, 1},  // an integer is not true
        {{{"convId", "g"}, {"muteAll", true}, {"blockLinks", false}}, 1, 0},
        {{{"conversation_id", "g"}}, 1, 0},  // no key: unchanged
        {{{"muteAll", false}}, 1, 0},        // no conversation: nothing
    };
    for (const Case& c : cases) {
        run(dao().saveGroupFlagsFromEvent(c.event));
        EXPECT_EQ(row("g").value("mute_all").toInt(), c.muteAll);
        EXPECT_EQ(row("g").value("block_links").toInt(), c.blockLinks);
    }
}

TEST_F(ConversationTest, MergeOfANewPageAndAnUpdateOfStoredRows) {
    QSignalSpy unread(db.get(), &ImDatabase::unreadChanged);
    // Four entries, two rows: the map without an id and the value that is not a map are skipped
    // without stopping the rest. The one signal covers the whole page, not each row.
    run(dao().mergeConversationList({
        QVariantMap{{"id", "d"},
                    {"type", 0},
                    {"peerUserId", "p"},
                    {"peerUserName", "Pat"},
                    {"lastMessageTime", 100},
                    {"unreadCount", 2},
                    {"readSeqId", 5},
                    {"myDeviceReadSeqId", 3},
                    {"serverMaxSeqId", 9},
                    {"lastMessageContent", "hey"},
                    {"mentionedSeqIds", QVariantList{4}}},
        QVariantMap{{"id", "g"},
                    {"type", 1},
                    {"groupName", "G"},
                    {"announcement", "rules"},
                    {"readSeqId", 6},
                    {"muteAll", 1},
                    {"searchable", QVariant()},
                    {"history_visible", false}},
        QVariantMap{{"name", "no id"}},
        QVariant(QStringLiteral("not a map")),
    }));
    EXPECT_EQ(unread.count(), 1);
    EXPECT_EQ(cell("SELECT COUNT(*) FROM conversations").toInt(), 2);
    QVariantMap d = row("d");
    EXPECT_EQ(d.value("peer_user_name").toString(), QStringLiteral("Pat"));
    EXPECT_EQ(d.value("peer_read_seq_id").toInt(),
              5);  // one-to-one: the server's read point is the peer's
    // readSeqId goes to a different column by type: here it fills peer_read_seq_id with 5 and
    // leaves read_seq_id at 0, while the group's 6 goes to read_seq_id.
    EXPECT_EQ(d.value("read_seq_id").toInt(), 0);
    EXPECT_EQ(d.value("my_device_read_seq_id").toInt(), 3);
    EXPECT_EQ(d.value("server_max_seq_id").toInt(), 9);
    EXPECT_EQ(d.value("unread_count").toInt(), 2);
    EXPECT_EQ(d.value("mentioned_seq_ids").toString(), QStringLiteral("[]"));  // new row
    EXPECT_EQ(d.value("add_friend_mode").toInt(), 1);
    QVariantMap g = row("g");
    EXPECT_EQ(g.value("read_seq_id").toInt(), 6);
    EXPECT_EQ(g.value("peer_read_seq_id").toInt(), 0);
    EXPECT_EQ(g.value("announcement").toString(), QStringLiteral("rules"));
    EXPECT_EQ(g.value("announcement_read").toInt(), 0);
    // Here the integer 1 is accepted as true, unlike in a members event.
    EXPECT_EQ(g.value("mute_all").toInt(), 1);
    EXPECT_EQ(g.value("searchable").toInt(), 1);
    EXPECT_EQ(g.value("history_visible").toInt(), 0);

    // Local state the server does not own survives the next page.
    exec(
        QStringLiteral("UPDATE conversations SET draft = 'wip', pinned_messages_json = '[{\"messageId\":\"x\"}]', "
                       "cleared_before_seq_id = 4, mentioned_seq_ids = '[8]', peer_remark = 'R', "
                       "server_max_seq_id = 20, last_message_time = 500 WHERE id = 'd'"));
    // The second page tries to take values back: 15 against the stored 20, time 300 against 500,
    // read point 2 against 5, and a cleared point of 99 against the local 4. Numbers that only
    // rise keep the higher value, fields the page omits, such as peerUserId, keep the stored one,
    // and the page has no say over the cleared point.
    run(dao().mergeConversationList({QVariantMap{{"id", "d"},
                                                 {"peerUserName", ""},
                                                 {"serverMaxSeqId", 15},
                                                 {"lastMessageTime", 300},
                                                 {"unreadCount", 1},
                                                 {"readSeqId", 2},
                                                 {"mentionedSeqIds", QVariantList{9}},
                                                 {"clearedBeforeSeqId", 99}},
                                     QVariantMap{{"id", "g"}, {"announcement", "rules"}}}));
    d = row("d");
    EXPECT_EQ(d.value("draft").toString(), QStringLiteral("wip"));
    EXPECT_EQ(d.value("pinned_messages_json").toString(), QStringLiteral("[{\"messageId\":\"x\"}]"));
    EXPECT_EQ(d.value("cleared_before_seq_id").toInt(), 4);
    EXPECT_EQ(d.value("mentioned_seq_ids").toString(), QStringLiteral("[8]"));
    EXPECT_EQ(d.value("peer_remark").toString(), QStringLiteral("R"));
    EXPECT_EQ(d.value("peer_user_name").toString(),
              QStringLiteral("Pat"));  // blank from the server: kept
    EXPECT_EQ(d.value("peer_user_id").toString(), QStringLiteral("p"));
    EXPECT_EQ(d.value("type").toInt(), 0);
    EXPECT_EQ(d.value("server_max_seq_id").toInt(), 20);
    EXPECT_EQ(d.value("peer_read_seq_id").toInt(), 5);
    EXPECT_EQ(d.value("last_message_time").toInt(), 500);
    // The page (300) is older than the stored message (500): its preview
    // and count stay as stored.
    EXPECT_EQ(d.value("last_message_content").toString(), QStringLiteral("hey"));
    EXPECT_EQ(d.value("unread_count").toInt(), 2);
    // The same announcement again is no news.
    EXPECT_EQ(row("g").value("announcement_read").toInt(), 0);
    exec(QStringLiteral("UPDATE conversations SET announcement_read = 1 WHERE id = 'g'"));
    run(dao().mergeConversationList({QVariantMap{{"id", "g"}, {"announcement", "rules"}}}));
    // An unchanged text leaves the read flag at 1; resetting it on each page would show old
    // announcements as new.
    EXPECT_EQ(row("g").value("announcement_read").toInt(), 1);
    run(dao().mergeConversationList({QVariantMap{{"id", "g"}, {"mentionedSeqIds", QVariantList{}}}}));
    EXPECT_EQ(row("g").value("mentioned_seq_ids").toString(), QStringLiteral("[]"));
}

// The server's count of 3 is set aside for the stored 0 when the local time is at least the
// server's or the local read point covers the server's. In the last case the device read point is
// 2 but the group one is 8; the higher, 8, covers the server's 7, so the count stays 0. A server
// point of 9 against 8 is not covered, and 3 is stored. With no read points at all, 0 does not
// count as covering.
TEST_F(ConversationTest, MergeKeepsAReadConversationReadWhenLocalStateCoversTheServersCount) {
    struct Case {
        const char* what;
        qint64 storedTime;
        qint64 storedMyRead;
        qint64 storedGroupRead;
        int type;
        QVariantMap server;
        int expected;
    };
    const Case cases[] = {
        {"local list time is at least the server's", 900, 0, 0, 0, {{"lastMessageTime", 900}, {"unreadCount", 3}}, 0},
        {"newer server time, no read points", 100, 0, 0, 0, {{"lastMessageTime", 900}, {"unreadCount", 3}}, 3},
        {"local read point covers the server's",
         100,
         8,
         0,
         0,
         {{"lastMessageTime", 900}, {"unreadCount", 3}, {"myDeviceReadSeqId", 8}},
         0},
        {"server read point ahead",
         100,
         8,
         0,
         0,
         {{"lastMessageTime", 900}, {"unreadCount", 3}, {"myDeviceReadSeqId", 9}},
         3},
        {"group read point raises the local one",
         100,
         2,
         8,
         1,
         {{"lastMessageTime", 900}, {"unreadCount", 3}, {"readSeqId", 7}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM conversations"));
        exec(QStringLiteral("INSERT INTO conversations (id, type, unread_count, last_message_time, "
                            "my_device_read_seq_id, "
                            "read_seq_id) VALUES ('c', ?, 0, ?, ?, ?)"),
             {c.type, c.storedTime, c.storedMyRead, c.storedGroupRead});
        QVariantMap server = c.server;
        server.insert("id", "c");
        run(dao().mergeConversationList({server}));
        EXPECT_EQ(row("c").value("unread_count").toInt(), c.expected);
    }
}

// A push can overtake the answer to a list request that the server wrote
// before the pushed message: the page then carries the older preview and
// count, and must not take back what the stored message set.
TEST_F(ConversationTest, APageWrittenBeforeTheStoredMessageKeepsItsPreviewAndUnreadCount) {
    // The stored row has time 900 and 2 unread. A page from 800 changes neither preview nor count;
    // one from 900 or 950 replaces both, so an equal time goes to the page. That differs from a
    // stored count of zero, which an equal time leaves at 0.
    struct Case {
        const char* what;
        qint64 serverTime;
        const char* preview;
        int unread;
    };
    const Case cases[] = {
        {"the page is older", 800, "晚上见", 2},
        {"the page has the same message", 900, "server copy", 1},
        {"the page is newer", 950, "server copy", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM conversations"));
        exec(
            QStringLiteral("INSERT INTO conversations (id, type, unread_count, last_message_time, "
                           "last_message_content, last_message_content_type) VALUES ('c', 0, 2, 900, '晚上见', 0)"));
        run(dao().mergeConversationList({QVariantMap{{"id", "c"},
                                                     {"type", 0},
                                                     {"lastMessageTime", c.serverTime},
                                                     {"lastMessageContent", "server copy"},
                                                     {"lastMessageContentType", 0},
                                                     {"unreadCount", 1}}}));
        const QVariantMap stored = row("c");
        EXPECT_EQ(stored.value("last_message_content").toString(), QString::fromUtf8(c.preview));
        EXPECT_EQ(stored.value("unread_count").toInt(), c.unread);
        EXPECT_EQ(stored.value("last_message_time").toLongLong(), std::max<qint64>(900, c.serverTime));
    }
}

TEST_F(ConversationTest, ReadPointsRecountAndMessageFilters) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, type, read_seq_id, my_device_read_seq_id, "
                       "cleared_before_seq_id, "
                       "unread_count) VALUES ('d', 0, 9, 2, 0, 0), ('g', 1, 6, 4, 0, 0), ('z', 0, 0, 0, 0, 0), "
                       "('x', 0, 0, 0, 3, 5)"));
    QVariantMap points;
    for (const QVariant& r : run(dao().getReadPoints()))
        points.insert(r.toMap().value("id").toString(), r.toMap().value("read_seq_id"));
    // A one-to-one conversation reports the device's read point, 2, not the 9 in read_seq_id; the
    // group reports 6, above its device point of 4. Conversations at 0 are left out.
    EXPECT_EQ(points, (QVariantMap{{"d", 2LL}, {"g", 6LL}}));

    run(db->messages().upsertMessages({msg("d1", "d", 1), msg("d2", "d", 2), msg("d3", "d", 3),
                                       msg("d4", "d", 4, "mine", 1, "me"), msg("g7", "g", 7), msg("x4", "x", 4)}));
    QSignalSpy unread(db.get(), &ImDatabase::unreadChanged);
    // Without a user id, own messages cannot be told from others', so the recount does nothing.
    EXPECT_EQ(run(dao().recountUnread(std::nullopt, QString())), 0);
    // For d, sequences 3 and 4 lie above the read point 2, but 4 was sent by "me", which leaves 1.
    // The conversation passed in, g, is skipped, though g7 lies above its 6. For x the recount
    // gives 1, and a recount only raises, so the stored 5 stays.
    EXPECT_EQ(run(dao().recountUnread(QString("g"), "me")),
              1);  // d: 1 above its read point; x keeps its higher 5
    EXPECT_EQ(row("d").value("unread_count").toInt(), 1);
    EXPECT_EQ(row("g").value("unread_count").toInt(), 0);
    EXPECT_EQ(row("x").value("unread_count").toInt(), 5);
    EXPECT_EQ(unread.count(), 1);
    EXPECT_EQ(logs->fieldsOf("reconcile inflate").value("count").toInt(), 1);

    // Own messages count towards the latest too: d4 was sent by "me" and still moves the read
    // point from 2 to 4.
    run(dao().markConversationReadToLatest("d"));
    EXPECT_EQ(row("d").value("my_device_read_seq_id").toInt(), 4);
    // With g7 deleted, the group has no message left to read up to; its read point must stay at 4
    // rather than fall to 0.
    run(db->messages().markMessageDeleted("g7"));
    run(dao().markConversationReadToLatest("g"));
    EXPECT_EQ(row("g").value("my_device_read_seq_id").toInt(), 4);  // never lowered

    // g still has a message row, but a deleted one does not count, so only d is left.
    EXPECT_EQ(run(dao().filterConversationsWithMessages({"d", "g", "z"})), (QSet<QString>{"d"}));
    EXPECT_TRUE(run(dao().filterConversationsWithMessages({})).isEmpty());
}

TEST_F(ConversationTest, SmallReadsAndTheSyncCursor) {
    exec(
        QStringLiteral("INSERT INTO conversations (id, type, group_name, saved_to_contacts, last_message_time, "
                       "cleared_before_seq_id) VALUES ('g2', 1, 'B', 1, 1, NULL), ('g1', 1, 'A', 1, 2, 7), "
                       "('g3', 1, 'C', 0, 3, 0), ('o1', 2, NULL, 0, 10, 0), ('o2', 2, NULL, 0, 20, 0)"));
    QStringList saved;
    for (const QVariant& r : run(dao().getSavedGroups())) saved << r.toMap().value("id").toString();
    EXPECT_EQ(saved, (QStringList{"g1", "g2"}));
    QStringList channels;
    for (const QVariant& r : run(dao().getChannelConversations())) channels << r.toMap().value("id").toString();
    EXPECT_EQ(channels, (QStringList{"o2", "o1"}));
    EXPECT_EQ(run(dao().getClearedBeforeSeqId("g1")), 7);
    // NULL and a missing conversation both read as 0, meaning nothing was cleared.
    EXPECT_EQ(run(dao().getClearedBeforeSeqId("g2")), 0);
    EXPECT_EQ(run(dao().getClearedBeforeSeqId("none")), 0);
    EXPECT_EQ(run(dao().getMaxLastMessageTime()), 20);

    EXPECT_EQ(run(dao().getConversationSyncTimestamp()), 0);
    run(dao().setConversationSyncTimestamp(1234));
    run(dao().setConversationSyncTimestamp(5678));
    EXPECT_EQ(run(dao().getConversationSyncTimestamp()), 5678);

    const ConversationBrief brief = ConversationBrief::fromRow({{"id", "g1"}, {"type", 1LL}, {"group_name", "A"}});
    EXPECT_EQ(brief, (ConversationBrief{"g1", 1, "A"}));
    // A missing type becomes -1, since 0 is the real type of a one-to-one conversation.
    EXPECT_EQ(ConversationBrief::fromRow({}), (ConversationBrief{"", -1, ""}));
}

}  // namespace
}  // namespace qv
