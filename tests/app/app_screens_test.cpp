#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include "app_fixture.h"
#include "media_store.h"
#include "moment_store.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// Screens driven as a user drives them, each checked for what the user
// sees of it: fields that take the text typed into them, sheets at their
// full height, marks and buttons on top and in reach, icons where the
// labels say there are some, and toasts that leave the titles readable.
class AppScreensTest : public test::DemoClientTest {
protected:
    void SetUp() override {
        test::DemoClientTest::SetUp();
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
    }
    Client& c() { return *client; }
    void grab(const QString& name) {
        EXPECT_EQ(c().ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/") + name + QStringLiteral(".png")),
                  QStringLiteral("grabbed"));
    }
    void settle() {
        ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    }
    void tap(const QString& name) {
        ASSERT_TRUE(c().waitFor(name)) << name.toStdString();
        ASSERT_EQ(c().ask(QStringLiteral("click ") + name), QStringLiteral("clicked")) << name.toStdString();
    }
    // A field clicked first, then given the text: Latin as key strokes,
    // anything else as an input method's commit.
    void enter(const QString& field, const QString& text) {
        ASSERT_EQ(c().ask(QStringLiteral("click ") + field), QStringLiteral("clicked")) << field.toStdString();
        // Text goes where the keyboard is: the click must have put it there.
        ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop %1 activeFocus").arg(field), QStringLiteral("value true")))
            << field.toStdString();
        bool latin = true;
        for (QChar ch : text) latin = latin && ch.unicode() < 0x80;
        if (latin) {
            ASSERT_EQ(c().ask(QStringLiteral("type ") + field + u' ' + text), QStringLiteral("typed"));
        } else {
            ASSERT_EQ(c().ask(QStringLiteral("commit ") + field + u' ' + text), QStringLiteral("committed"));
        }
    }
    double number(const QString& name, const char* property) {
        return c().value(QStringLiteral("prop %1 %2").arg(name, QLatin1String(property))).toDouble();
    }
    // The item's box in its parent's coordinates.
    QRectF box(const QString& name) {
        return {number(name, "x"), number(name, "y"), number(name, "width"), number(name, "height")};
    }

    void openFeed() {
        tap(QStringLiteral("railTab2"));
        tap(QStringLiteral("discoverMomentsCard"));
        ASSERT_EQ(c().ask(QStringLiteral("wait momentsFeedPage")), QStringLiteral("found"));
        settle();
    }
    QJsonObject firstPost() {
        return server.http.moments()
            .timeline(server.demo1, 0, 10)
            .value(QStringLiteral("moments"))
            .toArray()
            .at(0)
            .toObject();
    }
    // The card's menu, opened from its button and standing at its full size.
    void openCardMenu() {
        ASSERT_EQ(c().ask(QStringLiteral("clickrow momentsFeedList 0 left momentActionButton")),
                  QStringLiteral("clicked"));
        ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop momentActionMenu scale"), QStringLiteral("value 1")));
    }

    QString artefacts;
};

TEST_F(AppScreensTest, AMomentIsLikedByARealMouseEveryTimeAndTheCommentSheetOpensWhole) {
    server.http.moments().publish(server.demo2, QStringLiteral("周末去爬山"), QStringLiteral("PUBLIC"), {},
                                  std::nullopt);
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    openFeed();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1"), 15000));
    ASSERT_TRUE(c().ask(QStringLiteral("scroll momentsFeedList 400")).startsWith(QStringLiteral("scrolled")));

    // A mouse comes onto "赞" before it presses, and lets go there: each
    // round gives the like and takes it back, and the menu closes after.
    for (int round = 0; round < 3; ++round) {
        const int likes = round % 2 == 0 ? 1 : 0;
        openCardMenu();
        ASSERT_FALSE(HasFailure()) << round;
        EXPECT_EQ(c().ask(QStringLiteral("hover momentActionMenu")), QStringLiteral("hovered"));
        EXPECT_EQ(c().ask(QStringLiteral("hover momentLikeEntry")), QStringLiteral("hovered"));
        EXPECT_EQ(c().ask(QStringLiteral("press momentLikeEntry")), QStringLiteral("pressed"));
        EXPECT_EQ(c().ask(QStringLiteral("release momentLikeEntry")), QStringLiteral("released"));
        EXPECT_TRUE(test::waitUntil([&] { return firstPost().value("likes").toArray().size() == likes; }))
            << "round " << round << ": " << firstPost().value("likes").toArray().size() << " likes";
        ASSERT_TRUE(c().waitForAnswer(QStringLiteral("find momentActionMenu"), QStringLiteral("missing"))) << round;
    }

    // "评论": the sheet stands at its full height with the keyboard in its
    // field, so the comment can be written at once.
    openCardMenu();
    ASSERT_FALSE(HasFailure());
    tap(QStringLiteral("momentCommentEntry"));
    ASSERT_EQ(c().ask(QStringLiteral("wait momentCommentField")), QStringLiteral("found"));
    const double sheetHeight = number(QStringLiteral("momentCommentSheet"), "height");
    EXPECT_GE(sheetHeight, 56);
    EXPECT_EQ(sheetHeight, number(QStringLiteral("momentCommentSheet"), "implicitHeight"));
    EXPECT_GE(number(QStringLiteral("momentCommentSend"), "height"), 30);
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop momentCommentField activeFocus"), QStringLiteral("value true")));
    grab(QStringLiteral("app_screens_comment_sheet_1200x800"));
    ASSERT_EQ(c().ask(QStringLiteral("commit momentCommentField 真好看")), QStringLiteral("committed"));
    tap(QStringLiteral("momentCommentSend"));
    EXPECT_TRUE(test::waitUntil([&] {
        const QJsonArray comments = firstPost().value("comments").toArray();
        return comments.size() == 1 && comments.at(0).toObject().value("content").toString() == u"真好看";
    }));
}

