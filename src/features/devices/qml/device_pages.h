#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QVariant>

#include "features/devices/av_devices_page_state.h"

namespace qv::devices {

// The devices feature's openers for QML: the devices page's state, started
// on the process's engine (made on this first use), and the device picker
// placed above the button that opened it.
class DevicePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr qreal kPickerWidth = 340;
    static constexpr qreal kPickerMaxHeight = 440;
    static constexpr qreal kPickerMargin = 12;

    // The page's state, owned by the page item; it reads the devices of
    // RtcEngine::instance() and the saved choices.
    Q_INVOKABLE qv::devices::AvDevicesPageState* avDevicesState(QObject* page) const;

    // Opens the picker for the controller above the button: centred over
    // it, kept 12 px inside the window, its bottom 12 px above the button.
    // With a call-state source (an object with a "state" property and its
    // change signal) it closes once that state is neither "active" nor
    // "connecting". Nothing happens without a window or a button.
    Q_INVOKABLE static void showDeviceSelectionPopup(QQuickItem* button, qv::devices::AvDeviceController* controller,
                                                     QObject* callStateSource = nullptr);

    // The picker's left edge in a window overlayWidth wide for a button at
    // buttonX, buttonWidth wide.
    static qreal pickerLeft(qreal buttonX, qreal buttonWidth, qreal overlayWidth);
    // Whether a picker opened during a call stays open in the state its
    // source (the call's state object, by its "state") is in.
    Q_INVOKABLE static bool keepsPickerOpen(QObject* callStateSource);
};

}  // namespace qv::devices
