// The message tab through the built client: what the tiles say for each
// kind of last message and each age of it, groups the user no longer
// belongs to leaving the list, the wide layout's switching between chats,
// and a group chat opening with the settings its conversation carries.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>

#include "app_fixture.h"
#include "group_hub.h"

#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

QString json(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

class AppConversationEventsTest : public test::DemoClientTest {
protected:
    void SetUp() override {
        DemoClientTest::SetUp();
        if (HasFatalFailure()) return;
        // Groups of the server's group side, owned by demo2; demo1 is a
        // plain member of each.
        hub = std::make_unique<server::GroupHub>(server.http.accounts(), server.realtime);
        quitGroup = hub->createGroup(QStringLiteral("退出测试群"), {server.demo2, server.demo1, server.demo3});
        kickGroup = hub->createGroup(QStringLiteral("移出测试群"), {server.demo2, server.demo1, server.demo3});
        disbandGroup = hub->createGroup(QStringLiteral("解散测试群"), {server.demo2, server.demo1, server.demo3});
        for (const QString& g : {quitGroup, kickGroup, disbandGroup}) {
            server.realtime.appendMessage(g, server.demo2, QStringLiteral("欢迎入群"));
        }
        client = test::logIn(homePath, QStringLiteral("demo1"), 6);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(test::waitUntil([&] { return test::rowOf(*client, d12) >= 0; }));
    }
    bool listedIs(const QString& id, const QString& property, const QString& expected) {
        return test::waitUntil([&] { return test::listValue(*client, id, property) == expected; }, 10000);
    }
    bool unlisted(const QString& id) {
        return test::waitUntil([&] { return test::rowOf(*client, id) < 0; }, 10000);
    }
    // A command of another member, as the server's group side takes it.
    void groupCommand(qint64 user, const QVariantMap& command) { ASSERT_TRUE(hub->handle(user, command)); }

    std::unique_ptr<server::GroupHub> hub;
    QString quitGroup;
    QString kickGroup;
    QString disbandGroup;
};

TEST_F(AppConversationEventsTest, TilesPreviewEachKindOfLastMessage) {
    const QString markdown = QStringLiteral(
        "**本周进度**\n- 会话列表的预览与时间\n- 退群后会话离开列表\n- 宽屏切换会话不再重读整个列表与存储");
    const struct {
        int contentType;
        QString content;
        const char* preview;
    } cases[] = {
        {17, markdown,
         "[Markdown] **本周进度** - 会话列表的预览与时间 - 退群后会话离开列表 - 宽屏切换会话不再重读整个列表..."},
        {17, QStringLiteral("*短*"), "[Markdown] *短*"},
        {8, json({{"url", "https://cdn.example/s/1.gif"}}), "[表情]"},
        {8, json({{"type", "dice"}, {"value", 4}}), "[骰子]"},
        {5, json({{"callType", 1}, {"duration", 62}, {"reason", "completed"}}), "[视频通话]"},
        {5, json({{"callType", 2}, {"reason", "rejected"}}), "[语音通话]"},
        {13, json({{"name", "王五"}, {"userId", "77"}}), "[个人名片] 王五"},
        {14, json({{"name", "技术交流群"}, {"isGroup", true}}), "[群聊名片] 技术交流群"},
        {11, json({{"redPacketId", "rp1"}, {"greeting", "恭喜发财"}}), "[红包] 恭喜发财"},
        {10, json({{"transferId", "t1"}, {"amount", 30}, {"receiverName", "演示用户三"}}),
         "[转账] 转账给演示用户三 30 积分"},
        {1, QString(), "暂无消息"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.preview);
        server.say(d13, server.demo3, k.content, {{"contentType", k.contentType}, {"content", k.content}});
        EXPECT_TRUE(listedIs(d13, "preview", QString::fromUtf8(k.preview)))
            << test::listValue(*client, d13, "preview").toStdString();
    }

    // In a group the sender comes first; kept as an artefact.
    server.say("grp_demo", server.demo2, markdown, {{"contentType", 17}, {"content", markdown}});
    EXPECT_TRUE(listedIs("grp_demo", "preview",
                         "演示用户二: [Markdown] **本周进度** - 会话列表的预览与时间 - 退群后会话离开列表 - "
                         "宽屏切换会话不再重读整个列表..."));
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(client->ask("wait conversationTile_grp_demo"), "found");
    EXPECT_EQ(client->value("prop conversationTile_grp_demo preview"),
              "演示用户二: [Markdown] **本周进度** - 会话列表的预览与时间 - 退群后会话离开列表 - "
              "宽屏切换会话不再重读整个列表...");
    EXPECT_EQ(client->ask("grab " + artefacts + "/app_chat_list_markdown_preview.png"), "grabbed");
}

TEST_F(AppConversationEventsTest, TileTimesAreTheClockTodayYesterdayAndElseMonthAndDay) {
    const QDate today = QDate::currentDate();
    const auto at = [](QDate day, int h, int m) { return QDateTime(day, QTime(h, m)).toMSecsSinceEpoch(); };
    const auto monthDay = [](QDate day) { return QStringLiteral("%1/%2").arg(day.month()).arg(day.day()); };
    const QDate lastYear(today.year() - 1, 3, 5);
    const struct {
        qint64 createdAt;
        QString label;
    } cases[] = {
        {at(today, 0, 1), QStringLiteral("00:01")},
        {at(today.addDays(-1), 23, 59), QStringLiteral("昨天")},
        {at(today.addDays(-2), 12, 0), monthDay(today.addDays(-2))},
        {at(lastYear, 8, 30), QStringLiteral("3/5")},  // no year
        {at(today.addDays(1), 9, 0), monthDay(today.addDays(1))},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label.toStdString());
        server.say(d12, server.demo2, QStringLiteral("时间 ") + k.label, {{"createdAt", k.createdAt}});
        EXPECT_TRUE(listedIs(d12, "timeLabel", k.label)) << test::listValue(*client, d12, "timeLabel").toStdString();
        EXPECT_EQ(test::listValue(*client, d12, "preview"), QStringLiteral("时间 ") + k.label);
    }
}

