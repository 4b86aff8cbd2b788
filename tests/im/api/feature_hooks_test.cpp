/*
 * Exercises the hook records that wireSdk binds to a client and a store, in three states: before
 * any wiring, bound once, and bound again to another pair. The records are reached through static
 * current() calls, so they are state shared between tests, and the fixture clears them around each
 * one. Group commands go from a record through the WsClient to the realtime test server, where the
 * frames are read back; events travel the other way and are gathered from the streams. The
 * remaining tests write rows to a signed-in store and read them back through the search index, the
 * row readers and the sticker storage.
 */
#include <QJsonValue>

#include "data/db/sqlite_connection.h"
#include "im/api/feature_hook_records.h"
#include "im/api/wire_sdk.h"
#include "im/conversations/local_search_index.h"
#include "media/sticker_storage.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

class FeatureHooksTest : public WsFixture {
protected:
    // The clearing here gives a test unwired records even if code that ran earlier left some
    // bound.
    void SetUp() override {
        WsFixture::SetUp();
        clearHookRecordsForTests();
    }
    // wireSdk is handed plain pointers to a client and a store that the fixture's lists own, so
    // the records are cleared first, while both still exist.
    void TearDown() override {
        clearHookRecordsForTests();
        WsFixture::TearDown();
    }

    // Runs a raw statement on the store's own connection. Both runTask calls block, first for the
    // handle and then for the job, so the row is there when this returns.
    void sql(ImDatabase* db, const QString& statement) {
        auto handle = runTask(db->getDatabase());
        // The statement is captured by value, so the job does not depend on the caller's reference
        // while it waits to be run.
        auto job = [statement](db::SqliteConnection& c) { c.execute(statement); };
        runTask(handle->run(std::move(job)));
    }

    // The returned pointer stays owned by `databases`. back() is the store that this signIn added,
    // so a test with two accounts has to keep each pointer before it signs the next one in.
    ImDatabase* signedInStore(const QString& name, bool connect = false) {
        signIn(makeAccount(name), connect);
        return databases.back().get();
    }
};

// An unwired record can still be called: subscriptions answer false, loads answer empty, and
// commands and writes simply return.
TEST_F(FeatureHooksTest, BeforeWiringEveryRecordAnswersHarmlessly) {
    QObject ctx;
    GroupHooks group = GroupHooks::current();
    EXPECT_FALSE(group.groupEvents(&ctx, [](QVariantMap) {}));
    EXPECT_FALSE(group.groupReadEvents(&ctx, [](QVariantMap) {}));
    EXPECT_FALSE(group.groupSettingsEvents(&ctx, [](QVariantMap) {}));
    // The commands from here to disband have nothing to compare; they pass by returning without a
    // client behind them.
    group.createGroup("g", {"1"}, std::nullopt, 0, GroupHooks::defaultMaxMembers);
    group.unused();
    group.kick("c", "u");
    group.disband("c");

    GroupStoreHooks groupStore = GroupStoreHooks::current();
    EXPECT_TRUE(runTask(groupStore.getSavedGroups()).isEmpty());
    EXPECT_TRUE(runTask(groupStore.getGroupMembers("c")).isEmpty());
    EXPECT_TRUE(runTask(groupStore.getGroupReadMap("c")).isEmpty());
    runTask(groupStore.saveGroupMembers("c", {QVariantMap{{"userId", "1"}}}));

    EXPECT_TRUE(runTask(ConversationBriefsHook::current().load()).isEmpty());
}

