#include "features/calls/qml/call_pages.h"

namespace qv::ui {
namespace {
const char* const kCallsQmlDir = "qrc:/qt-project.org/imports/Quorvane/Calls/";

CallPages::DevicePickerOpener& devicePickerOpener() {
    static CallPages::DevicePickerOpener opener;
    return opener;
}
}  // namespace

void CallPages::setDevicePickerOpener(DevicePickerOpener opener) { devicePickerOpener() = std::move(opener); }

void CallPages::showDevicePicker(QQuickItem* button, QObject* callState) const {
    if (button && devicePickerOpener()) devicePickerOpener()(button, callState);
}

QUrl CallPages::callPageUrl() { return QUrl(QString::fromLatin1(kCallsQmlDir) + QStringLiteral("CallPage.qml")); }

QUrl CallPages::floatingWindowUrl() {
    return QUrl(QString::fromLatin1(kCallsQmlDir) + QStringLiteral("FloatingCallWindow.qml"));
}

}  // namespace qv::ui
