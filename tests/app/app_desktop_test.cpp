#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/fake_notification_bus.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;
using test::newestIs;
using test::send;

// The built client on the desktop: a session bus of the test's own carries
// its notifications to a notification service that records them and plays
// the user's clicks.
class AppDesktopTest : public test::AppTwoClientsTest {
protected:
    void SetUp() override {
        AppTwoClientsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        QString error;
        ASSERT_TRUE(notifications.start(&error, serviceAtStart)) << error.toStdString();
        // The clients started below inherit it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", notifications.address().toUtf8());
        d13 = server::privateConversationId(server.demo1, server.demo3);
    }
    void TearDown() override {
        AppTwoClientsTest::TearDown();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The window's close button; with the choice remembered it goes to the
    // tray at once, else through the close dialog ("最小化到托盘", with
    // "记住我的选择" ticked). Without a tray (as here) the window is
    // minimised instead.
    void closeToTray(Client& c, bool dialogExpected) {
        ASSERT_EQ(c.ask("click titleBarClose"), "clicked");
        if (dialogExpected) {
            ASSERT_EQ(c.ask("wait closeDialogMinimize"), "found");
            ASSERT_EQ(c.ask("click closeDialogRemember"), "clicked");
            ASSERT_EQ(c.ask("click closeDialogMinimize"), "clicked");
        }
        ASSERT_TRUE(minimised(c)) << c.ask("window").toStdString();
    }
    static bool minimised(Client& c) {
        return test::waitUntil([&] { return c.ask("window").startsWith(u"window visible minimized"); });
    }
    // Waits for the toast count to reach n; the newest toast.
    test::FakeNotificationBus::Toast toastNumber(qsizetype n) {
        EXPECT_TRUE(test::waitUntil([&] { return notifications.toasts.size() >= n; }, 15000));
        EXPECT_EQ(notifications.toasts.size(), n);
        return notifications.toasts.value(n - 1);
    }
    int rowWith(Client& c, const QString& content) {
        const int count = c.value("prop messageList count").toInt();
        for (int i = 0; i < count; ++i) {
            if (message(c, i, "content") == content) return i;
        }
        return -1;
    }

    test::FakeNotificationBus notifications;
    // Whether the notification service is on the bus before the clients
    // start.
    bool serviceAtStart = true;
    QString d13;
};

// The session's notification service comes only after the client has
// started (a desktop still coming up).
class AppDesktopLateServiceTest : public AppDesktopTest {
protected:
    void SetUp() override {
        serviceAtStart = false;
        AppDesktopTest::SetUp();
    }
};

TEST_F(AppDesktopLateServiceTest, TheClientNotifiesOnceTheNotificationServiceAppears) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    ASSERT_TRUE(a.logSays(QStringLiteral("[DesktopNotification] 初始化失败，跳过桌面通知功能")));
    EXPECT_EQ(notifications.capabilityQueries, 0);

    QString error;
    ASSERT_TRUE(notifications.takeServiceName(&error)) << error.toStdString();
    // The client takes up the service by itself, without a restart.
    ASSERT_TRUE(test::waitUntil([&] { return notifications.capabilityQueries > 0; }, 15000));
    test::openChat(a, d13);
    closeToTray(a, true);
    ASSERT_FALSE(HasFailure());
    server.say(d12, server.demo2, QStringLiteral("通知服务来了以后"));
    EXPECT_EQ(toastNumber(1).body, QStringLiteral("通知服务来了以后"));
    EXPECT_EQ(notifications.capabilityQueries, 1);
}

