/*
 * Normalises WebSocket addresses as plain text and keeps the resulting URL for a session that has
 * no connection behind it.
 */
#include "core/net/realtime_session.h"

namespace qv {

void UnconnectedSession::setBaseUrl(const QString& url) {
    const QString full = wsFullUrlForBase(url);
    if (full == url_) {
        return;
    }
    url_ = full;
    forceReconnectNow();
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

}  // namespace qv