TEST_F(AppScreensTest, TheCoverWithoutAPictureShowsItsMarkAndItsButtonAboveTheAvatar) {
    const QString picture = homePath + QStringLiteral("/cover.png");
    QImage image(80, 52, QImage::Format_RGB32);
    image.fill(QColor(60, 140, 200));
    ASSERT_TRUE(image.save(picture));
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    openFeed();
    ASSERT_FALSE(HasFailure());

    EXPECT_TRUE(c().waitFor(QStringLiteral("momentsCoverMark")));
    EXPECT_NE(c().value(QStringLiteral("prop momentsCoverMark name")), QString());
    grab(QStringLiteral("app_screens_moments_cover_1200x800"));
    // The button and the avatar share the cover's lower right corner: the
    // button stands clear of the avatar drawn over it.
    const QRectF button = box(QStringLiteral("momentsChangeCoverButton"));
    const QRectF avatar = box(QStringLiteral("momentsMyAvatar"));
    ASSERT_GT(button.width(), 0);
    ASSERT_GT(avatar.width(), 0);
    EXPECT_FALSE(button.intersects(avatar)) << button.y() << "+" << button.height() << " over " << avatar.y();
    tap(QStringLiteral("momentsChangeCoverButton"));
    ASSERT_TRUE(test::waitUntil([&] { return c().ask(QStringLiteral("choosefile ") + picture) == u"chosen"; }));
    EXPECT_TRUE(test::waitUntil(
        [&] { return !server.http.moments().profileFields(server.demo1).value("momentsBgUrl").toString().isEmpty(); },
        15000));
}

TEST_F(AppScreensTest, WhoMaySeeAPostIsChosenFromAnActionSheet) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    openFeed();
    ASSERT_FALSE(HasFailure());
    tap(QStringLiteral("momentsPublishButton"));
    ASSERT_EQ(c().ask(QStringLiteral("wait publishMomentPage")), QStringLiteral("found"));
    EXPECT_EQ(c().value(QStringLiteral("prop publishVisibilityValue text")), QStringLiteral("公开"));

    // "取消" only closes the sheet; a choice closes it and shows itself.
    tap(QStringLiteral("publishVisibilityRow"));
    ASSERT_EQ(c().ask(QStringLiteral("wait publishVisibilitySheetTitle")), QStringLiteral("found"));
    EXPECT_EQ(c().value(QStringLiteral("prop publishVisibilitySheetTitle text")), QStringLiteral("谁可以看"));
    EXPECT_EQ(c().ask(QStringLiteral("find publishVisibilityPublic")), QStringLiteral("found"));
    grab(QStringLiteral("app_screens_visibility_sheet_1200x800"));
    tap(QStringLiteral("publishVisibilityCancel"));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("find publishVisibilitySheetTitle"), QStringLiteral("missing")));
    EXPECT_EQ(c().value(QStringLiteral("prop publishVisibilityValue text")), QStringLiteral("公开"));

    tap(QStringLiteral("publishVisibilityRow"));
    tap(QStringLiteral("publishVisibilityPrivate"));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("find publishVisibilitySheetTitle"), QStringLiteral("missing")));
    EXPECT_EQ(c().value(QStringLiteral("prop publishVisibilityValue text")), QStringLiteral("仅自己可见"));
}