// Each group slot sends its own command, with the arguments in the right
// fields, as the server receives it.
TEST_F(FeatureHooksTest, EveryGroupSlotSendsItsCommand) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    wireSdk(&client, databases.back().get());
    GroupHooks g = GroupHooks::current();

    // `type` is both the frame type to look for and the trace label. `fields` lists only what is
    // compared, so other fields in a frame go unchecked: the "hi" given to applyJoin, for example,
    // is not looked at.
    struct Case {
        const char* type;
        std::function<void()> call;
        QVariantMap fields;
    };
    // The lambdas hold `g` by reference, so it has to outlive the table. Each type may stand here
    // only once, because the loop waits for exactly one frame of it.
    const std::vector<Case> cases = {
        {"create_group",
         [&] {
             // The two numbers differ, so a swap of joinMode and maxMembers on the way would be
             // noticed.
             g.createGroup("Team", {"2", "3"}, QString("av"), 1, 200);
         },
         {{"name", "Team"},
          {"memberIds", QStringList{"2", "3"}},
          {"avatarUrl", "av"},
          {"joinMode", 1},
          {"maxMembers", 200}}},
        {"search_groups", [&] { g.searchGroups("tea"); }, {{"keyword", "tea"}}},
        {"group_apply_join", [&] { g.applyJoin("g1", "hi"); }, {{"conversationId", "g1"}}},
        {"get_group_members", [&] { g.getGroupMembers("g1"); }, {{"conversationId", "g1"}}},
        {"get_join_requests", [&] { g.getJoinRequests("g1"); }, {{"conversationId", "g1"}}},
        {"group_update",
         [&] { g.updateGroup("g1", QString("New"), std::nullopt); },
         {{"conversationId", "g1"}, {"name", "New"}}},
        {"group_update_my_nickname",
         [&] { g.updateMyNickname("g1", QString("me")); },
         {{"conversationId", "g1"}, {"nickname", "me"}}},
        {"group_update_remark",
         [&] { g.updateRemark("g1", QString("r")); },
         {{"conversationId", "g1"}, {"remark", "r"}}},
        {"group_set_announcement",
         [&] { g.setAnnouncement("g1", "read me"); },
         {{"conversationId", "g1"}, {"content", "read me"}}},
        {"group_delete_announcement",
         [&] { g.deleteAnnouncement("g1", "a7"); },
         {{"conversationId", "g1"}, {"announcementId", "a7"}}},
        {"group_save_to_contacts", [&] { g.saveToContacts("g1", true); }, {{"conversationId", "g1"}, {"save", true}}},
        {"group_set_history_visible",
         [&] { g.setHistoryVisible("g1", false); },
         {{"conversationId", "g1"}, {"value", false}}},
        {"group_set_mute_all", [&] { g.setMuteAll("g1", true); }, {{"conversationId", "g1"}, {"mute", true}}},
        {"group_set_block_links", [&] { g.setBlockLinks("g1", true); }, {{"conversationId", "g1"}, {"block", true}}},
        {"group_set_join_mode", [&] { g.setJoinMode("g1", 2); }, {{"conversationId", "g1"}, {"mode", 2}}},
        {"group_set_add_friend_mode", [&] { g.setAddFriendMode("g1", 0); }, {{"conversationId", "g1"}, {"mode", 0}}},
        {"group_invite", [&] { g.invite("g1", {"4"}); }, {{"conversationId", "g1"}, {"memberIds", QStringList{"4"}}}},
        {"group_transfer_owner", [&] { g.transferOwner("g1", "4"); }, {{"conversationId", "g1"}, {"newOwnerId", "4"}}},
        {"group_set_admin",
         [&] { g.setAdmin("g1", "4", true); },
         {{"conversationId", "g1"}, {"targetId", "4"}, {"isAdmin", true}}},
        {"group_mute_member",
         [&] { g.muteMember("g1", "4", false); },
         {{"conversationId", "g1"}, {"targetId", "4"}, {"mute", false}}},
        {"group_kick", [&] { g.kick("g1", "4"); }, {{"conversationId", "g1"}, {"targetId", "4"}}},
        {"group_kick_inactive",
         [&] {
             // These ids travel as userIds, whereas create_group and group_invite use memberIds.
             g.kickInactive("g1", {"5", "6"});
         },
         {{"conversationId", "g1"}, {"userIds", QStringList{"5", "6"}}}},
        {"group_approve_join", [&] { g.approveJoin("r1"); }, {{"requestId", "r1"}}},
        {"group_reject_join", [&] { g.rejectJoin("r2"); }, {{"requestId", "r2"}}},
        {"group_quit", [&] { g.quit("g1"); }, {{"conversationId", "g1"}}},
        {"group_disband", [&] { g.disband("g2"); }, {{"conversationId", "g2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        c.call();
        // This has to be an ASSERT: the next line takes first() of the list, which must not be
        // empty.
        ASSERT_TRUE(waitUntil([&] { return framesOfType(c.type) == 1; }, 3000));
        const QVariantMap sent = realtime->framesOfType(c.type).first().event;
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            // Both sides are turned into JSON values first, since the same value can have
            // different QVariant types on the two sides. The table's QStringList {"5", "6"}, for
            // instance, compares as a plain JSON array.
            EXPECT_EQ(QJsonValue::fromVariant(sent.value(it.key())), QJsonValue::fromVariant(it.value()))
                << it.key().toStdString();
        }
    }
    // A name left out is not sent at all.
    EXPECT_FALSE(realtime->framesOfType("group_update").first().event.contains("avatarUrl"));
}

TEST_F(FeatureHooksTest, GroupStreamsCarryTheClientsGroupEvents) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    wireSdk(&client, databases.back().get());
    GroupHooks g = GroupHooks::current();
    QObject ctx;
    QStringList seen;
    // Each callback puts its own prefix on what it records, so an event delivered to the wrong
    // stream yields another string. The group stream is read as a whole event with its type, the
    // other two as the data part with the conversation id on top.
    g.groupEvents(&ctx, [&](QVariantMap e) { seen << "group:" + e.value("type").toString(); });
    g.groupReadEvents(&ctx, [&](QVariantMap d) { seen << "read:" + d.value("conversationId").toString(); });
    g.groupSettingsEvents(&ctx, [&](QVariantMap d) { seen << "settings:" + d.value("conversationId").toString(); });
    realtime->pushEvent(account.userId,
                        {{"type", "group_update_success"}, {"data", QVariantMap{{"conversationId", "g1"}}}});
    realtime->pushEvent(account.userId,
                        {{"type", "group_read_update"},
                         {"data", QVariantMap{{"conversationId", "g2"}, {"readMap", QVariantMap{{"7", 3}}}}}});
    realtime->pushEvent(account.userId, {{"type", "group_settings_updated"},
                                         {"data", QVariantMap{{"conversationId", "g3"}, {"muteAll", true}}}});
    // The read and settings streams fire once the event is stored.
    EXPECT_TRUE(waitUntil(
        [&] {
            // contains() accepts the three entries in any order and leaves room for further ones.
            return seen.contains("group:group_update_success") && seen.contains("read:g2") &&
                   seen.contains("settings:g3");
        },
        3000))
        << seen.join(", ").toStdString();
}

