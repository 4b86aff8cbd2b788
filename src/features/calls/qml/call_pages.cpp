/*
 * Gives QML the addresses of the call page and the floating window, both in one resource folder,
 * and forwards a button's request for the device picker to the engine's page services.
 */
#include "features/calls/qml/call_pages.h"

#include "ui/kit/page_services.h"

namespace qv::ui {
namespace {
const char* const kCallsQmlDir = "qrc:/qt-project.org/imports/Quorvane/Calls/";
}  // namespace

CallPages::CallPages(PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

CallPages* CallPages::create(QQmlEngine* engine, QJSEngine*) { return new CallPages(PageServices::ofEngine(engine)); }

// Does nothing without a button, services or picker; callState is passed on unchecked.
void CallPages::showDevicePicker(QQuickItem* button, QObject* callState) const {
    if (button && services_ && services_->devicePickers) services_->devicePickers->showForCall(button, callState);
}

QUrl CallPages::callPageUrl() { return QUrl(QString::fromLatin1(kCallsQmlDir) + QStringLiteral("CallPage.qml")); }

QUrl CallPages::floatingWindowUrl() {
    return QUrl(QString::fromLatin1(kCallsQmlDir) + QStringLiteral("FloatingCallWindow.qml"));
}

}  // namespace qv::ui