TEST_F(AppScreensTest, ANicknameWrittenThroughTheInputMethodNamesTheNewAccount) {
    client = test::openLoginPage(homePath);
    ASSERT_FALSE(HasFailure());
    tap(QStringLiteral("loginRegisterLink"));
    ASSERT_TRUE(c().waitFor(QStringLiteral("registerPage")));
    settle();
    enter(QStringLiteral("registerUsernameField/fieldInput"), QStringLiteral("newcomer_9"));
    enter(QStringLiteral("registerNicknameField/fieldInput"), QStringLiteral("新来的"));
    EXPECT_EQ(c().value(QStringLiteral("prop registerNicknameField/fieldInput text")), QStringLiteral("新来的"));
    enter(QStringLiteral("registerPasswordField/fieldInput"), QStringLiteral("secret123"));
    enter(QStringLiteral("registerConfirmField/fieldInput"), QStringLiteral("secret123"));
    tap(QStringLiteral("agreementCheck"));
    tap(QStringLiteral("registerButton"));
    ASSERT_TRUE(test::waitUntil([&] { return c().ask(QStringLiteral("find registerPage")) == u"missing"; }, 15000))
        << c().value(QStringLiteral("prop registerSubmitErrorText text")).toStdString();
    const auto user = server.http.accounts().findUser(QStringLiteral("newcomer_9"));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->displayName, QStringLiteral("新来的"));
}

TEST_F(AppScreensTest, TheViewersActionsAndTheSelectionBarShowAnIconAboveEachLabel) {
    server.http.media().putObject(
        "primary", "chat/pic.png",
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMB"
                               "AQDJ/pLvAAAAAElFTkSuQmCC"),
        "image/png");
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    test::openChat(c(), d12);
    ASSERT_FALSE(HasFailure());
    const QString url = server.http.origin() + QStringLiteral("/oss/primary/chat/pic.png");
    const QVariantMap sent = server.say(
        d12, server.demo2, QStringLiteral("{\"url\":\"%1\",\"width\":1,\"height\":1}").arg(url), {{"contentType", 1}});
    ASSERT_TRUE(
        test::waitUntil([&] { return test::message(c(), 0, "messageId") == sent.value("id").toString(); }, 15000));

    ASSERT_EQ(c().ask(QStringLiteral("clickrow messageList 0 left imageBubble")), QStringLiteral("clicked"));
    ASSERT_EQ(c().ask(QStringLiteral("wait viewerPager")), QStringLiteral("found"));
    settle();
    for (const QString& action :
         {QStringLiteral("viewerSave"), QStringLiteral("viewerScan"), QStringLiteral("viewerMore")}) {
        const QString icon = action + QStringLiteral("Icon");
        const QString label = action + QStringLiteral("Label");
        ASSERT_EQ(c().ask(QStringLiteral("find ") + icon), QStringLiteral("found")) << action.toStdString();
        EXPECT_NE(c().value(QStringLiteral("prop %1 name").arg(icon)), QString()) << action.toStdString();
        const QRectF i = box(icon);
        const QRectF l = box(label);
        EXPECT_GT(i.height(), 0) << action.toStdString();
        EXPECT_LE(i.bottom(), l.top()) << action.toStdString();
        EXPECT_NEAR(i.center().x(), l.center().x(), 1) << action.toStdString();
    }
    grab(QStringLiteral("app_screens_viewer_actions_1200x800"));
    ASSERT_EQ(c().ask(QStringLiteral("click viewerBack")), QStringLiteral("clicked"));
    ASSERT_EQ(c().ask(QStringLiteral("wait messageList")), QStringLiteral("found"));
    settle();

    // The message menu: an icon beside every entry.
    ASSERT_EQ(c().ask(QStringLiteral("clickrow messageList 0 right")), QStringLiteral("clicked"));
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")));
    int multiSelect = -1;
    for (int i = 0; i < 12; ++i) {
        const QString entry = QStringLiteral("bubbleMenuItem%1").arg(i);
        if (c().ask(QStringLiteral("find ") + entry) != u"found") break;
        EXPECT_NE(c().value(QStringLiteral("prop bubbleMenuIcon%1 name").arg(i)), QString()) << i;
        EXPECT_GT(number(QStringLiteral("bubbleMenuIcon%1").arg(i), "width"), 0) << i;
        if (c().value(QStringLiteral("prop %1 label").arg(entry)) == u"多选") multiSelect = i;
    }
    grab(QStringLiteral("app_screens_message_menu_1200x800"));
    ASSERT_GE(multiSelect, 0);
    tap(QStringLiteral("bubbleMenuItem%1").arg(multiSelect));
    ASSERT_EQ(c().ask(QStringLiteral("wait messageSelectionBar")), QStringLiteral("found"));
    ASSERT_EQ(c().ask(QStringLiteral("clickrow messageList 0")), QStringLiteral("clicked"));
    for (const QString& action : {QStringLiteral("selectionReport"), QStringLiteral("selectionForwardEach"),
                                  QStringLiteral("selectionForwardMerged"), QStringLiteral("selectionDelete")}) {
        const QString icon = action + QStringLiteral("Icon");
        ASSERT_EQ(c().ask(QStringLiteral("find ") + icon), QStringLiteral("found")) << action.toStdString();
        EXPECT_NE(c().value(QStringLiteral("prop %1 name").arg(icon)), QString()) << action.toStdString();
        EXPECT_EQ(number(icon, "width"), 20) << action.toStdString();
    }
    grab(QStringLiteral("app_screens_selection_bar_1200x800"));
}

