#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::listValue;
using test::message;
using test::newestIs;
using test::rowOf;
using test::send;

// Two built clients side by side on the local server's built-in port, one
// signed in as demo1, the other as demo2, chatting through the chat page.
class AppChatTest : public test::AppTwoClientsTest {
protected:
    void openChat(Client& c) { test::openChat(c, d12); }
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
    EXPECT_TRUE(test::waitUntil(
        [&] { return message(a, 0, "sendStatus") != u"sending" && message(a, 0, "sendStatus") != u"failed"; }, 15000))
        << message(a, 0, "sendStatus").toStdString();
    EXPECT_EQ(server.realtime.storedMessages(d12).last().toMap().value("content").toString(), QStringLiteral("你好"));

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
