#pragma once

// The devices page's channel for tests: each command recorded (and handed
// to onSend when set); a subscription answered by the function the test
// sets, else nothing comes.

#include <QList>
#include <functional>

#include "features/account/device_sessions_page_state.h"

namespace qv::test {

struct FakeDeviceSessionChannel : DeviceSessionChannel {
    QList<QVariantMap> commands;
    std::function<void(QVariantMap command)> onSend;
    std::function<QMetaObject::Connection(QObject* context, std::function<void(QVariantMap)> listener)> subscribing;

    void send(QVariantMap command) override {
        commands.append(command);
        if (onSend) onSend(command);
    }
    QMetaObject::Connection subscribe(QObject* context, std::function<void(QVariantMap)> listener) override {
        return subscribing ? subscribing(context, std::move(listener)) : QMetaObject::Connection();
    }
};

}  // namespace qv::test