TEST_F(AppScreensTest, AToastLeavesThePageTitleReadable) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    tap(QStringLiteral("railTab3"));
    tap(QStringLiteral("meWalletRow"));
    ASSERT_EQ(c().ask(QStringLiteral("wait walletPage")), QStringLiteral("found"));
    settle();
    tap(QStringLiteral("walletMoreButton"));
    tap(QStringLiteral("walletMenuHelp"));
    ASSERT_TRUE(test::toastSays(c(), QStringLiteral("如有问题请联系客服")));
    // Where it stays once it has slid in.
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop appToast opacity"), QStringLiteral("value 1")));
    grab(QStringLiteral("app_screens_toast_1200x800"));
    // The page's header lies along the top of its pane, which is the top of
    // the toast's overlay: the toast begins below the title.
    const QRectF title = box(QStringLiteral("walletPage/walletPageTitle"));
    ASSERT_GT(title.height(), 0);
    EXPECT_GE(number(QStringLiteral("appToast"), "y"), title.bottom());
}

// The publish dialog stands in the middle of a wide window, its title well
// below the pages' header band: a toast of the dialog's own shows on top of
// it and below that title, and both can be read.
TEST_F(AppScreensTest, AToastOverThePublishDialogLeavesItsTitleReadable) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    openFeed();
    ASSERT_FALSE(HasFailure());
    tap(QStringLiteral("momentsPublishButton"));
    ASSERT_TRUE(c().waitFor(QStringLiteral("publishTitle")));
    settle();
    // Nothing written: publishing says so in a toast.
    tap(QStringLiteral("publishButton"));
    ASSERT_TRUE(test::toastSays(c(), QStringLiteral("不能发表空白动态")));
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop appToast opacity"), QStringLiteral("value 1")));
    grab(QStringLiteral("app_screens_publish_dialog_toast_1200x800"));
    EXPECT_EQ(c().ask(QStringLiteral("seen publishTitle")), QStringLiteral("seen 发表动态"));
    EXPECT_EQ(c().ask(QStringLiteral("seen appToastText")), QStringLiteral("seen 不能发表空白动态"));
    // The dialog's header band, in the window (the dialog stands in its
    // middle, the page filling it): the toast begins below it.
    const double dialogTop = (800 - number(QStringLiteral("publishMomentPage"), "height")) / 2;
    ASSERT_GT(dialogTop, 0);
    const QRectF title = box(QStringLiteral("publishTitle"));
    ASSERT_GT(title.height(), 0);
    EXPECT_GE(number(QStringLiteral("appToast"), "y"), dialogTop + title.bottom());
}

