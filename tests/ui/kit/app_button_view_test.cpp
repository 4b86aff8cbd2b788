#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/test_support.h"
#include "ui/kit/app_theme.h"

namespace qv::ui {
namespace {

// The kit's button kinds, a switch each way and a padlock each way, over
// a grey that no token has, so that a pixel of a token's colour can only
// come from the control.
const char* kButtonsHost = R"(
import QtQuick
import Quorvane.Kit
Window {
    width: 520; height: 200; visible: true; color: "#808080"
    Row {
        x: 10; y: 10
        spacing: 10
        AppButton { objectName: "primary"; kind: "primary"; text: "确定" }
        AppButton { objectName: "destructive"; kind: "destructive"; text: "删除" }
        AppButton { objectName: "secondary"; text: "取消" }
        AppButton { objectName: "disabledPrimary"; kind: "primary"; text: "发送"; enabled: false }
        AppButton { objectName: "icon"; kind: "icon"; iconName: "close" }
    }
    Row {
        x: 10; y: 80
        spacing: 20
        AppSwitch { objectName: "switchOn"; checked: true }
        AppSwitch { objectName: "switchOff" }
        PadlockMark { objectName: "lockOn"; color: AppTheme.danger }
        PadlockMark { objectName: "lockOff"; color: AppTheme.secondaryText }
    }
    Row {
        x: 10; y: 140
        spacing: 10
        AppButton { objectName: "outlined"; kind: "destructive"; outlined: true; text: "退出群聊" }
        AppButton { objectName: "withIcon"; iconName: "exit"; text: "退出" }
    }
}
)";

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

class AppButtonViewTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        AppTheme::instance().setDarkOverride(GetParam());
        engine.loadData(kButtonsHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { AppTheme::instance().followSystem(); }

    QQuickItem* item(const char* name) { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    QImage grab(const QString& fileName) {
        const QImage shot = window->grabWindow();
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        shot.save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
        return shot;
    }
    // A pixel of the grab at a point of the item.
    static QColor at(const QImage& shot, QQuickItem* item, QPointF point) {
        return shot.pixelColor(item->mapToScene(point).toPoint()).toRgb();
    }
    // The fill beside the label: inside the corner radius, half way down.
    static QColor fill(const QImage& shot, QQuickItem* button) { return at(shot, button, {6, button->height() / 2}); }
    // The lightest and the darkest pixel inside the item.
    static std::pair<int, int> lightnessRange(const QImage& shot, QQuickItem* item) {
        const QRect r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
        int lightest = 0, darkest = 255;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const int l = shot.pixelColor(x, y).lightness();
                lightest = std::max(lightest, l);
                darkest = std::min(darkest, l);
            }
        }
        return {lightest, darkest};
    }
    QString theme() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

TEST_P(AppButtonViewTest, EachKindIsFilledWithItsTokenAndADisabledButtonLooksDisabled) {
    const AppTheme& t = AppTheme::instance();
    QQuickItem* primary = item("primary");
    QQuickItem* destructive = item("destructive");
    QQuickItem* secondary = item("secondary");
    QQuickItem* disabled = item("disabledPrimary");
    QQuickItem* icon = item("icon");
    ASSERT_TRUE(primary && destructive && secondary && disabled && icon);
    const QImage shot = grab(QStringLiteral("app_buttons_%1.png").arg(theme()));

    EXPECT_EQ(fill(shot, primary), t.accent());
    EXPECT_EQ(fill(shot, destructive), t.danger());
    EXPECT_EQ(fill(shot, secondary), t.secondaryFill());
    EXPECT_EQ(fill(shot, disabled), t.disabledFill());
    // What the user must tell apart at a glance: a usable primary action
    // against one that cannot be used.
    EXPECT_NE(t.accent(), t.disabledFill());
    // An icon button has no fill until the pointer is on it.
    EXPECT_EQ(at(shot, icon, {2, icon->height() / 2}), QColor(0x80, 0x80, 0x80));

    // The labels: white on the filled kinds, the title colour on the quiet one.
    QQuickItem* primaryLabel = findItem(primary, QStringLiteral("appButtonLabel"));
    QQuickItem* secondaryLabel = findItem(secondary, QStringLiteral("appButtonLabel"));
    ASSERT_TRUE(primaryLabel && secondaryLabel);
    EXPECT_GE(lightnessRange(shot, primaryLabel).first, 240);
    if (GetParam())
        EXPECT_GE(lightnessRange(shot, secondaryLabel).first, 200);
    else
        EXPECT_LE(lightnessRange(shot, secondaryLabel).second, 80);
}

// An outlined destructive button: the card's fill, a red label and a thin
// red border; a button with an icon shows it before a whole label.
TEST_P(AppButtonViewTest, AnOutlinedButtonAndAnIconBeforeTheLabel) {
    const AppTheme& t = AppTheme::instance();
    QQuickItem* outlined = item("outlined");
    QQuickItem* withIcon = item("withIcon");
    ASSERT_TRUE(outlined && withIcon);
    const QImage shot = grab(QStringLiteral("app_buttons_outlined_%1.png").arg(theme()));

    EXPECT_EQ(fill(shot, outlined), t.card());
    const QColor edge = at(shot, outlined, {outlined->width() / 2, 0});
    EXPECT_NE(edge, t.card());
    EXPECT_GT(edge.red(), edge.blue()) << "the border takes the label's red";
    QQuickItem* label = findItem(outlined, QStringLiteral("appButtonLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("color").value<QColor>(), t.danger());

    QQuickItem* icon = findItem(withIcon, QStringLiteral("appButtonLeadingIcon"));
    QQuickItem* iconLabel = findItem(withIcon, QStringLiteral("appButtonLabel"));
    ASSERT_TRUE(icon && iconLabel);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_GT(icon->width(), 0);
    EXPECT_LE(icon->mapToScene({icon->width(), 0}).x(), iconLabel->mapToScene({0, 0}).x());
    EXPECT_FALSE(iconLabel->property("truncated").toBool());
    // Both sit inside the button.
    EXPECT_GE(icon->mapToItem(withIcon, {0, 0}).x(), 0);
    EXPECT_LE(iconLabel->mapToItem(withIcon, {iconLabel->width(), 0}).x(), withIcon->width());
}

TEST_P(AppButtonViewTest, APressedButtonAndAnIconButtonUnderThePointerAnswerTheHand) {
    const AppTheme& t = AppTheme::instance();
    QQuickItem* primary = item("primary");
    QQuickItem* icon = item("icon");
    ASSERT_TRUE(primary && icon);
    const QPoint centre = primary->mapToScene({primary->width() / 2, primary->height() / 2}).toPoint();
    QTest::mouseMove(window, centre);
    QTest::mousePress(window, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(test::waitUntil([&] { return fill(window->grabWindow(), primary) == t.accentPressed(); }, 2000));
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(test::waitUntil([&] { return fill(window->grabWindow(), primary) == t.accent(); }, 2000));

    QTest::mouseMove(window, icon->mapToScene({icon->width() / 2, icon->height() / 2}).toPoint());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return at(window->grabWindow(), icon, {2, icon->height() / 2}) == t.secondaryFill();
        },
        2000));
}

TEST_P(AppButtonViewTest, TheSwitchReadsOnAndOffAtAGlanceAndThePadlockTakesItsColour) {
    const AppTheme& t = AppTheme::instance();
    QQuickItem* on = item("switchOn");
    QQuickItem* off = item("switchOff");
    QQuickItem* lockOn = item("lockOn");
    QQuickItem* lockOff = item("lockOff");
    ASSERT_TRUE(on && off && lockOn && lockOff);
    QQuickItem* onTrack = findItem(on, QStringLiteral("appSwitchTrack"));
    QQuickItem* offTrack = findItem(off, QStringLiteral("appSwitchTrack"));
    ASSERT_TRUE(onTrack && offTrack);
    const QImage shot = grab(QStringLiteral("app_switch_%1.png").arg(theme()));

    // On: the accent track with the white knob at its end; off: the grey
    // track with the knob at its start.
    const qreal mid = onTrack->height() / 2;
    EXPECT_EQ(at(shot, onTrack, {6, mid}), t.accent());
    EXPECT_EQ(at(shot, onTrack, {onTrack->width() - onTrack->height() / 2, mid}), t.onAccent());
    EXPECT_EQ(at(shot, offTrack, {offTrack->width() - 6, mid}), t.switchTrackOff());
    EXPECT_EQ(at(shot, offTrack, {offTrack->height() / 2, mid}), t.onAccent());
    EXPECT_NE(t.accent(), t.switchTrackOff());

    // The padlock's body is drawn in the colour it is given.
    QQuickItem* onBody = findItem(lockOn, QStringLiteral("padlockBody"));
    QQuickItem* offBody = findItem(lockOff, QStringLiteral("padlockBody"));
    ASSERT_TRUE(onBody && offBody);
    EXPECT_EQ(at(shot, onBody, {onBody->width() / 2, onBody->height() / 2}), t.danger());
    EXPECT_EQ(at(shot, offBody, {offBody->width() / 2, offBody->height() / 2}), t.secondaryText());
}

INSTANTIATE_TEST_SUITE_P(Themes, AppButtonViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qv::ui
