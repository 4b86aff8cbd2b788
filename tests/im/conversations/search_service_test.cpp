/*
 * Checks the search across messages, conversations, friends and groups, over a seeded database and
 * over an index whose sources can be made to fail. SetUp fills the store, service() wraps the
 * shared index, and a search returns one list per source as maps. A friend whose conversation was
 * also found is removed from the contacts, so the lists depend on each other. The last tests cover
 * that removal and the conversion between results and maps as plain functions, without a database.
 */
#include <gtest/gtest.h>

#include "data/db/db_test_support.h"
#include "im/conversations/search_service.h"
#include "support/fake_local_search_index.h"

#include <qcoro/qcorotimer.h>

namespace qv {
namespace {

// A store with friends, conversations and messages of every kind the
// search meets, and the search's index over it.
class SearchServiceTest : public test::DbTest {
protected:
    void SetUp() override {
        openAs();
        index = std::make_shared<StoreSearchIndex>(*db);
        run(db->groupFriends().replaceFriends(
            {QVariantMap{{"userId", "zs"}, {"displayName", "张三"}, {"username", "zhang_3"}},
             QVariantMap{{"userId", "ls"}, {"displayName", "李四"}, {"username", "lisi"}},
             QVariantMap{{"userId", "x"}, {"displayName", "Xavier"}, {"username", "xav"}}},
            GroupFriendDao::StillCurrentTest([] { return true; })));
        raw().execute(
            "INSERT INTO conversations (id, type, peer_user_id, peer_user_name, peer_remark, group_name, "
            "last_message_time) VALUES ('d-zs', 0, 'zs', '张三', NULL, NULL, 30), "
            "('d-x', 0, 'x', 'Xavier', '老板', NULL, 20), ('g1', 1, NULL, NULL, NULL, '张家群', 10)");
        message("hello", "d-x", "Hello World", 0, 100);
        message("pct", "d-x", "100% sure", 0, 101);
        message("snake", "d-x", "snake_case", 0, 102);
        message("packet", "g1", R"({"greeting":"恭喜","amount":"8.80"})", 11, 103);
        message("picture", "d-x", "hello picture", 1, 104);
        message("recalled", "d-x", "hello again", 0, 105);
        run(db->messages().markMessageRecalled("recalled"));
        // No conversation row has the id "gone". The time 99 puts this message behind "hello" at
        // 100, since hits are listed newest first.
        message("orphan", "gone", "hello orphan", 0, 99);
    }
    SearchService service() const { return SearchService(index); }

    void message(const QString& id, const QString& conv, const QString& content, int type, qint64 createdAt) {
        // createdAt also serves as the sequence number, so both orders agree in the seeded data.
        QVariantMap m = test::msg(id, conv, createdAt, content, createdAt);
        m.insert("contentType", type);
        run(db->messages().upsertMessage(m));
    }
    std::shared_ptr<StoreSearchIndex> index;

