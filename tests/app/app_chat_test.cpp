#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "account_store.h"
#include "app_client.h"
#include "friend_bridge.h"
#include "friend_store.h"
#include "local_server.h"
#include "realtime_server.h"
#include "routes.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// Two built clients side by side on the local server's built-in port, one
// signed in as demo1, the other as demo2, chatting through the chat page.
class AppChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerOptions options;
        options.passwordIterations = 1;
        http = std::make_unique<server::LocalServer>(options);
        realtime = std::make_unique<server::RealtimeServer>(http->accounts());
        QString error;
        ASSERT_TRUE(http->start(&error)) << error.toStdString();
        ASSERT_TRUE(realtime->start(quint16(http->port() + 1), &error)) << error.toStdString();
        server::connectFriendsToRealtime(*http, *realtime);
        server::registerConversationRoutes(*http, *realtime);
        http->setRealtimeOrigin(QStringLiteral("http://127.0.0.1:%1").arg(realtime->port()));
        demo1 = http->accounts().findUser(QStringLiteral("demo1"))->id;
        demo2 = http->accounts().findUser(QStringLiteral("demo2"))->id;
        const qint64 demo3 = http->accounts().findUser(QStringLiteral("demo3"))->id;
        realtime->seedDemoConversations(demo1, demo2, demo3);
        d12 = server::privateConversationId(demo1, demo2);
        ASSERT_TRUE(home1.isValid() && home2.isValid());
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
    }
    void TearDown() override {
        for (auto* c : {one.get(), two.get()}) {
            if (c && c->process.state() == QProcess::Running) {
                EXPECT_TRUE(c->quit());
            }
        }
    }

    std::unique_ptr<Client> logIn(const QTemporaryDir& home, const QString& user) {
        auto c = std::make_unique<Client>(QDir(home.path()).canonicalPath());
        EXPECT_TRUE(c->started);
        EXPECT_TRUE(c->waitFor(QStringLiteral("privacyConsentPage")));
        EXPECT_EQ(c->ask(QStringLiteral("click consentAgreeButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(c->waitFor(QStringLiteral("loginPage")));
        EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        EXPECT_EQ(c->ask(QStringLiteral("set loginUsernameField ") + user), QStringLiteral("set"));
        EXPECT_EQ(c->ask(QStringLiteral("set loginPasswordField demo1234")), QStringLiteral("set"));
        EXPECT_EQ(c->ask(QStringLiteral("click agreementCheck")), QStringLiteral("clicked"));
        EXPECT_EQ(c->ask(QStringLiteral("click loginButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(c->waitFor(QStringLiteral("homeShell"))) << c->process.readAllStandardError().toStdString();
        EXPECT_EQ(c->ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
        EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop conversationList count"), QStringLiteral("value 3"), 15000));
        return c;
    }
    // The list's row of the conversation, -1 when it is not listed.
    static int rowOf(Client& c, const QString& conversationId) {
        const int count = c.value(QStringLiteral("prop conversationList count")).toInt();
        for (int i = 0; i < count; ++i) {
            if (c.value(QStringLiteral("row conversationList %1 conversationId").arg(i)) == conversationId) return i;
        }
        return -1;
    }
    static QString listValue(Client& c, const QString& conversationId, const QString& property) {
        const int at = rowOf(c, conversationId);
        return at < 0 ? QString() : c.value(QStringLiteral("row conversationList %1 %2").arg(at).arg(property));
    }
    static QString message(Client& c, int index, const QString& property) {
        return c.value(QStringLiteral("row messageList %1 %2").arg(index).arg(property));
    }
    static bool newestIs(Client& c, const QString& content, const QString& isMe) {
        return test::waitUntil([&] { return message(c, 0, "content") == content && message(c, 0, "isMe") == isMe; },
                               15000);
    }
    void openChat(Client& c) {
        // The list lays out its rows in the frame after the model has them.
        ASSERT_TRUE(test::waitUntil([&] { return rowOf(c, d12) >= 0; }));
        ASSERT_EQ(c.ask(QStringLiteral("clickrow conversationList %1").arg(rowOf(c, d12))), QStringLiteral("clicked"));
        ASSERT_EQ(c.ask(QStringLiteral("wait chatPage")), QStringLiteral("found"));
        ASSERT_EQ(c.ask(QStringLiteral("wait messageList")), QStringLiteral("found"));
    }
    void send(Client& c, const QString& text) {
        ASSERT_EQ(c.ask(QStringLiteral("type composerInput ") + text), QStringLiteral("typed"));
        ASSERT_EQ(c.value(QStringLiteral("prop composerInput text")), text);
        ASSERT_EQ(c.ask(QStringLiteral("key composerInput Return")), QStringLiteral("pressed"));
    }

    QTemporaryDir home1;
    QTemporaryDir home2;
    std::unique_ptr<server::LocalServer> http;
    std::unique_ptr<server::RealtimeServer> realtime;
    qint64 demo1 = 0;
    qint64 demo2 = 0;
    QString d12;
    QString artefacts;
    std::unique_ptr<Client> one;
    std::unique_ptr<Client> two;
};

TEST_F(AppChatTest, TwoClientsChatBothWaysInRealTime) {
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(b, d12) >= 0; }));
    const int unreadBefore = listValue(b, d12, "unreadCount").toInt();

    // demo1 opens the conversation with demo2: its history, newest at the
    // bottom, in the detail pane.
    openChat(a);
    ASSERT_TRUE(newestIs(a, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    EXPECT_EQ(a.value("prop chatTitle text"), listValue(a, d12, "title"));

    // "你好" and Enter: the input empties, the entry is the newest, and the
    // server's acknowledgement confirms it.
    send(a, QStringLiteral("你好"));
    ASSERT_TRUE(newestIs(a, QStringLiteral("你好"), QStringLiteral("true")));
    EXPECT_EQ(a.value(QStringLiteral("prop composerInput text")), QString());
    EXPECT_TRUE(test::waitUntil([&] { return message(a, 0, "sendStatus") != u"sending" && message(a, 0, "sendStatus") != u"failed"; }, 15000))
        << message(a, 0, "sendStatus").toStdString();
    EXPECT_EQ(realtime->storedMessages(d12).last().toMap().value("content").toString(), QStringLiteral("你好"));

    // demo2's list has it as the newest preview, one more unread.
    EXPECT_TRUE(test::waitUntil([&] { return listValue(b, d12, "preview") == u"你好"; }, 15000))
        << listValue(b, d12, "preview").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return listValue(b, d12, "unreadCount").toInt() == unreadBefore + 1; }))
        << listValue(b, d12, "unreadCount").toStdString();
    EXPECT_EQ(rowOf(b, d12), 0);

    // demo2 opens it, sees it, and answers.
    openChat(b);
    ASSERT_TRUE(newestIs(b, QStringLiteral("你好"), QStringLiteral("false")));
    EXPECT_TRUE(test::waitUntil([&] { return listValue(b, d12, "unreadCount") == u"0"; }));
    send(b, QStringLiteral("收到"));
    ASSERT_TRUE(newestIs(b, QStringLiteral("收到"), QStringLiteral("true")));

    // demo1 sees the answer come in below its own message, which demo2 has
    // read by now.
    ASSERT_TRUE(newestIs(a, QStringLiteral("收到"), QStringLiteral("false")));
    EXPECT_EQ(message(a, 1, "content"), QStringLiteral("你好"));
    EXPECT_TRUE(test::waitUntil([&] { return message(a, 1, "sendStatus") == u"read"; }, 15000))
        << message(a, 1, "sendStatus").toStdString();
    EXPECT_EQ(a.ask("grab " + artefacts + "/app_chat_demo1_1200x800.png"), "grabbed");
    EXPECT_EQ(b.ask("grab " + artefacts + "/app_chat_demo2_1200x800.png"), "grabbed");
}

}  // namespace
}  // namespace qv
