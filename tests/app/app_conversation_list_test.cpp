#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "server_control.h"

#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::storedValue;

// The time column's rule: hours and minutes today, "昨天" for yesterday,
// else month/day without leading zeros.
QString expectedTimeLabel(qint64 ms) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).date();
    const QDate today = QDate::currentDate();
    if (day == today) return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
    if (day.addDays(1) == today) return QStringLiteral("昨天");
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

class AppConversationListTest : public test::DemoClientTest {
protected:
    void SetUp() override {
        DemoClientTest::SetUp();
        if (HasFatalFailure()) return;
        seedMore();
        logInAsDemo1();
    }
    // Further conversations of demo1 on the server before the login.
    virtual void seedMore() {}
    // How many conversations the list shows after the login.
    virtual int firstListCount() const { return 3; }
    void logInAsDemo1() {
        client = test::logIn(homePath, QStringLiteral("demo1"), firstListCount());
        ASSERT_FALSE(HasFailure());
        // The rows are laid out in the frame after the model has them.
        ASSERT_TRUE(test::waitUntil([&] { return !row(0, QStringLiteral("conversationId")).startsWith(u"error"); }));
    }
    QString row(int index, const QString& property) {
        return client->value(QStringLiteral("row conversationList %1 %2").arg(index).arg(property));
    }
    QStringList listedIds() {
        QStringList ids;
        const int count = client->value(QStringLiteral("prop conversationList count")).toInt();
        for (int i = 0; i < count; ++i) ids.append(row(i, QStringLiteral("conversationId")));
        return ids;
    }
    bool rowIs(int index, const QString& property, const QString& expected) {
        return test::waitUntil([&] { return row(index, property) == expected; }, 10000);
    }
    bool idsAre(const QStringList& expected) {
        return test::waitUntil([&] { return listedIds() == expected; }, 10000);
    }
    // Opens the row's context actions and picks one.
    void chooseAction(const QString& conversationId, const QString& action) {
        const int at = int(listedIds().indexOf(conversationId));
        ASSERT_GE(at, 0) << conversationId.toStdString();
        ASSERT_EQ(client->ask(QStringLiteral("clickrow conversationList %1 right").arg(at)), QStringLiteral("clicked"));
        ASSERT_EQ(client->ask(QStringLiteral("wait ") + action), QStringLiteral("found"));
        ASSERT_EQ(client->ask(QStringLiteral("click ") + action), QStringLiteral("clicked"));
    }
    bool toastSays(const QString& text) { return test::toastSays(*client, text); }
    QString stored(const QString& id, const char* column) { return storedValue(homePath, id, column); }
    bool storedIs(const QString& id, const char* column, const QString& expected) {
        return test::waitUntil([&] { return stored(id, column) == expected; }, 10000);
    }
};

