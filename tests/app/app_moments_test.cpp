#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>

#include "app_fixture.h"
#include "moment_store.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// Moments through two built clients: demo1 publishes a text with a
// picture from 发现 → 朋友圈, demo2 sees it, likes and comments, demo1
// sees both after a reload, and demo1's delete leaves demo2's open feed.
class AppMomentsTest : public test::AppTwoClientsTest {
protected:
    void grab(Client& c, const QString& name) {
        EXPECT_EQ(c.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/") + name + QStringLiteral(".png")),
                  QStringLiteral("grabbed"));
    }
    // Once the first card's entrance has played, so that the picture shows
    // the page as it stays rather than mid-fade.
    void grabList(Client& c, const QString& list, const QString& name) {
        EXPECT_TRUE(
            c.waitForAnswer(QStringLiteral("row ") + list + QStringLiteral(" 0 progress"), QStringLiteral("value 1")));
        grab(c, name);
    }
    static void openFeed(Client& c) {
        ASSERT_EQ(c.ask(QStringLiteral("click railTab2")), QStringLiteral("clicked"));
        ASSERT_EQ(c.ask(QStringLiteral("wait discoverMomentsCard")), QStringLiteral("found"));
        ASSERT_EQ(c.ask(QStringLiteral("click discoverMomentsCard")), QStringLiteral("clicked"));
        ASSERT_EQ(c.ask(QStringLiteral("wait momentsFeedPage")), QStringLiteral("found"));
    }
    QJsonArray timelineOf(qint64 user) {
        return server.http.moments().timeline(user, 0, 10).value(QStringLiteral("moments")).toArray();
    }
    // The first row's view map as the card shows it.
    QString firstRow(Client& c) { return c.value(QStringLiteral("row momentsFeedList 0 moment")); }
};

