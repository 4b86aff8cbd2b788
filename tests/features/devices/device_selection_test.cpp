// Device lists and choices over the fake engine, with real preference files.

#include <gtest/gtest.h>

#include "core/sdk/preferences_store.h"
#include "features/devices/av_device_controller.h"
#include "features/devices/av_devices_page_state.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/test_support.h"

namespace {

using qv::devices::AvDeviceController;
using qv::devices::AvDevicePrefs;
using qv::devices::DeviceSelection;
using qv::platform::AvDeviceInfo;
using qv::platform::FakeRtcEngine;
using qv::platform::RtcDeviceState;
using qv::platform::RtcDeviceType;

// Each kind has two devices with the first one current, so a switch to the second is visible. The
// tests compare three things that can differ: the mark in the controller's selection, the engine's
// current device and the saved preference.
class DeviceSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        auto& d = engine.devices();
        d.setDevices(RtcDeviceType::Microphone, {{"mic-a", "Mic A"}, {"mic-b", "Mic B"}});
        d.setDevices(RtcDeviceType::Speaker, {{"spk-a", "Speaker A"}, {"spk-b", "Speaker B"}});
        d.setDevices(RtcDeviceType::Camera, {{"cam-a", "Cam A"}, {"cam-b", "Cam B"}});
        d.setCurrent(RtcDeviceType::Microphone, "mic-a");
        d.setCurrent(RtcDeviceType::Speaker, "spk-a");
        d.setCurrent(RtcDeviceType::Camera, "cam-a");
    }
    void TearDown() override { qv::PreferencesStore::backend().resetForTests(); }

    // The set-device operations the engine received, as "kind:id".
    QStringList setDeviceLog() const {
        // Keeps the order of the calls and leaves out other operations. The number is the device
        // type as an integer, so switching the microphone to mic-b reads "0:mic-b".
        QStringList out;
        for (const auto& op : engine.operations()) {
            if (op.name == QLatin1String("setCurrentDevice")) {
                out << QStringLiteral("%1:%2").arg(op.args[0].toInt()).arg(op.args[1].toString());
            }
        }
        return out;
    }

    // The tests' controllers are locals, so they are gone before this engine is destroyed.
    qv::test::TempHome home;
    FakeRtcEngine engine;
};

