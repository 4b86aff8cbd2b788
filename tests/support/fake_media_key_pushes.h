#pragma once

// Key pushes a test sends by hand: push() hands a key set to every
// listener whose context still lives.

#include <QList>
#include <QPointer>
#include <utility>

#include "im/ws/media_key_pushes.h"

namespace qv::test {

struct FakeMediaKeyPushes : MediaKeyPushes {
    struct Listener {
        QPointer<QObject> ctx;
        std::function<void(QVariantMap)> listener;
    };
    QList<Listener> listeners;

    QMetaObject::Connection subscribe(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        listeners.append({ctx, std::move(listener)});
        return {};
    }
    void push(const QVariantMap& keySet) {
        for (const Listener& l : listeners) {
            if (l.ctx) l.listener(keySet);
        }
    }
};

}  // namespace qv::test