TEST_F(AppMomentsTest, APostWithAPictureIsSeenLikedCommentedAndDeletedAcrossClients) {
    const QString picture = QDir(home1.path()).filePath(QStringLiteral("sunrise.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(240, 160, 40));
    ASSERT_TRUE(image.save(picture));

    // demo1's client runs where no position service answers (as on a
    // machine without one): the system bus it would be reached over is
    // absent.
    const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-system-bus");
    one = logIn(home1, QStringLiteral("demo1"));
    if (systemBus.isEmpty()) {
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
    }
    ASSERT_FALSE(HasFailure());
    openFeed(*one);
    ASSERT_FALSE(HasFailure());

    // Publish: the dialog on the wide layout, one picture picked; the place
    // row says the service is off.
    ASSERT_EQ(one->ask(QStringLiteral("click momentsPublishButton")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait publishMomentPage")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click publishLocationRow")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*one, QStringLiteral("定位服务未开启")));
    ASSERT_TRUE(qv::test::enterText(*one, QStringLiteral("publishTextField"), QStringLiteral("清晨的第一缕阳光")));
    ASSERT_EQ(one->ask(QStringLiteral("click publishAddImage")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return one->ask(QStringLiteral("choosefile ") + picture) == u"chosen"; }));
    ASSERT_EQ(one->ask(QStringLiteral("wait publishImage0")), QStringLiteral("found"));
    grab(*one, QStringLiteral("app_moments_publish_dialog_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("click publishButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*one, QStringLiteral("发表成功")));
    ASSERT_TRUE(test::waitUntil([&] { return timelineOf(server.demo1).size() == 1; }, 15000));
    const QJsonObject posted = timelineOf(server.demo1).at(0).toObject();
    EXPECT_EQ(posted.value("content").toString(), QStringLiteral("清晨的第一缕阳光"));
    ASSERT_EQ(posted.value("medias").toArray().size(), 1);
    EXPECT_EQ(posted.value("visibilityType").toString(), QStringLiteral("PUBLIC"));
    EXPECT_TRUE(test::waitUntil([&] { return one->ask(QStringLiteral("find publishMomentPage")) == u"missing"; }));
    // The feed reloads after the post.
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1")));

    // demo2 opens its feed, sees the post, likes it and comments.
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    openFeed(*two);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1"), 15000));
    // The cover fills most of the first screen: the post lies below it.
    ASSERT_TRUE(two->ask(QStringLiteral("scroll momentsFeedList 400")).startsWith(QStringLiteral("scrolled")));
    EXPECT_TRUE(firstRow(*two).contains(QStringLiteral("清晨的第一缕阳光")));
    grabList(*two, QStringLiteral("momentsFeedList"), QStringLiteral("app_moments_feed_1200x800"));
    ASSERT_EQ(two->ask(QStringLiteral("clickrow momentsFeedList 0 left momentActionButton")),
              QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait momentLikeEntry")), QStringLiteral("found"));
    ASSERT_EQ(two->ask(QStringLiteral("click momentLikeEntry")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return timelineOf(server.demo1).at(0).toObject().value("likes").toArray().size() == 1; }));
    ASSERT_EQ(two->ask(QStringLiteral("clickrow momentsFeedList 0 left momentActionButton")),
              QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait momentCommentEntry")), QStringLiteral("found"));
    ASSERT_EQ(two->ask(QStringLiteral("click momentCommentEntry")), QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait momentCommentField")), QStringLiteral("found"));
    ASSERT_TRUE(qv::test::enterText(*two, QStringLiteral("momentCommentField"), QStringLiteral("真好看")));
    ASSERT_EQ(two->ask(QStringLiteral("click momentCommentSend")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] {
        const QJsonArray comments = timelineOf(server.demo1).at(0).toObject().value("comments").toArray();
        return comments.size() == 1 && comments.at(0).toObject().value("content").toString() == u"真好看";
    }));
    EXPECT_TRUE(test::waitUntil([&] { return firstRow(*two).contains(QStringLiteral("真好看")); }));

    // The author's profile, from the avatar on the card, and the author's
    // own moments one row away.
    ASSERT_EQ(two->ask(QStringLiteral("clickrow momentsFeedList 0 left momentAvatar")), QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait userProfilePage")), QStringLiteral("found"));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop profileMomentsRow visible"), QStringLiteral("value true")));
    ASSERT_EQ(two->ask(QStringLiteral("click profileMomentsRow")), QStringLiteral("clicked"));
    ASSERT_EQ(two->ask(QStringLiteral("wait userMomentsPage")), QStringLiteral("found"));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop userMomentsList count"), QStringLiteral("value 1")));
    grabList(*two, QStringLiteral("userMomentsList"), QStringLiteral("app_moments_user_page_1200x800"));
    ASSERT_EQ(two->ask(QStringLiteral("click userMomentsBack")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return two->ask(QStringLiteral("find userMomentsPage")) == u"missing"; }));
    ASSERT_EQ(two->ask(QStringLiteral("click profileBackButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return two->ask(QStringLiteral("find userProfilePage")) == u"missing"; }));

    // demo1 reloads the feed and sees the like and the comment.
    const QString demo2Name = server.http.accounts().userById(server.demo2)->displayName;
    ASSERT_EQ(one->ask(QStringLiteral("call momentsFeedPage reload")), QStringLiteral("called"));
    ASSERT_TRUE(test::waitUntil([&] { return firstRow(*one).contains(QStringLiteral("真好看")); }));
    EXPECT_TRUE(firstRow(*one).contains(QStringLiteral("\"likeNames\":\"") + demo2Name));

    // demo1 deletes the post; demo2's open feed loses it through the push.
    ASSERT_EQ(one->ask(QStringLiteral("clickrow momentsFeedList 0 left momentDeleteButton")),
              QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait momentDeleteConfirm")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click momentDeleteConfirm")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return timelineOf(server.demo1).isEmpty(); }));
    EXPECT_TRUE(two->waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 0")));
    EXPECT_TRUE(one->waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 0")));

    // A post with a video: its tile opens the media preview with the
    // video's own address, not the thumbnail's.
    const QString clip = server.http.origin() + QStringLiteral("/media/moment-clip.mp4");
    server.http.moments().publish(
        server.demo1, QStringLiteral("一段视频"), QStringLiteral("PUBLIC"),
        {server::MomentStore::Media{clip, QStringLiteral("VIDEO"), 0,
                                    server.http.origin() + QStringLiteral("/media/moment-clip.jpg")}},
        std::nullopt);
    ASSERT_EQ(two->ask(QStringLiteral("call momentsFeedPage reload")), QStringLiteral("called"));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1")));
    ASSERT_TRUE(two->ask(QStringLiteral("scroll momentsFeedList 400")).startsWith(QStringLiteral("scrolled")));
    // Clicked once the picture has faded in.
    ASSERT_TRUE(
        two->waitForAnswer(QStringLiteral("clickrow momentsFeedList 0 left momentMedia0"), QStringLiteral("clicked")));
    ASSERT_EQ(two->ask(QStringLiteral("wait momentMediaPreview")), QStringLiteral("found"));
    EXPECT_EQ(two->value(QStringLiteral("prop momentVideoPage videoUrl")), clip);
    ASSERT_EQ(two->ask(QStringLiteral("click previewBack")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return two->ask(QStringLiteral("find momentVideoPage")) == u"missing"; }));

    // Opened anew (the card replaces the pane's page) while the server
    // holds the timeline back, the feed is painted from what the last load
    // cached: the page reads the cache before it asks the server.
    const QString timelinePath = QStringLiteral("/appserver/api/moments/timeline");
    server::FaultRule holdTimeline;
    holdTimeline.pathPrefix = timelinePath;
    holdTimeline.hang = true;
    server.http.control().addFault(holdTimeline);
    const qsizetype asked = server.http.control().receivedFor(timelinePath).size();
    openFeed(*two);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(test::waitUntil([&] { return server.http.control().receivedFor(timelinePath).size() > asked; }));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1")));
    ASSERT_TRUE(two->ask(QStringLiteral("scroll momentsFeedList 400")).startsWith(QStringLiteral("scrolled")));
    EXPECT_TRUE(firstRow(*two).contains(QStringLiteral("一段视频")));
    grabList(*two, QStringLiteral("momentsFeedList"), QStringLiteral("app_moments_feed_from_cache_1200x800"));
    server.http.control().clearFaults();
}