TEST_F(AppScreensTest, AtTheLargestFontTheTilesTheProfileHintAndThePointsPricesStayInsideTheirBlocks) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    // "超大": the slider dragged to its right end.
    tap(QStringLiteral("railTab3"));
    tap(QStringLiteral("meSettingsRow"));
    tap(QStringLiteral("settingsFontSizeRow"));
    ASSERT_TRUE(c().waitFor(QStringLiteral("fontSizePage")));
    settle();
    ASSERT_EQ(c().ask(QStringLiteral("drag fontSizeSlider 0.5 0.5 1 0.5")), QStringLiteral("dragged"));
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop fontSizePage currentScale"), QStringLiteral("value 1.5")));
    ASSERT_TRUE(c().quit());

    // The narrow layout, where the pages are pushed over the tabs.
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(c().ask(QStringLiteral("resize 390 844")), QStringLiteral("resized"));
    // Once the narrow layout has taken over from the wide one, a
    // conversation's tile grows with its text: the preview under the title,
    // both inside the tile.
    ASSERT_TRUE(c().waitFor(QStringLiteral("bottomTab0")));
    settle();
    const QString tile = QStringLiteral("conversationTile_") + d12;
    ASSERT_TRUE(c().waitFor(tile));
    const QRectF title = box(tile + QStringLiteral("/tileTitle"));
    const QRectF previewRow = box(tile + QStringLiteral("/tilePreviewRow"));
    ASSERT_GT(title.height(), 0);
    EXPECT_LE(title.bottom(), previewRow.top());
    EXPECT_LE(previewRow.bottom(), number(tile, "height"));
    // The search box leaves the list's title and version readable, once the
    // title has stopped saying that it is fetching.
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop chatListTitle text"), QStringLiteral("value 消息")));
    const QRectF version = box(QStringLiteral("chatListVersionLabel"));
    ASSERT_GT(version.width(), 0);
    EXPECT_LE(version.right(), number(QStringLiteral("globalSearchButton"), "x"));
    grab(QStringLiteral("app_screens_conversations_largest_font_390x844"));
    tap(QStringLiteral("bottomTab3"));
    tap(QStringLiteral("meGearButton"));
    ASSERT_TRUE(c().waitFor(QStringLiteral("editProfilePage")));
    settle();
    grab(QStringLiteral("app_screens_edit_profile_largest_font_390x844"));
    const QRectF hint = box(QStringLiteral("editProfileAvatarHint"));
    ASSERT_GT(hint.height(), 0);
    EXPECT_LE(hint.bottom(), number(QStringLiteral("editProfileAvatarBlock"), "height"));
    tap(QStringLiteral("editProfilePage/pageBackButton"));
    settle();

    tap(QStringLiteral("mePointsRow"));
    ASSERT_TRUE(c().waitFor(QStringLiteral("pointsRedemptionPage")));
    settle();
    grab(QStringLiteral("app_screens_points_largest_font_390x844"));
    for (int i = 0; i < 5; ++i) {
        const QString card = QStringLiteral("pointsGoods%1").arg(i);
        ASSERT_EQ(c().ask(QStringLiteral("find ") + card), QStringLiteral("found")) << i;
        const QRectF texts = box(QStringLiteral("%1/pointsGoodsTexts%2").arg(card).arg(i));
        EXPECT_GE(texts.top(), 0) << i;
        EXPECT_LE(texts.bottom(), number(card, "height")) << i;
        EXPECT_EQ(c().value(QStringLiteral("prop %1/pointsPrice%2 truncated").arg(card).arg(i)),
                  QStringLiteral("false"))
            << i;
    }
}

// A raw clip the player reads without any codec: 10 frames of grey, two
// seconds each, so that nothing in the test races its end.
QByteArray greyClip() {
    QByteArray clip("YUV4MPEG2 W64 H48 F1:2 Ip A1:1 C420jpeg\n");
    for (int i = 0; i < 10; ++i) {
        clip += "FRAME\n";
        clip += QByteArray(64 * 48, char(128)) + QByteArray(32 * 24 * 2, char(128));
    }
    return clip;
}

