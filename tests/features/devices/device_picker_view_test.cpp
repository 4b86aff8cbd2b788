// The device picker and its rows on screen, over the fake engine: where the
// picker opens, what a row switches, and when it closes by itself.

#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/sdk/preferences_store.h"
#include "features/devices/av_device_controller.h"
#include "features/devices/qml/device_pages.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace {

using qv::devices::AvDeviceController;
using qv::devices::AvDevicePrefs;
using qv::devices::DevicePages;
using qv::platform::FakeRtcEngine;
using qv::platform::RtcDeviceType;

// What a call service shows the picker: its state, with the change signal.
class PickerCallState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
public:
    QString state() const { return state_; }
    // The new value is stored before the signal goes out, so a slot that reads state() while
    // handling it sees the new state. The signal is emitted even when the value has not changed.
    void set(const QString& s) {
        state_ = s;
        Q_EMIT stateChanged();
    }
Q_SIGNALS:
    void stateChanged();

private:
    // A fresh object counts as a call in progress, so a picker opened on it stays open until set()
    // gives another state.
    QString state_ = QStringLiteral("connecting");
};

// The sizes here feed the expected positions in the placement test. The window is 1000 wide and
// the buttons are 40 px squares with their top edge at 640, so their centres lie at x = 980, 20
// and 500. The tests find them by objectName.
const char* kPickerHost = R"(
import QtQuick
Window {
    visible: true; width: 1000; height: 700; color: "#EEF0F4"
    Rectangle { objectName: "rightButton"; x: 960; y: 640; width: 40; height: 40; color: "#888" }
    Rectangle { objectName: "leftButton"; x: 0; y: 640; width: 40; height: 40; color: "#888" }
    Rectangle { objectName: "middleButton"; x: 480; y: 640; width: 40; height: 40; color: "#888" }
}
)";

// Runs the real picker and controller against a fake engine with two microphones, one speaker and
// two cameras. Tests call open() on one of the host's buttons, look at rows through marked(), and
// use closed() to wait until the panel is gone. The checks on row counts and truncated labels
// depend on the device lists set up here.
class DevicePickerViewTest : public qv::test::QmlHostTest {
protected:
    // The order matters: the lists and current devices are in the engine before attach() reads
    // them, and attach() has run to its end before the window loads.
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        auto& d = engine_.devices();
        d.setDevices(RtcDeviceType::Microphone, {{"mic-a", "Mic A"}, {"mic-b", "Mic B"}});
        d.setDevices(RtcDeviceType::Speaker, {{"spk-a", "Speaker A"}});
        d.setDevices(RtcDeviceType::Camera,
                     {{"cam-a", "Cam A"}, {"cam-b", "USB camera with a name far too long for one row"}});
        d.setCurrent(RtcDeviceType::Microphone, "mic-a");
        d.setCurrent(RtcDeviceType::Speaker, "spk-a");
        d.setCurrent(RtcDeviceType::Camera, "cam-a");
        qv::test::runTask(controller.attach(&engine_, false));
        load(kPickerHost);
    }
    // The preferences backend is reached through a static accessor and so is shared between tests.
    // Resetting it here as well keeps a camera id saved by one test out of the next.
    void TearDown() override { qv::PreferencesStore::backend().resetForTests(); }

    // Looks the panel up afresh on each call and gives null when there is none, which is what
    // closed() waits for. Don't keep the pointer across a close.
    QQuickItem* panel() { return item(QStringLiteral("deviceSelectionPanel")); }
    // Five rows (two microphones, one speaker, two cameras) of 44 px make 220, so a taller panel
    // has its rows laid out. A failed ASSERT leaves only this helper, and the calling test runs
    // on. Without a callState the picker is tied to no call.
    void open(const char* button, QObject* callState = nullptr) {
        DevicePages::showDeviceSelectionPopup(item(QLatin1String(button)), &controller, callState);
        // Shown and laid out: three sections, five rows.
        ASSERT_TRUE(qv::test::waitUntil([&] { return panel() && panel()->height() > 5 * 44; }, 2000));
    }
    bool closed() {
        return qv::test::waitUntil([&] { return panel() == nullptr; }, 2000);
    }
    // A row that does not exist also gives false, so a false result alone does not show that the
    // row is there.
    bool marked(const char* row) {
        QQuickItem* r = item(QLatin1String(row));
        return r && r->property("selected").toBool();
    }

    // Members are destroyed in reverse order: the controller goes first, while the engine it
    // observes still exists, and the temporary home goes last.
    qv::test::TempHome home;
    FakeRtcEngine engine_;
    AvDeviceController controller;
};