TEST_F(FeatureHooksTest, SearchesTurnStoredRowsIntoResults) {
    ImDatabase* db = signedInStore("alice");
    // The wiring is needed for ConversationBriefsHook further down; StoreSearchIndex is built
    // straight on the store.
    wireSdk(&clients.back().operator*(), db);
    // The direct row fills only peer columns and the group row only group columns, so a reader
    // that picks the wrong set for a type finds NULL instead of a name.
    sql(db,
        "INSERT INTO conversations (id, type, peer_user_id, peer_user_name, peer_user_avatar, peer_remark, "
        "group_name, group_avatar) VALUES ('d1', 0, '7', 'Bob Stone', 'bav', 'bobby', NULL, NULL), "
        "('g1', 1, NULL, NULL, NULL, NULL, 'Team', 'tav')");
    QVariantMap m{
        {"id", "m1"}, {"conversationId", "g1"}, {"senderId", "7"}, {"content", "bob says hi"}, {"contentType", 0},
        {"seqId", 4}, {"createdAt", 1234}};
    runTask(db->messages().upsertMessage(m));
    // User 7 is "Bob" here but "Bob Stone" in the direct conversation, which shows where a result
    // took its name from: the message's sender must read "Bob", the conversation "Bob Stone".
    runTask(db->groupFriends().replaceFriends(
        {QVariantMap{{"userId", "7"}, {"displayName", "Bob"}, {"username", "bobcat"}}},
        GroupFriendDao::StillCurrentTest([] { return true; })));

    StoreSearchIndex search(*db);
    EXPECT_EQ(runTask(search.countMessages()), 1);

    // The invite picker's briefs come from the same rows.
    const QList<ConversationBrief> briefs = runTask(ConversationBriefsHook::current().load());
    ASSERT_EQ(briefs.size(), 2);
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas
    // into several macro arguments.
    EXPECT_TRUE(briefs.contains((ConversationBrief{"g1", 1, "Team"})));

    // The upper-case keyword has to find "bob says hi", so the match ignores case.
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

    // The keyword fits both the peer's name "Bob Stone" and the remark "bobby", yet the row is
    // reported once.
    const auto conversations = runTask(search.searchConversations("bob", std::nullopt));
    ASSERT_EQ(conversations.size(), 1);
    EXPECT_EQ(conversations.first().id, "d1");
    EXPECT_EQ(conversations.first().peerUserId.value_or(""), "7");
    EXPECT_EQ(conversations.first().name.value_or(""), "Bob Stone");
    EXPECT_EQ(conversations.first().avatar.value_or(""), "bav");
    EXPECT_EQ(conversations.first().peerRemark.value_or(""), "bobby");
    EXPECT_EQ(conversations.first().type, 0);

    // "bobc" occurs only in the username "bobcat", not in the display name, so this hit proves
    // that usernames are searched too.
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
        // The copies keep the content and get ids n0 to n69 with seqs 10 to 79. With m1 that makes
        // 71 matches, so the size below can equal the default limit only while that limit is at
        // most 71.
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
    // `id` wins over `userId`, `userId` is used when `id` is missing, a number is read as text,
    // and a row with neither gives an empty id.
    const FriendCase friendCases[] = {
        {{{"id", "1"}, {"userId", "2"}}, "1"},
        {{{"userId", "2"}}, "2"},
        {{{"id", 9}}, "9"},
        {{{"name", "x"}}, ""},
    };
    for (const FriendCase& f : friendCases) {
        EXPECT_EQ(FriendSearchResult::fromRow(f.row).id, f.id);
    }

    // seq_id is present but holds an invalid QVariant. It must read as no value rather than 0,
    // unlike the conversation type, for which a missing key does mean 0.
    const MessageSearchResult m = MessageSearchResult::fromRow({{"id", "m"}, {"seq_id", QVariant()}});
    EXPECT_EQ(m.conversationId, "");
    EXPECT_EQ(m.senderId, "");
    EXPECT_FALSE(m.content.has_value());
    EXPECT_FALSE(m.seqId.has_value());
    EXPECT_FALSE(m.senderName.has_value());
    EXPECT_EQ(m.conversationType, 0);
}