TEST_F(AppDesktopTest, AClickedNotificationBringsTheWindowBackWithTheChatAndItsUnsentMessage) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    // The client has asked the notification service what it can show.
    ASSERT_TRUE(test::waitUntil([&] { return notifications.capabilityQueries > 0; }, 15000));

    // An own message the server never answers: it waits in the outbox.
    test::openChat(a, d12);
    server.realtime.setIgnoredTypes({QStringLiteral("chat_message")});
    send(a, QStringLiteral("没有回音的消息"));
    ASSERT_TRUE(newestIs(a, QStringLiteral("没有回音的消息"), QStringLiteral("true")));

    // Another chat in front, then the window to the tray.
    test::openChat(a, d13);
    closeToTray(a, true);
    ASSERT_FALSE(HasFailure());

    const QVariantMap first = server.say(d12, server.demo2, QStringLiteral("在吗？"));
    const auto toast = toastNumber(1);
    EXPECT_EQ(toast.appName, QStringLiteral("Quorvane"));
    EXPECT_EQ(toast.title, first.value("senderName").toString());
    EXPECT_EQ(toast.body, QStringLiteral("在吗？"));

    // The click: the window is back in front, with demo2's chat open.
    notifications.click(toast.id);
    ASSERT_TRUE(a.waitForAnswer("window", "window visible normal active", 15000)) << a.ask("window").toStdString();
    ASSERT_TRUE(
        test::waitUntil([&] { return a.value("prop chatTitle text") == first.value("senderName").toString(); }, 15000))
        << a.value("prop chatTitle text").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return rowWith(a, QStringLiteral("在吗？")) >= 0; }, 15000));
    // The server's recent page does not have the own unsent message; the
    // chat shows it all the same.
    const int waiting = rowWith(a, QStringLiteral("没有回音的消息"));
    ASSERT_GE(waiting, 0);
    EXPECT_TRUE(message(a, waiting, "sendStatus") == u"sending" || message(a, waiting, "sendStatus") == u"failed")
        << message(a, waiting, "sendStatus").toStdString();

    // Back in the tray with this chat open, demo2's next message still
    // reaches the user (the remembered choice skips the dialog).
    closeToTray(a, false);
    ASSERT_FALSE(HasFailure());
    server.say(d12, server.demo2, QStringLiteral("还在吗？"));
    EXPECT_EQ(toastNumber(2).body, QStringLiteral("还在吗？"));
}

TEST_F(AppDesktopTest, TheOtherClientSeesThePeerTyping) {
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    test::openChat(b, d12);
    // demo2 runs but types nothing yet: the header says 在线, not 输入中.
    EXPECT_TRUE(a.waitForAnswer("prop chatSubtitleText text", "value 在线"))
        << a.ask("prop chatSubtitleText text").toStdString();

    ASSERT_EQ(b.ask("click composerInput"), "clicked");
    ASSERT_EQ(b.ask("commit composerInput 我正在输入"), "committed");
    EXPECT_TRUE(a.waitForAnswer("prop chatSubtitleText text", "value 输入中", 15000))
        << a.ask("prop chatSubtitleText text").toStdString();
    const auto typing = server.realtime.framesOfType(QStringLiteral("typing_status"));
    ASSERT_FALSE(typing.isEmpty());
    EXPECT_EQ(typing.first().userId, server.demo2);
    EXPECT_EQ(typing.first().event.value("conversationId").toString(), d12);

    // Sending it prints no trace of the message on the console.
    b.process.readAllStandardError();
    ASSERT_EQ(b.ask("click composerInput"), "clicked");
    ASSERT_EQ(b.ask("key composerInput Return"), "pressed");
    ASSERT_TRUE(newestIs(a, QStringLiteral("我正在输入"), QStringLiteral("false")));
    ASSERT_TRUE(test::waitUntil([&] { return message(b, 0, "sendStatus") != u"sending"; }, 15000));
    const QString console = QString::fromUtf8(b.process.readAllStandardError());
    EXPECT_FALSE(console.contains(QStringLiteral("[GHOST]"))) << console.toStdString();
}

TEST_F(AppDesktopTest, MenusAndDialogsAreDrawnInTheProjectsLook) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    ASSERT_EQ(a.ask("click railAvatar"), "clicked");
    ASSERT_EQ(a.ask("wait accountMenuSwitch"), "found");
    EXPECT_EQ(a.ask("grab " + artefacts + "/app_desktop_menu.png"), "grabbed");
    // A press outside closes it.
    ASSERT_EQ(a.ask("click titleBarDragArea"), "clicked");
    ASSERT_TRUE(a.waitForAnswer("find accountMenuSwitch", "missing"));

    ASSERT_EQ(a.ask("click titleBarClose"), "clicked");
    ASSERT_EQ(a.ask("wait closeDialogMinimize"), "found");
    EXPECT_EQ(a.ask("grab " + artefacts + "/app_desktop_close_dialog.png"), "grabbed");
    ASSERT_EQ(a.ask("click closeDialogCloseIcon"), "clicked");
    // Closed without a choice: to the tray all the same.
    ASSERT_TRUE(minimised(a)) << a.ask("window").toStdString();
}

}  // namespace
}  // namespace qv