// The card is 340 wide. Over the middle button, centre 500, its left edge is 500 - 170 = 330. Over
// the right button centring would give 810 and run past the window, so 648 applies; over the left
// one it would give -150, so the margin of 12 applies.
TEST_F(DevicePickerViewTest, ThePickerOpensCentredOverItsButtonAndKeepsInsideTheWindow) {
    struct Case {
        const char* button;
        qreal left;
    };
    // 1000 - 340 - 12 at the right edge; 12 at the left; centred otherwise.
    const Case cases[] = {{"rightButton", 648}, {"leftButton", 12}, {"middleButton", 330}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        open(c.button);
        QQuickItem* p = panel();
        const QPointF topLeft = p->mapToScene(QPointF(0, 0));
        EXPECT_DOUBLE_EQ(topLeft.x(), c.left);
        EXPECT_DOUBLE_EQ(p->width(), 340);
        EXPECT_LE(p->height(), 440);
        // The bottom edge is fixed at 628 whatever the height, so a taller card grows upwards.
        EXPECT_DOUBLE_EQ(topLeft.y() + p->height(), 640 - 12) << "12 px above the button";
        // A press outside the card closes it.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(500, 20));
        // The old panel must be gone before the next case, or open() would find it by name and be
        // satisfied at once.
        ASSERT_TRUE(closed());
    }
    // A window narrower than the card keeps it at the left margin.
    EXPECT_DOUBLE_EQ(DevicePages::pickerLeft(200, 40, 300), 12);
}

TEST_F(DevicePickerViewTest, ARowSwitchesTheDeviceAtOnceAndSavesNothing) {
    // Saved after the controller attached, so it does not affect the marks. It is the value that
    // must still be there after the switch.
    qv::test::runTask(AvDevicePrefs().setCameraId(QStringLiteral("cam-a")));
    open("rightButton");
    EXPECT_TRUE(marked("pickerCamera_0"));
    EXPECT_TRUE(marked("pickerMicrophone_0"));
    EXPECT_TRUE(marked("pickerSpeaker_0"));
    EXPECT_FALSE(marked("pickerCamera_1"));
    EXPECT_EQ(item(QStringLiteral("pickerCamera_1"))->property("labelTruncated").toBool(), true);
    // Drops what attaching and opening recorded, so that the exact comparison below sees only what
    // the click caused.
    engine_.clearOperations();
    click(item(QStringLiteral("pickerCamera_1")));
    ASSERT_TRUE(qv::test::waitUntil([&] { return marked("pickerCamera_1"); }, 2000));
    EXPECT_FALSE(marked("pickerCamera_0"));
    ASSERT_EQ(engine_.operationNames(), QStringList{"setCurrentDevice"});
    EXPECT_EQ(engine_.operations().first().args, (QVariantList{int(RtcDeviceType::Camera), QStringLiteral("cam-b")}));
    EXPECT_EQ(qv::test::runTask(AvDevicePrefs().getCameraId()), QStringLiteral("cam-a"));
    EXPECT_NE(panel(), nullptr) << "the picker stays open";
    // The rows' colours settle (they animate) before the picture is kept.
    const QColor chosenBlue = QColor::fromRgbF(0x1A / 255.0, 0x6D / 255.0, 1.0, 0.06);
    // Colours compare exactly, so a value from the middle of the animation does not match. Both
    // rows must arrive: the new one at the blue, the old one back at transparent.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            return item(QStringLiteral("pickerCamera_1"))->property("color").value<QColor>() == chosenBlue &&
                   item(QStringLiteral("pickerCamera_0"))->property("color").value<QColor>() == QColor(Qt::transparent);
        },
        2000));
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), QStringLiteral("device_selection_panel.png"));

    // The camera goes away: the lists are read again and the panel follows.
    engine_.devices().setDevices(RtcDeviceType::Camera, {});
    // The engine's lists and current device change before the notice is sent, because the notice
    // is what makes the controller read them again.
    engine_.devices().setCurrent(RtcDeviceType::Camera, QString());
    engine_.devices().notifyDeviceChange("cam-b", RtcDeviceType::Camera, qv::platform::RtcDeviceState::Removed);
    ASSERT_TRUE(qv::test::waitUntil([&] { return item(QStringLiteral("pickerCamera_empty")) != nullptr; }, 2000));
    EXPECT_EQ(text(QStringLiteral("pickerCamera_empty")), QStringLiteral("未检测到设备"));
    EXPECT_EQ(item(QStringLiteral("pickerCamera_0")), nullptr);
}

