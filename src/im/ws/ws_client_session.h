#pragma once

#include "core/net/realtime_session.h"
#include "im/ws/ws_client.h"

namespace qv {

// The real-time client as the HTTP layer and the node service reach it.
class WsClientSession final : public RealtimeSession {
public:
    explicit WsClientSession(WsClient& ws) : ws_(ws) {}

    bool isAuthenticated() const override { return ws_.isAuthenticated(); }
    QCoro::Task<void> forceLogout(QString reason) override {
        ws_.forceLogout(reason);
        co_return;
    }
    void setBaseUrl(const QString& url) override { ws_.setBaseUrl(url); }
    QString wsUrl() const override { return ws_.wsUrl(); }
    void forceReconnectNow() override { ws_.forceReconnectNow(); }

private:
    WsClient& ws_;
};

}  // namespace qv
