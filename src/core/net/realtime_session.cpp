#include "core/net/ws_hooks.h"

namespace qv {
namespace {

QCoro::Task<void> noLogout(QString) { co_return; }

WsSessionHooks defaults() {
    WsSessionHooks hooks;
    hooks.isAuthenticated = [] { return false; };
    hooks.forceLogout = &noLogout;
    hooks.setBaseUrl = [](const QString& url) { WsUrlSlot::instance().setBaseUrl(url); };
    hooks.wsUrl = [] { return WsUrlSlot::instance().wsUrl(); };
    hooks.forceReconnectNow = [] {};
    return hooks;
}

WsSessionHooks& slot() {
    static WsSessionHooks hooks = defaults();
    return hooks;
}

}  // namespace

WsSessionHooks& WsSessionHooks::current() { return slot(); }

void WsSessionHooks::install(WsSessionHooks hooks) {
    WsSessionHooks base = defaults();
    if (hooks.isAuthenticated) base.isAuthenticated = std::move(hooks.isAuthenticated);
    if (hooks.forceLogout) base.forceLogout = std::move(hooks.forceLogout);
    if (hooks.setBaseUrl) base.setBaseUrl = std::move(hooks.setBaseUrl);
    if (hooks.wsUrl) base.wsUrl = std::move(hooks.wsUrl);
    if (hooks.forceReconnectNow) base.forceReconnectNow = std::move(hooks.forceReconnectNow);
    slot() = std::move(base);
}

void WsSessionHooks::resetForTests() {
    slot() = defaults();
    WsUrlSlot::instance().resetForTests();
}

QString wsFullUrlForBase(const QString& base) {
    if (base.isEmpty()) {
        return {};  // no address stays no address, never a bare "/v3"
    }
    QString trimmed = base;
    if (trimmed.endsWith(QStringLiteral("/v3"))) {
        trimmed.chop(3);
    }
    return trimmed + QStringLiteral("/v3");
}

QString websocketUrlForNode(const QString& websocketUrl) {
    if (websocketUrl.startsWith(QStringLiteral("https://"))) {
        return QStringLiteral("wss://") + websocketUrl.mid(8);
    }
    if (websocketUrl.startsWith(QStringLiteral("http://"))) {
        return QStringLiteral("ws://") + websocketUrl.mid(7);
    }
    return websocketUrl;
}

WsUrlSlot& WsUrlSlot::instance() {
    static WsUrlSlot holder;
    return holder;
}

void WsUrlSlot::setBaseUrl(const QString& url) {
    const QString full = wsFullUrlForBase(url);
    if (full == url_) {
        return;
    }
    url_ = full;
    WsSessionHooks::current().forceReconnectNow();
}

}  // namespace qv