// The settings page's two moments entries: 隐私设置 saves how far back
// others may read one's posts, 通知设置 says what decides notifications.
TEST_F(AppMomentsTest, ThePrivacyAndNotificationPagesOpenFromTheSettings) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(one->ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait meSettingsRow")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click meSettingsRow")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait settingsPrivacyRow")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click settingsPrivacyRow")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait privacyVisibilityRow1")), QStringLiteral("found"));
    EXPECT_EQ(one->ask(QStringLiteral("find privacyCheck4")), QStringLiteral("found"));  // never set: 永久
    ASSERT_EQ(one->ask(QStringLiteral("click privacyVisibilityRow1")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] {
        return server.http.moments().profileFields(server.demo1).value("momentsVisibility").toString() == u"3days";
    }));
    EXPECT_TRUE(one->waitForAnswer(QStringLiteral("prop privacyCheck1 visible"), QStringLiteral("value true")));
    grab(*one, QStringLiteral("app_moments_privacy_settings_1200x800"));

    ASSERT_EQ(one->ask(QStringLiteral("click privacySettingsPage/momentsBackButton")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait settingsNotificationRow")), QStringLiteral("found"));
    ASSERT_EQ(one->ask(QStringLiteral("click settingsNotificationRow")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("wait notificationSettingsPage")), QStringLiteral("found"));
    grab(*one, QStringLiteral("app_moments_notification_settings_1200x800"));
}

}  // namespace
}  // namespace qv