TEST_F(AppScreensTest, AVideoInTheViewerPausesOnATapPlaysAgainAfterItsEndAndLeadsBack) {
    server.http.media().putObject("primary", "chat/clip.y4m", greyClip(), "video/x-raw");
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    test::openChat(c(), d12);
    ASSERT_FALSE(HasFailure());
    const QString url = server.http.origin() + QStringLiteral("/oss/primary/chat/clip.y4m");
    const QVariantMap sent =
        server.say(d12, server.demo2, QStringLiteral("{\"url\":\"%1\",\"width\":64,\"height\":48}").arg(url),
                   {{"contentType", 3}});
    ASSERT_TRUE(
        test::waitUntil([&] { return test::message(c(), 0, "messageId") == sent.value("id").toString(); }, 15000));
    ASSERT_EQ(c().ask(QStringLiteral("clickrow messageList 0 left videoBubble")), QStringLiteral("clicked"));
    ASSERT_EQ(c().ask(QStringLiteral("wait viewerPager")), QStringLiteral("found"));
    settle();

    // The bar under the video: play, position, the slider and the length.
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarDuration text"), QStringLiteral("value 0:20"), 15000));
    EXPECT_EQ(c().ask(QStringLiteral("find videoBarSlider")), QStringLiteral("found"));
    EXPECT_EQ(c().ask(QStringLiteral("find videoBarPosition")), QStringLiteral("found"));
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarPlay playing"), QStringLiteral("value true")));

    // A tap on the video pauses it and puts the bars away, with the mark
    // that a tap plays it; the next plays it and brings the bars back.
    tap(QStringLiteral("viewerPlayback0"));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarPlay playing"), QStringLiteral("value false")));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop viewerTopBar y"), QStringLiteral("value -100")));
    EXPECT_TRUE(c().waitFor(QStringLiteral("viewerPlayMark0")));
    grab(QStringLiteral("app_screens_viewer_video_paused_1200x800"));
    tap(QStringLiteral("viewerPlayback0"));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarPlay playing"), QStringLiteral("value true")));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop viewerTopBar y"), QStringLiteral("value 0")));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("find viewerPlayMark0"), QStringLiteral("missing")));

    // Moved to its end, it stops on its last frame; played from there, it
    // starts over instead of staying put.
    ASSERT_EQ(c().ask(QStringLiteral("drag videoBarSlider 0.5 0.5 1 0.5")), QStringLiteral("dragged"));
    ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarPlay playing"), QStringLiteral("value false"), 15000));
    EXPECT_NE(c().value(QStringLiteral("prop videoBarPosition text")), QStringLiteral("0:00"));
    tap(QStringLiteral("videoBarPlay"));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarPlay playing"), QStringLiteral("value true")));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("prop videoBarPosition text"), QStringLiteral("value 0:00")))
        << c().value(QStringLiteral("prop videoBarPosition text")).toStdString();
    grab(QStringLiteral("app_screens_viewer_video_1200x800"));

    tap(QStringLiteral("viewerBack"));
    EXPECT_EQ(c().ask(QStringLiteral("wait messageList")), QStringLiteral("found"));
    EXPECT_TRUE(c().waitForAnswer(QStringLiteral("find viewerPager"), QStringLiteral("missing")));
}

TEST_F(AppScreensTest, AMessagesMenuNearTheWindowsBottomEdgeShowsAllItsEntriesInsideTheWindow) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    test::openChat(c(), d12);
    ASSERT_FALSE(HasFailure());
    // The newest message lies near the window's bottom edge, in the wide
    // layout and in the narrow one.
    const QList<QSize> windows{{1200, 800}, {360, 640}};
    for (const QSize& window : windows) {
        ASSERT_EQ(c().ask(QStringLiteral("resize %1 %2").arg(window.width()).arg(window.height())),
                  QStringLiteral("resized"));
        settle();
        // The narrow layout shows the list alone: the chat opens over it.
        if (c().ask(QStringLiteral("find messageList")) != u"found") test::openChat(c(), d12);
        ASSERT_FALSE(HasFailure());
        settle();
        ASSERT_EQ(c().ask(QStringLiteral("clickrow messageList 0 right")), QStringLiteral("clicked"));
        ASSERT_TRUE(c().waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")));
        grab(QStringLiteral("app_screens_message_menu_edge_%1x%2").arg(window.width()).arg(window.height()));
        const QRectF panel = box(QStringLiteral("messageMenuPanel"));
        EXPECT_GE(panel.top(), 0) << window.width();
        EXPECT_LE(panel.bottom(), window.height()) << window.width();
        EXPECT_GE(panel.left(), 0) << window.width();
        EXPECT_LE(panel.right(), window.width()) << window.width();
        // Every entry shows, none behind a scroll.
        EXPECT_EQ(c().value(QStringLiteral("prop messageMenuEntries interactive")), QStringLiteral("false"))
            << window.width();
        ASSERT_EQ(c().ask(QStringLiteral("keyboard Escape")), QStringLiteral("pressed"));
        ASSERT_TRUE(c().waitForAnswer(QStringLiteral("find messageContextMenu"), QStringLiteral("missing")));
    }
}

}  // namespace
}  // namespace qv
