#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::devices {

// The saved device choices: four preference keys, read and written through
// the instance's preference store. Holds no state.
class AvDevicePrefs {
public:
    static constexpr const char* kCameraKey = "av_pref_camera_id";
    static constexpr const char* kMicKey = "av_pref_mic_id";
    static constexpr const char* kSpeakerKey = "av_pref_speaker_id";
    static constexpr const char* kAutoOpenCameraKey = "av_pref_auto_open_camera";

    QCoro::Task<std::optional<QString>> getCameraId() const;
    QCoro::Task<std::optional<QString>> getMicId() const;
    QCoro::Task<std::optional<QString>> getSpeakerId() const;
    // False when never set.
    QCoro::Task<bool> getAutoOpenCamera() const;
    QCoro::Task<void> setCameraId(QString id) const;
    QCoro::Task<void> setMicId(QString id) const;
    QCoro::Task<void> setSpeakerId(QString id) const;
    QCoro::Task<void> setAutoOpenCamera(bool on) const;
};

}  // namespace qv::devices
