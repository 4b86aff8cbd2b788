/*
 * Gives QML the devices page's state and the popup for picking devices. avDevicesState returns its
 * new object without waiting for the opening coroutine, so the page can bind to it while devices
 * are still being read. showDeviceSelectionPopup works out the position in window coordinates,
 * hands it to the popup as initial properties and then opens it.
 */
#include "features/devices/qml/device_pages.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>

#include "core/base/spawn.h"
#include "platform/rtc/rtc_engine.h"

namespace qv::devices {

namespace {

QCoro::Task<void> devicePagesOpen(QPointer<AvDevicesPageState> state) {
    platform::RtcEngine* engine = platform::RtcEngine::instance();
    // The page owns the state and may be destroyed before the coroutine gets here, which leaves
    // the QPointer null.
    if (!state) co_return;
    auto opening = state->open(engine);
    co_await std::move(opening);
}

}  // namespace

AvDevicesPageState* DevicePages::avDevicesState(QObject* page) const {
    auto* state = new AvDevicesPageState(page);
    // The page is the parent and deletes the state; C++ ownership keeps the QML garbage collector
    // from doing so earlier.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    spawn(devicePagesOpen(QPointer<AvDevicesPageState>(state)));
    return state;
}

qreal DevicePages::pickerLeft(qreal buttonX, qreal buttonWidth, qreal overlayWidth) {
    // In an 800 px window a 40 px button at 500 gives 500 + 20 - 170 = 350, which stands. At 760
    // it gives 610, which is cut to 800 - 340 - 12 = 448.
    const qreal centred = buttonX + buttonWidth / 2 - kPickerWidth / 2;
    // std::clamp needs lo <= hi; a window narrower than the picker keeps it
    // at the left margin.
    const qreal highest = std::max(kPickerMargin, overlayWidth - kPickerWidth - kPickerMargin);
    return std::clamp(centred, kPickerMargin, highest);
}

bool DevicePages::keepsPickerOpen(QObject* callStateSource) {
    if (!callStateSource) return false;
    const QString state = callStateSource->property("state").toString();
    return state == QLatin1String("active") || state == QLatin1String("connecting");
}

void DevicePages::showDeviceSelectionPopup(QQuickItem* button, AvDeviceController* controller,
                                           QObject* callStateSource) {
    if (!button || !controller || !button->window()) return;
    QQmlEngine* engine = qmlEngine(button);
    if (!engine) return;
    QQuickItem* overlay = button->window()->contentItem();
    const QPointF topLeft = button->mapToItem(overlay, QPointF(0, 0));
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Devices/DeviceSelectionPopup.qml")));
    // The bottom gap is measured from the window's lower edge: with a height of 600 and a button
    // top at 520 it is 600 - 520 + 12 = 92.
    QObject* popup = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue<QObject*>(overlay)},
         {QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller)},
         {QStringLiteral("callState"), QVariant::fromValue<QObject*>(callStateSource)},
         {QStringLiteral("panelLeft"), pickerLeft(topLeft.x(), button->width(), overlay->width())},
         {QStringLiteral("panelBottomGap"), overlay->height() - topLeft.y() + kPickerMargin}},
        qmlContext(button));
    if (!popup) {
        qWarning().noquote() << "[DeviceSelection] picker not made:" << component.errorString();
        return;
    }
    // The popup destroys itself when it closes.
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::JavaScriptOwnership);
    QMetaObject::invokeMethod(popup, "open");
}

}  // namespace qv::devices