TEST_F(AppConversationListTest, TheSeededListInOrderThenLiveMessagesMentionsRecallsAndOpening) {
    Client& c = *client;
    // Newest last message first, each with its preview, time and unread count.
    ASSERT_EQ(listedIds(), (QStringList{"grp_demo", d13, d12}));
    EXPECT_EQ(row(0, "title"), "演示群");
    // (The sender's name before a group's preview comes from the local
    // friends and members, which may not be stored yet.)
    EXPECT_TRUE(row(0, "preview").endsWith("今晚八点开会"));
    EXPECT_EQ(row(0, "unreadText"), "2");
    EXPECT_EQ(row(0, "timeLabel"), expectedTimeLabel(server.lastMessageTime("grp_demo")));
    EXPECT_EQ(row(1, "title"), "演示用户三");
    EXPECT_EQ(row(1, "preview"), "明天的会议改到下午三点");
    EXPECT_EQ(row(1, "unreadCount"), "1");
    EXPECT_EQ(row(1, "timeLabel"), expectedTimeLabel(server.lastMessageTime(d13)));
    EXPECT_EQ(row(2, "title"), "演示用户二");
    EXPECT_EQ(row(2, "preview"), "周末一起吃饭吗？");
    EXPECT_EQ(row(2, "unreadCount"), "1");
    EXPECT_EQ(c.ask("itemtype conversationList"), "type ListView");
    EXPECT_EQ(c.ask("find globalSearchButton"), "found");

    // Kept as artefacts: the list wide (split with the detail pane) and narrow.
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(c.ask("wait conversationTile_grp_demo"), "found");
    EXPECT_EQ(c.ask("grab " + artefacts + "/app_chat_list_1200x800.png"), "grabbed");
    EXPECT_EQ(c.ask("resize 500 800"), "resized");
    EXPECT_EQ(c.ask("wait mobileHomeLayout"), "found");
    EXPECT_EQ(c.ask("wait conversationList"), "found");
    // The narrow layout builds its own page, whose list loads from the store.
    EXPECT_TRUE(test::waitUntil([&] { return c.value("prop conversationList count") == u"3"; }, 5000))
        << c.value("prop conversationList count").toStdString();
    EXPECT_EQ(c.ask("grab " + artefacts + "/app_chat_list_500x800.png"), "grabbed");
    EXPECT_EQ(c.ask("resize 1200 800"), "resized");
    ASSERT_EQ(c.ask("wait conversationList"), "found");

    // A message to a conversation that is not open: to the top, one more unread.
    server.say(d12, server.demo2, QStringLiteral("晚上见"));
    ASSERT_TRUE(idsAre({d12, "grp_demo", d13}));
    EXPECT_TRUE(rowIs(0, "unreadCount", "2"));
    EXPECT_EQ(row(0, "preview"), "晚上见");

    // A mention of everyone in the group shows the mention marker.
    EXPECT_EQ(row(1, "hasMention"), "false");
    server.say("grp_demo", server.demo3, QStringLiteral("@所有人 明早九点集合"), {{"mentions", QVariantList{"all"}}});
    ASSERT_TRUE(idsAre({"grp_demo", d12, d13}));
    EXPECT_TRUE(rowIs(0, "unreadCount", "3"));
    EXPECT_EQ(row(0, "hasMention"), "true");
    EXPECT_EQ(c.value("prop tileMention text"), "[有人@了你]");  // the only mention shown
    EXPECT_EQ(row(0, "preview"), "演示用户三: @所有人 明早九点集合");

    // A recall of d12's newest message: the preview is the store's recall text.
    const QVariantMap last = server.realtime.storedMessages(d12).last().toMap();
    server.realtime.pushEvent(server.demo1, {{"type", "message_recalled"},
                                             {"data", QVariantMap{{"conversationId", d12},
                                                                  {"messageId", last.value("id")},
                                                                  {"senderId", last.value("senderId")}}}});
    EXPECT_TRUE(rowIs(1, "preview", "[消息已撤回]"));

    // Opening d13 shows it in the detail pane and clears its unread count.
    ASSERT_EQ(c.ask("clickrow conversationList 2"), "clicked");
    ASSERT_EQ(c.ask("wait chatTitle"), "found");
    EXPECT_EQ(c.value("prop chatTitle text"), "演示用户三");
    EXPECT_TRUE(rowIs(2, "unreadCount", "0"));
    EXPECT_TRUE(storedIs(d13, "unread_count", "0"));

    // A message to the open conversation moves it up without a badge.
    server.say(d13, server.demo3, QStringLiteral("会议室在三楼"));
    ASSERT_TRUE(idsAre({d13, "grp_demo", d12}));
    EXPECT_TRUE(rowIs(0, "preview", "会议室在三楼"));
    EXPECT_EQ(row(0, "unreadCount"), "0");
    EXPECT_EQ(c.ask("grab " + artefacts + "/app_chat_list_1200x800_open.png"), "grabbed");
}

TEST_F(AppConversationListTest, PinAndMuteFromTheTileReachTheServerAndTheStoreARefusalRestoresTheItem) {
    Client& c = *client;
    ASSERT_EQ(listedIds(), (QStringList{"grp_demo", d13, d12}));
    ASSERT_TRUE(storedIs(d12, "pinned", "0"));

    chooseAction(d12, "actionPin");
    ASSERT_TRUE(idsAre({d12, "grp_demo", d13}));
    EXPECT_EQ(row(0, "pinned"), "true");
    EXPECT_TRUE(test::waitUntil([&] { return server.realtime.settingsOf(server.demo1, d12).pinned; }));
    EXPECT_TRUE(storedIs(d12, "pinned", "1"));

    // The server refuses the group's mute: the item goes back and says so.
    server.realtime.setRefusedSettings({"grp_demo"});
    chooseAction("grp_demo", "actionMute");
    EXPECT_TRUE(toastSays("设置免打扰失败，请重试"));
    EXPECT_TRUE(rowIs(1, "muted", "false"));
    EXPECT_EQ(listedIds(), (QStringList{d12, "grp_demo", d13}));
    EXPECT_FALSE(server.realtime.settingsOf(server.demo1, "grp_demo").muted);
    EXPECT_TRUE(storedIs("grp_demo", "muted", "0"));
    (void)c;
}

