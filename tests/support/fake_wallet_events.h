#pragma once

// Wallet events a test pushes to the listeners whose context still lives.

#include <QList>
#include <QPointer>
#include <functional>

#include "ui/shell/deep_links.h"

namespace qv::test {

class FakeWalletEvents : public ui::WalletEvents {
public:
    void push(const QVariantMap& event) {
        for (const Listener& l : QList<Listener>(listeners_)) {
            if (l.ctx) l.listener(event);
        }
    }

    QMetaObject::Connection subscribe(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        listeners_.append({QPointer<QObject>(ctx), std::move(listener)});
        return {};
    }

private:
    struct Listener {
        QPointer<QObject> ctx;
        std::function<void(QVariantMap)> listener;
    };
    QList<Listener> listeners_;
};

}  // namespace qv::test
