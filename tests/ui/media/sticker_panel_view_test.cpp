/*
 * Drives the sticker panel in a real QML window while fakes stand in for the sticker store and the
 * file picker. A test fills the fixture's lists and switches, calls show() to build a fresh engine
 * and window, then clicks cells or calls the panel's state object. What the panel hands to its
 * host is read from the window's events list; what it asks of the services is read from the
 * counters and string lists the fakes fill. The toast is shared by the whole process, so TearDown
 * puts it back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "media_test_support.h"
#include "support/fake_page_services.h"
#include "support/test_support.h"
#include "ui/media/sticker_panel_state.h"
#include "ui/kit/screen_scale.h"
#include "ui/kit/app_toast.h"

namespace qv {
namespace {

// panelHeight and panelWithDice are context properties that show() sets before loading this text.
// The panel's signals become strings such as "sticker:s2" in one list, so a test checks both what
// was chosen and in which order.
const char* kPanelHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    visible: true; width: 360; height: 300; color: "white"
    property var events: []
    function note(e) { events = events.concat([e]) }
    property alias panel: panel
    StickerPanel {
        id: panel
        width: 360; height: panelHeight
        withDice: panelWithDice
        onEmojiSelected: (e) => window.note("emoji:" + e)
        onStickerSelected: (s) => window.note("sticker:" + s.id)
        onDiceSelected: window.note("dice")
    }
}
)";

class StickerPanelViewTest : public ::testing::Test {
protected:
    // The fakes' lambdas capture the fixture, so a test can change a switch such as removeOk
    // between two calls and the next call sees it.
    void SetUp() override {
        ui::AppToast::instance().setOverlayAvailable(true);
        auto library = std::make_shared<test::FakeStickerLibrary>();
        auto pickers = std::make_shared<test::FakePickers>();
        library->read = [this]() -> QCoro::Task<QVariantList> {
            // The choice is made when the task runs: reads before the first sync give localList,
            // later ones serverList for the rest of the test.
            ++reads;
            // Named first: GCC 12 loses a ?: result handed to co_return.
            QVariantList read = synced ? serverList : localList;
            co_return read;
        };
        library->syncing = [this]() -> QCoro::Task<void> {
            ++syncs;
            synced = true;
            co_return;
        };
        library->preparing = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            prepared << path;
            // Success only appends ".png": pic.jpg comes back as pic.jpg.png, which lets a test
            // tell the prepared path from the picked one.
            co_return prepareFails ? std::nullopt : std::optional<QString>(path + ".png");
        };
        library->adding = [this](QString path) -> QCoro::Task<std::pair<std::optional<QVariantMap>, QString>> {
            added << path;
            co_return std::make_pair(std::optional<QVariantMap>(QVariantMap{{"id", "s9"}}), QString());
        };
        library->removing = [this](QString id) -> QCoro::Task<std::pair<bool, QString>> {
            removed << id;
            // Tested ahead of removeOk, so the exception wins when both switches ask for a
            // failure. The id is recorded either way.
            if (removeThrows) throw std::runtime_error("database is locked");
            co_return std::make_pair(removeOk, QStringLiteral("服务器拒绝"));
        };
        pickers->picture = [this](QString title) -> QCoro::Task<std::optional<QString>> {
            pickerTitles << title;
            auto copy = picked;
            co_return copy;
        };
        services.stickers = library;
        services.pickers = pickers;
    }
    void TearDown() override {
        engine.reset();
        ui::AppToast::instance().dismiss();
        ui::AppToast::instance().setOverlayAvailable(false);
    }
    // A second call in one test destroys the earlier engine and its window, so items found before
    // it must not be used again. The services and context properties go in before loadData because
    // the panel is created during that call. A failed ASSERT leaves only show() itself; a caller
    // that must stop too wraps the call in ASSERT_NO_FATAL_FAILURE.
    void show(int height, bool withDice) {
        engine = std::make_unique<QQmlApplicationEngine>();
        ui::PageServices& installed = ui::PageServices::installOn(engine.get());
        installed.stickers = services.stickers;
        installed.pickers = services.pickers;
        engine->rootContext()->setContextProperty("panelHeight", height);
        engine->rootContext()->setContextProperty("panelWithDice", withDice);
        engine->loadData(kPanelHost);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        panel = window->property("panel").value<QQuickItem*>();
        state = qvariant_cast<ui::StickerPanelState*>(panel->property("stickerState"));
    }
    // Searches depth first through the visual children, where a grid's cells are found. The answer
    // is null when no item has the name, for instance while a cell has not been created yet.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) {
            return root;
        }
        for (QQuickItem* c : root->childItems()) {
            if (QQuickItem* found = findItem(c, name)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, button, {}, centre.toPoint());
    }
    QStringList events() { return window->property("events").toStringList(); }

    QTemporaryDir dir;
    ui::PageServices services;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    QQuickItem* panel = nullptr;
    ui::StickerPanelState* state = nullptr;
    QVariantList localList;
    QVariantList serverList;
    bool synced = false;
    int reads = 0;
    int syncs = 0;
    QStringList prepared, added, removed, pickerTitles;
    // Empty means the picker was cancelled. A path set here need not exist on disk.
    std::optional<QString> picked;
    bool prepareFails = false;
    bool removeOk = true;
    bool removeThrows = false;
};

// The limit is exclusive: at 50 pixels the tab bar is hidden, at 51 it shows. Without the dice the
// grid has 83 cells; the dice adds one in front, making 84.
TEST_F(StickerPanelViewTest, TheTabBarNeedsMoreThanFiftyPixelsAndTheDiceComesFirst) {
    show(50, false);
    EXPECT_FALSE(item("stickerTabBar")->isVisible());
    EXPECT_EQ(item("emojiGrid")->property("count").toInt(), 83);
    EXPECT_EQ(ui::StickerPanelState::panelEmojis().first(), "😀");
    // This entry is two code points, and U+FE0F is the one that asks for the emoji form, so the
    // list must keep both.
    EXPECT_EQ(ui::StickerPanelState::panelEmojis().at(44), QString::fromUtf8("\u2639\uFE0F"));
    EXPECT_EQ(ui::StickerPanelState::panelEmojis().last(), "💀");

    show(51, true);
    EXPECT_TRUE(item("stickerTabBar")->isVisible());
    EXPECT_EQ(item("emojiGrid")->property("count").toInt(), 84);
    EXPECT_EQ(state->emojiCells().first(), ui::StickerPanelState::kDice);
}

// On windows lower than 700 pixels the panel's vertical lengths grow with
// the screen scale's height factor; horizontal ones stay.
TEST_F(StickerPanelViewTest, VerticalLengthsFollowTheHeightFactorOnLowWindows) {
    // The scale is one shared instance. A destructor puts it back even when an ASSERT returns
    // early, so later tests do not inherit the factor 2.
    struct Restore {
        ~Restore() { ui::ScreenScale::instance().setWindowHeight(800); }
    } restore;
    // A height of 350 gives 700 / 350 = 2. The panel is 360 wide, so a cell is (360 - 32) / 8 = 41
    // wide in both runs, while its height goes from 41 + 12 = 53 to 41 + 24 = 65 and the tab bar
    // from 44 to 88.
    for (const auto& [windowHeight, factor] : {std::pair{800.0, 1.0}, std::pair{350.0, 2.0}}) {
        ui::ScreenScale::instance().setWindowHeight(windowHeight);
        ASSERT_NO_FATAL_FAILURE(show(280, true));
        QQuickItem* grid = item("emojiGrid");
        ASSERT_NE(grid, nullptr);
        const double cellWidth = grid->property("cellWidth").toDouble();
        EXPECT_DOUBLE_EQ(item("stickerTabBar")->height(), 44 * factor) << windowHeight;
        EXPECT_DOUBLE_EQ(grid->property("cellHeight").toDouble(), cellWidth + 12 * factor) << windowHeight;
        EXPECT_DOUBLE_EQ(cellWidth, (panel->width() - 32) / 8) << windowHeight;
    }
}

TEST_F(StickerPanelViewTest, TappedCellsGoToTheHost) {
    show(280, true);
    ASSERT_NE(item("emojiCell0"), nullptr);
    // With the dice on, cell 0 is the dice and the first emoji moves to cell 1.
    click(item("emojiCell0"));
    click(item("emojiCell1"));
    EXPECT_EQ(events(), (QStringList{"dice", "emoji:😀"}));
}

TEST_F(StickerPanelViewTest, FavouritesShowLocalFirstThenTheServersAndAskBeforeRemoval) {
    const QString kept = dir.filePath("kept.png");
    test::writeFile(kept, "png");
    localList = {QVariantMap{{"id", "s1"}, {"original_url", "https://h/s/1.png"}, {"local_path", kept}}};
    serverList = {
        QVariantMap{{"id", "s1"}, {"original_url", "https://h/s/1.png"}, {"local_path", kept}},
        QVariantMap{{"id", "s2"}, {"original_url", "https://h/s/2.png"}, {"local_path", dir.filePath("deleted.png")}}};
    show(280, false);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(reads, 2);  // the local favourites, then the synced ones
    EXPECT_FALSE(state->loading());
    EXPECT_EQ(state->stickers().size(), 2);
    EXPECT_EQ(ui::StickerPanelState::stickerSource(serverList[0].toMap()), QUrl::fromLocalFile(kept).toString());
    // A favourite whose file went is shown from its URL.
    EXPECT_TRUE(ui::StickerPanelState::stickerSource(serverList[1].toMap()).startsWith("image://qvmedia/plain/"));

    click(item("stickerTab1"));
    QQuickItem* grid = item("stickerGrid");
    // Two favourites make three cells: cell 0 is the one for adding a picture, so s2 sits in cell
    // 2.
    ASSERT_TRUE(test::waitUntil([&] { return grid->isVisible() && grid->property("count").toInt() == 3; }));
    QQuickItem* second = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (second = item("stickerCell2")) != nullptr; }));
    click(second);
    EXPECT_EQ(events(), QStringList{"sticker:s2"});
    EXPECT_FALSE(state->confirmingRemoval());
    click(second, Qt::RightButton);
    ASSERT_TRUE(state->confirmingRemoval());
    EXPECT_EQ(state->removalTarget().value("id").toString(), "s2");
    EXPECT_EQ(events(), QStringList{"sticker:s2"});
    click(item("stickerRemoveCancel"));
    EXPECT_FALSE(state->confirmingRemoval());
    EXPECT_TRUE(removed.isEmpty());

    click(second, Qt::RightButton);
    click(item("stickerRemoveConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return syncs == 2; }));  // a removal reloads
    EXPECT_EQ(removed, QStringList{"s2"});

    // Calling the state directly skips the confirmation. A refusal the store returns reaches the
    // toast word for word, unlike the exception further down.
    removeOk = false;
    state->removeSticker(serverList[0].toMap());
    ASSERT_TRUE(test::waitUntil([] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "服务器拒绝");
    // The store's own words are for the log.
    ui::AppToast::instance().dismiss();
    removeThrows = true;
    state->removeSticker(serverList[0].toMap());
    ASSERT_TRUE(test::waitUntil([] { return ui::AppToast::instance().showing(); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "移除表情失败");
    // Neither failed removal reloaded: the count is still the first load plus the one removal that
    // worked.
    EXPECT_EQ(syncs, 2);
}

TEST_F(StickerPanelViewTest, AddingAPicture) {
    show(280, false);
    auto& toast = ui::AppToast::instance();
    // A cancelled picker shows nothing.
    click(item("stickerTab1"));
    QQuickItem* addCell = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (addCell = item("stickerCell0")) != nullptr && addCell->isVisible(); }));
    click(addCell);
    ASSERT_TRUE(test::waitUntil([&] { return pickerTitles.size() == 1; }));
    EXPECT_EQ(pickerTitles, QStringList{"添加自定义表情"});
    EXPECT_FALSE(toast.showing());

    // No file is written at this path. The empty prepared list shows that the check comes before
    // the store is asked to prepare anything.
    picked = dir.filePath("missing.jpg");
    state->addCustomSticker();
    ASSERT_TRUE(test::waitUntil([&] { return toast.showing(); }));
    EXPECT_EQ(toast.message(), "无法读取所选图片");
    EXPECT_TRUE(prepared.isEmpty());

    picked = dir.filePath("pic.jpg");
    test::writeFile(*picked, "jpg");
    prepareFails = true;
    // Without this the wait below would be met at once by the previous message.
    toast.dismiss();
    state->addCustomSticker();
    ASSERT_TRUE(test::waitUntil([&] { return toast.showing(); }));
    EXPECT_EQ(toast.message(), "处理图片失败");
    EXPECT_FALSE(state->processing());

    prepareFails = false;
    toast.dismiss();
    const int syncsBefore = syncs;
    state->addCustomSticker();
    ASSERT_TRUE(test::waitUntil([&] { return toast.showing(); }));
    EXPECT_EQ(toast.message(), "已添加至收藏表情");
    EXPECT_EQ(added, QStringList{*picked + ".png"});
    EXPECT_EQ(syncs, syncsBefore + 1);
}

}  // namespace
}  // namespace qv
