/*
 * Checks the searches over messages, friends, direct conversations and groups, using rows written
 * into a store that is opened before each test. Message texts match literally, ignoring ASCII
 * case, while names also match by pinyin. The searches return lists of maps, which the tests
 * mostly reduce to their ids to compare hits and order. Other checks cover limits, blank keywords,
 * the names joined to a message hit, and failing queries, which give an empty result and a console
 * line.
 */
#include "data/db/db_test_support.h"

namespace qv {
namespace {

using test::DbTest;

// Opens the store in SetUp, so the tests can write and search at once.
class SearchTest : public DbTest {
protected:
    void SetUp() override { openAs(); }

    // Stores one message through the normal upsert. The seq id is the same for all of them, so
    // tests that depend on order have to set createdAt.
    void message(const QString& id, const QString& conv, const QString& content, int type = 0, qint64 createdAt = 1000,
                 const QString& sender = QStringLiteral("peer")) {
        QVariantMap m = test::msg(id, conv, 1, content, createdAt, sender);
        m.insert("contentType", type);
        run(db->messages().upsertMessage(m));
    }
    // Keeps the order of the rows, so a comparison with a list also checks the sorting. A row
    // without the key gives an empty string.
    QStringList ids(const QVariantList& rows, const char* key = "id") {
        QStringList out;
        for (const QVariant& r : rows) out << r.toMap().value(key).toString();
        return out;
    }
};

// The texts come in pairs that tell a literal match from a SQL pattern. As a wildcard, "100%"
// would also find "1000 sure" (m3) and "_" would find nearly everything, but only m2 and m4 may
// match. Blanks around a keyword are ignored, and a keyword of nothing but blanks finds nothing
// instead of everything.
TEST_F(SearchTest, MessageTextsMatchLiterallyAndWithoutRegardToAsciiCase) {
    message("m1", "c", "Hello World");
    message("m2", "c", "100% sure");
    message("m3", "c", "1000 sure");
    message("m4", "c", "snake_case");
    message("m5", "c", "snakeXcase");
    message("m6", "c", "path\\to");
    message("m7", "c", "{\"amount\":\"8.80\",\"note\":\"lunch\"}", 11);  // red packet JSON
    message("m8", "c", "lunch picture", 1);                              // image: never searched
    struct Case {
        const char* keyword;
        QStringList expected;
    };
    const Case cases[] = {
        {"hello", {"m1"}}, {"WORLD", {"m1"}}, {"  world  ", {"m1"}}, {"100%", {"m2"}}, {"%", {"m2"}}, {"_", {"m4"}},
        {"e_c", {"m4"}},   {"\\", {"m6"}},    {"lunch", {"m7"}},     {"   ", {}},      {"", {}},      {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        QStringList found = ids(run(db->messages().searchMessages(QString::fromUtf8(c.keyword))));
        // Sorted because this test is about which messages match, not their order.
        found.sort();
        EXPECT_EQ(found, c.expected);
    }
}

// Four equal texts differ only in state and conversation, so a missing id is due to the filter and
// not to the keyword.
TEST_F(SearchTest, RecalledDeletedAndOtherConversationsAreLeftOutAndTheLimitKeepsTheNewest) {
    message("keep", "c", "needle", 0, 10);
    message("rec", "c", "needle", 0, 20);
    message("del", "c", "needle", 0, 30);
    message("elsewhere", "d", "needle", 0, 40);
    run(db->messages().markMessageRecalled("rec"));
    run(db->messages().markMessageDeleted("del"));
    // Newest first: elsewhere was created at 40 and keep at 10. The recalled and deleted ones, at
    // 20 and 30, are gone.
    EXPECT_EQ(ids(run(db->messages().searchMessages("needle"))), (QStringList{"elsewhere", "keep"}));
    EXPECT_EQ(ids(run(db->messages().searchMessagesInConversation("c", "needle"))), (QStringList{"keep"}));

    QVariantList many;
    for (int i = 0; i < 70; ++i) {
        // The number is padded to two digits, giving n00 to n69, and a higher number means a later
        // time.
        many << test::msg(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), "e", i + 1, "hay needle", 1000 + i);
    }
    run(db->messages().upsertMessages(many));
    const QStringList found = ids(run(db->messages().searchMessagesInConversation("e", "needle")));
    // Without a limit argument the search stops at 60. Of the 70 matches, n69 down to n10 remain
    // and the ten oldest, n00 to n09, are cut, so the sorting has to come before the limit.
    ASSERT_EQ(found.size(), 60);
    EXPECT_EQ(found.first(), QStringLiteral("n69"));
    EXPECT_EQ(found.last(), QStringLiteral("n10"));
    EXPECT_EQ(run(db->messages().searchMessages("needle", 5)).size(), 5);
}

// A group shows its remark, or its name if the remark is empty, and a direct conversation shows
// the peer's name. The sender's name is the group nickname, then the member's display name, then
// the friend's name, and NULL if none is known. The 'x' values in the group rows would show up if
// a group wrongly used its peer columns.
TEST_F(SearchTest, MessageResultsCarryConversationAndSenderNames) {
    raw().execute(
        "INSERT INTO conversations (id, type, group_name, group_remark, group_avatar, "
        "peer_user_name, "
        "peer_user_avatar) VALUES ('g', 1, 'Group', '', 'gav', 'x', 'x'), ('r', 1, 'Group', "
        "'Mine', 'rav', 'x', 'x'), "
        "('d', 0, NULL, NULL, NULL, 'Pat', 'pav')");
    run(db->groupFriends().saveGroupMembers(
        "g", {QVariantMap{{"userId", "s1"}, {"myNickname", ""}, {"displayName", "Member"}},
              QVariantMap{{"userId", "s2"}, {"myNickname", "Nick"}, {"displayName", "M2"}}}));
    run(db->groupFriends().replaceFriends({QVariantMap{{"userId", "s3"}, {"displayName", "Friend"}}},
                                          GroupFriendDao::StillCurrentTest([] { return true; })));
    message("a", "g", "find me", 0, 1, "s1");
    message("b", "g", "find me", 0, 2, "s2");
    message("c", "r", "find me", 0, 3, "s3");
    message("e", "d", "find me", 0, 4, "s4");
    message("o", "orphan", "find me", 0, 5, "s4");
    // Keyed by message id, so the checks below do not depend on the order of the results.
    QMap<QString, QVariantMap> byId;
    for (const QVariant& r : run(db->messages().searchMessages("find")))
        byId.insert(r.toMap().value("id").toString(), r.toMap());
    // All five must be there, including the one whose conversation has no row. Losing it would
    // mean that the lookup of names filters the hits.
    ASSERT_EQ(byId.size(), 5);
    EXPECT_EQ(byId["a"].value("peer_user_name").toString(),
              QStringLiteral("Group"));  // empty remark: group name
    EXPECT_EQ(byId["a"].value("peer_user_avatar").toString(), QStringLiteral("gav"));
    EXPECT_EQ(byId["a"].value("sender_name").toString(),
              QStringLiteral("Member"));  // empty nickname skipped
    EXPECT_EQ(byId["b"].value("sender_name").toString(), QStringLiteral("Nick"));
    EXPECT_EQ(byId["c"].value("peer_user_name").toString(), QStringLiteral("Mine"));
    EXPECT_EQ(byId["c"].value("sender_name").toString(), QStringLiteral("Friend"));
    EXPECT_EQ(byId["e"].value("peer_user_name").toString(), QStringLiteral("Pat"));
    EXPECT_EQ(byId["e"].value("conv_type").toInt(), 0);
    // s4 is neither a member nor a friend. The name stays null, and the caller has to cope with
    // that.
    EXPECT_TRUE(byId["e"].value("sender_name").isNull());
    // A message without a conversation row reports type 0, the same value as a direct
    // conversation.
    EXPECT_EQ(byId["o"].value("conv_type").toInt(), 0);
    EXPECT_EQ(byId["b"].value("conv_type").toInt(), 1);
    // QMap returns its keys sorted, so the expected names are alphabetical and the comparison
    // covers the exact set of fields.
    EXPECT_EQ(QStringList(byId["b"].keys()),
              (QStringList{"content", "content_type", "conv_type", "conversation_id", "created_at", "id",
                           "peer_user_avatar", "peer_user_name", "sender_id", "sender_name", "seq_id"}));
}

// Message search looks up sender names in friends, so dropping that table breaks both queries. The
// error must not reach the caller: each call returns an empty list and writes one line that names
// the method.
TEST_F(SearchTest, MessageSearchFailuresReadAsNoResult) {
    raw().execute("DROP TABLE friends");
    EXPECT_TRUE(run(db->messages().searchMessages("x")).isEmpty());
    EXPECT_TRUE(run(db->messages().searchMessagesInConversation("c", "x")).isEmpty());
    ASSERT_EQ(console.size(), 2);
    EXPECT_TRUE(console[0].startsWith("[DB] searchMessages error: "));
    EXPECT_TRUE(console[0].contains("no such table: friends"));
    EXPECT_TRUE(console[1].startsWith("[DB] searchMessagesInConversation error: "));
}

// A friend is found by display name or username: "ALPH" finds u1 only through alpha_1. With "_" as
// a wildcard, "alpha_1" would also find u3, whose display name is alphaX1.
TEST_F(SearchTest, FriendsAndDirectConversations) {
    run(db->groupFriends().replaceFriends(
        {QVariantMap{{"userId", "u1"}, {"displayName", "Zoe"}, {"username", "alpha_1"}, {"avatarUrl", "av"}},
         QVariantMap{{"userId", "u2"}, {"displayName", "Alphonse"}, {"username", "zz"}},
         QVariantMap{{"userId", "u3"}, {"displayName", "alphaX1"}, {"username", "q"}}},
        GroupFriendDao::StillCurrentTest([] { return true; })));
    // Ordered by display name as stored (binary order: upper case first).
    EXPECT_EQ(ids(run(db->groupFriends().searchFriends("ALPH"))), (QStringList{"u2", "u1", "u3"}));
    EXPECT_EQ(ids(run(db->groupFriends().searchFriends("alpha_1"))), (QStringList{"u1"}));  // "_" is no wildcard
    EXPECT_EQ(ids(run(db->groupFriends().searchFriends("alph", 1))), (QStringList{"u2"}));
    EXPECT_TRUE(run(db->groupFriends().searchFriends(" ")).isEmpty());
    const QVariantMap u1 = run(db->groupFriends().searchFriends("zoe")).first().toMap();
    EXPECT_EQ(
        u1, (QVariantMap{{"id", "u1"}, {"userId", "u1"}, {"name", "Zoe"}, {"username", "alpha_1"}, {"avatar", "av"}}));

    raw().execute(
        "INSERT INTO conversations (id, type, peer_user_name, peer_remark, last_message_time, "
        "group_name) VALUES "
        "('d1', 0, 'Bob Stone', NULL, 10, NULL), ('d2', 0, 'Ann', 'bobby', 20, NULL), "
        "('g1', 1, 'bob', 'bob', 30, 'bob group')");
    // d1 matches by name and d2 by remark, and the later last_message_time puts d2 first. g1 is
    // the newest and contains "bob" too, but is a group and must not appear.
    EXPECT_EQ(ids(run(db->conversations().searchDirectConversations("BOB"))), (QStringList{"d2", "d1"}));
    EXPECT_EQ(run(db->conversations().searchDirectConversations("bob", 1)).size(), 1);
    EXPECT_TRUE(run(db->conversations().searchDirectConversations("\t")).isEmpty());
    EXPECT_EQ(QStringList(run(db->conversations().searchDirectConversations("ann")).first().toMap().keys()),
              (QStringList{"id", "peer_remark", "peer_user_avatar", "peer_user_id", "peer_user_name", "type"}));
}

// Each keyword goes through all three searches, so an empty list in a case is a check as well: a
// group must not turn up among direct conversations, nor the other way round.
TEST_F(SearchTest, NamesMatchByPinyinFullAndInitialsAndLiterally) {
    run(db->groupFriends().replaceFriends(
        {QVariantMap{{"userId", "zs"}, {"displayName", "张三"}, {"username", "zs_user"}},
         QVariantMap{{"userId", "ls"}, {"displayName", "李四"}, {"username", "lisi"}},
         QVariantMap{{"userId", "ww"}, {"displayName", "Wang Wu"}, {"username", "ww"}},
         QVariantMap{{"userId", "pct"}, {"displayName", "100%好"}, {"username", "pct"}}},
        GroupFriendDao::StillCurrentTest([] { return true; })));
    raw().execute(
        "INSERT INTO conversations (id, type, peer_user_id, peer_user_name, peer_remark, group_name, "
        "group_remark, last_message_time) VALUES "
        "('d-zs', 0, 'zs', '张三', NULL, NULL, NULL, 30), "
        "('d-x', 0, 'x', 'Xavier', '老板', NULL, NULL, 20), "
        "('g-1', 1, NULL, NULL, NULL, '周末爬山群', '', 10), "
        "('g-2', 1, NULL, NULL, NULL, 'Book club', '读书会', 40)");
    struct Case {
        const char* keyword;
        QStringList friends;
        QStringList direct;
        QStringList groups;
    };
    // Pinyin is matched as joined syllables or as initials, and the hit may begin inside the name.
    // "pashan" is found within zhou-mo-pa-shan-qun, and "dsh" is the initials of du-shu-hui. A
    // remark does not hide the name beneath it: "xav" and "book" still match rows that have one.
    const Case cases[] = {
        {"zhangsan", {"zs"}, {"d-zs"}, {}},  // full pinyin
        {"ZS", {"zs"}, {"d-zs"}, {}},        // initials, any case
        {"张", {"zs"}, {"d-zs"}, {}},        // the characters themselves
        {"laoban", {}, {"d-x"}, {}},         // the remark's pinyin
        {"xav", {}, {"d-x"}, {}},            // plain peer name
        {"pashan", {}, {}, {"g-1"}},         // group name
        {"dsh", {}, {}, {"g-2"}},            // group remark's initials
        {"book", {}, {}, {"g-2"}},
        {"wang w", {"ww"}, {}, {}},  // Latin names stay literal
        {"%", {"pct"}, {}, {}},      // no wildcard, by name or pinyin
        {"_", {"zs"}, {}, {}},       // matches only zs_user's underscore
        {"qq", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // The keywords are UTF-8 bytes and some hold Chinese characters, so they are decoded
        // explicitly.
        const QString k = QString::fromUtf8(c.keyword);
        EXPECT_EQ(ids(run(db->groupFriends().searchFriends(k))), c.friends);
        EXPECT_EQ(ids(run(db->conversations().searchDirectConversations(k))), c.direct);
        EXPECT_EQ(ids(run(db->conversations().searchGroupConversations(k))), c.groups);
    }
    // The limit counts pinyin hits too, newest first.
    EXPECT_EQ(ids(run(db->conversations().searchGroupConversations("s", 1))), (QStringList{"g-2"}));
    EXPECT_EQ(QStringList(run(db->conversations().searchGroupConversations("book")).first().toMap().keys()),
              (QStringList{"group_avatar", "group_name", "group_remark", "id", "member_count", "type"}));
}

}  // namespace
}  // namespace qv
