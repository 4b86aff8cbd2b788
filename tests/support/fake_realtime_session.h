#pragma once

// A fake of the real-time connection as the HTTP layer and the node service
// reach it: authenticated as the test says, its logouts and reconnects
// counted, the URL kept as the unconnected session keeps it.

#include "core/net/realtime_session.h"

namespace qv::test {

struct FakeRealtimeSession : UnconnectedSession {
    bool authenticated = false;
    int logouts = 0;
    QString logoutReason;
    int reconnects = 0;

    bool isAuthenticated() const override { return authenticated; }
    QCoro::Task<void> forceLogout(QString reason) override {
        ++logouts;
        logoutReason = reason;
        co_return;
    }
    void forceReconnectNow() override { ++reconnects; }
};

}  // namespace qv::test
