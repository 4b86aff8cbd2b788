/*
 * Checks GroupInfoPageState, the page behind a group's details, at two levels. GroupInfoStateTest
 * hands events straight to onGroupEvent over a fake channel and covers merging, counts, rights,
 * avatar upload and who may open members. GroupInfoServerTest runs the page against the test
 * server and also looks at the server's group and the account's stored row. The page keeps its own
 * group map and reports changes through conversationUpdated, so several tests compare both.
 */
#include "features/groups/groups_fixture.h"

#include "features/groups/group_info_page_state.h"
#include "support/fake_group_channel.h"
#include "support/fake_chat_transport.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// An uploader with scripted outcomes. It records the path, then throws if throws is set, otherwise
// returns next.
class FakeAvatarUploader : public GroupAvatarUploader {
public:
    QCoro::Task<Result> uploadAvatar(QString localPath) override {
        paths.append(localPath);
        // The exchange empties throws, so one setting fails one upload and later calls return next
        // again. Being thrown inside a coroutine, the exception reaches the caller when the task
        // is awaited.
        if (!throws.empty()) throw std::runtime_error(std::exchange(throws, std::string()));
        Result copy = next;  // co_return of a member would move from it
        co_return copy;
    }
    // Filled in the order success flag, address, message. It stays in force for later uploads
    // until a test replaces it.
    Result next;
    std::string throws;  // the next upload fails with this exception
    QStringList paths;
};

// Page-state rules without a server: events handed in directly.
class GroupInfoStateTest : public ::testing::Test {
protected:
    void SetUp() override { ChatSdk::initialize(SdkConfiguration{}); }
    void TearDown() override { ChatSdk::resetForTests(); }
    // The join requests asked for, "join_requests group".
    QStringList sent() const {
        QStringList out;
        for (const QVariantList& a : groups->argsOf("requestJoinRequests"))
            out.append("join_requests " + a[0].toString());
        return out;
    }
    std::shared_ptr<test::FakeGroupChannel> groups = std::make_shared<test::FakeGroupChannel>();
};

