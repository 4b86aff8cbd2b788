/*
 * Loads small QML windows, each around one moments component, and works them as a user would. The
 * tests find items by object name through item(), where null stands for something that is not
 * showing, then click them and read back texts and properties. The windows record the signals of
 * their component in properties of their own, which is how a tap or a sent comment reaches the C++
 * side. Where a change takes effect only after a while, waitUntil() polls for it.
 */
#include <gtest/gtest.h>

#include <QQmlContext>

#include "features/moments/moment_list_model.h"
#include "features/moments/moment_video_preview.h"
#include "media/video_playback.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"
#include "ui/kit/page_services.h"
#include "ui/media/media_backends.h"

namespace qv {
namespace {

// The moments views offscreen: the card's folding and picture grid, and the
// two settings pages as drawn.
class MomentsViewTest : public test::QmlHostTest {
protected:
    void SetUp() override { home = std::make_unique<test::TempHome>(); }
    // Loads the card's window once and then hands it the post. A test may set "post" again later,
    // and the same card has to follow without a reload. Taps on a video or a picture end up in the
    // window's video, pictures and pictureIndex properties.
    void show(const Moment& post) {
        load(R"(
            import QtQuick
            import Quorvane.Moments
            Window {
                id: host
                width: 480; height: 900; visible: true
                property var post: ({})
                property string video
                property var pictures: []
                property int pictureIndex: -1
                MomentCard {
                    objectName: "card"; width: 480; moment: host.post
                    onVideoTapped: function(url) { host.video = url }
                    onPictureTapped: function(urls, index) { host.pictures = urls; host.pictureIndex = index }
                }
            })");
        set("post", momentViewMap(post, "7"));
    }
    // A member rather than a local of SetUp(), so that it lasts for the whole test body.
    std::unique_ptr<test::TempHome> home;
};

// Builds a post with exactly the given number of text lines, joined by line breaks with none at
// the end, and that many pictures. Zero gives an empty text or no media. Picture i has sort order
// i and no thumbnail, so its place in the list and its order agree.
Moment postWith(int lines, int medias) {
    Moment post;
    post.id = "m";
    post.userId = "8";
    post.userDisplayName = "bob";
    QStringList text;
    for (int i = 0; i < lines; ++i) text.append(QStringLiteral("第%1行").arg(i + 1));
    post.content = text.join('\n');
    for (int i = 0; i < medias; ++i) {
        post.medias.append(MomentMedia{QStringLiteral("http://cdn.example.com/%1.png").arg(i), "IMAGE", i, {}});
    }
    return post;
}

TEST_F(MomentsViewTest, SixLinesShowWholeAndSevenFold) {
    show(postWith(6, 0));
    // Six lines are the most that show without folding, so the toggle is not there at all, rather
    // than there and disabled.
    EXPECT_EQ(item("momentFoldToggle"), nullptr);
    set("post", momentViewMap(postWith(7, 0), "7"));
    // The same card now holds seven lines, one above the limit, and has to bring up the toggle for
    // the new post. It offers the full text first and, once clicked, the way back.
    ASSERT_NE(item("momentFoldToggle"), nullptr);
    EXPECT_EQ(text("momentFoldToggle"), "全文");
    click(item("momentFoldToggle"));
    EXPECT_EQ(text("momentFoldToggle"), "收起");
}

// A press outside the open menu closes it and still reaches its target;
// the button itself closes it too.
TEST_F(MomentsViewTest, APressOutsideTheMenuClosesItAndGoesOnToItsTarget) {
    // Eight lines are past the folding limit, which gives the card a toggle to serve as the target
    // outside the menu.
    Moment post = postWith(8, 0);
    show(post);
    QQuickItem* card = item("card");
    ASSERT_NE(card, nullptr);
    click(item("momentActionButton"));
    ASSERT_TRUE(card->property("menuOpen").toBool());
    click(item("momentFoldToggle"));
    // The menu may close a little after the click has returned, so its state is waited for and not
    // read at once.
    EXPECT_TRUE(test::waitUntil([&] { return !card->property("menuOpen").toBool(); }));
    EXPECT_EQ(text("momentFoldToggle"), "收起");  // the press went on to the toggle

    // A press on the button while the menu is open must count once. Taken both as a press outside
    // and as a click, it would close the menu and open it again.
    click(item("momentActionButton"));
    ASSERT_TRUE(card->property("menuOpen").toBool());
    click(item("momentActionButton"));
    EXPECT_TRUE(test::waitUntil([&] { return !card->property("menuOpen").toBool(); }));
}

TEST_F(MomentsViewTest, PicturesLayOutInOneTwoOrThreeColumns) {
    show(postWith(1, 1));
    struct Case {
        int medias;
        int columns;
    };
    // Four pictures make two rows of two and not a row of three with one left over; nine fill
    // three rows of three.
    for (const Case& c : std::vector<Case>{{1, 1}, {2, 2}, {4, 2}, {9, 3}}) {
        set("post", momentViewMap(postWith(1, c.medias), "7"));
        QQuickItem* grid = item("momentMediaGrid");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->property("columns").toInt(), c.columns) << c.medias;
        // The items are numbered from 0, so the last of nine is momentMedia8. Finding it shows
        // that the grid did not stop short.
        EXPECT_NE(item(QStringLiteral("momentMedia%1").arg(c.medias - 1)), nullptr) << c.medias;
    }
    // The picture shows whatever the loop set last, so the case of nine has to stay at the end of
    // the list to match the file name.
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), "moment_card_nine_pictures.png");
}

