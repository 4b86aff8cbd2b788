#pragma once

// A sign-in the test sets and changes, told to the listeners whose
// context still lives.

#include <QList>
#include <QPointer>
#include <functional>

#include "ui/shell/deep_links.h"

namespace qv::test {

class FakeSignInSession : public ui::SignInSession {
public:
    bool signedInNow = false;

    // Signed in or out from here on, told to every listener.
    void becomes(bool signedIn) {
        signedInNow = signedIn;
        for (const Listener& l : QList<Listener>(listeners_)) {
            if (l.ctx) l.listener(signedIn);
        }
    }

    bool signedIn() override { return signedInNow; }
    QMetaObject::Connection subscribeChanges(QObject* ctx, std::function<void(bool)> listener) override {
        listeners_.append({QPointer<QObject>(ctx), std::move(listener)});
        return {};
    }

private:
    struct Listener {
        QPointer<QObject> ctx;
        std::function<void(bool)> listener;
    };
    QList<Listener> listeners_;
};

}  // namespace qv::test
