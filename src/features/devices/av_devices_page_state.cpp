/*
 * Fills the device page from the live device lists and the saved choices, and writes new choices
 * back. open attaches first, since saved ids are checked against the lists, then reads the
 * preferences one by one and reports ready last. Choosing a device moves the mark at once and
 * saves in the background.
 */
#include "features/devices/av_devices_page_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "features/devices/device_selection.h"

namespace qv::devices {

using platform::RtcDeviceType;

AvDevicesPageState::AvDevicesPageState(QObject* parent) : QObject(parent) {}

AvDevicesPageState::~AvDevicesPageState() { close(); }

QCoro::Task<void> AvDevicesPageState::open(platform::RtcEngine* engine) {
    QPointer<AvDevicesPageState> self(this);
    // The false keeps the attach from applying the saved choices, so they are only marked below.
    auto attachJob = controller_.attach(engine, false);
    co_await std::move(attachJob);
    // The page can be destroyed during each wait, and selection points into its controller, so the
    // test is repeated before every use.
    if (!self) co_return;
    const AvDevicePrefs prefs;
    DeviceSelection* selection = controller_.selection();
    auto micJob = prefs.getMicId();
    const std::optional<QString> mic = co_await std::move(micJob);
    if (!self) co_return;
    // A saved id is marked only while its device is listed. With "m2" saved and only "m1" present,
    // the mark stays where attach left it.
    if (mic && isListedDevice(selection->microphones(), *mic)) selection->markSelected(RtcDeviceType::Microphone, *mic);
    auto speakerJob = prefs.getSpeakerId();
    const std::optional<QString> speaker = co_await std::move(speakerJob);
    if (!self) co_return;
    if (speaker && isListedDevice(selection->speakers(), *speaker))
        selection->markSelected(RtcDeviceType::Speaker, *speaker);
    auto cameraJob = prefs.getCameraId();
    const std::optional<QString> camera = co_await std::move(cameraJob);
    if (!self) co_return;
    if (camera && isListedDevice(selection->cameras(), *camera))
        selection->markSelected(RtcDeviceType::Camera, *camera);
    auto autoJob = prefs.getAutoOpenCamera();
    const bool autoOpen = co_await std::move(autoJob);
    if (!self) co_return;
    // Set directly and not through setAutoOpenCamera, which would save the value just read.
    autoOpenCamera_ = autoOpen;
    ready_ = true;
    Q_EMIT autoOpenCameraChanged();
    Q_EMIT readyChanged();
}

void AvDevicesPageState::close() { controller_.dispose(); }

// A choice here is for the calls and meetings to come: the mark moves and the
// choice is saved, but the device in use now stays (a call that is running
// keeps its devices; the next one applies the saved choice).

void AvDevicesPageState::chooseMicrophone(const QString& id) {
    controller_.selection()->markSelected(RtcDeviceType::Microphone, id);
    // The write is not waited for; the mark has already moved.
    spawn(controller_.prefs().setMicId(id));
}

void AvDevicesPageState::chooseSpeaker(const QString& id) {
    controller_.selection()->markSelected(RtcDeviceType::Speaker, id);
    spawn(controller_.prefs().setSpeakerId(id));
}

void AvDevicesPageState::chooseCamera(const QString& id) {
    controller_.selection()->markSelected(RtcDeviceType::Camera, id);
    spawn(controller_.prefs().setCameraId(id));
}

void AvDevicesPageState::setAutoOpenCamera(bool on) {
    // An unchanged value neither signals nor saves, which also stops a bound switch from echoing
    // back.
    if (on == autoOpenCamera_) return;
    autoOpenCamera_ = on;
    Q_EMIT autoOpenCameraChanged();
    spawn(controller_.prefs().setAutoOpenCamera(on));
}

}  // namespace qv::devices
