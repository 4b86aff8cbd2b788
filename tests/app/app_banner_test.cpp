#include <gtest/gtest.h>

#include "app_fixture.h"

namespace qv::test {
namespace {

// A message to a conversation that is not open shows the in-app banner over
// the home shell: in the first run, right after the consent, and in a later
// run, whose root view is another.
TEST_F(DemoClientTest, AMessageToAConversationNotOpenShowsTheBannerOnTheHomeShell) {
    const QString texts[] = {QStringLiteral("第一次运行的横幅"), QStringLiteral("再次运行的横幅")};
    qsizetype runs = 0;
    for (const QString& text : texts) {
        ++runs;
        SCOPED_TRACE(text.toStdString());
        client = test::logIn(homePath, QStringLiteral("demo1"));
        ASSERT_FALSE(HasFailure());
        // Pushed once the client's socket is there to take it.
        ASSERT_TRUE(test::waitUntil([&] { return server.realtime.isOnline(server.demo1); }));
        server.say(d13, server.demo3, text);
        ASSERT_TRUE(client->waitFor(QStringLiteral("inAppBannerCard")));
        EXPECT_TRUE(client->waitForAnswer(QStringLiteral("seen inAppBannerText"), QStringLiteral("seen ") + text));
        // One socket a run: the node list coming in after the sign-in names
        // the address the client already uses, and cuts nothing.
        EXPECT_EQ(server.realtime.connectionsOf(server.demo1).size(), runs);
        ASSERT_TRUE(client->quit());
        // The next run's push must not go to this run's closing socket.
        ASSERT_TRUE(test::waitUntil([&] { return !server.realtime.isOnline(server.demo1); }));
    }
}

}  // namespace
}  // namespace qv::test