TEST_F(AppConversationListTest, DeleteRemovesTheRowAndAServerErrorPutsTheItemBackWhereItWas) {
    Client& c = *client;
    ASSERT_EQ(listedIds(), (QStringList{"grp_demo", d13, d12}));

    // A 500: the item comes back at its index, with the error toast.
    server::FaultRule refusal;
    refusal.pathPrefix = QStringLiteral("/appserver/api/conversation/");
    refusal.method = "DELETE";
    refusal.refuseStatus = 500;
    refusal.refuseMessage = QStringLiteral("内部错误");
    refusal.times = 1;
    server.http.control().addFault(refusal);
    chooseAction(d13, "actionDelete");
    ASSERT_EQ(c.ask("wait deleteConfirmButton"), "found");
    ASSERT_EQ(c.ask("click deleteConfirmButton"), "clicked");
    EXPECT_TRUE(toastSays("删除失败，请重试"));
    EXPECT_TRUE(idsAre({"grp_demo", d13, d12}));
    EXPECT_FALSE(stored(d13, "id").isEmpty());
    EXPECT_FALSE(server.realtime.settingsOf(server.demo1, d13).deleted);

    chooseAction(d13, "actionDelete");
    ASSERT_EQ(c.ask("wait deleteConfirmButton"), "found");
    ASSERT_EQ(c.ask("click deleteConfirmButton"), "clicked");
    EXPECT_TRUE(toastSays("已删除对话"));
    EXPECT_TRUE(idsAre({"grp_demo", d12}));
    EXPECT_TRUE(server.realtime.settingsOf(server.demo1, d13).deleted);
    EXPECT_TRUE(storedIs(d13, "id", ""));
}

// A long list: the login's full list brings the newest 100; scrolling to
// the end of the list asks for each older page, until the server has none.
class AppConversationPagingTest : public AppConversationListTest {
protected:
    static constexpr int kBulk = 130;
    void seedMore() override { server.realtime.seedBulkConversations(server.demo1, kBulk, 1); }
    int firstListCount() const override { return 100; }
};

TEST_F(AppConversationPagingTest, ScrollingToTheEndLoadsEachOlderPageUntilTheServerHasNoMore) {
    Client& c = *client;
    const int all = kBulk + 3;
    int shown = firstListCount();
    // Each scroll to the end brings one page of 20 (the last one shorter).
    while (shown < all) {
        ASSERT_TRUE(c.ask("scroll conversationList 1000000").startsWith("scrolled ")) << shown;
        ASSERT_TRUE(test::waitUntil([&] { return c.value("prop conversationList count").toInt() > shown; }, 10000))
            << "no older page after " << shown << ": contentY "
            << c.value("prop conversationList contentY").toStdString() << " contentHeight "
            << c.value("prop conversationList contentHeight").toStdString() << " height "
            << c.value("prop conversationList height").toStdString() << " loadMoreRow "
            << c.ask("find loadMoreRow").toStdString() << " requests " << [&] {
                   std::string out;
                   for (const auto& f : server.realtime.framesOfType(QStringLiteral("v3_conversation_list")))
                       out += QJsonDocument::fromVariant(f.event).toJson(QJsonDocument::Compact).toStdString() + " ";
                   return out;
               }();
        const int now = c.value("prop conversationList count").toInt();
        EXPECT_LE(now - shown, 20) << [&] {
            std::string out;
            for (const auto& f : server.realtime.framesOfType(QStringLiteral("v3_conversation_list")))
                out += QJsonDocument::fromVariant(f.event).toJson(QJsonDocument::Compact).toStdString() + " ";
            return out;
        }();
        shown = now;
    }
    EXPECT_EQ(shown, all);
    // The server has no more: the load-more row is gone.
    EXPECT_TRUE(c.waitForAnswer("find loadMoreRow", "missing"));
    const auto requests = server.realtime.framesOfType(QStringLiteral("v3_conversation_list"));
    int paged = 0;
    for (const auto& f : requests) paged += f.event.contains("beforeTimestamp") ? 1 : 0;
    EXPECT_EQ(paged, 2);  // 100 -> 120 -> 133
}