TEST_F(GroupInfoStateTest, MemberEventsKeepCountsAndRolesAsTheServerSaysThem) {
    GroupInfoPageState page(groups);
    page.start({{"id", "g"},
                {"groupName", "群"},
                {"_cached_members", QVariantList{QVariantMap{{"userId", "me"}, {"role", 1}}}}},
               "me");
    // Cached members do not give rights; only a member list naming me does.
    EXPECT_FALSE(page.isManager());
    EXPECT_EQ(page.leaveLabel(), "退出群聊");
    // The list names the right group but not me, so it is dropped whole: x is not added and the
    // cached row stays.
    page.onGroupEvent({{"type", "group_members_response"},
                       {"conversationId", "g"},
                       {"data", QVariantList{QVariantMap{{"userId", "x"}, {"role", 2}}}}});
    EXPECT_FALSE(page.isManager());
    EXPECT_EQ(page.members().size(), 1);  // a list without me changes nothing

    // This list has me in it with role 2, which makes me the owner and turns the leave label into
    // disband. Gaining rights also triggers a single request for the pending join requests.
    page.onGroupEvent(
        {{"type", "group_members_response"},
         {"data", QVariantList{QVariantMap{{"userId", "me"}, {"role", 2}}, QVariantMap{{"userId", "x"}}}}});
    EXPECT_TRUE(page.isOwner());
    EXPECT_EQ(page.leaveLabel(), "解散群聊");
    EXPECT_EQ(page.memberCount(), 2);
    EXPECT_EQ(sent(), QStringList{"join_requests g"});

    // The count given by the server wins over the list, which holds just me, x and y at this
    // point.
    page.onGroupEvent({{"type", "group_member_joined"},
                       {"data", QVariantMap{{"conversationId", "g"},
                                            {"memberCount", 12},
                                            {"newMembers", QVariantList{QVariantMap{{"userId", "y"}}}}}}});
    EXPECT_EQ(page.memberCount(), 12);
    // Without a memberCount the number falls back to the length of the list: me, x, y and z make
    // 4, replacing the earlier 12.
    page.onGroupEvent(
        {{"type", "group_member_joined"},
         {"data", QVariantMap{{"conversationId", "g"}, {"newMembers", QVariantList{QVariantMap{{"userId", "z"}}}}}}});
    EXPECT_EQ(page.memberCount(), 4);
    // Someone who is not in the list cannot leave it, so the count must not drop.
    page.onGroupEvent(
        {{"type", "group_member_left"}, {"data", QVariantMap{{"conversationId", "g"}, {"userId", "nobody"}}}});
    EXPECT_EQ(page.memberCount(), 4);
    page.onGroupEvent({{"type", "group_member_left"}, {"data", QVariantMap{{"conversationId", "g"}, {"userId", "z"}}}});
    EXPECT_EQ(page.memberCount(), 3);
    // The cached members in the map follow the live list, so the two cannot drift apart.
    EXPECT_EQ(page.group().value("_cached_members").toList().size(), 3);

    // Each notification adds one to the pending number.
    page.onGroupEvent({{"type", "group_join_request_notification"}, {"data", QVariantMap{{"conversationId", "g"}}}});
    page.onGroupEvent({{"type", "group_join_request_notification"}, {"data", QVariantMap{{"conversationId", "g"}}}});
    EXPECT_EQ(page.pendingJoinRequestCount(), 2);
    // An update that carries no count is read as zero.
    page.onGroupEvent({{"type", "group_join_request_count_updated"}, {"data", QVariantMap{{"conversationId", "g"}}}});
    EXPECT_EQ(page.pendingJoinRequestCount(), 0);

    page.onGroupEvent({{"type", "group_transfer_owner_success"},
                       {"data", QVariantMap{{"conversationId", "g"}, {"newOwnerId", "x"}}}});
    EXPECT_FALSE(page.isOwner());
    EXPECT_FALSE(page.isManager());
    EXPECT_EQ(page.leaveLabel(), "退出群聊");
}

TEST_F(GroupInfoStateTest, MergesKeepOwnerAndAdminsAndNeverClearWithNull) {
    GroupInfoPageState page(groups);
    QVariantMap chatMap;
    QObject::connect(&page, &GroupInfoPageState::conversationUpdated, &page,
                     [&](const QVariantMap& c) { chatMap = c; });
    page.start({{"id", "g"}, {"groupName", "老名"}, {"ownerId", "me"}, {"joinMode", 2}}, "me");
    // One event tests three merge rules: a different ownerId does not displace the known one, a
    // null groupName is skipped, and name is applied.
    page.onGroupEvent({{"type", "group_info_updated"},
                       {"data", QVariantMap{{"conversationId", "g"},
                                            {"ownerId", "x"},
                                            {"groupName", QVariant::fromValue(nullptr)},
                                            {"name", "新名"}}}});
    EXPECT_TRUE(page.isOwner());
    // The server's "name" is the group's name wherever the maps keep it.
    EXPECT_EQ(page.name(), "新名");
    // The chat's map gets the new name under both keys, so readers of either one agree.
    EXPECT_EQ(chatMap.value("name"), "新名");
    EXPECT_EQ(chatMap.value("groupName"), "新名");
    EXPECT_EQ(chatMap.value("ownerId"), "me");
    // A null name means no change, so the previous name stays.
    page.onGroupEvent({{"type", "group_info_updated"},
                       {"data", QVariantMap{{"conversationId", "g"}, {"name", QVariant::fromValue(nullptr)}}}});
    EXPECT_EQ(page.name(), "新名");
    page.onGroupEvent(
        {{"type", "group_info_updated"}, {"data", QVariantMap{{"conversationId", "other"}, {"name", "x"}}}});
    EXPECT_EQ(page.group().value("name"), "新名");
    // In join mode 2 the QR row is for managers: the owner sees it here, and the plain member
    // below does not.
    EXPECT_TRUE(page.showQrRow());
    EXPECT_EQ(page.joinModeText(), "仅管理员");
    // No add-friend mode was given, and the text shows the owner-only default.
    EXPECT_EQ(page.addFriendModeText(), "仅群主");

    GroupInfoPageState member(groups);
    member.start({{"id", "g"}, {"ownerId", "x"}, {"joinMode", 2}}, "me");
    EXPECT_FALSE(member.showQrRow());
}