TEST_F(DevicePickerViewTest, OpenedDuringACallItClosesWhenTheCallIsNoLongerActiveOrConnecting) {
    struct Case {
        const char* name;
        QStringList states;
        // Whether the picker should still be open after the last of the states.
        bool open;
    };
    const Case cases[] = {
        {"connecting, then active", {"active"}, true},
        {"the call ends", {"active", "idle"}, false},
        {"a call that never connected ends", {"ended"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picker is handed a plain pointer to this object, so it has to live until closed()
        // has returned at the end of the case.
        PickerCallState call;
        open("rightButton", &call);
        for (const QString& s : c.states) call.set(s);
        if (c.open) {
            // Gives a close that is waiting in the event queue the chance to run; without it the
            // check could pass too early.
            QCoreApplication::processEvents();
            EXPECT_NE(panel(), nullptr);
            // Closes the picker by hand, so that this case also ends with no panel left for the
            // next one to find.
            QTest::keyClick(window, Qt::Key_Escape);
        }
        EXPECT_TRUE(closed());
    }
}

// The rows of both screens: the mark, the blue of the chosen row, the hover
// grey of the others and one elided line for a long name.
const char* kRowsHost = R"(
import QtQuick
import Quorvane.Devices
Window {
    id: window
    visible: true; width: 300; height: 200; color: "white"
    property var events: []
    Column {
        AvDeviceRow { objectName: "chosen"; width: 300; label: "Built-in microphone"; selected: true }
        AvDeviceRow {
            objectName: "plain"; width: 300
            label: "USB Audio Device with a very long name that cannot fit on one line of this tile"
            onTapped: window.events = window.events.concat(["device"])
        }
        AvDeviceRow { objectName: "pageRow"; width: 300; label: "Cam"; idleColor: "white" }
    }
}
)";

// Shows rows by themselves, with no controller or engine, so selection, label and idle colour come
// straight from the QML above.
class AvDeviceRowViewTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override { load(kRowsHost); }
    // Searches inside one named row, since the rows use the same object names for their inner
    // items.
    QQuickItem* child(const char* parent, const char* name) {
        return item(QLatin1String(parent))->findChild<QQuickItem*>(QLatin1String(name));
    }
    QPoint centreOf(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    bool colourBecomes(QQuickItem* i, const QColor& c) {
        return qv::test::waitUntil([&] { return i->property("color").value<QColor>() == c; });
    }
};

TEST_F(AvDeviceRowViewTest, RowsMarkTheChoiceAndHighlightOnHover) {
    const QColor chosenBlue = QColor::fromRgbF(0x1A / 255.0, 0x6D / 255.0, 1.0, 0.06);
    QQuickItem* chosen = item(QStringLiteral("chosen"));
    QQuickItem* plain = item(QStringLiteral("plain"));
    EXPECT_TRUE(colourBecomes(chosen, chosenBlue));
    QTest::mouseMove(window, centreOf(chosen));
    // The chosen row is blue before the mouse arrives, so its colour cannot tell that hovering has
    // taken effect. Waiting for the property makes the next check mean that hover leaves the blue
    // alone.
    ASSERT_TRUE(qv::test::waitUntil([&] { return chosen->property("hovered").toBool(); }));
    EXPECT_TRUE(colourBecomes(chosen, chosenBlue));
    EXPECT_EQ(child("chosen", "deviceLabel")->property("color").value<QColor>(), QColor("#1A6DFF"));

    QTest::mouseMove(window, centreOf(plain));
    EXPECT_TRUE(colourBecomes(plain, QColor("#F3F5FA")));
    // The bottom right pixel of the 300 by 200 window, away from the row, so the hover ends.
    QTest::mouseMove(window, QPoint(299, 199));
    EXPECT_TRUE(colourBecomes(plain, QColor(Qt::transparent)));
    EXPECT_TRUE(colourBecomes(item(QStringLiteral("pageRow")), QColor(Qt::white)));
    EXPECT_TRUE(plain->property("labelTruncated").toBool());
    EXPECT_EQ(child("plain", "deviceLabel")->property("lineCount").toInt(), 1);
    EXPECT_FALSE(chosen->property("labelTruncated").toBool());

    // The row is 300 wide with its centre at 150, so this clicks at x = 270 and shows that a tap
    // near the right end counts too.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(plain) + QPoint(120, 0));
    EXPECT_EQ(window->property("events").toStringList(), QStringList{"device"});
}

}  // namespace

#include "device_picker_view_test.moc"