// Every probe command refuses what it cannot do, with the reason.
TEST(AppUiProbeTest, CommandsRefuseBadInputWithAnError) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Client c(QDir(home.path()).canonicalPath());
    ASSERT_TRUE(c.started);
    ASSERT_TRUE(c.waitFor(QStringLiteral("privacyConsentPage")));
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"", "error empty command"},
        {"fly away", "error unknown command fly"},
        {"find", "error usage: find <objectName> ..."},
        {"find a b", "error usage: find <objectName>"},
        {"click consentAgreeButton middle", "error usage: click <objectName> [left|right] [<x> <y>]"},
        {"click nothingOfThatName", "missing"},
        {"prop privacyConsentPage", "error usage: prop <objectName> <property>"},
        {"prop privacyConsentPage noSuchProperty", "error no property noSuchProperty"},
        {"prop nothingOfThatName width", "missing"},
        {"set privacyConsentPage hello", "error unknown command set"},
        {"itemtype", "error usage: itemtype <objectName> ..."},
        {"key privacyConsentPage NoSuchKey", "error unknown key NoSuchKey"},
        {"key privacyConsentPage", "error usage: key <objectName> <key>"},
        {"type privacyConsentPage", "error usage: type <objectName> <text>"},
        {"type privacyConsentPage abc", "no focus"},
        {"keystroke privacyConsentPage abc", "no focus"},
        {"commit privacyConsentPage 你好", "no focus"},
        {"scroll privacyConsentPage", "error usage: scroll <list> <pixels>"},
        {"scroll privacyConsentPage ten", "error usage: scroll <list> <pixels>"},
        {"scroll privacyConsentPage 10", "error privacyConsentPage is not a list"},
        {"row privacyConsentPage 0", "error usage: row <list> <index> <property>"},
        {"row privacyConsentPage -1 width", "error bad index -1"},
        {"row privacyConsentPage 0 width", "error privacyConsentPage is not a list"},
        {"clickrow privacyConsentPage x", "error bad index x"},
        {"clickrow privacyConsentPage 0 twice",
         "error usage: clickrow <list> <index> [left|right] [objectName in the row]"},
        {"clickrow privacyConsentPage 0 left a b",
         "error usage: clickrow <list> <index> [left|right] [objectName in the row]"},
        {"resize 10", "error usage: resize <width> <height>"},
        {"resize 0 10", "error size"},
        {"grab", "error usage: grab <path>"},
        {"frames now", "error usage: frames"},
        {"wait", "error usage: wait <objectName>"},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(c.ask(QString::fromUtf8(t.command)), QString::fromUtf8(t.answer)) << t.command;
    }
    // And answers what it can.
    EXPECT_EQ(c.ask("itemtype privacyConsentPage").left(5), "type ");
    EXPECT_EQ(c.value("prop privacyConsentPage visible"), "true");
    EXPECT_TRUE(c.ask("frames").startsWith("frames "));
    // A keystroke is answered once its frame is drawn, and that frame is
    // counted.
    ASSERT_EQ(c.ask("click consentAgreeButton"), "clicked");
    ASSERT_TRUE(c.waitFor(QStringLiteral("loginUsernameField")));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(c.ask("click loginUsernameField"), "clicked");
    c.ask("frames");
    EXPECT_EQ(c.ask("keystroke loginUsernameField/fieldInput d"), "typed");
    EXPECT_EQ(c.value("prop loginUsernameField text"), "d");
    EXPECT_GE(c.ask("frames").section(u' ', 1, 1).toInt(), 1);
    EXPECT_TRUE(c.quit());
}

}  // namespace
}  // namespace qv
