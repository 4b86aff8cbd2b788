/*
 * Checks the group channel and group store adapters from both ends. Commands called on a channel
 * are compared with the frames the test server received, and events pushed by that server must
 * come out of the channel's three streams. The null versions are run without a client or database,
 * and a last test signs in two accounts to show that each adapter stays with the client or store
 * it was built on. Sending and delivery are asynchronous, so tests on a live client wait for
 * authentication first and then poll for the outcome.
 */
#include <QJsonValue>

#include "im/api/connection_groups.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ConnectionGroupsTest : public WsFixture {};

// Without a connection and a store: nothing is heard, every command goes
// nowhere, the store answers empty.
TEST_F(ConnectionGroupsTest, TheNullChannelAndStoreAnswerHarmlessly) {
    QObject ctx;
    NoGroupChannel group;
    // The returned value tests false, which tells a caller that no subscription was made.
    EXPECT_FALSE(group.onGroupEvent(&ctx, [](QVariantMap) {}));
    EXPECT_FALSE(group.onGroupRead(&ctx, [](QVariantMap) {}));
    EXPECT_FALSE(group.onGroupSettings(&ctx, [](QVariantMap) {}));
    // Nothing can be asserted about these commands; the test passes if they return without
    // trouble.
    group.createGroup("g", {"1"}, std::nullopt, 0, GroupChannel::defaultMaxMembers);
    group.kickMember("c", "u");
    group.disbandGroup("c");

    NoGroupStore groupStore;
    EXPECT_TRUE(runTask(groupStore.loadSavedGroups()).isEmpty());
    EXPECT_TRUE(runTask(groupStore.loadLocalMembers("c")).isEmpty());
    EXPECT_TRUE(runTask(groupStore.loadReadMap("c")).isEmpty());
    // Saving has no answer to check either; the task only has to run to its end.
    runTask(groupStore.saveLocalMembers("c", {QVariantMap{{"userId", "1"}}}));
}

// Each group command sends its own frame, with the arguments in the right
// fields, as the server receives it.
TEST_F(ConnectionGroupsTest, EveryGroupCommandSendsItsFrame) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    ConnectionGroupChannel g(&client);

    // One command to try: type is the frame name to look for, call sends it through g, and fields
    // lists what the frame must contain.
    struct Case {
        const char* type;
        std::function<void()> call;
        QVariantMap fields;
    };
    // Each type appears once. The loop waits for exactly one frame of a type and reads the first,
    // so a second case with the same type would be checked against the earlier frame.
    const std::vector<Case> cases = {
        {"create_group",
         [&] {
             g.createGroup("Team", {"2", "3"}, QString("av"), 1, 200);
         },
         {{"name", "Team"},
          {"memberIds", QStringList{"2", "3"}},
          {"avatarUrl", "av"},
          {"joinMode", 1},
          {"maxMembers", 200}}},
        {"search_groups", [&] { g.searchGroups("tea"); }, {{"keyword", "tea"}}},
        {"group_apply_join", [&] { g.applyJoin("g1", "hi"); }, {{"conversationId", "g1"}}},
        {"get_group_members", [&] { g.requestMembers("g1"); }, {{"conversationId", "g1"}}},
        {"get_join_requests", [&] { g.requestJoinRequests("g1"); }, {{"conversationId", "g1"}}},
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
        {"group_save_to_contacts",
         [&] { g.setSavedToContacts("g1", true); },
         {{"conversationId", "g1"}, {"save", true}}},
        {"group_set_history_visible",
         [&] { g.setHistoryVisible("g1", false); },
         {{"conversationId", "g1"}, {"value", false}}},
        {"group_set_mute_all", [&] { g.setMuteAll("g1", true); }, {{"conversationId", "g1"}, {"mute", true}}},
        {"group_set_block_links", [&] { g.setBlockLinks("g1", true); }, {{"conversationId", "g1"}, {"block", true}}},
        {"group_set_join_mode", [&] { g.setJoinMode("g1", 2); }, {{"conversationId", "g1"}, {"mode", 2}}},
        {"group_set_add_friend_mode", [&] { g.setAddFriendMode("g1", 0); }, {{"conversationId", "g1"}, {"mode", 0}}},
        {"group_invite",
         [&] { g.inviteMembers("g1", {"4"}); },
         {{"conversationId", "g1"}, {"memberIds", QStringList{"4"}}}},
        {"group_transfer_owner", [&] { g.transferOwner("g1", "4"); }, {{"conversationId", "g1"}, {"newOwnerId", "4"}}},
        {"group_set_admin",
         [&] { g.setAdmin("g1", "4", true); },
         {{"conversationId", "g1"}, {"targetId", "4"}, {"isAdmin", true}}},
        {"group_mute_member",
         [&] { g.muteMember("g1", "4", false); },
         {{"conversationId", "g1"}, {"targetId", "4"}, {"mute", false}}},
        {"group_kick", [&] { g.kickMember("g1", "4"); }, {{"conversationId", "g1"}, {"targetId", "4"}}},
        {"group_kick_inactive",
         [&] {
             g.kickInactive("g1", {"5", "6"});
         },
         {{"conversationId", "g1"}, {"userIds", QStringList{"5", "6"}}}},
        {"group_approve_join", [&] { g.approveJoin("r1"); }, {{"requestId", "r1"}}},
        {"group_reject_join", [&] { g.rejectJoin("r2"); }, {{"requestId", "r2"}}},
        {"group_quit", [&] { g.quitGroup("g1"); }, {{"conversationId", "g1"}}},
        {"group_disband", [&] { g.disbandGroup("g2"); }, {{"conversationId", "g2"}}},
    };
    for (const Case& c : cases) {
        // Adds the frame type to any failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.type);
        c.call();
        // Stops the whole test if the frame never arrives, so that first() below is not called on
        // an empty list.
        ASSERT_TRUE(waitUntil([&] { return framesOfType(c.type) == 1; }, 3000));
        const QVariantMap sent = realtime->framesOfType(c.type).first().event;
        // Only the listed fields are compared, and extra ones in the frame pass. The
        // group_apply_join case, for one, looks at the conversation and not at the text "hi".
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) {
            // Both sides are turned into JSON first, because the C++ types may differ after the
            // trip: a QStringList of "2" and "3" and a QVariantList of the same strings become
            // equal arrays.
            EXPECT_EQ(QJsonValue::fromVariant(sent.value(it.key())), QJsonValue::fromVariant(it.value()))
                << it.key().toStdString();
        }
    }
    // A name left out is not sent at all.
    EXPECT_FALSE(realtime->framesOfType("group_update").first().event.contains("avatarUrl"));
}

