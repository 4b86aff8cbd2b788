/*
 * Maps each device choice to its preference key and goes through a store created for each call.
 * The three device ids share the read and write helpers, while the switch uses the store's bool
 * calls.
 */
#include "features/devices/av_device_prefs.h"

#include "core/sdk/preferences_store.h"

namespace qv::devices {

namespace {
// The key is taken by value so that the coroutine owns it across the wait; a reference to the
// caller's temporary would dangle.
QCoro::Task<std::optional<QString>> read(QString key) {
    auto job = PreferencesStore::create().getString(std::move(key));
    std::optional<QString> value = co_await std::move(job);
    co_return value;
}
QCoro::Task<void> write(QString key, QString value) {
    auto job = PreferencesStore::create().setString(std::move(key), std::move(value));
    co_await std::move(job);
}
}  // namespace

// Hands back the helper's task without being a coroutine itself. An id never saved arrives as
// nullopt.
QCoro::Task<std::optional<QString>> AvDevicePrefs::getCameraId() const { return read(QLatin1String(kCameraKey)); }
QCoro::Task<std::optional<QString>> AvDevicePrefs::getMicId() const { return read(QLatin1String(kMicKey)); }
QCoro::Task<std::optional<QString>> AvDevicePrefs::getSpeakerId() const { return read(QLatin1String(kSpeakerKey)); }

QCoro::Task<bool> AvDevicePrefs::getAutoOpenCamera() const {
    auto job = PreferencesStore::create().getBool(QLatin1String(kAutoOpenCameraKey));
    const std::optional<bool> value = co_await std::move(job);
    // An unset switch reads as false, so callers cannot tell it from one turned off.
    co_return value.value_or(false);
}

QCoro::Task<void> AvDevicePrefs::setCameraId(QString id) const {
    return write(QLatin1String(kCameraKey), std::move(id));
}
QCoro::Task<void> AvDevicePrefs::setMicId(QString id) const { return write(QLatin1String(kMicKey), std::move(id)); }
QCoro::Task<void> AvDevicePrefs::setSpeakerId(QString id) const {
    return write(QLatin1String(kSpeakerKey), std::move(id));
}

QCoro::Task<void> AvDevicePrefs::setAutoOpenCamera(bool on) const {
    auto job = PreferencesStore::create().setBool(QLatin1String(kAutoOpenCameraKey), on);
    co_await std::move(job);
}

}  // namespace qv::devices
