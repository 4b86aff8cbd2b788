#include <gtest/gtest.h>

#include "app_fixture.h"

namespace qv {
namespace {

// The maintenance pages of the built client: the hidden debug entry that
// seven quick taps on "我" bring up in a narrow window, and the run log it
// opens.
class AppMaintenanceTest : public test::DemoClientTest {
protected:
    bool settled() { return client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")); }
    bool gone(const QString& name) {
        return test::waitUntil([&] { return client->ask(QStringLiteral("find ") + name) == u"missing"; });
    }
};

TEST_F(AppMaintenanceTest, SevenTapsOnMeShowTheDebugEntryWhichOpensTheRunLog) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(client->ask(QStringLiteral("resize 500 800")), QStringLiteral("resized"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("bottomTab3")));
    EXPECT_EQ(client->ask(QStringLiteral("find debugEntryButton")), QStringLiteral("missing"));

    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(client->ask(QStringLiteral("click bottomTab3")), QStringLiteral("clicked"));
    }
    ASSERT_TRUE(client->waitFor(QStringLiteral("debugEntryButton")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("meTab")));

    ASSERT_EQ(client->ask(QStringLiteral("click debugEntryButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("runLogPage")));
    ASSERT_TRUE(settled());
    // The client's own start-up lines are there; a filter narrows them.
    EXPECT_TRUE(test::waitUntil([&] {
        return client->value(QStringLiteral("prop runLogCount text")).section(QLatin1Char(' '), 0, 0).toInt() > 0;
    }));
    ASSERT_EQ(client->ask(QStringLiteral("set runLogFilter [NodeService]")), QStringLiteral("set"));
    const QString filtered = client->value(QStringLiteral("prop runLogCount text"));
    EXPECT_TRUE(filtered.endsWith(QStringLiteral(" 条日志 (已过滤)"))) << filtered.toStdString();
    const int shown = filtered.section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(client->value(QStringLiteral("row runLogList 0 lineText")).left(13), QStringLiteral("[NodeService]"));

    ASSERT_EQ(client->ask(QStringLiteral("click runLogCopy")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("已复制 %1 条日志").arg(shown)));

    // The environment sheet: production, and the local server's node.
    ASSERT_EQ(client->ask(QStringLiteral("click runLogEnvButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("runLogEnvSheet")));
    EXPECT_TRUE(client->value(QStringLiteral("prop runLogEnvTitle text")).startsWith(QStringLiteral("当前:生产 · ")));
    ASSERT_EQ(client->ask(QStringLiteral("click runLogEnvCancel")), QStringLiteral("clicked"));
    EXPECT_TRUE(gone(QStringLiteral("runLogEnvSheet")));

    ASSERT_EQ(client->ask(QStringLiteral("click runLogClear")), QStringLiteral("clicked"));
    EXPECT_TRUE(client->waitFor(QStringLiteral("runLogEmpty")));

    // Escape leaves it as its back control does (the copy toast may still
    // lie over the header).
    ASSERT_EQ(client->ask(QStringLiteral("key runLogPage Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(gone(QStringLiteral("runLogPage"))) << client->ask(QStringLiteral("prop appNavigator depth")).toStdString();
    EXPECT_EQ(client->ask(QStringLiteral("find debugEntryButton")), QStringLiteral("found"));

    // Seven more taps turn it off again.
    ASSERT_TRUE(settled());
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(client->ask(QStringLiteral("click bottomTab3")), QStringLiteral("clicked"));
    }
    EXPECT_TRUE(gone(QStringLiteral("debugEntryButton")));
}

// The login page's "网络设置": the node page with the local server's node,
// measured.
TEST_F(AppMaintenanceTest, TheLoginPageOpensTheNodePage) {
    client = test::openLoginPage(homePath);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(client->ask(QStringLiteral("click networkSettingsButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkSettingsPage")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkNode0"), 20000));
    EXPECT_TRUE(client->waitForAnswer(QStringLiteral("prop networkCurrentMode text"), QStringLiteral("value 自动选择")));
    EXPECT_TRUE(test::waitUntil([&] {
        return client->value(QStringLiteral("prop networkLatency0 text")).endsWith(QStringLiteral("ms"));
    }, 20000));
    ASSERT_EQ(client->ask(QStringLiteral("key networkSettingsPage Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(gone(QStringLiteral("networkSettingsPage")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("loginPage")));
}

}  // namespace
}  // namespace qv
