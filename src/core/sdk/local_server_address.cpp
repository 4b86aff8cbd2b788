/*
 * Redirects built-in addresses of the bundled server to the host and port named in an environment
 * variable. The variable is read and checked on each call, and only an address with the expected
 * host and one of two ports is rewritten.
 */
#include "core/sdk/local_server_address.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdio>

namespace qv {
namespace {

struct Moved {
    QString host;
    int port = -1;
};

Moved movedServer() {
    const QString given = qEnvironmentVariable("QUORVANE_SERVER").trimmed();
    if (given.isEmpty()) return {};
    const QUrl url = QUrl::fromUserInput(QStringLiteral("http://") + given);
    const QString host = url.host();
    static const QRegularExpression loopbackV4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const bool loopback = host == u"localhost" || host == u"::1" || loopbackV4.match(host).hasMatch();
    // The upper limit is 65534 because the second port is this one plus one and must not exceed
    // 65535.
    if (!url.isValid() || !loopback || url.port() < 1 || url.port() > 65534) {
        // Said once per address asked for; the built-in one is used.
        std::fprintf(stderr, "QUORVANE_SERVER=%s is not a loopback host and port; the built-in address is used\n",
                     qUtf8Printable(given));
        return {};
    }
    return {host, url.port()};
}

}  // namespace

QString withLocalServerAddress(const QString& builtIn) {
    const Moved moved = movedServer();
    if (moved.port < 0) return builtIn;
    QUrl url(builtIn);
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1")) return builtIn;
    // QUrl reports -1 when an address names no port, so such an address ends in the last branch
    // and comes back unchanged.
    if (url.port() == QV_LOCAL_SERVER_PORT) {
        url.setPort(moved.port);
    } else if (url.port() == QV_LOCAL_SERVER_PORT + 1) {
        url.setPort(moved.port + 1);
    } else {
        return builtIn;
    }
    url.setHost(moved.host);
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace qv
