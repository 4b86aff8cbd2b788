/*
 * Runs the account pages in a real Qt Quick window against servers inside the test process. SetUp
 * points the process-wide client, socket and preferences at a temporary home and the local
 * servers, then load() installs the page services on a new engine, creates the window from the
 * test's QML and waits for the login page. A test must call load() before it uses the helpers that
 * find, click, resize or capture, since they go through the window pointer. TearDown logs out
 * first and then takes everything down in dependency order.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "account_store.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"
#include "features/account/account_lifecycle.h"
#include "features/account/account_server.h"
#include "features/account/device_sessions_page_state.h"
#include "features/account/edit_profile_page_state.h"
#include "features/account/register_page_state.h"
#include "im/ws/ws_client.h"
#include "realtime_server.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/shell/deep_links.h"
#include "ui/shell/home_tab_pages.h"
#include "ui/shell/shell_controller.h"

namespace qv::test {

// The application's window over the local server with the demo accounts:
// the process's client, store and shell wired as the application wires
// them, a window made from the test's own host QML, and the small steps a
// user takes in it (find, type, click, resize), each after the page
// navigation has settled.
class AccountWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        // The preferences file lies in the temporary home, so a test neither reads nor changes the
        // user's own.
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        ChatSdk::initialize(SdkConfiguration{});
        auto options = ServerFixture::defaultOptions();
        // A single iteration keeps password hashing cheap, as these tests do not depend on its
        // strength.
        options.passwordIterations = 1;
        server = std::make_unique<ServerFixture>(options);  // with the demo accounts
        // Works on the account records of the HTTP server, so it is created after that server and
        // reset before it.
        realtime = std::make_unique<server::RealtimeServer>(server->server().accounts());
        ASSERT_TRUE(realtime->start());
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());

        WsClient& ws = WsClient::instance();
        lifecycle = processAccountLifecycle(std::make_shared<DatabaseSessionStore>(ImDatabase::instance()),
                                            std::make_shared<WsSessionConnection>(ws));
        wireAccount(ws, lifecycle);
        routeForcedLogouts(shell, ws);
        // The socket client is shared by the whole process, so it is disconnected before it gets
        // this test's address.
        ws.disconnect();
        ws.setBaseUrl(realtime->url());
        ui::ShellController::instance().resetForTests();
    }
    void TearDown() override {
        // The logout runs first, while the servers, the shell and the window it may use still
        // exist.
        runTask(confirmLogoutToLogin(lifecycle, shell));
        // The engine owns the window, so the window pointer must not be used from here on.
        engine.reset();
        RegisterConfig::instance().resetForTests();
        // Links and their targets belong to the process, so they are replaced here to keep the
        // next test from inheriting them.
        ui::DeepLinkService::instance().attach(std::make_shared<ui::NoDeepLinkTargets>());
        ui::DeepLinkService::instance().setLaunchLink(std::nullopt);
        ui::HomeTabPages::clearForTests();
        ui::ShellController::instance().resetForTests();
        ui::AppToast::instance().dismiss();
        realtime.reset();
        server.reset();
        ChatSdk::resetForTests();
        DeviceIdentity::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }

    // The window of `hostQml`, shown, with its login page on screen.
    void load(const char* hostQml) {
        engine = std::make_unique<QQmlApplicationEngine>();
        // The services are filled in before loadData, because the pages may ask for them as soon
        // as the QML is created.
        ui::PageServices& services = ui::PageServices::installOn(engine.get());
        services.accountShell = shell;
        services.accountLifecycle = lifecycle;
        services.accountServer = std::make_shared<SdkAccountServer>();
        services.programVersion = std::make_shared<ExecutableProgramVersion>();
        services.deviceSessions = std::make_shared<ConnectionDeviceSessions>(WsClient::instance());
        // No avatar uploader: the profile page's avatar tap picks nothing.
        services.profileCache = std::make_shared<PreferencesProfileCache>();
        services.profileCommands = std::make_shared<WsProfileCommands>(WsClient::instance());
        // The process's links, dispatched once the shell shows a sign-in.
        services.deepLinks = std::make_shared<ui::ServiceDeepLinks>(ui::DeepLinkService::instance());
        services.signInSession = std::make_shared<ui::ShellSignInSession>();
        // A failed ASSERT below leaves only load(), not the calling test, which goes on unless it
        // checks for the failure itself.
        engine->loadData(hostQml);
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(waitFor(QStringLiteral("loginPage")));
    }

    // The item of that name that a user can see: it and every item above
    // it visible.
    QQuickItem* item(const QString& name) { return findShownItem(window->contentItem(), name); }
    // With shown set to false it waits until the item is gone or hidden. The result is false if
    // that has not happened within five seconds.
    bool waitFor(const QString& name, bool shown = true) {
        return waitUntil([&] { return (item(name) != nullptr) == shown; }, 5000);
    }
    // An item that is not on screen gives a marker with its name, so a failed comparison says what
    // was missing.
    QString textOf(const QString& name) {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Sets the text property directly, so no key events are sent and handlers for key presses do
    // not run.
    void type(const QString& name, const QString& text) {
        QQuickItem* field = item(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        field->setProperty("text", text);
    }
    // Until no page transition runs, then the events it left are handled.
    void settle() {
        QQuickItem* navigator = ui::ShellController::instance().navigator();
        // No navigator counts as settled. The result of the wait is not used, so after five
        // seconds the caller goes on even if a transition still runs.
        waitUntil([&] { return !navigator || !navigator->property("busy").toBool(); }, 5000);
        QCoreApplication::processEvents();
    }
    void click(const QString& name) {
        // Settling comes before the lookup, because a running transition can still move or replace
        // the item.
        settle();
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        // The centre in window coordinates: an item of 100 by 40 whose corner is at (20, 10) is
        // clicked at (70, 30).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void resize(int width, int height) {
        window->resize(width, height);
        // The window system may apply a new size later, so the size is polled before the layout is
        // used.
        waitUntil([&] { return window->width() == width && window->height() == height; }, 2000);
        settle();
    }
    void saveArtefact(const QString& fileName) {
        settle();
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        // The folder macro has to be a string literal, as QStringLiteral accepts nothing else.
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }

    // The application sends the user this way.
    struct WindowShell : AccountShell {
        // These calls go to process-wide objects, so the shell keeps no state of its own and one
        // instance can serve the pages, the forced logouts and TearDown.
        void showHomeShell() override { ui::ShellController::instance().showHomeShell(); }
        void showLoginPage() override { ui::ShellController::instance().showLoginPage(); }
        void showWarning(QString text) override { ui::AppToast::instance().show(text, ui::AppToast::Warning); }
    };

    // Declared first and so destroyed last, after the members that may still use files in it.
    TempHome home;
    const std::shared_ptr<WindowShell> shell = std::make_shared<WindowShell>();
    std::shared_ptr<AccountLifecycle> lifecycle;
    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<server::RealtimeServer> realtime;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned: set by load() and valid only while the engine lives.
    QQuickWindow* window = nullptr;

private:
    // Searches depth first and returns the first match in child order. A hidden item ends the
    // search of its whole subtree, so a page kept hidden in the stack is not found by name.
    // Opacity is not looked at: an item at opacity 0 still counts as shown.
    static QQuickItem* findShownItem(QQuickItem* from, const QString& name) {
        if (!from || !from->isVisible()) {
            return nullptr;
        }
        if (from->objectName() == name) {
            return from;
        }
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = findShownItem(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
};

}  // namespace qv::test