// Pushes one event for each stream and records what the handlers get. The prefix names the stream
// and the distinct ids g1, g2 and g3 name the event, so a delivery to the wrong handler cannot
// pass for the right one.
TEST_F(ConnectionGroupsTest, GroupStreamsCarryTheClientsGroupEvents) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    ConnectionGroupChannel g(&client);
    QObject ctx;
    QStringList seen;
    // This handler reads the type from the event itself, while the other two read conversationId
    // directly, as they are given the inner data map.
    g.onGroupEvent(&ctx, [&](QVariantMap e) { seen << "group:" + e.value("type").toString(); });
    g.onGroupRead(&ctx, [&](QVariantMap d) { seen << "read:" + d.value("conversationId").toString(); });
    g.onGroupSettings(&ctx, [&](QVariantMap d) { seen << "settings:" + d.value("conversationId").toString(); });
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
            // Looks for the three entries in any order and lets others stand beside them, as the
            // streams fire at different times and the client may hear further group events.
            return seen.contains("group:group_update_success") && seen.contains("read:g2") &&
                   seen.contains("settings:g3");
        },
        3000))
        << seen.join(", ").toStdString();
}

// Two signed-in accounts: each one's channel and store reach that account's
// client and store only.
TEST_F(ConnectionGroupsTest, EachAccountsChannelAndStoreReachOnlyItsOwn) {
    // The first account is needed only for its database, so the test does not wait for it to
    // authenticate. The pointer must be taken before the next sign-in, after which back() is the
    // second account's store.
    signIn(makeAccount("alice"), false);
    ImDatabase* first = databases.back().get();
    auto bob = makeAccount("bob");
    WsClient& secondClient = signIn(bob);
    ImDatabase* second = databases.back().get();
    ASSERT_TRUE(waitAuthenticated(secondClient));

    // The member is saved under the same id "g" that is read from the second store below, so a
    // store shared by both accounts would show it there.
    runTask(StoredGroups(first).saveLocalMembers("g", {QVariantMap{{"userId", "1"}}}));
    StoredGroups secondStore(second);
    EXPECT_TRUE(runTask(secondStore.loadLocalMembers("g")).isEmpty());
    // The adapter must give as many saved groups as a direct read of its own database, whatever
    // that number is.
    EXPECT_EQ(runTask(secondStore.loadSavedGroups()).size(), runTask(second->conversations().getSavedGroups()).size());

    // The channel is a temporary, gone before the wait starts, so the frame has to go out without
    // it.
    ConnectionGroupChannel(&secondClient).quitGroup("g9");
    ASSERT_TRUE(waitUntil([&] { return framesOfType("group_quit") == 1; }, 3000));
    // The count of one shows that no second client sent the command; the user id shows that the
    // one frame came from bob.
    EXPECT_EQ(realtime->framesOfType("group_quit").first().userId, bob.userId);
}

}  // namespace
}  // namespace qv::test
