/*
 * Passes the selection's list changes on as the controller's own signal, and forwards attach,
 * finishing when the selection's attach does.
 */
#include "features/devices/av_device_controller.h"

namespace qv::devices {

AvDeviceController::AvDeviceController(QObject* parent) : QObject(parent) {
    connect(&selection_, &DeviceSelection::listsChanged, this, &AvDeviceController::listsChanged);
}

QCoro::Task<void> AvDeviceController::attach(platform::RtcEngine* engine, bool applySavedChoices) {
    auto job = selection_.attach(engine, applySavedChoices);
    co_await std::move(job);
}

}  // namespace qv::devices
