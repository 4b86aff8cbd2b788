/*
 * Checks what is read from a signed-in user's local store: search results, conversation briefs and
 * favourite stickers. Tests put rows in by raw SQL or through the store's DAOs, then build the
 * reader under test directly on the ImDatabase and compare its typed results. The fromRow readers
 * are also tried alone on incomplete maps, with no store involved. The last test signs in two
 * accounts to show that a reader stays with the database it was built on.
 */
#include <QJsonValue>

#include "data/db/sqlite_connection.h"
#include "im/api/database_conversation_store.h"
#include "im/conversations/local_search_index.h"
#include "media/sticker_storage.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

// What the searches, the invite picker and the stickers read from a
// signed-in user's store.
class LocalStoreReadersTest : public WsFixture {
protected:
    // Waits for the connection handle and then for the job, so rows written here are visible to
    // the next read.
    void sql(ImDatabase* db, const QString& statement) {
        auto handle = runTask(db->getDatabase());
        auto job = [statement](db::SqliteConnection& c) { c.execute(statement); };
        runTask(handle->run(std::move(job)));
    }

    // `databases` keeps ownership, and the pointer is taken from its end right after signIn has
    // added the store. Most callers leave `connect` false because they only touch local rows.
    ImDatabase* signedInStore(const QString& name, bool connect = false) {
        signIn(makeAccount(name), connect);
        return databases.back().get();
    }
};

TEST_F(LocalStoreReadersTest, TheNullStoreHasNoBriefs) {
    NoConversationStore unwired;
    EXPECT_TRUE(runTask(unwired.getConversationBriefs()).isEmpty());
}

TEST_F(LocalStoreReadersTest, SearchesTurnStoredRowsIntoResults) {
    ImDatabase* db = signedInStore("alice");
    // Each row leaves the other type's columns NULL, so a name or avatar read from the wrong
    // columns would come out missing.
    sql(db,
        "INSERT INTO conversations (id, type, peer_user_id, peer_user_name, peer_user_avatar, peer_remark, "
        "group_name, group_avatar) VALUES ('d1', 0, '7', 'Bob Stone', 'bav', 'bobby', NULL, NULL), "
        "('g1', 1, NULL, NULL, NULL, NULL, 'Team', 'tav')");
    QVariantMap m{
        {"id", "m1"}, {"conversationId", "g1"}, {"senderId", "7"}, {"content", "bob says hi"}, {"contentType", 0},
        {"seqId", 4}, {"createdAt", 1234}};
    runTask(db->messages().upsertMessage(m));
    // The friend's display name "Bob" differs from the peer name "Bob Stone" of d1, so the
    // senderName check below can tell the two sources apart.
    runTask(db->groupFriends().replaceFriends(
        {QVariantMap{{"userId", "7"}, {"displayName", "Bob"}, {"username", "bobcat"}}},
        GroupFriendDao::StillCurrentTest([] { return true; })));

    StoreSearchIndex search(*db);
    EXPECT_EQ(runTask(search.countMessages()), 1);

    // The invite picker's briefs come from the same rows.
    DatabaseConversationStore store(*db);
    const QList<ConversationBrief> briefs = runTask(store.getConversationBriefs());
    ASSERT_EQ(briefs.size(), 2);
    // Without the inner parentheses the commas in the braces would be taken as separators of macro
    // arguments.
    EXPECT_TRUE(briefs.contains((ConversationBrief{"g1", 1, "Team"})));

    // Upper case on purpose: the stored text has "bob" in lower case.
    const auto messages = runTask(search.searchMessages("BOB", std::nullopt));
    ASSERT_EQ(messages.size(), 1);
    const MessageSearchResult& r = messages.first();
    EXPECT_EQ(r.id, "m1");
    EXPECT_EQ(r.conversationId, "g1");
    EXPECT_EQ(r.senderId, "7");
    EXPECT_EQ(r.content.value_or(""), "bob says hi");
    EXPECT_EQ(r.seqId.value_or(-1), 4);
    EXPECT_EQ(r.createdAt, 1234);
    EXPECT_EQ(r.conversationName.value_or(""), "Team");
    EXPECT_EQ(r.conversationAvatar.value_or(""), "tav");
    EXPECT_EQ(r.conversationType, 1);
    EXPECT_EQ(r.senderName.value_or(""), "Bob");

    // Name and remark of d1 both match, but the conversation may appear only once.
    const auto conversations = runTask(search.searchConversations("bob", std::nullopt));
    ASSERT_EQ(conversations.size(), 1);
    EXPECT_EQ(conversations.first().id, "d1");
    EXPECT_EQ(conversations.first().peerUserId.value_or(""), "7");
    EXPECT_EQ(conversations.first().name.value_or(""), "Bob Stone");
    EXPECT_EQ(conversations.first().avatar.value_or(""), "bav");
    EXPECT_EQ(conversations.first().peerRemark.value_or(""), "bobby");
    EXPECT_EQ(conversations.first().type, 0);

    // Only the username contains "bobc"; the display name "Bob" is too short to match.
    const auto friends = runTask(search.searchFriends("bobc", std::nullopt));
    ASSERT_EQ(friends.size(), 1);
    EXPECT_EQ(friends.first().id, "7");
    EXPECT_EQ(friends.first().name.value_or(""), "Bob");
    EXPECT_EQ(friends.first().username.value_or(""), "bobcat");
    EXPECT_FALSE(friends.first().avatar.has_value());

    const QVariantList groups = runTask(search.searchGroups("team", std::nullopt));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().toMap().value("id").toString(), "g1");

    // The limits reach the store; a blank keyword finds nothing.
    for (int i = 0; i < 70; ++i) {
        // Same content under new ids and seqs, which together with m1 gives 71 matches: enough to
        // hit a default limit of up to 71 and the explicit limit of 3.
        QVariantMap more = m;
        more.insert("id", QString("n%1").arg(i));
        more.insert("seqId", 10 + i);
        runTask(db->messages().upsertMessage(more));
    }
    EXPECT_EQ(runTask(search.searchMessages("bob", std::nullopt)).size(), LocalSearchIndex::defaultMessageLimit);
    EXPECT_EQ(runTask(search.searchMessages("bob", 3)).size(), 3);
    EXPECT_TRUE(runTask(search.searchMessages("  ", std::nullopt)).isEmpty());
    EXPECT_TRUE(runTask(search.searchFriends("\t", std::nullopt)).isEmpty());
}

