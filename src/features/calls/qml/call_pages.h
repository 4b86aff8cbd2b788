#pragma once

#include <functional>

#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "features/calls/call_service.h"

class QQuickItem;

namespace qv::ui {

// What the call views reach: the process's call service.
class CallPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::calls::CallService* service READ service CONSTANT)

public:
    using QObject::QObject;

    static calls::CallService* service() { return &calls::CallService::instance(); }
    static QUrl callPageUrl();
    static QUrl floatingWindowUrl();

    // The call page's "设备" button: the device picker above it. The
    // picker belongs to the devices feature, so the application hands the
    // opener in; without one the button does nothing.
    using DevicePickerOpener = std::function<void(QQuickItem* button, QObject* callState)>;
    static void setDevicePickerOpener(DevicePickerOpener opener);
    // callState: an object whose "state" is the call's state name, which
    // closes the picker once the call is neither active nor connecting.
    Q_INVOKABLE void showDevicePicker(QQuickItem* button, QObject* callState) const;
};

}  // namespace qv::ui
