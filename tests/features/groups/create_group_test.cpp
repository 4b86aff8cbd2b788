/*
 * Drives CreateGroupPageState against the fixture's test server and checks which create_group
 * frames go out and what the user is told. A test builds the page and passes it to open(), which
 * supplies friends, records signals in toasts and created, and starts it; the test then types,
 * ticks and submits. Answers arrive later, so waitUntil stands before checks on frames or created
 * groups, while local refusals are checked at once.
 */
#include "features/groups/groups_fixture.h"

#include "features/groups/create_group_page_state.h"

namespace qv {
namespace {

using test::waitUntil;

class CreateGroupTest : public test::GroupsFixture {
protected:
    void open(CreateGroupPageState& page) {
        // The two friends use different keys, userId with displayName and id with name, so both
        // shapes must work.
        page.setFriends({QVariantMap{{"userId", id(bob)}, {"displayName", "Bob Li"}},
                         QVariantMap{{"id", id(carol)}, {"name", "卡罗尔"}}});
        // Connected before start() so that nothing emitted from there on is missed.
        QObject::connect(&page, &CreateGroupPageState::toast, &page,
                         [this](const QString& kind, const QString& text) { toasts.append(kind + ":" + text); });
        QObject::connect(&page, &CreateGroupPageState::groupCreated, &page,
                         [this](const QVariantMap& args) { created.append(args); });
        page.start();
    }
    QStringList toasts;
    QList<QVariantMap> created;
};

TEST_F(CreateGroupTest, ChecksComeFirstAndIdsGoInTickOrderWithHiddenOnesKept) {
    connectAs(me);
    CreateGroupPageState page(groups, transport);
    open(page);
    // Bob is ticked, so the blank name alone can cause the first warning.
    page.setGroupName("   ");
    page.toggle(id(bob));
    page.submit();
    // These 24 characters are cut to 20 as they are set, before any submit.
    page.setGroupName("一二三四五六七八九十一二三四五六七八九十多出来的");
    EXPECT_EQ(page.groupName().size(), 20);
    // The second toggle unticks Bob, leaving a valid name with no members.
    page.toggle(id(bob));
    page.submit();
    EXPECT_EQ(toasts, (QStringList{"warning:请输入群名称", "warning:请至少选择一个成员"}));

    page.toggle(id(carol));  // known by "id" only
    page.toggle(id(bob));
    // The query is trimmed and ignores case, so it finds "Bob Li". Carol is hidden but stays
    // ticked: the list label counts 1 visible friend, the button 2 ticked ones.
    page.setSearchQuery("  BOB ");
    EXPECT_EQ(page.visibleFriends().size(), 1);
    EXPECT_EQ(page.listLabel(), "选择成员 (1)");
    EXPECT_EQ(page.createLabel(), "创建 (2)");
    page.submit();
    ASSERT_TRUE(waitUntil([&] { return lastFrame("create_group").has_value(); }));
    // Carol was ticked first, so she leads here although Bob leads the friend list.
    EXPECT_EQ(lastFrame("create_group")->value("memberIds").toStringList(), (QStringList{id(carol), id(bob)}));
    ASSERT_TRUE(waitUntil([&] { return created.size() == 1; }));
    EXPECT_EQ(created[0].value("type"), 1);
    EXPECT_FALSE(created[0].value("id").toString().isEmpty());
    EXPECT_TRUE(toasts.contains("success:群聊创建成功"));
}

// A second press while the first is in flight sends nothing; the answer,
// or the time-out on the clock, frees the button.
TEST_F(CreateGroupTest, OneCreateIsInFlightUntilItsAnswerOrTheTimeOut) {
    connectAs(me);
    CreateGroupPageState page(groups, transport);
    open(page);
    page.setGroupName("派对");
    page.toggle(id(bob));
    // The server still records the frame but leaves it unanswered, which keeps the create in
    // flight.
    realtime->setIgnoredTypes({"create_group"});
    page.submit();
    page.submit();
    page.submit();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("create_group") == 1; }));
    EXPECT_TRUE(page.creating());
    // Of three presses the first was sent and the other two warned.
    EXPECT_EQ(toasts.count("warning:正在创建群聊，请稍候"), 2);

    clock.advance(CreateGroupPageState::kCreateTimeoutMs);
    EXPECT_FALSE(page.creating());
    EXPECT_TRUE(toasts.contains("error:创建群聊超时，请重试"));

    realtime->setIgnoredTypes({});
    page.submit();
    page.submit();
    ASSERT_TRUE(waitUntil([&] { return created.size() == 1; }));
    // Five presses gave two frames: the one that timed out and the one that was answered.
    EXPECT_EQ(framesOfType("create_group"), 2);
    // One group was made by the answered press.
    EXPECT_FALSE(page.creating());
}

// A refusal frees the page at once, in the server's words; the next press
// is sent.
TEST_F(CreateGroupTest, ARefusalFreesThePageAtOnceWithTheServersMessage) {
    connectAs(me);
    CreateGroupPageState page(groups, transport);
    open(page);
    page.setGroupName("派对");
    page.toggle(id(bob));
    realtime->setRefusal("create_group", {{"message", "创建群聊过于频繁"}});
    page.submit();
    ASSERT_TRUE(waitUntil([&] { return !page.creating(); }));
    EXPECT_EQ(toasts, QStringList{"error:创建群聊过于频繁"});
    EXPECT_TRUE(created.isEmpty());

    // An empty map lifts the refusal.
    realtime->setRefusal("create_group", {});
    page.submit();
    ASSERT_TRUE(waitUntil([&] { return created.size() == 1; }));
    EXPECT_EQ(framesOfType("create_group"), 2);
    EXPECT_FALSE(toasts.contains("warning:正在创建群聊，请稍候"));
    // A refusal of another command while one is in flight is not this page's.
    realtime->setIgnoredTypes({"create_group"});
    page.submit();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("create_group") == 3; }));
    // The requestType names another command, so the pending create stays pending.
    page.onServerError({{"type", "error"}, {"requestType", "group_update"}, {"message", "别的"}});
    EXPECT_TRUE(page.creating());
}

TEST_F(CreateGroupTest, NothingIsSentAndFailureIsSaidWhileDisconnected) {
    // The channel and the transport are both built on this unconnected client, replacing the
    // fixture's own channel.
    WsClient& client = signIn(me, false);
    groups = std::make_shared<ConnectionGroupChannel>(&client);
    CreateGroupPageState page(groups, std::make_shared<WsChatTransport>(client));
    open(page);
    page.setGroupName("离线群");
    page.toggle(id(bob));
    page.submit();
    // The failure is known inside submit(), so no wait is needed.
    EXPECT_EQ(toasts, QStringList{"error:网络未连接，创建群聊失败"});
    EXPECT_FALSE(page.creating());
    EXPECT_EQ(framesOfType("create_group"), 0);
}

}  // namespace
}  // namespace qv
