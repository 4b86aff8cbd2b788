/*
 * Checks group invitations from the code to the membership. The matching of an invite against
 * local conversations is tested alone; the service and the landing page then run against a local
 * server and its hub, with scripted answers where a malformed reply is needed. Whether the user
 * already belongs to a group is decided from localConversations, not from the hub, so a test must
 * set that list before loading an invite. connectAs() chooses the account in whose name the
 * following calls are made.
 */
#include "features/groups/groups_fixture.h"

#include "features/groups/group_invite_landing_page_state.h"
#include "features/groups/group_invite_service.h"
#include "support/fake_conversation_store.h"
#include "support/ready_task.h"
#include "server_control.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

TEST(GroupInviteMatchTest, AGroupCountsAsJoinedByIdElseByNameAndOnlyGroupsCount) {
    // The middle number is the kind: 0 for a one-to-one conversation, 1 for a group. g1 and g2
    // share a name, so a search by name must pass over g1, and the last entry is a group without
    // an id.
    const QList<ConversationBrief> local{{"g1", 0, "老友"}, {"g2", 1, "老友"}, {"g3", 1, "同事"}, {"", 1, "空"}};
    struct Row {
        const char* label;
        QVariantMap data;
        std::optional<QString> expected;
    };
    // An id, when given, settles the matter: gX is unknown, so the result is empty although 同事
    // would fit g3. Without an id, 老友 skips g1 because of its kind and gives g2, while 空 finds an
    // entry whose empty id cannot be used.
    const Row rows[] = {
        {"by id", {{"conversationId", "g3"}, {"groupName", "别的名字"}}, QString("g3")},
        {"id given: a name match does not count", {{"conversationId", "gX"}, {"groupName", "同事"}}, std::nullopt},
        {"a one-to-one conversation with the id is not the group", {{"conversationId", "g1"}}, std::nullopt},
        {"no id: by name, first group", {{"groupName", "老友"}}, QString("g2")},
        {"no id, no match", {{"groupName", "陌生"}}, std::nullopt},
        {"empty ids never match", {{"groupName", "空"}}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(findJoinedGroupIn(local, GroupInviteInfo::fromData(r.data)), r.expected);
    }
    // An invite without a name gets the fallback "Group", and the avatar is also accepted under
    // the key group_avatar.
    const GroupInviteInfo bare = GroupInviteInfo::fromData({{"group_avatar", "a.png"}});
    EXPECT_EQ(bare.groupName, "Group");
    EXPECT_EQ(bare.groupAvatarUrl, "a.png");
}

class GroupInviteTest : public test::GroupsFixture {
protected:
    // Sets a fixed reply for one method and path, for bodies the hub would not produce. Callers
    // pass the path without the server's base path, which is added here.
    void script(QByteArray method, const QString& apiPath, QByteArray body, QByteArray contentType) {
        server::ScriptedAnswer a;
        a.method = method;
        a.path = server::LocalServer::kApiBasePath + apiPath;
        a.body = std::move(body);
        a.headers = {{"Content-Type", contentType}};
        server->control().addScript(a);
    }
    void localGroups(QList<ConversationBrief> briefs) {
        // The list is captured by value because callers pass temporaries, while the store asks for
        // it later. A new call replaces the previous list.
        localConversations->briefs = [briefs] { return test::ready(briefs); };
    }
    // The local conversations the invite service and its pages read.
    std::shared_ptr<test::FakeConversationStore> localConversations = std::make_shared<test::FakeConversationStore>();
};

TEST_F(GroupInviteTest, AGeneratedCodeFindsTheGroupAndAnApplicationJoinsIt) {
    const QString conv = hub->createGroup("开放群", {me.userId, bob.userId});
    connectAs(me);
    // The service is a temporary, but it lives until the end of the full expression, and runTask
    // finishes the task within it.
    const auto code = runTask(createGroupInviteService(localConversations).requireGroupQrId(conv));
    ASSERT_TRUE(code.ok()) << code.error.toStdString();

    // Carol, who is not in the group, sees its preview and joins.
    connectAs(carol);
    // Carol's local list is emptied first, so the preview must report her as not yet a member.
    localGroups({});
    const auto lookup = runTask(createGroupInviteService(localConversations).loadInvite(*code.value));
    ASSERT_TRUE(lookup.ok()) << lookup.error.toStdString();
    EXPECT_EQ(lookup.value->info.groupName, "开放群");
    // The preview counts me and bob; carol has not joined at this point.
    EXPECT_EQ(lookup.value->info.memberCount, 2);
    EXPECT_FALSE(lookup.value->isAlreadyMember);
    ASSERT_TRUE(runTask(createGroupInviteService(localConversations).applyOrFail(*code.value)).ok());
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
    // Applying twice is refused with a message rather than accepted silently, since the first
    // application already made her a member.
    const auto again = runTask(createGroupInviteService(localConversations).applyOrFail(*code.value));
    EXPECT_EQ(again.error, "你已在群聊中");

    // Joining on the hub does not touch the fake local list, so the test adds the group by hand
    // before expecting the invite to be recognized as joined.
    localGroups({{conv, 1, "开放群"}});
    const auto joined = runTask(createGroupInviteService(localConversations).loadInvite(*code.value));
    ASSERT_TRUE(joined.ok());
    EXPECT_TRUE(joined.value->isAlreadyMember);
    EXPECT_EQ(joined.value->existingConversationId, conv);
}

// A code from a QR code or a link is one path segment, whatever it holds.
TEST_F(GroupInviteTest, ACodeWithASlashStaysOnePathSegment) {
    const QString conv = hub->createGroup("斜杠群", {me.userId});
    // Put into a URL as it is, the slashes and dots would change the path, "?" would start a query
    // and "#" a fragment. The hub finds the group only if the code arrives unchanged.
    hub->setInviteCode("ab/../c?d#e", conv);
    connectAs(carol);
    localGroups({});
    const auto lookup = runTask(createGroupInviteService(localConversations).loadInvite("ab/../c?d#e"));
    ASSERT_TRUE(lookup.ok()) << lookup.error.toStdString();
    EXPECT_EQ(lookup.value->info.conversationId, conv);
    // An unknown code answers the server's message.
    EXPECT_EQ(runTask(createGroupInviteService(localConversations).loadInvite("nope")).error, "邀请已失效");
    // A code of just two dots fails as well, but with the general message instead of the one for
    // an unknown code.
    EXPECT_EQ(runTask(createGroupInviteService(localConversations).loadInvite("..")).error, "未知错误");
}

TEST_F(GroupInviteTest, RepliesThatAreNotObjectsOrLackTheIdAreFailures) {
    connectAs(me);
    // One reply is valid JSON but an array, the other is not JSON at all. Both must end in the
    // same format error, from the plain lookup and from loadInvite alike.
    script("GET", "/api/invite/group/list", "[1,2]", "application/json");
    script("GET", "/api/invite/group/text", "hello", "text/plain");
    for (const char* code : {"list", "text"}) {
        SCOPED_TRACE(code);
        const auto r = runTask(createGroupInviteService(localConversations).getGroupInviteInfo(code));
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, QString("服务器返回格式异常"));
        EXPECT_EQ(runTask(createGroupInviteService(localConversations).loadInvite(code)).error, "服务器返回格式异常");
    }
    // A reply that claims success but has an empty id is still a failure, and as it brings no
    // message of its own, the general one is used.
    script("POST", "/api/invite/generate-group-qr", R"({"success":true,"data":{"encryptedGroupId":""}})",
           "application/json");
    EXPECT_EQ(runTask(createGroupInviteService(localConversations).requireGroupQrId("g")).error, "生成失败");
    // Removes the earlier answer for the same path, so that the next script is the one that
    // replies.
    server->control().clearScripts();
    // success is a string here, not a boolean, so the reply counts as refused although an id is
    // present, and the server's own message is passed on.
    script("POST", "/api/invite/generate-group-qr",
           R"({"success":"true","message":"不行","data":{"encryptedGroupId":"x"}})", "application/json");
    EXPECT_EQ(runTask(createGroupInviteService(localConversations).requireGroupQrId("g")).error, "不行");
}

