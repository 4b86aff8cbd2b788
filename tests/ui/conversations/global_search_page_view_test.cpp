#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/base/clock.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"
#include "im/conversations/chat_list_controller.h"
#include "im/conversations/search_service.h"
#include "support/chat_list_parts.h"
#include "support/fake_chat_list_source.h"
#include "support/fake_chat_page_factory.h"
#include "support/fake_conversation_store.h"
#include "support/test_support.h"
#include "ui/conversations/chat_list_page_state.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/home_tab_pages.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

// The home shell under the root navigator, as the application shows it.
const char* kSearchHost = R"(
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

// Searches depth first and skips the whole subtree of a hidden item. A null result therefore means
// either absent or hidden, and the test relies on that to assert that something is not shown.
QQuickItem* findVisible(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findVisible(child, name)) return found;
    }
    return nullptr;
}

// Member order matters: clock comes before scoped, which is built from its address, and db comes
// before engine, so the engine and the services installed on it are destroyed while the database
// still exists.
class GlobalSearchPageViewTest : public ::testing::Test {
protected:
    GlobalSearchPageViewTest() : scoped(&clock) {}

    void SetUp() override {
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        test::runTask(db.switchUser(QStringLiteral("u1")));
        // Seeding follows switchUser, so the rows are written with u1 as the current user.
        seed();
        auto conversations = std::make_shared<test::FakeConversationStore>();
        // Single conversation rows are read from the seeded database, so the fake store and the
        // search index agree on the same data.
        conversations->row = [this](QString id) { return db.conversations().getConversation(id); };
        PageServices::installOn(&engine).conversations = conversations;

        PageServices::installOn(&engine).chatList = std::make_shared<test::FakeChatListSource>([conversations] {
            test::ChatListParts deps;
            deps.conversations.store = conversations;
            return deps.make();
        });
        PageServices::installOn(&engine).search =
            std::make_shared<SearchService>(std::make_shared<StoreSearchIndex>(db));
        // Tab 0 must have its page registered before the QML is loaded further down. The
        // registration is static and outlives the fixture, so TearDown replaces it with an empty
        // URL.
        HomeTabPages::registerPage(
            0, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Conversations/qml/ChatListPage.qml")));
        // A stand-in chat page that keeps what it was opened with.
        const auto chatPages = std::make_shared<test::FakeChatPageFactory>();
        PageServices::installOn(&engine).chatPages = chatPages;
        chatPages->answer = [this](const QVariantMap& args, const QString& key, bool) -> QVariant {
            openedArgs = args;
            openedKey = key;
            auto* page = new QQuickItem;
            page->setObjectName(QStringLiteral("openedChat"));
            // The page is created without a parent, so it is handed to the QML engine, which may
            // collect it once nothing refers to it.
            QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
            return QVariant::fromValue(static_cast<QObject*>(page));
        };
        engine.loadData(kSearchHost);
        // A QML load error does not throw; it leaves the list of root objects empty.
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ShellController::instance().setWindow(window);
        resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The test checks hasActiveFocus() on the search field, so the window has to be active and
        // not merely exposed.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The singletons outlive the fixture, so their pointers to the navigator and window are
    // dropped here, before the engine member destroys those objects.
    void TearDown() override {
        ShellController::instance().setNavigator(nullptr);
        ShellController::instance().setWindow(nullptr);
        HomeTabPages::registerPage(0, QUrl());
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
    }
    // Only zs has a direct conversation (d-zs); zw is a friend without one. This gives the search
    // both kinds of contact hit, next to the group g1.
    void seed() {
        test::runTask(db.groupFriends().replaceFriends(
            {QVariantMap{{"userId", "zs"}, {"displayName", "张三"}, {"username", "zhang3"}},
             QVariantMap{{"userId", "zw"}, {"displayName", "张五"}, {"username", "zhangwu"}}},
            GroupFriendDao::StillCurrentTest([] { return true; })));
        test::runTask(db.conversations().mergeConversationList(
            {QVariantMap{
                 {"id", "d-zs"}, {"type", 0}, {"peerUserId", "zs"}, {"peerUserName", "张三"}, {"lastMessageTime", 30}},
             QVariantMap{{"id", "g1"}, {"type", 1}, {"groupName", "张家<群>"}, {"lastMessageTime", 10}}}));
        QVariantList messages;
        // m0 and m1 go to d-zs and m2 to g1. For i = 0 the text says 8点, seqId is 1 and the time
        // is three hours before the manual clock's now; for i = 2 they are 10点, 3 and one hour.
        for (int i = 0; i < 3; ++i) {
            messages << QVariantMap{{"id", QString("m%1").arg(i)},
                                    {"conversationId", i == 2 ? "g1" : "d-zs"},
                                    {"senderId", "zs"},
                                    {"content", QString("明天张老师%1点到").arg(i + 8)},
                                    {"contentType", 0},
                                    {"seqId", i + 1},
                                    {"createdAt", clock.nowMs() - (3 - i) * 3'600'000}};
        }
        test::runTask(db.messages().upsertMessages(messages));
    }
    void resize(int w, int h) {
        window->resize(w, h);
        // The window system may apply a resize later, so this polls for up to two seconds; a
        // timeout is not reported.
        test::waitUntil([&] { return window->width() == w && window->height() == h; }, 2000);
        QCoreApplication::processEvents();
    }
    // Looks the item up afresh on each call, so the result follows pages being pushed, popped or
    // hidden.
    QQuickItem* item(const QString& name) { return findVisible(window->contentItem(), name); }
    bool shows(const QString& name) {
        return test::waitUntil([&] { return item(name) != nullptr; }, 5000);
    }
    // Clicks land on the page on top only once the navigator's transition
    // has ended (a page leaving stays above until then).
    bool navigatorSettled() {
        QQuickItem* nav = ShellController::instance().navigator();
        // With no navigator set, this waits out the three seconds and returns false.
        return test::waitUntil([&] { return nav && !nav->property("busy").toBool(); }, 3000);
    }
    // Clicks the centre of the target, which must not be null. A failed assertion here returns
    // from this helper only; the calling test carries on.
    void click(QQuickItem* target) {
        ASSERT_TRUE(navigatorSettled());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void saveArtefact(const QString& fileName) {
        test::waitUntil([] { return false; }, 350);  // the page's entry animation ends
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }

    test::TempHome home;
    ManualClock clock;
    ScopedClock scoped;
    ImDatabase db;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QVariantMap openedArgs;
    // Starts as a non-empty marker, so an empty key seen later proves that the factory was really
    // called with one.
    QString openedKey = QStringLiteral("(none)");
};

TEST_F(GlobalSearchPageViewTest, TheListPagesSearchEntryOpensThePageThatFindsAndOpensHits) {
    ASSERT_TRUE(shows("globalSearchButton"));
    click(item("globalSearchButton"));
    ASSERT_TRUE(shows("globalSearchField"));
    QQuickItem* field = item("globalSearchField");
    EXPECT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }, 3000));
    ASSERT_TRUE(shows("searchIdleView"));
    // The three in the text is the number of messages written by seed().
    EXPECT_TRUE(test::waitUntil(
        [&] { return item("searchIdleLine")->property("text").toString() == "已索引 3 条消息，输入关键词搜索"; },
        3000));
    EXPECT_EQ(item("globalSearchClear"), nullptr);