TEST_F(FeatureHooksTest, StickerRowsThroughTheStore) {
    ImDatabase* db = signedInStore("alice");
    StoreStickerStorage stickers(*db);
    runTask(stickers.upsertSticker(
        {{"id", "a"}, {"originalUrl", "ua"}, {"isFavorite", true}, {"sortOrder", 1}, {"createdAt", 10}}));
    // This row uses the underscore spelling and a number for the flag, the one before it camel
    // case and a bool; both have to end up in the same columns.
    runTask(stickers.upsertSticker(
        {{"id", "b"}, {"original_url", "ub"}, {"is_favorite", 1}, {"sort_order", 5}, {"created_at", 5}}));
    // Not a favourite, so it must stay out of every list below.
    runTask(stickers.upsertSticker({{"id", "c"}, {"originalUrl", "uc"}, {"isFavorite", 0}}));
    auto ids = [&] {
        QStringList out;
        for (const QVariant& row : runTask(stickers.loadFavoriteStickers())) out << row.toMap().value("id").toString();
        return out;
    };
    // The higher sort order comes first: b has 5, a has 1. Ordering by creation time, newest
    // first, would have put a (10) before b (5).
    EXPECT_EQ(ids(), (QStringList{"b", "a"}));
    // The same id updates the row instead of adding one: the list keeps two entries, and 9 against
    // 5 moves a to the front.
    runTask(stickers.upsertSticker({{"id", "a"}, {"originalUrl", "ua2"}, {"isFavorite", 1}, {"sortOrder", 9}}));
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    runTask(stickers.deleteSticker("b"));
    EXPECT_EQ(ids(), (QStringList{"a"}));
}

// A second run replaces every record: afterwards every member reaches the
// client and store of that run, none the first run's.
TEST_F(FeatureHooksTest, ASecondWiringReplacesEveryRecord) {
    ImDatabase* first = signedInStore("alice");
    // Taken before bob signs in, since back() then means his client.
    WsClient* firstClient = clients.back().get();
    auto bob = makeAccount("bob");
    WsClient& secondClient = signIn(bob);
    ImDatabase* second = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(secondClient));

    wireSdk(firstClient, first);
    runTask(GroupStoreHooks::current().saveGroupMembers("g", {QVariantMap{{"userId", "1"}}}));
    wireSdk(&secondClient, second);

    // The member was saved into alice's store only. A record still bound to that store would
    // return user 1 here.
    EXPECT_TRUE(runTask(GroupStoreHooks::current().getGroupMembers("g")).isEmpty());
    EXPECT_EQ(runTask(GroupStoreHooks::current().getSavedGroups()).size(),
              runTask(second->conversations().getSavedGroups()).size());

    // current() is asked again after the second wiring, so this call goes through the record as it
    // is bound now.
    GroupHooks::current().quit("g9");
    ASSERT_TRUE(waitUntil([&] { return framesOfType("group_quit") == 1; }, 3000));
    // The server notes which user a frame came from, and that tells bob's connection from alice's.
    EXPECT_EQ(realtime->framesOfType("group_quit").first().userId, bob.userId);
}

}  // namespace
}  // namespace qv::test