TEST_F(GroupInviteTest, TheLandingPageOffersTheChatOfAJoinedGroupAndOneApplicationOtherwise) {
    const QString conv = hub->createGroup("落地群", {me.userId});
    hub->mutableGroup(conv)->joinMode = 1;  // applications wait for approval
    hub->setInviteCode("code1", conv);
    connectAs(carol);

    // With the group in the local list the page offers to open the chat, and groupChatArgs() must
    // carry the id of that existing conversation.
    localGroups({{conv, 1, "落地群"}});
    GroupInviteLandingPageState joined(localConversations);
    joined.start("code1");
    ASSERT_TRUE(waitUntil([&] { return !joined.isLoading(); }));
    EXPECT_EQ(joined.buttonLabel(), "已在群聊中，发消息");
    EXPECT_EQ(joined.groupChatArgs().value("id").toString(), conv);
    EXPECT_EQ(joined.inviterLine(), "me 邀请你加入该群聊");

    localGroups({});
    GroupInviteLandingPageState page(localConversations);
    QStringList toasts;
    int closes = 0;
    QObject::connect(&page, &GroupInviteLandingPageState::toast, &page,
                     [&](const QString& k, const QString& t) { toasts.append(k + ":" + t); });
    QObject::connect(&page, &GroupInviteLandingPageState::applied, &page, [&] { ++closes; });
    page.start("code1");
    ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.buttonLabel(), "申请入群");
    page.apply();
    page.apply();  // while the first runs: nothing
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_EQ(toasts, QStringList{"success:申请已发送，等待管理员审核"});
    // Counted at the server, so it proves that the second apply() sent no request, not merely that
    // its toast was left out. The hub's single join request confirms it.
    EXPECT_EQ(
        server->control().receivedFor(server::LocalServer::kApiBasePath + QString("/api/invite/apply-via-qr")).size(),
        1);
    EXPECT_EQ(hub->joinRequests().size(), 1);

    // A failed lookup must also end the loading state; the page then shows the server's message
    // instead of waiting on.
    GroupInviteLandingPageState missing(localConversations);
    missing.start("gone");
    ASSERT_TRUE(waitUntil([&] { return !missing.isLoading(); }));
    EXPECT_EQ(missing.errorText(), "邀请已失效");
}

}  // namespace
}  // namespace qv
