#include "features/groups/groups_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

class GroupCommandsTest : public test::GroupsFixture {};

// One row of the command table. The loop calls send with the live channel, then uses the "type"
// inside expected to find the frame, so expected must always hold that key.
struct CommandCase {
    const char* label;
    std::function<void(GroupChannel&)> send;
    QVariantMap expected;  // the whole frame the server must see
};

// Every command of the facade, as the server receives it: the keys named,
// optional keys left out only where the command leaves them out, nulls
// kept as nulls.
TEST_F(GroupCommandsTest, EveryCommandReachesTheServerWithItsFields) {
    connectAs(me);
    // No group with this id is created here; the test looks at the frame received, not at what the
    // server makes of it.
    const QString c = QStringLiteral("grp_table");
    // An explicit null stored under a key. A row using it demands that the key be present with a
    // null value, which differs from a row that leaves the key out.
    const QVariant null = QVariant::fromValue(nullptr);
    // The lambdas take the channel as auto& and capture the id by value, so they stay valid
    // however the rows are copied into the vector.
    const std::vector<CommandCase> cases{
        {"create defaults",
         [](auto& g) {
             // An absent avatar leaves avatarUrl out of the frame, while the join mode is sent
             // even when it is 0. The default limit appears as 5000.
             g.createGroup("派对", {"7", "8"}, std::nullopt, 0, GroupChannel::defaultMaxMembers);
         },
         {{"type", "create_group"},
          {"name", "派对"},
          {"memberIds", QVariantList{"7", "8"}},
          {"joinMode", 0},
          {"maxMembers", 5000}}},
        {"create full",
         [](auto& g) { g.createGroup("派对", {"7"}, QString("https://a/x.png"), 2, 200); },
         {{"type", "create_group"},
          {"name", "派对"},
          {"memberIds", QVariantList{"7"}},
          {"avatarUrl", "https://a/x.png"},
          {"joinMode", 2},
          {"maxMembers", 200}}},
        {"members", [c](auto& g) { g.requestMembers(c); }, {{"type", "get_group_members"}, {"conversationId", c}}},
        {"join requests",
         [c](auto& g) { g.requestJoinRequests(c); },
         {{"type", "get_join_requests"}, {"conversationId", c}}},
        {"update avatar only",
         [c](auto& g) { g.updateGroup(c, std::nullopt, QString("https://a/y.png")); },
         {{"type", "group_update"}, {"conversationId", c}, {"avatarUrl", "https://a/y.png"}}},
        {"update name only",
         [c](auto& g) { g.updateGroup(c, QString("新名"), std::nullopt); },
         {{"type", "group_update"}, {"conversationId", c}, {"name", "新名"}}},
        {"nickname",
         [c](auto& g) { g.updateMyNickname(c, QString("小王")); },
         {{"type", "group_update_my_nickname"}, {"conversationId", c}, {"nickname", "小王"}}},
        {"nickname cleared",
         [c](auto& g) { g.updateMyNickname(c, std::nullopt); },
         {{"type", "group_update_my_nickname"}, {"conversationId", c}, {"nickname", null}}},
        {"remark cleared",
         [c](auto& g) { g.updateRemark(c, std::nullopt); },
         {{"type", "group_update_remark"}, {"conversationId", c}, {"remark", null}}},
        {"announcement",
         [c](auto& g) { g.setAnnouncement(c, "周五聚餐"); },
         {{"type", "group_set_announcement"}, {"conversationId", c}, {"content", "周五聚餐"}}},
        {"delete announcement",
         [c](auto& g) { g.deleteAnnouncement(c, "ann_1"); },
         {{"type", "group_delete_announcement"}, {"conversationId", c}, {"announcementId", "ann_1"}}},
        {"save",
         [c](auto& g) { g.setSavedToContacts(c, true); },
         {{"type", "group_save_to_contacts"}, {"conversationId", c}, {"save", true}}},
        {"history",
         [c](auto& g) { g.setHistoryVisible(c, false); },
         {{"type", "group_set_history_visible"}, {"conversationId", c}, {"value", false}}},
        {"mute all",
         [c](auto& g) { g.setMuteAll(c, true); },
         {{"type", "group_set_mute_all"}, {"conversationId", c}, {"mute", true}}},
        {"block links",
         [c](auto& g) { g.setBlockLinks(c, true); },
         {{"type", "group_set_block_links"}, {"conversationId", c}, {"block", true}}},
        {"join mode",
         [c](auto& g) { g.setJoinMode(c, 2); },
         {{"type", "group_set_join_mode"}, {"conversationId", c}, {"mode", 2}}},
        {"add-friend mode",
         [c](auto& g) { g.setAddFriendMode(c, 0); },
         {{"type", "group_set_add_friend_mode"}, {"conversationId", c}, {"mode", 0}}},
        {"invite",
         [c](auto& g) {
             // The key for people differs by command: a list is memberIds here but userIds for
             // kick inactive, and a single person is targetId, or newOwnerId for a transfer.
             g.inviteMembers(c, {"5", "6"});
         },
         {{"type", "group_invite"}, {"conversationId", c}, {"memberIds", QVariantList{"5", "6"}}}},
        {"transfer",
         [c](auto& g) { g.transferOwner(c, "5"); },
         {{"type", "group_transfer_owner"}, {"conversationId", c}, {"newOwnerId", "5"}}},
        {"admin",
         [c](auto& g) { g.setAdmin(c, "5", true); },
         {{"type", "group_set_admin"}, {"conversationId", c}, {"targetId", "5"}, {"isAdmin", true}}},
        {"mute member",
         [c](auto& g) { g.muteMember(c, "5", false); },
         {{"type", "group_mute_member"}, {"conversationId", c}, {"targetId", "5"}, {"mute", false}}},
        {"kick",
         [c](auto& g) { g.kickMember(c, "5"); },
         {{"type", "group_kick"}, {"conversationId", c}, {"targetId", "5"}}},
        {"kick inactive",
         [c](auto& g) { g.kickInactive(c, {"5"}); },
         {{"type", "group_kick_inactive"}, {"conversationId", c}, {"userIds", QVariantList{"5"}}}},
        {"approve", [](auto& g) { g.approveJoin("jr_9"); }, {{"type", "group_approve_join"}, {"requestId", "jr_9"}}},
        {"reject", [](auto& g) { g.rejectJoin("jr_9"); }, {{"type", "group_reject_join"}, {"requestId", "jr_9"}}},
        {"quit", [c](auto& g) { g.quitGroup(c); }, {{"type", "group_quit"}, {"conversationId", c}}},
        {"disband", [c](auto& g) { g.disbandGroup(c); }, {{"type", "group_disband"}, {"conversationId", c}}},
    };
    for (const CommandCase& row : cases) {
        SCOPED_TRACE(row.label);
        // Several rows share a type, such as the two create_group rows. Without clearing,
        // lastFrame could find the earlier row's frame and the wait would end too soon.
        realtime->clearFrames();
        row.send(*groups);
        const QString type = row.expected.value("type").toString();
        // This must be an assertion that stops the test, because the next line dereferences the
        // optional.
        ASSERT_TRUE(waitUntil([&] { return lastFrame(type).has_value(); }));
        const QVariantMap seen = *lastFrame(type);
        // The maps are compared as compact JSON. QJsonObject keeps its keys sorted, so insertion
        // order has no effect, a list of strings equals a list of variants with the same texts,
        // and an extra or missing key fails the row with both texts printed.
        EXPECT_EQ(
            QJsonDocument(QJsonObject::fromVariantMap(seen)).toJson(QJsonDocument::Compact).toStdString(),
            QJsonDocument(QJsonObject::fromVariantMap(row.expected)).toJson(QJsonDocument::Compact).toStdString());
    }
}

