// The beauty panel on screen over the fake engine: it opens on the stored
// values, and a drag, a style and the restore reach the engine and the store.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/qml/beauty_panels.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/qml_host_fixture.h"
#include "ui/kit/page_services.h"
#include "support/test_support.h"

namespace {

using qv::meetings::BeautySettings;

// Puts the beauty panel in a real QML window and drives it with mouse events. A change travels
// from the control through the target installed in the engine's page services to the applier,
// which calls the fake RTC engine. The tests then read both ends: the engine's operation log at
// once, the preference store by polling. That store is shared by the process, so it is reset
// around each test.
const char* kBeautyHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 400; height: 520; color: "black"
    BeautyPanel { width: 400; anchors.bottom: parent.bottom }
}
)";

class BeautyPanelViewTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
        struct TestApplier : qv::ui::BeautyTarget {
            explicit TestApplier(qv::meetings::BeautyApplier* applier) : target(applier) {}
            qv::meetings::BeautyApplier* applier() override { return target; }
            qv::meetings::BeautyApplier* target;
        };
        // The target goes in before the load, because the log is expected to hold the opening
        // values as soon as set-up ends.
        qv::ui::PageServices::installOn(&engine).beauty = std::make_shared<TestApplier>(&applier);
        load(kBeautyHost);
        ASSERT_TRUE(qv::test::waitUntil([&] { return item(QStringLiteral("beautyLevelSlider")) != nullptr; }, 2000));
    }
    void TearDown() override {
        qv::ChatSdk::resetForTests();
        qv::PreferencesStore::backend().resetForTests();
    }
    // Gives one string per operation with its arguments as integers, style first and level second:
    // "1 6 3 2" is style 1, level 6.
    QStringList applied() const {
        QStringList out;
        for (const auto& op : engine_.operations()) {
            QStringList parts;
            for (const QVariant& a : op.args) parts << QString::number(a.toInt());
            out << parts.join(' ');
        }
        return out;
    }
    // -1 stands for a missing key, so it can't pass for the stored style 0.
    static qint64 stored(const char* key) {
        return qv::test::runTask(qv::prefsGetInt(QString::fromLatin1(key))).value_or(-1);
    }
    // The slider's handle position for a value, in window coordinates.
    QPoint sliderAt(QQuickItem* slider, int value) {
        // The handle travels between the paddings, taken as equal. With width 200 and padding 10,
        // value 6 lands at 10 + 180 * 6 / 9 = 130.
        const qreal inset = slider->property("leftPadding").toReal();
        const qreal usable = slider->width() - 2 * inset;
        return slider->mapToScene(QPointF(inset + usable * value / 9.0, slider->height() / 2)).toPoint();
    }

    qv::test::TempHome home;
    qv::platform::FakeRtcEngine engine_;
    // Holds a pointer to engine_, so it is declared after it and destroyed before it.
    qv::meetings::EngineBeautyApplier applier{&engine_};
};

TEST_F(BeautyPanelViewTest, ItOpensOnTheDefaultsAndADragAStyleAndTheRestoreReachTheRoom) {
    EXPECT_EQ(applied(), QStringList{"1 6 3 2"}) << "nothing stored: natural 6, 3, 2";
    EXPECT_TRUE(item(QStringLiteral("beautyStyle1"))->property("chosen").toBool());
    EXPECT_FALSE(item(QStringLiteral("beautyStyle0"))->property("chosen").toBool());

    // Dragging 磨皮 from 6 to 9 applies each step on the way.
    QQuickItem* slider = item(QStringLiteral("beautyLevelSlider"));
    // Drops the opening operation; the press at 6 and the release at 9 change no value and must
    // add none.
    engine_.clearOperations();
    QTest::mousePress(window, Qt::LeftButton, {}, sliderAt(slider, 6));
    for (int v : {7, 8, 9}) QTest::mouseMove(window, sliderAt(slider, v));
    QTest::mouseRelease(window, Qt::LeftButton, {}, sliderAt(slider, 9));
    EXPECT_EQ(applied(), (QStringList{"1 7 3 2", "1 8 3 2", "1 9 3 2"}));
    ASSERT_TRUE(qv::test::waitUntil([&] { return stored(BeautySettings::kLevelKey) == 9; }, 2000));

    click(item(QStringLiteral("beautyStyle0")));
    // The level stays at the dragged 9; a style change alone doesn't reset it.
    EXPECT_EQ(applied().last(), QStringLiteral("0 9 3 2"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return stored(BeautySettings::kStyleKey) == 0; }, 2000));
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), QStringLiteral("beauty_panel.png"));

    click(item(QStringLiteral("beautyRestoreDefaults")));
    EXPECT_EQ(applied().last(), QStringLiteral("1 6 3 2"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return stored(BeautySettings::kLevelKey) == 6; }, 2000));
    EXPECT_TRUE(item(QStringLiteral("beautyStyle1"))->property("chosen").toBool());
}

}  // namespace
