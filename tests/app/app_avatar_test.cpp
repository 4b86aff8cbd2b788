#include <gtest/gtest.h>

#include <QDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using qv::test::Client;

// The demo accounts' pictures come from the local server itself; the built
// client, signed in as demo1, draws them where a user's avatar is shown.
class AppAvatarTest : public qv::test::DemoClientTest {
protected:
    QString pictureOf(const QString& username) const {
        return server.http.origin() + QStringLiteral("/oss/avatars/") + username + QStringLiteral(".png");
    }
    // Whether the avatar image under the item path has loaded the picture
    // (Image.Ready is 1); a failure says what it shows instead.
    ::testing::AssertionResult showsPicture(const QString& path, const QString& url) {
        Client& c = *client;
        const QString image = path + QStringLiteral("/networkAvatarImage");
        const bool ready = qv::test::waitUntil([&] { return c.value("prop " + image + " status") == u"1"; }, 10000);
        const QString loaded = c.value("prop " + image + " loadedUrl");
        if (ready && loaded == url) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << path.toStdString() << ": status " << c.value("prop " + image + " status").toStdString() << ", url "
               << loaded.toStdString();
    }
};

TEST_F(AppAvatarTest, TheServersPicturesShowInTheTilesTheRailAndTheChatRows) {
    client = qv::test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    ASSERT_EQ(c.ask("wait conversationTile_" + d12), "found");
    EXPECT_TRUE(showsPicture("conversationTile_" + d12, pictureOf("demo2")));
    EXPECT_TRUE(showsPicture("conversationTile_" + d13, pictureOf("demo3")));
    // The user's own, on the rail of the wide layout.
    EXPECT_TRUE(showsPicture("railAvatar", pictureOf("demo1")));

    qv::test::openChat(c, d12);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(c.ask("wait peerAvatar"), "found");
    EXPECT_TRUE(showsPicture("messageList/peerAvatar", pictureOf("demo2")));
    // Kept as an artefact: the pictures in the list, the rail and the chat.
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    QDir().mkpath(artefacts);
    EXPECT_EQ(c.ask("grab " + artefacts + "/app_demo_avatars_1200x800.png"), "grabbed");
}

}  // namespace
}  // namespace qv