TEST_F(GroupInfoStateTest, AnAvatarIsShownAndAnnouncedOnlyWhenItCouldBeSent) {
    // The group updates sent, "group|name|avatar" with "-" for one left out.
    auto updates = [this] {
        QStringList out;
        for (const QVariantList& a : groups->argsOf("updateGroup")) {
            // A null argument is one the caller left out. An avatar change therefore reads
            // "g|-|address", which proves that the name was not sent along.
            const QString name = a[1].isNull() ? QStringLiteral("-") : a[1].toString();
            const QString avatar = a[2].isNull() ? QStringLiteral("-") : a[2].toString();
            out.append(a[0].toString() + "|" + name + "|" + avatar);
        }
        return out;
    };
    bool connectedNow = false;
    auto transport = std::make_shared<test::FakeChatTransport>();
    // The lambda reads the flag by reference, so the test can cut and restore the connection of a
    // page already built.
    transport->connected = [&] { return connectedNow; };

    GroupInfoPageState page(groups, {}, transport);
    QStringList toasts;
    QObject::connect(&page, &GroupInfoPageState::toast, &page,
                     [&](const QString& k, const QString& t) { toasts.append(k + ":" + t); });
    page.start({{"id", "g"}, {"ownerId", "me"}, {"groupAvatar", "old.png"}}, "me");
    FakeAvatarUploader uploader;

    // A success without an address is still a failure, and the uploader's own message is shown.
    uploader.next = {true, std::nullopt, "没有地址"};
    page.changeAvatar("/tmp/a.png", &uploader);
    // With no message to show, the general failure text is used.
    uploader.next = {false, std::nullopt, ""};
    page.changeAvatar("/tmp/b.png", &uploader);
    // The transport's own words are for the log.
    uploader.next = {false, std::nullopt, "413 Request Entity Too Large"};
    page.changeAvatar("/tmp/b.png", &uploader);
    // An exception ends in the same general text, so technical wording does not reach the user.
    uploader.throws = "socket write failed: Broken pipe";
    page.changeAvatar("/tmp/b.png", &uploader);
    uploader.next = {true, QString("https://oss/new.png"), ""};
    page.changeAvatar("/tmp/c.png", &uploader);  // uploaded, but the socket is down
    // Five attempts so far and no update was sent. The last one did upload, but with the socket
    // down the old avatar must stay, or the page would show a picture the group does not have.
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_EQ(page.group().value("groupAvatar"), "old.png");
    connectedNow = true;
    page.changeAvatar("/tmp/d.png", &uploader);
    EXPECT_EQ(updates(), QStringList{"g|-|https://oss/new.png"});
    EXPECT_EQ(page.group().value("groupAvatar"), "https://oss/new.png");
    // The same address is kept under groupAvatar in the group map and under group_avatar in the
    // conversation map.
    EXPECT_EQ(page.conversation().value("group_avatar"), "https://oss/new.png");
    EXPECT_EQ(toasts, (QStringList{"error:没有地址", "error:上传失败", "error:上传失败", "error:上传失败",
                                   "error:网络未连接，群头像未更新", "success:群头像已更新"}));

    toasts.clear();
    connectedNow = false;
    // Invitations follow the same rule: no success is announced while disconnected, and the 2 in
    // the later text is the number of ids passed.
    page.inviteMembers({"a", "b"});
    connectedNow = true;
    page.inviteMembers({"a", "b"});
    EXPECT_EQ(toasts, (QStringList{"error:网络未连接，邀请失败", "success:已邀请 2 人"}));
}

