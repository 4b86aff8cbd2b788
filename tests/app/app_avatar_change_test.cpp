#include <gtest/gtest.h>

#include <QImage>

#include "app_fixture.h"
#include "group_hub.h"
#include "media_store.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// A new avatar, as a user changes it in the built client: the picture is
// chosen in the file dialog, goes through the upload road into the local
// server's object storage, the account or the group takes its address and
// the views show the stored picture.
class AppAvatarChangeTest : public test::AppTwoClientsTest {
protected:
    void SetUp() override {
        AppTwoClientsTest::SetUp();
        groups = std::make_unique<server::GroupHub>(server.http.accounts(), server.realtime);
    }
    // A small picture of one colour in the home, as a user's file.
    QString picture(const QString& name, QRgb colour) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QDir(home1.path()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Taps the avatar, then picks the file in the dialog that opens.
    static void choose(Client& c, const QString& tapTarget, const QString& file) {
        ASSERT_EQ(c.ask(QStringLiteral("click ") + tapTarget), QStringLiteral("clicked"));
        ASSERT_TRUE(test::waitUntil([&] { return c.ask(QStringLiteral("choosefile ") + file) == u"chosen"; }));
    }
    // The local server's object storage holds the file's bytes under the
    // address it handed out.
    ::testing::AssertionResult holdsPicture(const QString& url, const QString& file) {
        const QString marker = QString::fromLatin1(server::MediaStore::kBucketPath);
        const qsizetype at = url.indexOf(marker);
        if (at < 0) return ::testing::AssertionFailure() << url.toStdString() << " is no object address";
        const QString path = url.mid(at + marker.size());
        const auto* stored =
            server.http.media().object(path.section(QLatin1Char('/'), 0, 0), path.section(QLatin1Char('/'), 1));
        QFile original(file);
        if (!stored || !original.open(QIODevice::ReadOnly) || original.readAll() != stored->first) {
            return ::testing::AssertionFailure() << url.toStdString() << " does not hold the picture";
        }
        return ::testing::AssertionSuccess();
    }
    static bool showsPicture(Client& c, const QString& avatarPath, const QString& url) {
        return c.waitForAnswer(QStringLiteral("prop ") + avatarPath + QStringLiteral(" avatarUrl"),
                               QStringLiteral("value ") + url, 15000) &&
               c.waitForAnswer(
                   QStringLiteral("prop ") + avatarPath + QStringLiteral("/networkAvatarImage showsPicture"),
                   QStringLiteral("value true"), 15000);
    }

    std::unique_ptr<server::GroupHub> groups;
};

TEST_F(AppAvatarChangeTest, TheOwnAndTheGroupAvatarAreUploadedStoredAndShown) {
    const QString gid = groups->createGroup(QStringLiteral("换头像群"), {server.demo1, server.demo2});
    one = test::logIn(QDir(home1.path()).canonicalPath(), QStringLiteral("demo1"), 4);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;

    // The own avatar, from the Me tab's profile editor.
    const QString mine = picture(QStringLiteral("me.png"), qRgb(200, 40, 40));
    ASSERT_EQ(a.ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait meGearButton")), QStringLiteral("found"));
    // The gear waits for the connection's user information.
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meAccountLine text"), QStringLiteral("value ID：demo1")));
    ASSERT_EQ(a.ask(QStringLiteral("click meGearButton")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait editProfileAvatar")), QStringLiteral("found"));
    choose(a, QStringLiteral("editProfileAvatar"), mine);
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("头像更新成功")));
    QString ownUrl;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            ownUrl = server.http.accounts().userById(server.demo1)->avatarUrl;
            return ownUrl.contains(QStringLiteral("/avatars/")) && !ownUrl.endsWith(QStringLiteral("/demo1.png"));
        },
        15000))
        << ownUrl.toStdString();
    EXPECT_TRUE(holdsPicture(ownUrl, mine));
    EXPECT_TRUE(showsPicture(a, QStringLiteral("editProfileAvatar"), ownUrl));
    // The Me tab's head follows the account's new information.
    EXPECT_TRUE(showsPicture(a, QStringLiteral("meAvatar/avatarView"), ownUrl));

    // The group's avatar, from the owner's group info page.
    const QString ours = picture(QStringLiteral("group.png"), qRgb(40, 40, 200));
    ASSERT_EQ(a.ask(QStringLiteral("click railTab0")), QStringLiteral("clicked"));
    // A group without messages shows the chat page without a message list.
    ASSERT_TRUE(test::waitUntil([&] { return test::rowOf(a, gid) >= 0; }));
    ASSERT_EQ(a.ask(QStringLiteral("clickrow conversationList %1").arg(test::rowOf(a, gid))),
              QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait chatPage")), QStringLiteral("found"));
    ASSERT_EQ(a.ask(QStringLiteral("click chatDetailsButton")), QStringLiteral("clicked"));
    ASSERT_EQ(a.ask(QStringLiteral("wait groupInfoRoutePage")), QStringLiteral("found"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop cameraBadge visible"), QStringLiteral("value true")));
    choose(a, QStringLiteral("avatarTapArea"), ours);
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("群头像已更新")));
    QString groupUrl;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            groupUrl = groups->group(gid)->avatarUrl;
            return !groupUrl.isEmpty();
        },
        15000));
    EXPECT_NE(groupUrl, ownUrl);
    EXPECT_TRUE(holdsPicture(groupUrl, ours));
    EXPECT_TRUE(showsPicture(a, QStringLiteral("groupAvatar/avatarView"), groupUrl));
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::storedValue(QDir(home1.path()).canonicalPath(), gid, "group_avatar") == groupUrl; }, 15000));
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_group_avatar_changed_1200x800.png")),
              QStringLiteral("grabbed"));
}

}  // namespace
}  // namespace qv