    static QStringList keys(const QVariantList& maps, const char* key) {
        QStringList out;
        for (const QVariant& m : maps) out << m.toMap().value(QLatin1String(key)).toString();
        return out;
    }
};

TEST_F(SearchServiceTest, EachSourceFindsItsHitsAndAFriendWithAConversationIsListedThroughIt) {
    struct Case {
        const char* keyword;
        QStringList messages;
        QStringList conversations;
        QStringList contacts;
        QStringList groups;
    };
    // Lists are compared in full, so an extra hit fails as well. "%" and "_" must be matched
    // literally: as SQL LIKE wildcards they would match nearly any text. "_" also finds the friend
    // zs through the username zhang_3, and he stays a contact because his conversation is not a
    // hit for that keyword.
    const Case cases[] = {
        // A friend whose conversation is a hit is among the conversations only.
        {"zhangsan", {}, {"d-zs"}, {}, {}},
        {"ZS", {}, {"d-zs"}, {}, {}},
        {"张", {}, {"d-zs"}, {}, {"g1"}},
        {"zhangjia", {}, {}, {}, {"g1"}},
        {"lisi", {}, {}, {"ls"}, {}},
        {"ls", {}, {}, {"ls"}, {}},
        // By remark: the conversation stands for the friend Xavier.
        {"laoban", {}, {"d-x"}, {}, {}},
        // Pictures and recalled messages are never hits; a message whose
        // conversation is gone still is.
        {"HELLO", {"hello", "orphan"}, {}, {}, {}},
        {"%", {"pct"}, {}, {}, {}},
        {"_", {"snake"}, {}, {"zs"}, {}},
        // Field names of a red packet's JSON are searched too.
        {"greeting", {"packet"}, {}, {}, {}},
        {"   ", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const SearchResultMaps r = run(service().search(QString::fromUtf8(c.keyword)));
        EXPECT_EQ(keys(r.messages, "id"), c.messages);
        EXPECT_EQ(keys(r.conversations, "conversationId"), c.conversations);
        EXPECT_EQ(keys(r.contacts, "userId"), c.contacts);
        EXPECT_EQ(keys(r.groups, "id"), c.groups);
    }

    const QVariantMap orphan = run(service().search("orphan")).messages.first().toMap();
    EXPECT_EQ(orphan.value("conversationType").toInt(), 0);
    EXPECT_TRUE(orphan.value("peerUserName").isNull());
    // QMap returns its keys sorted, so the expected names are in alphabetical order.
    EXPECT_EQ(QStringList(orphan.keys()),
              (QStringList{"content", "contentType", "conversationId", "conversationType", "createdAt", "id",
                           "peerUserAvatar", "peerUserName", "senderId", "senderName", "sequenceId"}));
    const QVariantMap lisi = run(service().search("lisi")).contacts.first().toMap();
    // A missing avatar keeps its key with a null value.
    EXPECT_EQ(lisi, (QVariantMap{{"userId", "ls"},
                                 {"name", "李四"},
                                 {"username", "lisi"},
                                 {"avatar", QVariant()},
                                 {"displayName", "李四"}}));
}

TEST_F(SearchServiceTest, TheMessageSourceAnswersTheNewestSixty) {
    QVariantList many;
    for (int i = 0; i < 70; ++i) {
        // Two padded digits make the ids n00 to n69, with times rising from 1000 to 1069. The
        // newest 60 of the 70 are therefore n69 down to n10.
        many << test::msg(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), "d-x", 1000 + i, "needle", 1000 + i);
    }
    run(db->messages().upsertMessages(many));
    const SearchResultMaps r = run(service().search("needle"));
    ASSERT_EQ(r.messages.size(), 60);
    EXPECT_EQ(r.messages.first().toMap().value("id").toString(), "n69");
    EXPECT_EQ(r.messages.last().toMap().value("id").toString(), "n10");
    // The 70 new messages plus the 7 from SetUp. The picture and the recalled message are counted,
    // although a search does not return them.
    EXPECT_EQ(run(service().countIndexedMessages()), 77);
}

TEST_F(SearchServiceTest, AFailingSourceEmptiesOnlyItsListAndABlankQueryAsksNoSource) {
    auto fake = std::make_shared<test::FakeLocalSearchIndex>();
    // A reference to the fake's own list, so the later clear() is seen through it.
    const QStringList& calls = fake->calls;
    const std::shared_ptr<StoreSearchIndex> real = index;
    fake->messages = [real](QString k, std::optional<int> l) { return real->searchMessages(k, l); };
    // The two failures differ in when they come. This one throws at the call, before a task
    // exists, while the groups source throws after it has been suspended once. Both must end as an
    // empty list and a console line.
    fake->conversations = [](QString, std::optional<int>) -> QCoro::Task<QList<ConversationSearchResult>> {
        throw std::runtime_error("disk I/O error");
    };
    fake->friends = [real](QString k, std::optional<int> l) { return real->searchFriends(k, l); };
    fake->groups = [](QString, std::optional<int>) -> QCoro::Task<QVariantList> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw std::runtime_error("no such table: conversations");
    };
    SearchService searching(fake);