// The page against the server.
class GroupInfoServerTest : public test::GroupsFixture {};

TEST_F(GroupInfoServerTest, AnAdminInTheMemberListBecomesAManagerSettingsMergeAndAQuitClosesThePane) {
    const QString conv = hub->createGroup("资料群", {me.userId, bob.userId, carol.userId});
    // Bob is made an admin on the server before he connects, so the first member list he receives
    // already has role 1 for him.
    hub->mutableGroup(conv)->members[bob.userId].role = 1;
    connectAs(bob);
    GroupInfoPageState page(groups, conversations, transport);
    QVariantMap chatMap;
    QObject::connect(&page, &GroupInfoPageState::conversationUpdated, &page,
                     [&](const QVariantMap& c) { chatMap = c; });
    int closes = 0;
    QObject::connect(&page, &GroupInfoPageState::closeWithChat, &page, [&] { ++closes; });
    page.start({{"id", conv}, {"groupName", "资料群"}}, id(bob));
    // The start map has no owner or admin ids, so rights are unknown until the member list
    // arrives.
    EXPECT_FALSE(page.isManager());
    ASSERT_TRUE(waitUntil([&] { return page.isManager(); }));
    EXPECT_FALSE(page.isOwner());
    ASSERT_TRUE(waitUntil([&] { return lastFrame("get_join_requests", bob.userId).has_value(); }));
    EXPECT_EQ(page.memberCount(), 3);

    // The owner blocks links: both maps take the broadcast.
    hub->handle(me.userId, {{"type", "group_set_block_links"}, {"conversationId", conv}, {"block", true}});
    ASSERT_TRUE(waitUntil([&] { return page.group().value("blockLinks").toBool(); }));
    EXPECT_EQ(chatMap.value("blockLinks"), QVariant(true));

    // Bob is not the owner, so leaving means quitting. The pane closes after the server has
    // handled it, hence the wait.
    page.leave();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_FALSE(hub->group(conv)->members.contains(bob.userId));
}

// My own values: the remark and my nickname reach the server trimmed and
// without tags, and the stored row; an empty text clears both (null on
// the wire and in the row). The mute is the conversation's, not a group
// command.
TEST_F(GroupInfoServerTest, RemarkNicknameAndMuteReachTheServerAndTheStoredRow) {
    const QString conv = hub->createGroup("资料群", {me.userId, bob.userId});
    connectAs(bob);
    // The fixture adds a database per sign-in, and the last one is Bob's.
    ImDatabase& db = *databases.back();
    // Queries again on each call, so a wait can notice a write that happens in the background.
    auto storedRow = [&] { return runTask(db.conversations().getConversation(conv)); };
    // The row must exist before the page changes anything, since the checks below dereference the
    // result without testing it.
    ASSERT_TRUE(waitUntil([&] { return storedRow().has_value(); }));
    GroupInfoPageState page(groups, conversations, transport);
    page.start({{"id", conv}, {"groupName", "资料群"}}, id(bob));
    EXPECT_EQ(page.remark(), "");

    page.setRemark("  <b>家人</b>群 ");
    // The page shows the cleaned text at once; the server and the stored row follow, so they are
    // waited for.
    EXPECT_EQ(page.remark(), "家人群");
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->members.value(bob.userId).remark == "家人群"; }));
    ASSERT_TRUE(waitUntil([&] { return storedRow()->value("group_remark").toString() == "家人群"; }));

    // Spaces alone count as empty and clear the remark.
    page.setRemark("   ");
    ASSERT_TRUE(waitUntil([&] { return storedRow()->value("group_remark").isNull(); }));
    const auto cleared = lastFrame("group_update_remark", bob.userId);
    ASSERT_TRUE(cleared.has_value());
    // A missing key would also read as null through value(), so contains() is needed to prove that
    // an explicit null was sent.
    EXPECT_TRUE(cleared->contains("remark"));
    EXPECT_TRUE(cleared->value("remark").isNull());
    EXPECT_EQ(page.remark(), "");

    page.setMyNickname(" <i>小鲍</i> ");
    EXPECT_EQ(page.myNickname(), "小鲍");
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->members.value(bob.userId).nickname == "小鲍"; }));
    ASSERT_TRUE(waitUntil([&] { return storedRow()->value("my_nickname").toString() == "小鲍"; }));

    EXPECT_FALSE(page.muted());
    page.setMuted(true);
    EXPECT_TRUE(page.muted());
    ASSERT_TRUE(waitUntil([&] { return lastFrame("set_conversation_mute", bob.userId).has_value(); }));
    EXPECT_EQ(lastFrame("set_conversation_mute", bob.userId)->value("muted"), QVariant(true));
    // The row stores the mute as the integer 1, while the frame carries a boolean.
    ASSERT_TRUE(waitUntil([&] { return storedRow()->value("muted").toInt() == 1; }));
}

