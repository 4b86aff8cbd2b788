#pragma once

// A connection for the pending-call check: authenticated as the test sets
// it, each check sent counted, and an authentication the test makes
// happen with authSucceeds().

#include <QObject>

#include "ui/shell/deep_links.h"

namespace qv::test {

struct FakePendingCallConnection : ui::PendingCallConnection {
    bool authenticated = false;
    int sent = 0;

    bool isAuthenticated() override { return authenticated; }
    void sendCheckPendingCall() override { ++sent; }
    QMetaObject::Connection onAuthSuccess(std::function<void()> listener) override {
        return QObject::connect(&source_, &QObject::objectNameChanged, &source_, [listener] { listener(); });
    }
    void authSucceeds() { source_.setObjectName(source_.objectName() + QStringLiteral("a")); }

private:
    QObject source_;
};

}  // namespace qv::test
