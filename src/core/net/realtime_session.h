#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

// The WebSocket client's operations that the HTTP client and the node
// service call. The WebSocket layer sits above this library, so it fills
// the record when it is wired; until then each member does the harmless
// default noted beside it.
struct WsSessionHooks {
    // WsClient.isAuthenticated; default false.
    std::function<bool()> isAuthenticated;
    // WsClient.forceLogout(reason); default does nothing.
    std::function<QCoro::Task<void>(QString reason)> forceLogout;
    // WsClient.setBaseUrl(url); default keeps the URL in WsUrlSlot.
    std::function<void(const QString& url)> setBaseUrl;
    // The full URL the client connects to (empty until a node is applied);
    // default reads WsUrlSlot.
    std::function<QString()> wsUrl;
    // WsClient.forceReconnectNow; default does nothing.
    std::function<void()> forceReconnectNow;

    static WsSessionHooks& current();
    // Replaces the record; members left empty keep their defaults.
    static void install(WsSessionHooks hooks);
    static void resetForTests();
};

// The full WebSocket URL for a base: one trailing "/v3" removed (exactly,
// at the very end), then "/v3" appended. An empty base stays empty.
QString wsFullUrlForBase(const QString& base);

// A node's websocketUrl as the WebSocket client uses it: a leading
// "https://" becomes "wss://", else a leading "http://" becomes "ws://";
// other URLs stay as they are.
QString websocketUrlForNode(const QString& websocketUrl);

// The WebSocket URL held until the WebSocket client owns it: setBaseUrl
// keeps the full URL and asks for a reconnect when it changed.
class WsUrlSlot {
public:
    static WsUrlSlot& instance();
    void setBaseUrl(const QString& url);
    QString wsUrl() const { return url_; }
    void resetForTests() { url_.clear(); }

private:
    QString url_;
};

}  // namespace qv