TEST_F(AppConversationEventsTest, GroupsTheUserQuitWasRemovedFromOrThatWereDisbandedLeaveTheList) {
    Client& c = *client;
    for (const QString& g : {quitGroup, kickGroup, disbandGroup}) ASSERT_GE(test::rowOf(c, g), 0) << g.toStdString();

    // Quitting from the group's page: the server answers with the group's
    // id at the top level of its event.
    test::openChat(c, quitGroup);
    ASSERT_EQ(c.ask("click chatDetailsButton"), "clicked");
    ASSERT_EQ(c.ask("wait leaveButton"), "found");
    ASSERT_TRUE(c.waitForAnswer("prop leaveButton text", "value 退出群聊"));
    // The button sits below the page's fold: scrolled to, then clicked.
    ASSERT_TRUE(c.ask("scroll groupInfoScroll 5000").startsWith("scrolled"));
    ASSERT_EQ(c.ask("click leaveButton"), "clicked");
    ASSERT_EQ(c.ask("wait groupLeaveOk"), "found");
    ASSERT_EQ(c.ask("click groupLeaveOk"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return !hub->group(quitGroup)->members.contains(server.demo1); }));
    EXPECT_TRUE(unlisted(quitGroup));
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(homePath, quitGroup, "id").isEmpty(); }));

    // Removed by the owner.
    groupCommand(server.demo2,
                 {{"type", "group_kick"}, {"conversationId", kickGroup}, {"targetId", QString::number(server.demo1)}});
    EXPECT_TRUE(unlisted(kickGroup));
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(homePath, kickGroup, "id").isEmpty(); }));

    // Disbanded by the owner.
    groupCommand(server.demo2, {{"type", "group_disband"}, {"conversationId", disbandGroup}});
    EXPECT_TRUE(unlisted(disbandGroup));
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(homePath, disbandGroup, "id").isEmpty(); }));

    // The others stay, and a new list from the server does not bring the
    // three back.
    ASSERT_EQ(c.ask("resize 500 800"), "resized");
    ASSERT_EQ(c.ask("wait mobileHomeLayout"), "found");
    EXPECT_TRUE(c.waitForAnswer("prop conversationList count", "value 3"));
    for (const QString& g : {quitGroup, kickGroup, disbandGroup}) EXPECT_LT(test::rowOf(c, g), 0) << g.toStdString();
}

TEST_F(AppConversationEventsTest, SwitchingChatsInTheWideLayoutDoesNotReadTheWholeListAgain) {
    Client& c = *client;
    test::openChat(c, d12);
    const QString before = c.value("prop chatListPage localReads");
    ASSERT_FALSE(before.isEmpty());
    for (const QString& id : {d13, QStringLiteral("grp_demo"), d12, d13}) {
        SCOPED_TRACE(id.toStdString());
        test::openChat(c, id);
        ASSERT_TRUE(test::waitUntil([&] { return test::listValue(c, id, "unreadCount") == u"0"; }));
    }
    // A message after the switches: once the list shows it, any reload the
    // switches started has run as well.
    server.say(d12, server.demo2, QStringLiteral("切换之后"));
    ASSERT_TRUE(listedIs(d12, "preview", QStringLiteral("切换之后")));
    EXPECT_EQ(c.value("prop chatListPage localReads"), before);
}

TEST_F(AppConversationEventsTest, AGroupChatOpensWithTheSettingsItsStoredConversationCarries) {
    Client& c = *client;
    const QString g = kickGroup;
    groupCommand(server.demo2, {{"type", "group_set_mute_all"}, {"conversationId", g}, {"mute", true}});
    groupCommand(server.demo2,
                 {{"type", "group_set_announcement"}, {"conversationId", g}, {"content", "周五下午三点开会"}});
    ASSERT_TRUE(test::waitUntil([&] { return test::storedValue(homePath, g, "mute_all") == u"1"; }));
    ASSERT_TRUE(
        test::waitUntil([&] { return test::storedValue(homePath, g, "announcement").contains(u"周五下午三点开会"); }));
    // The server keeps the members' answer to itself: all the chat knows
    // at first is the stored conversation.
    server.realtime.setIgnoredTypes({"get_group_members"});
    test::openChat(c, g);
    EXPECT_TRUE(c.waitForAnswer("prop announcementText text", "value 周五下午三点开会"));
    EXPECT_EQ(c.ask("find groupAnnouncementBanner"), "found");
    EXPECT_TRUE(c.waitForAnswer("prop mutedInputText text", "value 🔕 全员禁言中，仅管理员可发言"));

    // Then the server's word: mute-all lifted, the input is back.
    groupCommand(server.demo2, {{"type", "group_set_mute_all"}, {"conversationId", g}, {"mute", false}});
    EXPECT_TRUE(c.waitForAnswer("find mutedInputBanner", "missing"));
    EXPECT_EQ(c.ask("find composerInput"), "found");
}

}  // namespace
}  // namespace qv