// The member list and a member's profile open by the add-friend mode; the
// rest get the toast.
TEST_F(GroupInfoStateTest, TheMemberListAndMembersOpenByAddFriendModeAndRole) {
    struct Row {
        // An invalid value leaves the mode out of the group, which then behaves like mode 1, the
        // owner alone. Mode 0 admits a plain member, mode 2 admits an admin but not a plain
        // member, and with mode 3 even the owner is refused.
        QVariant mode;
        int role;
        bool opens;
    };
    const Row rows[] = {{QVariant(), 2, true}, {QVariant(), 1, false}, {1, 1, false}, {1, 2, true},
                        {2, 1, true},          {2, 0, false},          {0, 0, true},  {3, 2, false}};
    const QString conv = "g1";
    const QString bobId = "bob";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode.toString().toStdString() + "/" + std::to_string(r.role));
        GroupInfoPageState page(groups);
        QVariantMap group{{"id", conv}};
        if (r.mode.isValid()) group.insert("addFriendMode", r.mode);
        // The role is expressed through the owner and admin ids in the start map, which give
        // rights without a member list.
        if (r.role == 2) group.insert("ownerId", bobId);
        if (r.role == 1) group.insert("adminIds", QStringList{bobId});
        page.start(group, bobId);
        QVariantMap opened;
        QStringList toasts;
        QObject::connect(&page, &GroupInfoPageState::membersPageRequested, &page,
                         [&](const QVariantMap& a) { opened = a; });
        QObject::connect(&page, &GroupInfoPageState::toast, &page,
                         [&](const QString&, const QString& t) { toasts.append(t); });
        page.openMembersPage();
        // The map stays empty unless the signal fired, so this tells whether the page was opened.
        EXPECT_EQ(!opened.isEmpty(), r.opens);
        EXPECT_EQ(toasts, r.opens ? QStringList{} : QStringList{"该群不允许添加好友"});
        if (r.opens) {
            EXPECT_EQ(opened.value("isOwner").toBool(), r.role == 2);
            EXPECT_EQ(opened.value("isManager").toBool(), r.role >= 1);
            // The request passes on the mode in effect, so a group without one reports 1.
            EXPECT_EQ(opened.value("addFriendMode").toInt(), r.mode.isValid() ? r.mode.toInt() : 1);
        }

        // A member's tile follows the same rule; one's own tile opens nothing.
        QStringList profiles;
        QObject::connect(&page, &GroupInfoPageState::profileRequested, &page,
                         [&](const QString& user, const QString& from) { profiles.append(user + "@" + from); });
        // The refusal from the members page must not be counted again below.
        toasts.clear();
        // My own tile is silent in both directions: two calls give one profile or one toast, and
        // both belong to Carol. The text after "@" is the conversation the profile was opened
        // from.
        page.openMember(bobId);
        page.openMember("carol");
        EXPECT_EQ(profiles, r.opens ? QStringList{"carol@g1"} : QStringList{});
        EXPECT_EQ(toasts, r.opens ? QStringList{} : QStringList{"该群不允许添加好友"});
    }
}

}  // namespace
}  // namespace qv
