/*
 * Runs the contacts pages as QML in a real window against a test server, and checks what is
 * visible, what a click does and which colours are drawn. The fixture creates accounts,
 * friendships and requests on the server, signs one account in, connects the services and then
 * loads a window with the plain tab. A test that needs another page loads a second window, deletes
 * the first and points the fixture's window at the new one, since lookups start there. Much of the
 * state lives in singletons, so the teardown and the last lines of some tests have to reset it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "account_store.h"
#include "core/base/clock.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "friend_store.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_friend_store.h"
#include "features/contacts/friend_service.h"
#include "im/api/connection_friends.h"
#include "ui/kit/page_services.h"
#include "im/api/ws_chat_transport.h"
#include "im/ws/ws_client.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/page_services.h"
#include "ui/seams/feature_pages.h"
#include "ui/shell/shell_controller.h"

namespace qv {
namespace {

// The fixed size matters: it decides which sections lie above the fold and so are built when the
// tab is shown.
const char* kHost = R"(
import QtQuick
import Quorvane.Contacts
Window {
    visible: true; width: 420; height: 760; color: "white"
    ContactsTab { anchors.fill: parent }
}
)";

// Searches depth first and returns the first match. An invisible item ends the search of its whole
// branch, so null means "not shown" as well as "not there", and the tests use it for both.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

class ContactsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock comes first, so that what is created below already runs on it.
        scoped = std::make_unique<ScopedClock>(&clock);
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        // Preferences go to a file in the temporary home, under a prefix of their own.
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        auto options = test::ServerFixture::defaultOptions();
        // One iteration keeps the password hashing short; 13 accounts are created for each test.
        options.passwordIterations = 1;
        // Without demo accounts the friends and requests on the server are just those made below,
        // which the expected sections depend on.
        options.seedDemoAccounts = false;
        server = std::make_unique<test::ServerFixture>(options);
        auto& accounts = server->server().accounts();
        server::UserRecord me;
        accounts.createUser("me", "pw-123456", "我", {}, 0, {}, &me);
        // These give the sections A, C, H, L, W, Z and "#". There is nobody under "B", which a
        // test relies on.
        const QStringList names{"Alice", "陈晨", "黄蓉", "李雷", "刘洋", "王五", "张三", "zoe", "123abc"};
        for (int i = 0; i < names.size(); ++i) {
            server::UserRecord u;
            accounts.createUser(QStringLiteral("u%1").arg(i), "pw-123456", names[i], {}, 0, {}, &u);
            server->server().friends().befriend(me.id, u.id);
        }
        // Three requests that wait for my answer: they feed the badge of the new friends entry and
        // the accept button on the page behind it.
        for (const char* name : {"p1", "p2", "p3"}) {
            server::UserRecord u;
            accounts.createUser(name, "pw-123456", name, {}, 0, {}, &u);
            server->server().friends().sendRequest(u.id, me.id, "hi", {}, {}, nullptr);
        }
        // The session is created on the server directly, so no login page or login request is
        // needed. The user id and the token are then stored where the client keeps them.
        const QString token = accounts.createSession(me.id, {"d", "d", "linux", "1"});
        PreferencesStore::backend().setString("userId", QString::number(me.id));
        SecureStorage::instance().writeToken(token);
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        // The database has to be switched to this user before the stores and the WsClient are
        // built on it.
        test::runTask(db.switchUser(QString::number(me.id)));
        ws = std::make_unique<WsClient>(&db);
        // The services are installed on the engine before loadData(), so they are in place when
        // the tab is created.
        ui::PageServices& services = ui::PageServices::installOn(&engine);
        services.conversations = std::make_shared<DatabaseConversationStore>(db);
        services.transport = std::make_shared<WsChatTransport>(*ws);
        FriendService::attach(std::make_shared<ConnectionFriendEvents>(ws.get()),
                              std::make_shared<DatabaseFriendStore>(db),
                              std::make_shared<DatabaseConversationStore>(db));

        engine.loadData(kHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        // Grabs and clicks need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        engine.clearComponentCache();
        // The pages go first, while the services they use still exist. rootObjects() returns a
        // list by value, so deleting the roots does not disturb the loop.
        for (QObject* root : engine.rootObjects()) {
            delete root;
        }
        // Detached before the socket is reset, because the attached friend events were built on
        // that pointer.
        FriendService::attach(nullptr, nullptr, nullptr);
        ws.reset();
        ApiClient::instance().clearToken();
        server.reset();
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
        scoped.reset();
    }
    QQuickItem* item(const QString& name) { return findItem(window->contentItem(), name); }
    // Waits up to five seconds for the item to become visible. Use it for the first item of a
    // page; once that one is there, item() can check its neighbours at once.
    bool waitFor(const QString& name) {
        return test::waitUntil([&] { return item(name) != nullptr; }, 5000);
    }

    // The order of these members counts, as they are destroyed from the bottom up: the engine
    // before the socket, the socket before the database it points to, the scoped clock before the
    // clock.
    test::TempHome home;
    ManualClock clock;
    std::unique_ptr<ScopedClock> scoped;
    std::unique_ptr<test::ServerFixture> server;
    ImDatabase db;
    std::unique_ptr<WsClient> ws;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(ContactsViewTest, TheTabShowsSectionsTheBadgeAndSearchResults) {
    ASSERT_TRUE(waitFor(QStringLiteral("sectionHeader_A")));
    // Sections below the fold are built only when they scroll in.
    for (const char* key : {"C", "H"}) {
        EXPECT_NE(item(QStringLiteral("sectionHeader_") + key), nullptr) << key;
    }
    // A letter without friends gets no header.
    EXPECT_EQ(item(QStringLiteral("sectionHeader_B")), nullptr);
    ASSERT_TRUE(waitFor(QStringLiteral("newFriendsEntryBadge")));
    EXPECT_NE(item(QStringLiteral("contactIndexBar")), nullptr);
    // The condition is never true, so this is a plain wait of 150 ms and its result is ignored.
    test::waitUntil([] { return false; }, 150);  // the avatars' canvases paint on the next frames
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    EXPECT_TRUE(window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QStringLiteral("/contacts_tab.png")));

    QQuickItem* field = item(QStringLiteral("contactsMainSearchField"));
    ASSERT_NE(field, nullptr);
    // The key clicks go to the window, which passes them to the item with the focus.
    field->forceActiveFocus();
    for (char c : std::string("zs")) QTest::keyClick(window, c);
    // Time the search waits for after a key does not pass by itself under the manual clock.
    clock.advance(300);
    ASSERT_TRUE(waitFor(QStringLiteral("contactSearchResults")));
    EXPECT_EQ(item(QStringLiteral("noContactsFound")), nullptr);
    // The field is not cleared, so the query is now "zsqqq", which no contact matches.
    for (char c : std::string("qqq")) QTest::keyClick(window, c);
    clock.advance(300);
    EXPECT_TRUE(waitFor(QStringLiteral("noContactsFound")));
}

// "群聊" opens the page the groups feature registered for the saved
// groups; while none is registered the entry does nothing.
// The friend settings page's danger rows: each with its icon and the line
// under it, the block row's following the blocked state.
TEST_F(ContactsViewTest, TheDeleteAndBlockRowsCarryTheirSubtitles) {
    engine.loadData(R"(
import QtQuick
import Quorvane.Contacts
Window {
    visible: true; width: 420; height: 760; color: "white"
    FriendSettingsPage { anchors.fill: parent; args: ({ "userId": "1", "name": "Alice" }) }
}
)");
    // loadData() adds a second root beside the first window instead of replacing it.
    ASSERT_EQ(engine.rootObjects().size(), 2);
    // The fixture's window points to the deleted object now and has to be set again before item()
    // or waitFor() is used.
    delete engine.rootObjects().first();  // the plain tab of the fixture
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().last());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The search starts at the row, because both rows name their second line "actionRowSubtitle".
    // A missing or hidden line gives an empty string, which fails the comparison without a crash.
    const auto lineOf = [&](const QString& row) {
        QQuickItem* r = item(row);
        QQuickItem* sub = r ? findItem(r, QStringLiteral("actionRowSubtitle")) : nullptr;
        return sub && sub->isVisible() ? sub->property("text").toString() : QString();
    };
    ASSERT_TRUE(waitFor(QStringLiteral("deleteFriendRow")));
    EXPECT_EQ(lineOf(QStringLiteral("deleteFriendRow")), QStringLiteral("删除后聊天记录仍会保留"));
    // Nobody is blocked in this fixture, so this is the line of the state before blocking.
    EXPECT_EQ(lineOf(QStringLiteral("blockFriendRow")), QStringLiteral("拉黑后对方无法向你发送消息"));
    EXPECT_EQ(item(QStringLiteral("deleteFriendRow"))->property("icon").toString(), QStringLiteral("person"));
    EXPECT_EQ(item(QStringLiteral("blockFriendRow"))->property("icon").toString(), QStringLiteral("close"));
}

TEST_F(ContactsViewTest, TheGroupsEntryOpensTheRegisteredSavedGroupsPage) {
    // The directory with the page file is removed when dir goes out of scope, so the page can be
    // loaded only during this test.
    QTemporaryDir dir;
    QFile stub(dir.filePath("SavedGroupsStub.qml"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("import QtQuick\nRectangle { objectName: \"savedGroupsStub\" }\n");
    stub.close();
    engine.loadData(R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Contacts
Window {
    visible: true; width: 420; height: 760; color: "white"
    AppNavigator { id: navigator; anchors.fill: parent; initialItem: ContactsTab {} }
    Component.onCompleted: ShellController.navigator = navigator
}
)");
    ASSERT_EQ(engine.rootObjects().size(), 2);
    delete engine.rootObjects().first();  // the plain tab of the fixture
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().last());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitFor(QStringLiteral("groupsEntry")));
    // Looks the entry up on each call because the tab is replaced between the two taps. It waits
    // for a drawn frame first, so that the click goes to where the entry is laid out. A failed
    // ASSERT leaves only the lambda, not the test.
    auto tap = [&] {
        QQuickItem* entry = item(QStringLiteral("groupsEntry"));
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frame.wait(5000));
        QTest::mouseClick(window, Qt::LeftButton, {},
                          entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    };
    tap();
    {
        // A page would be pushed during the tap: one more frame shows it.
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frame.wait(5000));
    }
    // A depth of 1 is the tab alone: the tap pushed nothing.
    EXPECT_EQ(ui::ShellController::instance().navigator()->property("depth").toInt(), 1);
    EXPECT_EQ(item(QStringLiteral("savedGroupsStub")), nullptr);

    ui::FeaturePages::registerPage(ui::FeaturePages::SavedGroups, QUrl::fromLocalFile(stub.fileName()));
    // The entry reads the registry when it is made: a fresh tab.
    QMetaObject::invokeMethod(ui::ShellController::instance().navigator(), "replaceAll",
                              Q_ARG(QVariant, QVariant::fromValue(QUrl(QStringLiteral(
                                                  "qrc:/qt-project.org/imports/Quorvane/Contacts/ContactsTab.qml")))),
                              Q_ARG(QVariant, QVariant()));
    // The replaced tab had an item of the same name, so finding one is not enough; the navigator
    // must have ended its transition too.
    ASSERT_TRUE(test::waitUntil([&] {
        return item(QStringLiteral("groupsEntry")) != nullptr &&
               !ui::ShellController::instance().navigator()->property("busy").toBool();
    }));
    tap();
    EXPECT_TRUE(waitFor(QStringLiteral("savedGroupsStub")));
    // The navigator and the page registry are singletons. Left as they are, they would hand the
    // next test a window that is gone and the address of a deleted file.
    ui::ShellController::instance().setNavigator(nullptr);
    ui::FeaturePages::clearForTests();
}

// A button's fill as drawn, left of its label, half way down.
QColor fillOf(QQuickWindow* window, QQuickItem* button) {
    // Scene coordinates serve directly as pixel positions in the grabbed image, which holds at a
    // device pixel ratio of 1. Each call grabs the whole window anew, so a repeated call sees the
    // current frame.
    return window->grabWindow().pixelColor(button->mapToScene(QPointF(6, button->height() / 2)).toPoint()).toRgb();
}

// The same colour as drawn: a page that has not quite ended its fade blends
// a unit or two of what lies below into it, and no other colour of the
// theme is that close.
bool drawnAs(const QColor& drawn, const QColor& want) {
    // The limit applies to each channel by itself and alpha is ignored: a red of 102 passes for
    // 100, one of 103 does not.
    return std::abs(drawn.red() - want.red()) <= 2 && std::abs(drawn.green() - want.green()) <= 2 &&
           std::abs(drawn.blue() - want.blue()) <= 2;
}

// The contacts' primary and destructive actions as the user meets them:
// "接受" on a waiting request, "发送" of the friend request dialog and
// "提交举报" of the report sheet, in the accent or the danger colour and
// not the grey of a control that cannot be used, in both themes.
TEST_F(ContactsViewTest, ThePrimaryAndDestructiveActionsAreDrawnAsWhatTheyAre) {
    engine.loadData(R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Contacts
Window {
    visible: true; width: 420; height: 760; color: "white"
    AppNavigator { id: navigator; anchors.fill: parent; initialItem: ContactsTab {} }
    Component.onCompleted: ShellController.navigator = navigator
    SendFriendRequestDialog { objectName: "requestDialog" }
    ReportDialog { objectName: "reportSheet"; targetId: "u1"; targetType: "user" }
}
)");
    ASSERT_EQ(engine.rootObjects().size(), 2);
    delete engine.rootObjects().first();  // the plain tab of the fixture
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().last());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitFor(QStringLiteral("newFriendsEntry")));
    QQuickItem* entry = item(QStringLiteral("newFriendsEntry"));
    {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frame.wait(5000));
    }
    QTest::mouseClick(window, Qt::LeftButton, {},
                      entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    // Waits for three things: the button exists, it has been laid out, and the page transition is
    // over. Before that the sampled point could show another page.
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem* accept = item(QStringLiteral("acceptRequestButton"));
        return accept && accept->width() > 0 && !ui::ShellController::instance().navigator()->property("busy").toBool();
    }));
    // Checks one button in the light and then in the dark theme and saves a picture of each. The
    // button must be visible when it is called.
    const auto check = [&](const char* name, bool destructive) {
        QQuickItem* button = item(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        for (const bool dark : {false, true}) {
            ui::AppTheme::instance().setDarkOverride(dark);
            const ui::AppTheme& t = ui::AppTheme::instance();
            // Read after the override is set, because the accent and danger colours depend on the
            // theme.
            const QColor want = destructive ? t.danger() : t.accent();
            // A new theme or a fade takes some frames to reach the screen, so the pixel is sampled
            // again until it fits or three seconds have passed.
            EXPECT_TRUE(test::waitUntil([&] { return drawnAs(fillOf(window, button), want); }, 3000))
                << name << (dark ? " dark " : " light ") << fillOf(window, button).name().toStdString();
            EXPECT_NE(fillOf(window, button), t.disabledFill()) << name;
            QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
            window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/contacts_%1_%2.png")
                                          .arg(QString::fromLatin1(name), dark ? "dark" : "light"));
        }
        // Ends the override, which would otherwise stay in the singleton for the following checks
        // and tests.
        ui::AppTheme::instance().followSystem();
    };
    check("acceptRequestButton", false);

    // Looked up as a QObject by name: item() walks visual items only and skips those that are
    // hidden, and the dialog is still closed.
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("requestDialog"));
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    check("friendRequestSendButton", false);
    QMetaObject::invokeMethod(dialog, "close");
    // The dialog must be gone before the report sheet opens, or it could cover the pixel sampled
    // next.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));

    QObject* sheet = window->findChild<QObject*>(QStringLiteral("reportSheet"));
    ASSERT_NE(sheet, nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool(); }));
    check("reportSubmit", true);
    ui::ShellController::instance().setNavigator(nullptr);
}

}  // namespace
}  // namespace qv