// A player that only notes what it was given.
class NotedVideoPlayer : public VideoPlayer {
public:
    // The log is borrowed from the test and shared by all players that are made with it.
    explicit NotedVideoPlayer(QStringList* log) : log_(log) {}
    // Notes the address and the autoplay flag, which is printed as 1 or 0, and finishes at once
    // without opening any media.
    QCoro::Task<void> open(VideoMedia media, bool autoplay) override {
        log_->append(QStringLiteral("open %1 autoplay=%2").arg(media.uri).arg(autoplay));
        co_return;
    }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }

private:
    QStringList* log_;
};

// Of [picture, video, picture] the video opens the preview with its own
// address (not its thumbnail), which plays at once; a picture opens the
// viewer with the two pictures only.
TEST_F(MomentsViewTest, AVideoOpensThePreviewAndAPictureTheViewerOfThePicturesAlone) {
    Moment post = postWith(1, 0);
    post.medias = {
        MomentMedia{"https://cdn.example.com/a.png", "IMAGE", 0, {}},
        MomentMedia{"https://cdn.example.com/clip.mp4", "VIDEO", 1, QString("https://cdn.example.com/clip.jpg")},
        MomentMedia{"https://cdn.example.com/b.png", "IMAGE", 2, {}}};
    show(post);
    EXPECT_NE(item("momentPlayMark"), nullptr);
    click(item("momentMedia1"));
    EXPECT_EQ(window->property("video").toString(), "https://cdn.example.com/clip.mp4");
    // Items are numbered over all three media, the video included, so the second picture is
    // momentMedia2.
    click(item("momentMedia2"));
    EXPECT_EQ(window->property("pictures").toStringList(),
              (QStringList{"https://cdn.example.com/a.png", "https://cdn.example.com/b.png"}));
    // The index counts within the list of pictures that is handed over: b.png is third in the post
    // but second there, hence 1. The post's own index, 2, would point past the end of that list.
    EXPECT_EQ(window->property("pictureIndex").toInt(), 1);

    QStringList log;
    // Gives out noting players in place of real ones, all of them writing to the one log.
    struct NotedPlayers : ui::MediaBackends {
        explicit NotedPlayers(QStringList* log) : log(log) {}
        std::unique_ptr<VideoPlayer> createVideoPlayer() override { return std::make_unique<NotedVideoPlayer>(log); }
        QStringList* log;
    };
    // Has to be installed before the page is loaded, since the page opens its video by itself,
    // without a click.
    ui::PageServices::installOn(&engine).media = std::make_shared<NotedPlayers>(&log);
    load(R"(
        import QtQuick
        import Quorvane.Moments
        Window {
            width: 480; height: 700; visible: true
            MomentVideoPage { anchors.fill: parent; videoUrl: "https://cdn.example.com/clip.mp4" }
        })");
    // The card's window was loaded into the same engine earlier, so the page's window is the last
    // of the root objects.
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().last());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return item("momentMediaPreview") != nullptr; }));
    EXPECT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }));
    // Comparing the whole list also proves that the video was opened once and not a second time.
    EXPECT_EQ(log, QStringList{"open https://cdn.example.com/clip.mp4 autoplay=1"});
}

