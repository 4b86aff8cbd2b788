#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/devices/av_device_controller.h"
#include "features/devices/av_devices_page_state.h"
#include "features/devices/device_selection.h"

// The device states are Gui-free (tested without a window); these
// declarations make them QML types of this module.
namespace qv::devices {

struct AvDevicesPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::devices::AvDevicesPageState)
    QML_NAMED_ELEMENT(AvDevicesPageState)
    QML_UNCREATABLE("made by DevicePages")
};

struct AvDeviceControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::devices::AvDeviceController)
    QML_NAMED_ELEMENT(AvDeviceController)
    QML_UNCREATABLE("owned by a page, a call or a meeting")
};

struct DeviceSelectionForeign {
    Q_GADGET
    QML_FOREIGN(qv::devices::DeviceSelection)
    QML_NAMED_ELEMENT(DeviceSelection)
    QML_UNCREATABLE("owned by its controller")
};

}  // namespace qv::devices
