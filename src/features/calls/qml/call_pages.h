#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "features/calls/call_service.h"

class QQuickItem;

namespace qv::ui {

class PageServices;

// What the call views reach: the process's call service, and the device
// picker of their engine's page services.
class CallPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::calls::CallService* service READ service CONSTANT)

public:
    // Not default-constructible: QML makes the singleton through create().
    explicit CallPages(PageServices* services, QObject* parent = nullptr);
    static CallPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    static calls::CallService* service() { return &calls::CallService::instance(); }
    static QUrl callPageUrl();
    static QUrl floatingWindowUrl();

    // The call page's "设备" button: the device picker above it. The
    // picker belongs to the devices feature; without one the button does
    // nothing.
    // callState: an object whose "state" is the call's state name, which
    // closes the picker once the call is neither active nor connecting.
    Q_INVOKABLE void showDevicePicker(QQuickItem* button, QObject* callState) const;

private:
    QPointer<PageServices> services_;
};

}  // namespace qv::ui
