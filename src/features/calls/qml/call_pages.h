#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "features/calls/call_service.h"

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
};

}  // namespace qv::ui
