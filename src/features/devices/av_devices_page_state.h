#pragma once

#include <QObject>

#include "features/devices/av_device_controller.h"

namespace qv::devices {

// The audio and video devices page ("音视频设置"): the lists with the
// current device of each kind marked, the auto-open-camera switch, and the
// choices it saves. While open it holds its own controller, attached without
// applying saved choices: a saved device is only marked, the engine's
// current device is not changed by opening the page.
class AvDevicesPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::devices::AvDeviceController* controller READ controller CONSTANT)
    Q_PROPERTY(bool autoOpenCamera READ autoOpenCamera NOTIFY autoOpenCameraChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit AvDevicesPageState(QObject* parent = nullptr);
    ~AvDevicesPageState() override;

    QCoro::Task<void> open(platform::RtcEngine* engine);
    Q_INVOKABLE void close();

    // Marks and saves; no device is switched.
    Q_INVOKABLE void chooseMicrophone(const QString& id);
    Q_INVOKABLE void chooseSpeaker(const QString& id);
    Q_INVOKABLE void chooseCamera(const QString& id);
    Q_INVOKABLE void setAutoOpenCamera(bool on);

    AvDeviceController* controller() { return &controller_; }
    bool autoOpenCamera() const { return autoOpenCamera_; }
    bool ready() const { return ready_; }

Q_SIGNALS:
    void autoOpenCameraChanged();
    void readyChanged();

private:
    AvDeviceController controller_;
    bool autoOpenCamera_ = false;
    bool ready_ = false;
};

}  // namespace qv::devices