TEST(SearchResultReaders, MissingValuesReadAsNullOrDefaults) {
    const ConversationSearchResult c = ConversationSearchResult::fromRow({{"name", "Fallback"}});
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.name.value_or(""), "Fallback");
    EXPECT_FALSE(c.peerUserId.has_value());
    EXPECT_FALSE(c.avatar.has_value());

    struct FriendCase {
        QVariantMap row;
        QString id;
    };
    // The order of preference is `id`, then `userId`, then an empty string. The numeric 9 has to
    // come out as the text "9".
    const FriendCase friendCases[] = {
        {{{"id", "1"}, {"userId", "2"}}, "1"},
        {{{"userId", "2"}}, "2"},
        {{{"id", 9}}, "9"},
        {{{"name", "x"}}, ""},
    };
    for (const FriendCase& f : friendCases) {
        EXPECT_EQ(FriendSearchResult::fromRow(f.row).id, f.id);
    }

    // A key holding an invalid QVariant counts as missing: the optional stays empty instead of
    // becoming 0.
    const MessageSearchResult m = MessageSearchResult::fromRow({{"id", "m"}, {"seq_id", QVariant()}});
    EXPECT_EQ(m.conversationId, "");
    EXPECT_EQ(m.senderId, "");
    EXPECT_FALSE(m.content.has_value());
    EXPECT_FALSE(m.seqId.has_value());
    EXPECT_FALSE(m.senderName.has_value());
    EXPECT_EQ(m.conversationType, 0);
}

TEST_F(LocalStoreReadersTest, StickerRowsThroughTheStore) {
    ImDatabase* db = signedInStore("alice");
    StoreStickerStorage stickers(*db);
    runTask(stickers.upsertSticker(
        {{"id", "a"}, {"originalUrl", "ua"}, {"isFavorite", true}, {"sortOrder", 1}, {"createdAt", 10}}));
    // Underscore keys and a numeric flag are accepted just like the camel-case keys and the bool
    // of sticker a.
    runTask(stickers.upsertSticker(
        {{"id", "b"}, {"original_url", "ub"}, {"is_favorite", 1}, {"sort_order", 5}, {"created_at", 5}}));
    runTask(stickers.upsertSticker({{"id", "c"}, {"originalUrl", "uc"}, {"isFavorite", 0}}));
    // Loads from the store again on each call, so every comparison sees the rows as they are at
    // that moment.
    auto ids = [&] {
        QStringList out;
        for (const QVariant& row : runTask(stickers.loadFavoriteStickers())) out << row.toMap().value("id").toString();
        return out;
    };
    // Sort order 5 stands before 1, although a has the later creation time; c is left out because
    // it is no favourite.
    EXPECT_EQ(ids(), (QStringList{"b", "a"}));
    // Writing a again changes its row in place, and its new sort order 9 puts it ahead of b's 5.
    runTask(stickers.upsertSticker({{"id", "a"}, {"originalUrl", "ua2"}, {"isFavorite", 1}, {"sortOrder", 9}}));
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    runTask(stickers.deleteSticker("b"));
    EXPECT_EQ(ids(), (QStringList{"a"}));
}

// Two signed-in users' stores side by side: each reads its own rows, none
// of the other's.
TEST_F(LocalStoreReadersTest, EachStoreReadsOnlyItsOwnDatabase) {
    // The pointer is kept now because the next sign-in puts bob's store at the end of the list.
    ImDatabase* first = signedInStore("alice");
    auto bob = makeAccount("bob");
    WsClient& secondClient = signIn(bob);
    ImDatabase* second = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(secondClient));

    // Only alice's database gets this row, so it must not turn up through bob's reader.
    sql(first, "INSERT INTO conversations (id, type, group_name) VALUES ('g1', 1, 'Team')");
    DatabaseConversationStore firstStore(*first);
    // The expected size comes from the store's own DAO rather than a fixed number, so the check
    // holds whatever else the store contains.
    ASSERT_EQ(runTask(firstStore.getConversationBriefs()).size(),
              runTask(first->conversations().getConversationBriefs()).size());

    DatabaseConversationStore secondStore(*second);
    EXPECT_EQ(runTask(secondStore.getConversationBriefs()).size(),
              runTask(second->conversations().getConversationBriefs()).size());
    // Equal sizes alone would not prove separation; this names the very row that may not be there.
    EXPECT_FALSE(runTask(secondStore.getConversationBriefs()).contains((ConversationBrief{"g1", 1, "Team"})));
}

}  // namespace
}  // namespace qv::test
