#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "im/conversations/chat_list_controller.h"
#include "support/chat_list_parts.h"
#include "support/fake_chat_list_source.h"
#include "support/fake_conversation_store.h"
#include "support/test_support.h"
#include "ui/conversations/chat_list_page_state.h"
#include "ui/shell/shell_controller.h"
#include "ui/kit/app_theme.h"
#include "ui/seams/feature_pages.h"
#include "ui/shell/home_tab_pages.h"

namespace qv::ui {
namespace {

// The window gets no size here; SetUp resizes it after loading. The navigator is handed to the
// shell controller on completion, which is why TearDown has to clear it there.
const char* kHost = R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
Window {
    visible: true; color: "white"
    AppNavigator {
        id: navigator
        anchors.fill: parent
        initialItem: HomeShell {}
    }
    Component.onCompleted: ShellController.navigator = navigator
}
)";

// Searches depth first and returns the first match, or null. An invisible item ends the search of
// its whole subtree, so a hidden page's items count as absent. A found item may still have no size
// yet, so callers that click one just created wait for its height or width first.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// Each row brings states the tests look for: g1 has the newest message, 120 unread and a mention;
// d1 is an hour old but pinned; d2 is a day old, muted, with one unread message and a draft. The
// times count back from the current moment, so the order between the rows is the same whenever the
// tests run.
QVariantList rows() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return {
        QVariantMap{{"id", "g1"},
                    {"type", 1},
                    {"group_name", "演示群"},
                    {"last_message_time", now - 60'000},
                    {"last_message_content", "今晚八点开会"},
                    {"last_message_sender_name", "演示用户二"},
                    {"unread_count", 120},
                    {"mentioned_seq_ids", "[4]"}},
        QVariantMap{{"id", "d1"},
                    {"type", 0},
                    {"peer_user_name", "演示用户二"},
                    {"last_message_time", now - 3600'000},
                    {"last_message_content", "周末一起吃饭吗？"},
                    {"unread_count", 2},
                    {"pinned", 1}},
        QVariantMap{{"id", "d2"},
                    {"type", 0},
                    {"peer_user_name", "演示用户三"},
                    {"last_message_time", now - 86'400'000},
                    {"last_message_content", "明天的会议改到下午三点"},
                    {"muted", 1},
                    {"unread_count", 1},
                    {"draft", "好的"}},
    };
}

class ChatListPageViewTest : public ::testing::Test {
protected:
    // Services and page addresses are set before loadData, because the loaded QML creates the
    // shell at once and may look them up while doing so. The window can be handed to the shell
    // controller only after that.
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::initialize(SdkConfiguration{});
        PageServices::installOn(&engine).chatList = std::make_shared<test::FakeChatListSource>([] {
            test::ChatListParts deps;
            auto store = std::make_shared<test::FakeConversationStore>();
            store->list = []() -> QCoro::Task<QVariantList> { co_return rows(); };
            deps.conversations.store = store;
            return deps.make();
        });
        HomeTabPages::registerPage(
            0, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Conversations/qml/ChatListPage.qml")));
        // A stand-in for the groups feature's create-group page.
        QFile createGroup(pages.filePath(QStringLiteral("CreateGroup.qml")));
        ASSERT_TRUE(createGroup.open(QIODevice::WriteOnly));
        createGroup.write(
            "import QtQuick\nRectangle { objectName: \"fakeCreateGroup\"; signal closed(bool created) }\n");
        // Closing writes the buffered text to disk before the QML engine reads the file by its
        // address.
        createGroup.close();
        FeaturePages::registerPage(FeaturePages::CreateGroup, QUrl::fromLocalFile(createGroup.fileName()));
        engine.loadData(kHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ShellController::instance().setWindow(window);
        resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // The engine and its window live until the fixture is destroyed, after TearDown. The shell
    // controller outlives both, so its pointers are cleared here, before they could dangle into
    // the next test.
    void TearDown() override {
        ShellController::instance().setNavigator(nullptr);
        ShellController::instance().setWindow(nullptr);
        HomeTabPages::registerPage(0, QUrl());
        FeaturePages::clearForTests();
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
    }
    // The window system may apply a new size late, so this waits up to two seconds for it. The
    // result is not checked: on a platform that grants another size the test goes on with that
    // one. Handling the events then lets the layout follow.
    void resize(int w, int h) {
        window->resize(w, h);
        test::waitUntil([&] { return window->width() == w && window->height() == h; }, 2000);
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    // Looks the list up again on each poll, since it may not exist yet. The count is the list's
    // number of rows, not of tiles already created, so tests wait for the tile they need
    // separately.
    bool listShows(int count) {
        return test::waitUntil(
            [&] {
                QQuickItem* list = item("conversationList");
                return list && list->property("count").toInt() == count;
            },
            5000);
    }
    void saveArtefact(const QString& fileName) {
        // The condition is never true, so this is a plain pause of 150 ms before the window is
        // grabbed.
        test::waitUntil([] { return false; }, 150);
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }

    // Clicks the middle of the named item. A failed ASSERT in here only leaves this helper, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void click(const QString& name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    QTemporaryDir pages;
    QQmlApplicationEngine engine;
    // Belongs to the engine, which destroys it with its root objects.
    QQuickWindow* window = nullptr;
};

TEST_F(ChatListPageViewTest, TheMessageTabListsTheConversationsWideAndNarrow) {
    ASSERT_TRUE(listShows(3));
    ASSERT_TRUE(test::waitUntil([&] { return item("conversationTile_d1") != nullptr; }, 3000));
    QQuickItem* first = item("conversationTile_d1");
    ASSERT_NE(first, nullptr);  // pinned first
    EXPECT_EQ(first->property("unreadText").toString(), "2");
    QQuickItem* group = item("conversationTile_g1");
    ASSERT_NE(group, nullptr);
    // g1 has 120 unread messages, above the highest count shown as a number, 99.
    EXPECT_EQ(group->property("unreadText").toString(), "99+");
    EXPECT_TRUE(group->property("hasMention").toBool());
    EXPECT_EQ(group->property("preview").toString(), "演示用户二: 今晚八点开会");
    // The pinned d1 stands above g1 although g1's message is 59 minutes newer.
    EXPECT_LT(first->y(), group->y());
    EXPECT_NE(item("globalSearchButton"), nullptr);
    saveArtefact("chat_list_1200x800.png");

    // Opening shows the conversation's title in the detail pane.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      group->mapToScene(QPointF(group->width() / 2, group->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return item("openedConversationTitle") != nullptr; }, 3000));
    EXPECT_EQ(item("openedConversationTitle")->property("text").toString(), "演示群");
    saveArtefact("chat_list_1200x800_open.png");

    // The conversation is still open while the window narrows. listShows finds visible items only,
    // so the list itself has to stay on view.
    resize(500, 800);
    ASSERT_TRUE(listShows(3));
    saveArtefact("chat_list_500x800.png");
}

// A phone-wide window: the header's title while it syncs stands clear of
// the search entry, and the group's "99+" badge clear of its preview with
// the mention marker before it.
TEST_F(ChatListPageViewTest, TheNarrowHeaderAndATileWithManyUnreadKeepTheirTextsApart) {
    resize(390, 844);
    ASSERT_TRUE(listShows(3));
    ASSERT_TRUE(test::waitUntil([&] { return item("conversationTile_g1") != nullptr; }, 3000));
    QQuickItem* title = item("chatListTitle");
    QQuickItem* search = item("globalSearchButton");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(search, nullptr);
    // Not yet signed in to the real-time side: the list says it is fetching.
    EXPECT_EQ(title->property("text").toString(), "消息(收取中...)");
    saveArtefact("chat_list_390x844.png");
    // The items compared below have different parents, so their own coordinates do not match; both
    // rectangles are mapped into the scene first.
    const auto scene = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // The edges alone would also pass for a title cut short with an ellipsis, so the full text is
    // asked for separately.
    EXPECT_FALSE(title->property("truncated").toBool());
    EXPECT_LE(scene(title).right(), scene(search).left());
    // Keeps the title from getting its room by squeezing the search entry.
    EXPECT_GE(search->width(), 72);

    QQuickItem* group = item("conversationTile_g1");
    // Searched from the group's tile, not from the window: other tiles have a badge of the same
    // name, and the first match would win.
    QQuickItem* badge = findItem(group, "tileBadge");
    QQuickItem* mention = findItem(group, "tileMention");
    QQuickItem* preview = findItem(group, "tilePreview");
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(mention, nullptr);
    ASSERT_NE(preview, nullptr);
    // From left to right the tile holds the mention marker, the preview and the badge, and none
    // may overlap the next.
    EXPECT_LE(scene(mention).right(), scene(preview).left());
    EXPECT_LE(scene(preview).right(), scene(badge).left());
}

// The header's "+" offers what the features registered (here create-group
// only, no friend search) and pushes the chosen page as a route.
TEST_F(ChatListPageViewTest, ThePlusMenuOffersTheRegisteredPagesAndPushesCreateGroupAsARoute) {
    ASSERT_TRUE(listShows(3));
    ASSERT_NO_FATAL_FAILURE(click("chatListAddButton"));
    ASSERT_TRUE(test::waitUntil([&] { return item("addMenuCreateGroup") != nullptr; }, 3000));
    EXPECT_EQ(item("addMenuCreateGroup")->property("label").toString(), "创建群聊");
    EXPECT_EQ(item("addMenuAddFriend"), nullptr);
    // The entry can be found before the layout has given it a height. A click worked out from a
    // height of 0 would land on its upper edge.
    ASSERT_TRUE(test::waitUntil([&] { return item("addMenuCreateGroup")->height() > 0; }, 3000));
    ASSERT_NO_FATAL_FAILURE(click("addMenuCreateGroup"));
    EXPECT_TRUE(test::waitUntil([&] { return item("fakeCreateGroup") != nullptr; }, 3000));
}

// What the list shows of each row's state, in both themes, as the hand
// and the eye meet it: the conversation opened into the pane is drawn as
// selected (and stays so while the pointer moves on), the row under the
// pointer reacts, a pinned row keeps its tint, and a muted conversation
// with unread messages shows a small red dot instead of a count.
TEST_F(ChatListPageViewTest, TheOpenTileIsSelectedTheHoveredOneReactsAndAMutedOneShowsADot) {
    ASSERT_TRUE(listShows(3));
    ASSERT_TRUE(test::waitUntil([&] { return item("conversationTile_d2") != nullptr; }, 3000));
    QQuickItem* pinned = item("conversationTile_d1");
    QQuickItem* group = item("conversationTile_g1");
    QQuickItem* muted = item("conversationTile_d2");
    ASSERT_TRUE(pinned && group && muted);
    const auto point = [](QQuickItem* tile) {
        return tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    };
    // Left of the avatar: only the row's background is drawn there.
    const auto background = [&](QQuickItem* tile) {
        return window->grabWindow().pixelColor(tile->mapToScene(QPointF(6, 6)).toPoint()).toRgb();
    };
    // Polls with a fresh grab each time, since hover, selection and theme colours may take a
    // moment to reach the screen.
    const auto becomes = [&](QQuickItem* tile, const QColor& colour) {
        return test::waitUntil([&] { return background(tile) == colour; }, 3000);
    };

    // Opening a conversation reads it: the group is opened, the muted
    // one keeps its unread message.
    QTest::mouseMove(window, point(group));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point(group));
    ASSERT_TRUE(test::waitUntil([&] { return item("openedConversationTitle") != nullptr; }, 3000));
    // Moves the pointer off the group, so that the group's colour below comes from the selection
    // alone and the muted row is the hovered one.
    QTest::mouseMove(window, point(muted));

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::instance().setDarkOverride(dark);
        // A reference to the one shared theme, so its colours are those of the override just set.
        const AppTheme& t = AppTheme::instance();
        // The text after << is evaluated only on failure and then names the colour that was really
        // drawn.
        EXPECT_TRUE(becomes(group, t.rowSelected())) << background(group).name().toStdString();
        EXPECT_TRUE(becomes(muted, t.rowHovered())) << background(muted).name().toStdString();
        EXPECT_TRUE(becomes(pinned, t.rowPinned())) << background(pinned).name().toStdString();
        saveArtefact(dark ? "chat_list_states_dark.png" : "chat_list_states_light.png");

        // The muted row's mark: a round red dot, no number in it.
        QQuickItem* dot = findItem(muted, QStringLiteral("tileBadge"));
        ASSERT_NE(dot, nullptr);
        // Equal sides of at most 10 make a dot; the counting badge further down is at least 18
        // wide.
        EXPECT_EQ(dot->width(), dot->height());
        EXPECT_LE(dot->width(), 10);
        // One grab serves both badges, so they are compared in the same frame.
        const QImage shot = window->grabWindow();
        EXPECT_EQ(shot.pixelColor(dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2)).toPoint()).toRgb(),
                  t.unreadBadge());
        // An unmuted row keeps its counting badge in the same red.
        QQuickItem* count = findItem(pinned, QStringLiteral("tileBadge"));
        ASSERT_NE(count, nullptr);
        EXPECT_GE(count->width(), 18);
        // Sampled 3 from the left edge, because the middle of this badge may hit the digit "2".
        // The dot has no text and is sampled at its centre.
        EXPECT_EQ(shot.pixelColor(count->mapToScene(QPointF(3, count->height() / 2)).toPoint()).toRgb(),
                  t.unreadBadge());
    }
    // The pointer moving off leaves the hovered row plain again, and the
    // selected one selected.
    QTest::mouseMove(window, item("chatListHeader")->mapToScene(QPointF(8, 8)).toPoint());
    EXPECT_TRUE(becomes(muted, AppTheme::instance().pageBackground())) << background(muted).name().toStdString();
    EXPECT_TRUE(becomes(group, AppTheme::instance().rowSelected()));
    // The theme is shared by the whole process, so the override is dropped for the tests that
    // follow.
    AppTheme::instance().followSystem();
}

// The delete dialog's "删除" is drawn as what it is, a destructive action,
// beside a quiet "取消", in both themes.
TEST_F(ChatListPageViewTest, TheDeleteDialogsDeleteIsDrawnAsDestructive) {
    ASSERT_TRUE(listShows(3));
    ASSERT_TRUE(test::waitUntil([&] { return item("conversationTile_d1") != nullptr; }, 3000));
    QQuickItem* tile = item("conversationTile_d1");
    // A right click inside the tile brings up the actions, "actionDelete" among them. The point is
    // counted from the tile's upper left corner and mapped into the scene.
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, tile->mapToScene(QPointF(100, 30)).toPoint());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QQuickItem* d = item("actionDelete");
            return d && d->height() > 0;
        },
        3000));
    ASSERT_NO_FATAL_FAILURE(click("actionDelete"));
    // The dialog's buttons are created after the click, and their width is needed for the sampling
    // below.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QQuickItem* b = item("deleteConfirmButton");
            return b && b->width() > 0;
        },
        3000));
    QQuickItem* remove = item("deleteConfirmButton");
    QQuickItem* cancel = item("deleteCancelButton");
    ASSERT_TRUE(remove && cancel);
    // The dialog stays open through both passes and its delete button is never pressed, so only
    // the theme changes between them.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::instance().setDarkOverride(dark);
        const AppTheme& t = AppTheme::instance();
        // Samples 6 from the button's left edge at half height, to meet the fill and not the
        // label.
        const auto fill = [&](QQuickItem* button) {
            return window->grabWindow()
                .pixelColor(button->mapToScene(QPointF(6, button->height() / 2)).toPoint())
                .toRgb();
        };
        EXPECT_TRUE(test::waitUntil([&] { return fill(remove) == t.danger(); }, 3000))
            << fill(remove).name().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return fill(cancel) == t.secondaryFill(); }, 3000))
            << fill(cancel).name().toStdString();
        saveArtefact(dark ? "chat_list_delete_dialog_dark.png" : "chat_list_delete_dialog_light.png");
    }
    AppTheme::instance().followSystem();
}

}  // namespace
}  // namespace qv::ui