// The smiley swaps the keyboard for the emoji and sticker panel; an emoji
// lands at the cursor, a sticker without an address leaves the panel open,
// one with an address is the whole comment.
TEST_F(MomentsViewTest, ThePanelsEmojiLandsAtTheCursorAndAStickerIsSentAlone) {
    load(R"(
        import QtQuick
        import Quorvane.Moments
        Window {
            id: host
            width: 480; height: 800; visible: true
            property string sent
            MomentCommentSheet { y: 300; width: 480; authorName: "bob"; onSubmitted: function(c) { host.sent = c } }
        })");
    QQuickItem* field = item("momentCommentField");
    ASSERT_NE(field, nullptr);
    field->setProperty("text", "abcd");
    // Puts the cursor between "b" and "c", so that text added at the end instead would show as a
    // wrong result.
    field->setProperty("cursorPosition", 2);
    click(item("momentCommentPanelToggle"));
    QQuickItem* area = item("momentCommentPanelArea");
    ASSERT_NE(area, nullptr);
    // The panel can exist before its area has finished opening, so both are awaited: the item and
    // the full height of 260.
    ASSERT_TRUE(test::waitUntil([&] { return item("momentCommentStickerPanel") && area->height() == 260; }));
    QQuickItem* panel = item("momentCommentStickerPanel");
    // Emits the panel's signal directly, so only the sheet's answer to it is tested and no emoji
    // cell has to be found and clicked. invokeMethod() returns false if the panel has no such
    // signal with this argument.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "emojiSelected", Q_ARG(QString, QStringLiteral("😀"))));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("ab😀cd"));
    // The emoji takes two UTF-16 units, so the cursor moves from 2 to 4, not to 3. At 3 it would
    // stand in the middle of the character.
    EXPECT_EQ(field->property("cursorPosition").toInt(), 4);

    // Without a url there is nothing to send: the sent text stays empty, and the toggle still
    // shows the keyboard sign of an open panel.
    const QVariant nameless = QVariantMap{{"name", "x"}};
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "stickerSelected", Q_ARG(QVariant, nameless)));
    EXPECT_EQ(window->property("sent").toString(), "");
    EXPECT_EQ(text("momentCommentPanelToggle"), QStringLiteral("⌨"));
    const QVariant withUrl = QVariantMap{{"url", "https://cdn.example.com/s.gif"}};
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "stickerSelected", Q_ARG(QVariant, withUrl)));
    // The field still held "ab😀cd", and none of it goes into the comment. The smiley on the toggle
    // then shows that the panel has closed.
    EXPECT_EQ(window->property("sent").toString(), "https://cdn.example.com/s.gif");
    EXPECT_EQ(text("momentCommentPanelToggle"), QStringLiteral("😊"));
}

// The pull-down header says how far the pull got, and stays in view with
// its text while the list reloads and just after.
TEST_F(MomentsViewTest, TheRefreshHeaderFollowsThePullAndTheReload) {
    load(R"(
        import QtQuick
        import Quorvane.Moments
        Window {
            id: host
            width: 400; height: 600; visible: true
            property string headerState: "idle"
            ListView {
                id: list
                y: 50; width: 400; height: 550
                model: 30
                topMargin: refresh.held ? refresh.height : 0
                delegate: Rectangle { width: 400; height: 80 }
            }
            MomentsRefreshHeader { id: refresh; objectName: "refresh"; flickable: list; headerState: host.headerState }
        })");
    QQuickItem* header = item("refresh");
    EXPECT_EQ(header, nullptr);  // nothing pulled, nothing running
    // The list has no object name and is reached as the first child of the window, so it must stay
    // first in the QML above.
    QObject* list = window->contentItem()->childItems().value(0);
    ASSERT_NE(list, nullptr);
    // The pull is measured from originY, because the content of a ListView need not begin at 0. A
    // pull of 30 is too short to refresh; the 70 below is enough.
    list->setProperty("contentY", list->property("originY").toDouble() - 30);
    header = item("refresh");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(text("momentsRefreshHeaderText"), QStringLiteral("下拉刷新"));
    list->setProperty("contentY", list->property("originY").toDouble() - 70);
    EXPECT_EQ(text("momentsRefreshHeaderText"), QStringLiteral("释放刷新"));
    set("headerState", "refreshing");
    // The list still stands 70 past its top, so here the reload's state decides the text and no
    // longer the distance.
    EXPECT_EQ(text("momentsRefreshHeaderText"), QStringLiteral("加载中..."));
    set("headerState", "completed");
    EXPECT_EQ(text("momentsRefreshHeaderText"), QStringLiteral("刷新完成"));
    // The margin follows the header's height only while the header is held, so 60 shows that it
    // keeps its room after the reload has completed as well.
    EXPECT_DOUBLE_EQ(list->property("topMargin").toDouble(), 60);
}

TEST_F(MomentsViewTest, TheSettingsPagesDraw) {
    load(R"(
        import QtQuick
        import Quorvane.Moments
        Window {
            width: 420; height: 700; visible: true
            NotificationSettingsPage { anchors.fill: parent }
        })");
    EXPECT_NE(item("notificationSettingsPage"), nullptr);
    // The saved picture is for looking at; the test itself asks only that the page is found.
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), "notification_settings_page.png");
}

}  // namespace
}  // namespace qv
