#include <gtest/gtest.h>

#include "app_fixture.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// What the pages of the built client show when the local server refuses a
// request: the server's refusal text here is English ("refused by fault
// switch"), a developer's words, so the user sees the status in the
// interface's language and the words stay in the log.
class AppErrorTextTest : public test::DemoClientTest {
protected:
    void refuse(const QString& apiPath) {
        server::FaultRule rule;
        rule.pathPrefix = QStringLiteral("/appserver") + apiPath;
        rule.refuseStatus = 500;
        server.http.control().addFault(rule);
    }
};

TEST_F(AppErrorTextTest, ALoginRefusedWithAnEnglishMessageShowsTheServerErrorText) {
    refuse(QStringLiteral("/api/auth/login"));
    client = test::openLoginPage(homePath);
    test::submitLogin(*client, QStringLiteral("demo1"));
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("prop loginErrorText text"), QStringLiteral("value 服务器错误 500")));
    EXPECT_TRUE(client->logSays(QStringLiteral("refused by fault switch")));
}

// The friend requests' list comes through the friend facade, which wraps a
// failure as "Unknown Error: Exception: ..."; the toast shows only the
// status text.
TEST_F(AppErrorTextTest, AFailingFriendRequestListShowsTheServerErrorToast) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    refuse(QStringLiteral("/api/friend/requests"));
    ASSERT_EQ(client->ask(QStringLiteral("click railTab1")), QStringLiteral("clicked"));
    ASSERT_EQ(client->ask(QStringLiteral("wait newFriendsEntry")), QStringLiteral("found"));
    ASSERT_EQ(client->ask(QStringLiteral("click newFriendsEntry")), QStringLiteral("clicked"));
    ASSERT_EQ(client->ask(QStringLiteral("wait friendRequestsPage")), QStringLiteral("found"));
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("服务器错误 500")));
    EXPECT_TRUE(client->logSays(QStringLiteral("refused by fault switch")));
}

}  // namespace
}  // namespace qv