// Before a connection and a store there are, commands go nowhere and the
// store answers empty; the account's channel, once signed in, sends.
TEST_F(GroupCommandsTest, WithoutAConnectionCommandsDoNothingAndStoreOperationsAnswerEmpty) {
    NoGroupChannel none;
    NoGroupStore noStore;
    QObject ctx;
    int events = 0;
    // A false result says that no subscription was made; the counter is checked again at the end,
    // after real traffic.
    EXPECT_FALSE(none.onGroupEvent(&ctx, [&](QVariantMap) { ++events; }));
    none.createGroup("x", {"1"}, std::nullopt, 0, GroupChannel::defaultMaxMembers);
    none.kickMember("c", "1");
    EXPECT_TRUE(runTask(noStore.loadSavedGroups()).isEmpty());
    EXPECT_TRUE(runTask(noStore.loadLocalMembers("c")).isEmpty());
    EXPECT_TRUE(runTask(noStore.loadReadMap("c")).isEmpty());
    // Saving has no result to check; the point is that the task finishes without a store behind
    // it.
    runTask(noStore.saveLocalMembers("c", {QVariantMap{{"userId", "1"}}}));

    connectAs(me);
    // The fixture's channel now belongs to the signed-in account, so the same kind of call
    // produces a frame.
    groups->requestMembers("grp_later");
    EXPECT_TRUE(waitUntil([&] { return lastFrame("get_group_members").has_value(); }));
    EXPECT_EQ(events, 0);
}

TEST_F(GroupCommandsTest, SavingMembersReplacesTheGroupsRowsAndAnEmptyListKeepsThem) {
    connectAs(me);
    GroupStore& ops = *groupStore;
    runTask(ops.saveLocalMembers("g1", {QVariantMap{{"userId", "1"}, {"displayName", "甲"}, {"role", 2}},
                                        QVariantMap{{"userId", "2"}, {"displayName", "乙"}}}));
    runTask(ops.saveLocalMembers("g2", {QVariantMap{{"userId", "9"}}}));
    // An empty list is ignored rather than taken as "no members", so both rows of g1 survive.
    runTask(ops.saveLocalMembers("g1", {}));
    EXPECT_EQ(runTask(ops.loadLocalMembers("g1")).size(), 2);

    // A list with entries replaces the whole group: members 1 and 2 go and 3 alone remains.
    runTask(ops.saveLocalMembers("g1", {QVariantMap{{"userId", "3"}, {"lastActiveAt", 42}}}));
    const QVariantList rows = runTask(ops.loadLocalMembers("g1"));
    ASSERT_EQ(rows.size(), 1);
    // Members are saved with camel case keys and read back with the column names, userId becoming
    // user_id. A role that was not given reads as 0.
    EXPECT_EQ(rows[0].toMap().value("user_id").toString(), "3");
    EXPECT_EQ(rows[0].toMap().value("role").toInt(), 0);
    EXPECT_EQ(rows[0].toMap().value("last_active_at").toLongLong(), 42);
    EXPECT_EQ(runTask(ops.loadLocalMembers("g2")).size(), 1);  // other groups untouched
}

}  // namespace
}  // namespace qv
