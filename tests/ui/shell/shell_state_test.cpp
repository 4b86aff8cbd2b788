/*
 * Checks the state behind the shell without loading QML: scaling, toasts, external links, the
 * consent and legal pages, the theme and the desktop window. Tests build their own objects and
 * drive them directly, with fakes and a manual clock in place of the browser, the program exit and
 * time. Two things are process-wide: the preferences backend, which the fixture resets around each
 * test, and the application palette, which the theme test puts back itself. Tasks are run through
 * test::runTask, and late signals are polled for with test::waitUntil.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QSignalSpy>

#include "core/base/clock.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/fake_program_exit.h"
#include "support/fake_url_opener.h"
#include "support/test_support.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/app_toast.h"
#include "ui/shell/desktop_window_service.h"
#include "ui/kit/external_url.h"
#include "ui/seams/font_scale_store.h"
#include "ui/shell/privacy_consent_page_state.h"
#include "ui/kit/screen_scale.h"

namespace qv::ui {
namespace {

// home is a member, so it is constructed before SetUp and destroyed after TearDown; both
// preference resets run while it exists.
class ShellStateTest : public ::testing::Test {
protected:
    void SetUp() override { PreferencesBackend::instance().resetForTests(); }
    void TearDown() override {
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    test::TempHome home;
};

TEST_F(ShellStateTest, FontScaleIsSavedBeforeItIsAppliedAndStoredValuesAreNotClamped) {
    FontScaleStore store(nullptr);
    QSignalSpy changed(&store, &FontScaleStore::scaleChanged);
    test::runTask(store.setScale(1.0));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(PreferencesStore::backend().getString(QStringLiteral("fontSizeScale")).has_value());

    test::runTask(store.setScale(1.15));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(store.scale(), 1.15);
    EXPECT_TRUE(PreferencesStore::backend().getString(QStringLiteral("fontSizeScale")).has_value());

    // Written past setScale, straight into the backend, and read by a second store because the
    // first already holds 1.15. load() must take the 2 as it is.
    PreferencesStore::backend().setString(QStringLiteral("fontSizeScale"), QStringLiteral("2"));
    FontScaleStore fresh(nullptr);
    test::runTask(fresh.load());
    EXPECT_DOUBLE_EQ(fresh.scale(), 2.0);
}

TEST_F(ShellStateTest, HeightsGrowOnlyOnWindowsLowerThan700) {
    ScreenScale scale(nullptr);
    scale.setWindowHeight(500);
    // The expected 28 is 20 * 700 / 500. Widths and font sizes ignore the window height, and at
    // 800 nothing is stretched, so h(20) stays 20.
    EXPECT_DOUBLE_EQ(scale.h(20), 28.0);
    EXPECT_DOUBLE_EQ(scale.w(20), 20.0);
    EXPECT_DOUBLE_EQ(scale.f(15), 15.0);
    scale.setWindowHeight(800);
    EXPECT_DOUBLE_EQ(scale.h(20), 20.0);
}

TEST_F(ShellStateTest, OneToastAtATimeEachForItsFullTwoSeconds) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    AppToast toast(nullptr);
    toast.show(QStringLiteral("lost"));
    EXPECT_FALSE(toast.showing());  // no overlay yet

    toast.setOverlayAvailable(true);
    toast.show(QStringLiteral("first"));
    // Identifies the first toast, so that its late dismissIfCurrent() below can be recognised as
    // outdated and leave the second toast alone.
    const int first = toast.generation();
    clock.advance(1'000);
    toast.show(QStringLiteral("second"), AppToast::Error);
    EXPECT_EQ(toast.message(), QStringLiteral("second"));
    toast.dismissIfCurrent(first);  // the first one's exit animation ends late
    // The second toast appeared at 1000 and runs to 3000. At 2999 it is still up, although the
    // first one's two seconds ended at 2000; one more millisecond closes it.
    clock.advance(1'999);
    EXPECT_TRUE(toast.showing());
    clock.advance(1);
    EXPECT_FALSE(toast.showing());

    QSignalSpy changed(&toast, &AppToast::changed);
    toast.dismiss();
    EXPECT_EQ(changed.count(), 0);
    toast.show(QStringLiteral("flick me"));
    // Only a strong enough negative value dismisses: -150 falls short, 300 has the wrong sign,
    // -250 is enough. The accepted one comes last because it ends the toast.
    EXPECT_FALSE(toast.dragEnded(-150));
    EXPECT_FALSE(toast.dragEnded(300));
    EXPECT_TRUE(toast.dragEnded(-250));
    EXPECT_EQ(AppToast::typeText(AppToast::Warning), QStringLiteral("AppToastType.warning"));
}

TEST_F(ShellStateTest, ExternalUrlsOpenOnlyForWellFormedWebAndMailAddresses) {
    const auto opener = std::make_shared<test::FakeUrlOpener>();
    const QStringList& opened = opener->opened;
    const QString refused[] = {QString(),
                               QStringLiteral("   "),
                               QStringLiteral("not a url"),
                               QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("https://")};
    for (const QString& url : refused) {
        EXPECT_FALSE(test::runTask(openExternalUrl(url, opener))) << url.toStdString();
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(
        test::runTask(openExternalUrl(QStringLiteral("https://legal.example.com/privacy_policy.html"), opener)));
    // An opener that throws must come out as a plain false, not as an exception to the caller.
    opener->throws = true;
    EXPECT_FALSE(test::runTask(openExternalUrl(QStringLiteral("https://legal.example.com/x"), opener)));
}

TEST_F(ShellStateTest, ConsentLinksFallBackToTheInAppPageOnlyWhileThePageIsShown) {
    const auto browser = std::make_shared<test::FakeUrlOpener>();
    // Aliases the fake's answer, so assigning browserWorks changes how the opener already held by
    // the page replies.
    bool& browserWorks = browser->answer;
    browserWorks = false;
    PrivacyConsentPageState page(browser);
    QSignalSpy fallback(&page, &PrivacyConsentPageState::legalDocumentRequested);

    page.openUserAgreement();
    ASSERT_TRUE(test::waitUntil([&] { return fallback.count() == 1; }, 2000));
    EXPECT_EQ(fallback.at(0).at(0).toString(), QStringLiteral("用户协议"));
    EXPECT_EQ(fallback.at(0).at(1).toString(),
              PrivacyConsentPageState::legalBaseUrl() + QStringLiteral("/user_agreement.html"));

    browserWorks = true;
    page.openPrivacyPolicy();
    browserWorks = false;
    page.setShown(false);
    page.openPrivacyPolicy();
    // The condition never holds, so this just gives a late fallback signal 50 ms to arrive. The
    // count must stay at the earlier 1.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(fallback.count(), 1);

    QSignalSpy dialog(&page, &PrivacyConsentPageState::refusalDialogVisibleChanged);
    for (int i = 0; i < 2; ++i) {  // every time, and the page stays
        page.decline();
        EXPECT_TRUE(page.refusalDialogVisible());
        page.closeRefusalDialog();
        EXPECT_FALSE(page.refusalDialogVisible());
    }
    // Two rounds, each opening and closing the dialog, give 2 * 2 = 4 changes.
    EXPECT_EQ(dialog.count(), 4);
}

TEST_F(ShellStateTest, LegalPageTextsNameTheDocument) {
    LegalDocumentPageState page;
    page.setTitle(QStringLiteral("隐私政策"));
    EXPECT_EQ(page.introText(), QStringLiteral("请您在同意前仔细阅读隐私政策。为避免在您同意前启动网络、WebView "
                                               "或第三方 SDK，本页面仅展示协议访问地址。"));
    EXPECT_EQ(page.closingText().count(QStringLiteral("隐私政策")), 2);
}

TEST_F(ShellStateTest, TheThemeFollowsTheSystemWhileRunning) {
    AppTheme theme(nullptr);
    // The palette belongs to the whole application, so the original is put back at the end. An
    // ASSERT in between could return early and leave later tests with the altered one.
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.pageBackground(), QColor(0x1C, 0x1C, 0x1E));
    EXPECT_EQ(theme.tabLabel(), QColor(0x63, 0x63, 0x66));
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.pageBackground(), QColor(0xED, 0xF3, 0xFF));
    QGuiApplication::setPalette(original);
}

TEST_F(ShellStateTest, TheWindowIsSetUpOnceAndShownOnlyWhenTheFirstFrameMayBeDrawn) {
    QQuickWindow window;
    DesktopWindowService service{std::make_shared<test::FakeProgramExit>(),
                                 std::make_shared<test::FakeRootNavigatorPresence>()};
    service.setWindow(&window);
    // Held before initialize(), so that set-up can finish with the window still hidden;
    // allowFirstFrame() then shows it.
    service.deferFirstFrame();
    test::runTask(service.initialize());
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.color(), QColor(Qt::white));
    EXPECT_EQ(window.title(), QStringLiteral("Quorvane"));
    EXPECT_FALSE(window.isVisible());  // the first frame is still held
    service.allowFirstFrame();
    EXPECT_TRUE(window.isVisible());

    // Moves both values away from what the first run set. The size is above the 800 x 600 minimum,
    // so the minimum does not alter it.
    window.resize(900, 700);
    window.setTitle(QString());
    test::runTask(service.initialize());  // the later runs only set the title
    EXPECT_EQ(window.size(), QSize(900, 700));
    EXPECT_EQ(window.title(), QStringLiteral("Quorvane"));
}

}  // namespace
}  // namespace qv::ui