// The engine's log shows which saved ids were applied and in what order. In the second case
// mic-gone is not in the engine's list, so no call is made for it and the mark stays on the
// current mic-a.
TEST_F(DeviceSelectionTest, SavedChoicesApplyMicrophoneFirstAndSkipDevicesNoLongerListed) {
    struct Case {
        const char* name;
        QString mic, speaker, camera;
        QStringList expected;
        QString selectedMic;
    };
    const QList<Case> cases{
        {"all listed: microphone, then speaker, then camera",
         "mic-b",
         "spk-b",
         "cam-b",
         {"0:mic-b", "1:spk-b", "2:cam-b"},
         "mic-b"},
        {"an unlisted microphone is skipped, the others still apply",
         "mic-gone",
         "spk-b",
         "cam-b",
         {"1:spk-b", "2:cam-b"},
         "mic-a"},
        {"nothing saved sets nothing", {}, {}, {}, {}, "mic-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty ids are not written below, so keys left from the case before would still count:
        // without this, "nothing saved" would find spk-b and cam-b.
        for (const char* key : {AvDevicePrefs::kMicKey, AvDevicePrefs::kSpeakerKey, AvDevicePrefs::kCameraKey}) {
            qv::PreferencesStore::backend().remove(QLatin1String(key));
        }
        const AvDevicePrefs prefs;
        if (!c.mic.isEmpty()) qv::test::runTask(prefs.setMicId(c.mic));
        if (!c.speaker.isEmpty()) qv::test::runTask(prefs.setSpeakerId(c.speaker));
        if (!c.camera.isEmpty()) qv::test::runTask(prefs.setCameraId(c.camera));
        // The first case switches to mic-b, while the other two expect to start from mic-a.
        engine.devices().setCurrent(RtcDeviceType::Microphone, "mic-a");
        engine.clearOperations();
        AvDeviceController controller;
        // Attached without the second argument, which is the form that applies the saved choices
        // to the engine.
        qv::test::runTask(controller.attach(&engine));
        EXPECT_EQ(setDeviceLog(), c.expected);
        EXPECT_EQ(controller.selection()->selectedMicrophoneId(), c.selectedMic);
    }
}

TEST_F(DeviceSelectionTest, AChangeNoticeRereadsTheListsAndFollowsTheEnginesCurrentDevice) {
    AvDeviceController controller;
    qv::test::runTask(controller.attach(&engine, false));
    ASSERT_EQ(controller.microphones().size(), 2);
    // The selected headset goes away; the engine falls back to the other.
    engine.devices().setDevices(RtcDeviceType::Microphone, {{"mic-b", "Mic B"}});
    // The fake must already hold the new state when the notice goes out, since the notice triggers
    // the reading.
    engine.devices().setCurrent(RtcDeviceType::Microphone, "mic-b");
    engine.devices().notifyDeviceChange("mic-a", RtcDeviceType::Microphone, RtcDeviceState::Removed);
    // The lists are read again some time after the notice, so the test polls for the new size
    // before it looks at the mark.
    ASSERT_TRUE(qv::test::waitUntil([&] { return controller.microphones().size() == 1; }, 2000));
    EXPECT_EQ(controller.selection()->selectedMicrophoneId(), "mic-b");
}

// After dispose() the selection object can still be called, but a choice made on it no longer
// reaches the engine. A second attach() fills the lists again.
TEST_F(DeviceSelectionTest, DisposeEmptiesAndDetachesAndTheControllerCanAttachAgain) {
    AvDeviceController controller;
    qv::test::runTask(controller.attach(&engine, false));
    controller.dispose();
    EXPECT_EQ(engine.devices().deviceObserver(), nullptr);
    EXPECT_TRUE(controller.cameras().isEmpty());
    EXPECT_TRUE(controller.selection()->selectedCameraId().isEmpty());
    controller.selection()->setCamera("cam-b");  // detached: nothing happens
    EXPECT_TRUE(setDeviceLog().isEmpty());
    qv::test::runTask(controller.attach(&engine, false));
    EXPECT_EQ(controller.cameras().size(), 2);
}

// The page's controller is destroyed with the page; a device notice that
// comes later must not reach it (under ASan a dangling observer is a
// use-after-free here).
TEST_F(DeviceSelectionTest, ANoticeAfterTheOwnerWasDestroyedReachesNothing) {
    {
        auto controller = std::make_unique<AvDeviceController>();
        qv::test::runTask(controller->attach(&engine, false));
        // Sent just before the controller is destroyed, so work started by this notice may still
        // be pending when its owner goes.
        engine.devices().notifyDeviceChange("mic-a", RtcDeviceType::Microphone, RtcDeviceState::Removed);
    }
    // Destroying the controller is enough to remove it as observer; dispose() was not called here.
    EXPECT_EQ(engine.devices().deviceObserver(), nullptr);
    engine.devices().notifyDeviceChange("mic-b", RtcDeviceType::Microphone, RtcDeviceState::Added);
    // Runs whatever the notices left in the queue. The second pass picks up events that the first
    // one posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The page works the opposite way to the picker: a choice moves the mark and is saved, but the
// engine gets no call.
TEST_F(DeviceSelectionTest, TheSettingsPageMarksSavedDevicesWithoutSettingThemAndSavesWhatIsChosen) {
    const AvDevicePrefs prefs;
    qv::test::runTask(prefs.setMicId("mic-b"));
    qv::test::runTask(prefs.setAutoOpenCamera(true));
    engine.clearOperations();
    qv::devices::AvDevicesPageState page;
    qv::test::runTask(page.open(&engine));
    DeviceSelection* selection = page.controller()->selection();
    // Current devices marked; the saved microphone restored to the mark only.
    EXPECT_EQ(selection->selectedMicrophoneId(), "mic-b");
    // No camera was saved, so the mark comes from the engine's current device.
    EXPECT_EQ(selection->selectedCameraId(), "cam-a");
    EXPECT_TRUE(page.autoOpenCamera());
    EXPECT_TRUE(setDeviceLog().isEmpty());

    // A row chosen on the page moves the mark and is saved; the engine keeps
    // its camera until a call or meeting applies the saved choice.
    page.chooseCamera("cam-b");
    EXPECT_EQ(selection->selectedCameraId(), "cam-b");
    // The mark moves at once but the write finishes later, so the preference is read repeatedly
    // until cam-b appears.
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return qv::test::runTask(prefs.getCameraId()) == QStringLiteral("cam-b"); }, 2000));
    EXPECT_TRUE(setDeviceLog().isEmpty());
    EXPECT_EQ(engine.devices().getCurrentDevice(RtcDeviceType::Camera).id, "cam-a");
}

TEST_F(DeviceSelectionTest, ThePickerSwitchesForTheCallOnlyAndLeavesTheSavedChoicesAlone) {
    const AvDevicePrefs prefs;
    // Saved before attaching, so attach() starts from cam-a and the later switch to cam-b differs
    // from the stored value.
    qv::test::runTask(prefs.setCameraId("cam-a"));
    AvDeviceController callDevices;
    qv::test::runTask(callDevices.attach(&engine));
    callDevices.selection()->setCamera("cam-b");  // what a row of the picker does
    EXPECT_EQ(callDevices.selection()->selectedCameraId(), "cam-b");
    // The mark is on cam-b by now, yet the preference still reads cam-a, so the next call starts
    // from the saved camera.
    EXPECT_EQ(qv::test::runTask(prefs.getCameraId()), QStringLiteral("cam-a"));
}

}  // namespace
