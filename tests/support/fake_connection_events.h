#pragma once

// A fake of the connection's streams: each subscription goes to the test's
// answer (none: nothing arrives) and is counted.

#include <functional>

#include "im/api/connection_events.h"

namespace qv::test {

class FakeConnectionEvents : public ConnectionEvents {
public:
    std::function<QMetaObject::Connection(QObject* ctx, std::function<void(QVariantMap)> listener)> messageEvents;
    std::function<QMetaObject::Connection(QObject* ctx, std::function<void()> listener)> authSuccess;
    int subscriptions = 0;

    QMetaObject::Connection subscribeMessageEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        ++subscriptions;
        return messageEvents ? messageEvents(ctx, std::move(listener)) : QMetaObject::Connection();
    }
    QMetaObject::Connection subscribeAuthSuccess(QObject* ctx, std::function<void()> listener) override {
        ++subscriptions;
        return authSuccess ? authSuccess(ctx, std::move(listener)) : QMetaObject::Connection();
    }
};

}  // namespace qv::test