    // The spaces are trimmed before the sources are asked. The letter s finds "snake_case" and
    // "100% sure", newest first.
    const SearchResults r = run(searching.searchAll("  s  "));
    EXPECT_EQ(calls, (QStringList{"messages", "conversations", "friends", "groups"}));
    QStringList friends;
    for (const FriendSearchResult& f : r.friends) friends << f.id;
    EXPECT_EQ(friends, (QStringList{"zs", "ls"}));  // none dropped: no conversation was found
    QStringList messages;
    for (const MessageSearchResult& m : r.messages) messages << m.id;
    EXPECT_EQ(messages, (QStringList{"snake", "pct"}));
    EXPECT_TRUE(r.conversations.isEmpty());
    EXPECT_TRUE(r.groups.isEmpty());
    EXPECT_EQ(console, (QStringList{"[SearchService] conversations search failed: disk I/O error",
                                    "[SearchService] groups search failed: no such table: conversations"}));

    fake->calls.clear();
    const SearchResults blank = run(searching.searchAll(" \t "));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(blank.messages.isEmpty() && blank.friends.isEmpty());
}

TEST_F(SearchServiceTest, TheSearchEntryNeedsAnInitialisedSdk) {
    // Even with a filled index, search() refuses to run until the SDK is initialised. Afterwards
    // "hello" gives the same two messages as in the table above.
    ChatSdk::resetForTests();
    EXPECT_THROW(run(service().search("hello")), ChatSdkStateError);
    ChatSdk::initialize(SdkConfiguration{});
    EXPECT_EQ(run(service().search("hello")).messages.size(), 2);
}

TEST(SearchResultMapsTest, FriendsAreDroppedOnlyForAConversationWithTheirId) {
    const QList<ConversationSearchResult> conversations{
        {"c1", QString("a"), {}, {}, {}, 0}, {"c2", QString(""), {}, {}, {}, 0}, {"c3", std::nullopt, {}, {}, {}, 0}};
    // Friend "a" goes because c1 names that id. The friend with the empty id stays although c2 has
    // an empty one too, so empty ids do not match each other. The others keep their order.
    const QList<FriendSearchResult> friends{{"b", {}, {}, {}}, {"a", {}, {}, {}}, {"", {}, {}, {}}, {"c", {}, {}, {}}};
    QStringList kept;
    for (const FriendSearchResult& f : dropFriendsWithConversation(conversations, friends)) kept << f.id;
    EXPECT_EQ(kept, (QStringList{"b", "", "c"}));
}

TEST(SearchResultMapsTest, MapsReadBackWithDefaultsAndDisplayNamesFallBack) {
    const MessageSearchResult empty = messageSearchResultFromMap({{"sequenceId", "x"}, {"createdAt", 12.0}});
    EXPECT_EQ(empty.id, "");
    // value_or("null") tells an absent content from an empty one: a missing key reads back as
    // empty text. An unreadable sequenceId likewise becomes 0, while missing names stay absent.
    EXPECT_EQ(empty.content.value_or("null"), "");
    EXPECT_EQ(empty.seqId.value_or(-1), 0);
    EXPECT_EQ(empty.createdAt, 12);
    EXPECT_FALSE(empty.conversationName.has_value());
    EXPECT_FALSE(empty.senderName.has_value());

    MessageSearchResult full;
    full.id = "m";
    full.seqId = 7;
    full.conversationName = "Team";
    full.senderName = "Ann";
    full.conversationType = 1;
    const MessageSearchResult back = messageSearchResultFromMap(messageSearchResultToMap(full));
    EXPECT_EQ(back.seqId.value_or(0), 7);
    EXPECT_EQ(back.conversationName.value_or(""), "Team");
    EXPECT_EQ(back.senderName.value_or(""), "Ann");
    EXPECT_EQ(back.conversationType, 1);

    struct Case {
        std::optional<QString> name;
        std::optional<QString> username;
        const char* displayName;
    };
    // A name of blanks counts as missing, so the trimmed username is used next, and the fixed text
    // comes last.
    const Case cases[] = {{QString(" Ann "), QString("ann"), "Ann"},
                          {QString("  "), QString(" ann "), "ann"},
                          {std::nullopt, std::nullopt, "未知用户"}};
    for (const Case& c : cases) {
        const QVariantMap m = userSearchResultToMap({"u", c.name, c.username, std::nullopt});
        EXPECT_EQ(m.value("displayName").toString(), QString::fromUtf8(c.displayName));
    }
}

}  // namespace
}  // namespace qv
