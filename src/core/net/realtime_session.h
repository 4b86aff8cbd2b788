#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

// The real-time connection as the HTTP client's 401 handling and the node
// service reach it. The connection's layer sits above this library: the
// application hands its client over once it is wired.
class RealtimeSession {
public:
    virtual ~RealtimeSession() = default;
    virtual bool isAuthenticated() const = 0;
    // Ends the session for good and reports the reason.
    virtual QCoro::Task<void> forceLogout(QString reason) = 0;
    // The base of the node's WebSocket address.
    virtual void setBaseUrl(const QString& url) = 0;
    // The full URL the client connects to (empty until a node is applied).
    virtual QString wsUrl() const = 0;
    virtual void forceReconnectNow() = 0;
};

// The session until the real-time client is handed over (the start-up, and
// the tests of the HTTP layer alone): never authenticated, no logout, and
// the full URL of the last base kept, a change of it asking for a
// reconnect, which reaches nothing here.
class UnconnectedSession : public RealtimeSession {
public:
    bool isAuthenticated() const override { return false; }
    QCoro::Task<void> forceLogout(QString) override { co_return; }
    void setBaseUrl(const QString& url) override;
    QString wsUrl() const override { return url_; }
    void forceReconnectNow() override {}

private:
    QString url_;
};

// The full WebSocket URL for a base: one trailing "/v3" removed (exactly,
// at the very end), then "/v3" appended. An empty base stays empty.
QString wsFullUrlForBase(const QString& base);

// A node's websocketUrl as the WebSocket client uses it: a leading
// "https://" becomes "wss://", else a leading "http://" becomes "ws://";
// other URLs stay as they are.
QString websocketUrlForNode(const QString& websocketUrl);

}  // namespace qv