    // Blanks only: still idle, no clear button.
    field->setProperty("text", "   ");
    EXPECT_TRUE(item("searchIdleView") != nullptr);
    EXPECT_EQ(item("globalSearchClear"), nullptr);

    field->setProperty("text", "张");
    // The manual clock stands still until it is advanced, so the busy view can be observed before
    // the 350 ms that lead to the results.
    ASSERT_TRUE(shows("searchBusy"));
    ASSERT_TRUE(shows("globalSearchClear"));
    clock.advance(350);
    ASSERT_TRUE(shows("globalSearchResults"));
    // The friend with a conversation shows through it, next to the friend
    // without one; the group's name is text, not markup.
    ASSERT_TRUE(shows("searchHit_c:conv:d-zs"));
    ASSERT_TRUE(shows("searchHit_c:user:zw"));
    ASSERT_TRUE(shows("searchSection_h:contacts"));
    ASSERT_TRUE(shows("searchHit_g:g1"));
    ASSERT_TRUE(shows("searchHit_m:m2"));
    saveArtefact("global_search_1200x800.png");

    // A message hit opens its conversation's chat page at the message, as
    // a route over the search.
    click(item("searchHit_m:m0"));
    ASSERT_TRUE(shows("openedChat"));
    EXPECT_EQ(openedArgs.value("id").toString(), "d-zs");
    EXPECT_EQ(openedArgs.value("name").toString(), "张三");
    // m0 was seeded with i = 0, hence seqId 1.
    EXPECT_EQ(openedArgs.value("jumpToSeqId").toLongLong(), 1);
    EXPECT_EQ(openedKey, QString());
    // The search page is still in the navigator beneath the chat, but hidden, which findVisible
    // reports as null.
    EXPECT_EQ(item("globalSearchField"), nullptr);

    // Back on the search page, clearing the field returns to the idle view.
    QMetaObject::invokeMethod(ShellController::instance().navigator(), "popPage");
    // The clear button shows only while the field has non-blank text, so its return also tells
    // that the query survived the visit to the chat.
    ASSERT_TRUE(shows("globalSearchClear"));
    click(item("globalSearchClear"));
    ASSERT_TRUE(shows("searchIdleView"));
    EXPECT_EQ(item("globalSearchField")->property("text").toString(), "");

    // The pointer fetched at the start is still valid, because the search page stayed in the
    // navigator under the chat. None of the seeded names or messages contains this text.
    field->setProperty("text", "没有这个词");
    clock.advance(350);
    ASSERT_TRUE(shows("searchEmptyView"));

    // This word occurs in each seeded message, so m0 has to be found again, this time in the
    // narrow layout.
    field->setProperty("text", "明天");
    clock.advance(350);
    resize(500, 800);
    ASSERT_TRUE(shows("searchHit_m:m0"));
    saveArtefact("global_search_500x800.png");

    click(item("globalSearchBack"));
    ASSERT_TRUE(test::waitUntil([&] { return item("globalSearchField") == nullptr; }, 3000));
    ASSERT_TRUE(shows("globalSearchButton"));
}

}  // namespace
}  // namespace qv::ui
