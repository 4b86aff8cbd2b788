/*
 * Runs the QML shell in an exposed window and checks it as a user would see it: items are found by
 * object name, clicked at their centre and read through their properties. SetUp loads a host
 * window whose Loader follows ShellController.rootView, so a test starts with runConsentApp() or
 * runAppRoot() and then waits for the first page. Changes on screen take time, which is why
 * actions are followed by waitFor() or settle(). The controller, toast, SDK and preferences are
 * process-wide and are reset or dismissed in TearDown.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/fake_url_opener.h"
#include "support/test_support.h"
#include "ui/kit/app_text_styles.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/page_services.h"
#include "ui/seams/font_scale_store.h"
#include "ui/shell/privacy_consent_page_state.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

// A window like the application's: the root that start-up chose, with a
// stand-in for the login page.
const char* kRootHost = R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
Window {
    width: 420; height: 760; visible: true; color: "white"
    Component { id: login; Rectangle { objectName: "loginPlaceholder"; color: "#EDF3FF" } }
    Component { id: consent; ConsentApp { loginPage: login } }
    Component { id: root; AppRoot { firstPage: login } }
    Loader {
        anchors.fill: parent
        sourceComponent: ShellController.rootView === ShellController.ConsentApp ? consent
                       : ShellController.rootView === ShellController.AppRoot ? root : null
    }
}
)";

// Walks the visual tree depth first and returns the first visible item with the name, or null. An
// item that exists but is hidden counts as absent, and waitFor() relies on this to see pages go.
QQuickItem* findRootItem(QQuickItem* from, const QString& name) {
    if (!from) {
        return nullptr;
    }
    if (from->objectName() == name && from->isVisible()) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findRootItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The controller is reset before loadData(), because the host's Loader reads rootView while
// loading. engine owns the root objects, so window is a borrowed pointer. A failed ASSERT in SetUp
// skips the test body, yet TearDown still runs, so it must not rely on window being set.
class ShellViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::initialize(SdkConfiguration{});
        ShellController::instance().resetForTests();
        engine.loadData(kRootHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        ShellController::instance().resetForTests();
        AppToast::instance().dismiss();
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    QQuickItem* item(const QString& name) { return findRootItem(window->contentItem(), name); }
    // Looks the item up afresh on each poll, so it copes with pages created or destroyed
    // meanwhile. With shown = false it waits for the item to vanish. It gives up after 5 seconds,
    // and the caller has to check the result.
    bool waitFor(const QString& name, bool shown = true) {
        return test::waitUntil([&] { return (item(name) != nullptr) == shown; }, 5000);
    }
    // Page transitions block input until they end.
    void settle() {
        QQuickItem* navigator = ShellController::instance().navigator();
        test::waitUntil([&] { return !navigator || !navigator->property("busy").toBool(); }, 5000);
    }
    // Clicks the item's centre in scene coordinates: an unscaled item of 100 by 44 at (10, 20) is
    // hit at (60, 42). If the item is missing, ASSERT_NE returns from this helper only, and the
    // test goes on with the failure recorded.
    void click(const QString& name) {
        settle();
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // A missing item gives an empty string, the same as an item without text, so wait for the item
    // before comparing.
    QString text(const QString& name) {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QString();
    }
    // Settles first so that the picture does not catch a page halfway through a transition. The
    // picture is not compared with anything.
    void saveArtefact(const QString& fileName) {
        settle();
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }

    test::TempHome home;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_F(ShellViewTest, ConsentPageDeclinesWithADialogAndAgreesIntoTheLoginPage) {
    int accepted = 0;
    // The callback runs on agreement and makes the switch to the login page itself; accepted
    // counts its runs.
    ShellController::instance().runConsentApp([&] {
        ++accepted;
        ShellController::instance().replaceConsentWithLoginPage();
    });
    ASSERT_TRUE(waitFor(QStringLiteral("privacyConsentPage")));
    EXPECT_EQ(text(QStringLiteral("consentProductName")), QStringLiteral("Quorvane"));
    EXPECT_EQ(text(QStringLiteral("consentText")), PrivacyConsentPageState::consentText());
    EXPECT_EQ(text(QStringLiteral("userAgreementLink")), QStringLiteral("《用户协议》"));
    EXPECT_EQ(text(QStringLiteral("consentDeclineButton")), QStringLiteral("不同意"));
    EXPECT_EQ(item(QStringLiteral("consentAgreeButton"))->height(), 44);
    saveArtefact(QStringLiteral("consent_page.png"));

    // Twice, to show that declining again brings the dialog back. accepted is checked after both
    // rounds, and the callback must not have run by then.
    for (int i = 0; i < 2; ++i) {
        click(QStringLiteral("consentDeclineButton"));
        ASSERT_TRUE(waitFor(QStringLiteral("refusalDialogText")));
        EXPECT_EQ(text(QStringLiteral("refusalDialogText")),
                  QStringLiteral("您需要同意用户协议和隐私政策后才能使用本应用。"));
        if (i == 0) {
            saveArtefact(QStringLiteral("consent_refusal_dialog.png"));
        }
        click(QStringLiteral("refusalConfirmButton"));
        ASSERT_TRUE(waitFor(QStringLiteral("refusalDialogText"), false));
        EXPECT_NE(item(QStringLiteral("privacyConsentPage")), nullptr);
    }
    EXPECT_EQ(accepted, 0);

    click(QStringLiteral("consentAgreeButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("loginPlaceholder")));
    ASSERT_TRUE(waitFor(QStringLiteral("privacyConsentPage"), false));
    EXPECT_EQ(accepted, 1);
}

TEST_F(ShellViewTest, ALegalLinkWithoutABrowserOpensTheInAppDocumentPage) {
    const auto browser = std::make_shared<test::FakeUrlOpener>();
    browser->answer = false;
    // Put in place before runConsentApp(), so that the consent page is created with the fake
    // already installed on its engine.
    PageServices::installOn(&engine).urlOpener = browser;
    const QStringList& asked = browser->opened;
    ShellController::instance().runConsentApp([] {});
    ASSERT_TRUE(waitFor(QStringLiteral("privacyConsentPage")));
    click(QStringLiteral("privacyPolicyLink"));
    ASSERT_TRUE(waitFor(QStringLiteral("legalDocumentPage")));
    // Exactly one attempt, with the policy's address: the browser is asked first and the in-app
    // page follows its refusal.
    EXPECT_EQ(asked, QStringList{PrivacyConsentPageState::privacyPolicyUrl()});
    EXPECT_EQ(text(QStringLiteral("legalTitle")), QStringLiteral("隐私政策"));
    EXPECT_EQ(text(QStringLiteral("legalUrlText")), PrivacyConsentPageState::privacyPolicyUrl());
    EXPECT_TRUE(item(QStringLiteral("legalUrlText"))->property("readOnly").toBool());
    saveArtefact(QStringLiteral("legal_document_page.png"));

    click(QStringLiteral("legalBackButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("legalDocumentPage"), false));
    EXPECT_NE(item(QStringLiteral("privacyConsentPage")), nullptr);
}

TEST_F(ShellViewTest, TheRootViewKeepsItsPagesWhenTheFontScaleChanges) {
    ShellController::instance().runAppRoot();
    ASSERT_TRUE(waitFor(QStringLiteral("loginPlaceholder")));
    // Kept to compare by address later: a page rebuilt for the new scale would be a different
    // item.
    QQuickItem* login = item(QStringLiteral("loginPlaceholder"));
    ASSERT_NE(ShellController::instance().navigator(), nullptr);

    test::runTask(FontScaleStore::instance().setScale(1.3));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(AppTextStyles::instance().textScale(), 1.3);
    EXPECT_EQ(AppTextStyles::instance().body30().pixelSize(), 20);
    EXPECT_EQ(item(QStringLiteral("loginPlaceholder")), login);
    // The store is a process-wide instance that TearDown does not reset by name, so the scale is
    // put back here for the tests that follow.
    test::runTask(FontScaleStore::instance().setScale(1.0));
}

TEST_F(ShellViewTest, ToastsSitAtTheTopAndLongTextsEndInAnEllipsis) {
    ShellController::instance().runAppRoot();
    ASSERT_TRUE(waitFor(QStringLiteral("loginPlaceholder")));
    AppToast::instance().show(QStringLiteral("已保存"), AppToast::Success);
    ASSERT_TRUE(waitFor(QStringLiteral("appToastText")));
    const double shortWidth = item(QStringLiteral("appToast"))->width();
    EXPECT_LT(shortWidth, 200);

    // Long enough to need more than the two lines allowed within the 320 limit, so the label has
    // to cut it off.
    AppToast::instance().show(QString(200, QChar(0x6D88)), AppToast::Error);  // 200 × "消"
    test::waitUntil([] { return false; }, 400);                               // the entrance animation
    QQuickItem* box = item(QStringLiteral("appToast"));
    QQuickItem* label = item(QStringLiteral("appToastText"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(box->width(), 320);
    EXPECT_TRUE(label->property("truncated").toBool());
    EXPECT_EQ(label->property("lineCount").toInt(), 2);
    // At the top, below the band of the page headers (56), which it leaves
    // readable.
    const double top = box->mapToScene(QPointF(0, 0)).y();
    EXPECT_GE(top, 56);
    EXPECT_LT(top, 100);
    saveArtefact(QStringLiteral("toast.png"));
}

TEST_F(ShellViewTest, PagesOutsideTheDetailPaneOpenAndCloseOnTheNavigator) {
    ShellController::instance().runAppRoot();
    ASSERT_TRUE(waitFor(QStringLiteral("loginPlaceholder")));
    // openDetailPage() is given a pointer to this component, so it must stay alive until the page
    // has been opened and closed.
    QQmlComponent page(&engine);
    page.setData("import QtQuick\nRectangle { objectName: \"routedPage\"; color: \"#DDE7FF\" }", QUrl());
    ASSERT_TRUE(page.isReady());
    QQuickItem* navigator = ShellController::instance().navigator();
    DetailPane pane;

    // At a wide width, without a pane above the caller: a route.
    window->resize(1000, 760);
    pane.openDetailPage(item(QStringLiteral("loginPlaceholder")), QVariant::fromValue(&page));
    ASSERT_TRUE(waitFor(QStringLiteral("routedPage")));
    // The login page is the first entry, so an opened page makes 2 and closing it brings back 1.
    EXPECT_EQ(navigator->property("depth").toInt(), 2);
    settle();
    pane.closeDetailPage(item(QStringLiteral("routedPage")));
    ASSERT_TRUE(waitFor(QStringLiteral("routedPage"), false));
    EXPECT_EQ(navigator->property("depth").toInt(), 1);
    // On the first route closing does nothing.
    settle();
    pane.closeDetailPage(item(QStringLiteral("loginPlaceholder")));
    EXPECT_EQ(navigator->property("depth").toInt(), 1);
}

// Pages handed to the navigator as items (a feature's route, a chat page
// made in C++) belong to no one else: the navigator destroys each once it has
// left the stack, by a pop or by the whole stack's replacement, instead of
// leaving it to the script engine's collector.
TEST_F(ShellViewTest, APageHandedOverAsAnItemIsDestroyedOnceItLeavesTheNavigator) {
    ShellController::instance().runAppRoot();
    ASSERT_TRUE(waitFor(QStringLiteral("loginPlaceholder")));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { objectName: \"handedPage\"; color: \"#DDE7FF\" }", QUrl());
    ASSERT_TRUE(component.isReady());
    // Marks the page as owned by the script engine and returns a QPointer, which turns null when
    // the object is deleted. That makes the deletion itself testable without keeping the page
    // alive.
    const auto handOver = [&] {
        QObject* made = component.create();
        QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
        return QPointer<QObject>(made);
    };
    QQuickItem* navigator = ShellController::instance().navigator();
    DetailPane pane;

    const QPointer<QObject> popped = handOver();
    pane.pushRoute(item(QStringLiteral("loginPlaceholder")), QVariant::fromValue(popped.data()));
    ASSERT_TRUE(waitFor(QStringLiteral("handedPage")));
    settle();
    pane.closeDetailPage(item(QStringLiteral("handedPage")));
    EXPECT_TRUE(test::waitUntil([&] { return popped.isNull(); }, 5000));
    EXPECT_EQ(navigator->property("depth").toInt(), 1);

    // A second page is needed, as the first is destroyed by now. It leaves through
    // showLoginPage(), which replaces the whole stack instead of popping one entry.
    const QPointer<QObject> replaced = handOver();
    pane.pushRoute(item(QStringLiteral("loginPlaceholder")), QVariant::fromValue(replaced.data()));
    ASSERT_TRUE(waitFor(QStringLiteral("handedPage")));
    settle();
    ShellController::instance().showLoginPage();
    EXPECT_TRUE(test::waitUntil([&] { return replaced.isNull(); }, 5000));
    EXPECT_TRUE(waitFor(QStringLiteral("loginPlaceholder")));
}

}  // namespace
}  // namespace qv::ui
