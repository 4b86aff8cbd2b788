/*
 * Judges a server URL by scheme and host: encrypted schemes pass with any host, plain ones only
 * when the host is loopback.
 */
#include "core/net/transport_security.h"

#include <QHostAddress>

namespace qv {

bool isLoopbackHost(const QString& host) {
    QString h = host.trimmed().toLower();
    // QHostAddress parses an IPv6 literal without brackets, so "[::1]" is cut to "::1" first.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) {
        h = h.mid(1, h.size() - 2);
    }
    if (h == u"localhost") {
        return true;
    }
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

bool isAllowedTransportUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss") {
        return true;
    }
    if (scheme == u"http" || scheme == u"ws") {
        return isLoopbackHost(url.host());
    }
    return false;
}

bool isAllowedTransportUrl(const QString& url) { return isAllowedTransportUrl(QUrl(url.trimmed())); }

}  // namespace qv
