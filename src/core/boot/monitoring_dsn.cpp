/*
 * Splits a monitoring DSN into its parts and builds the address that reports are posted to.
 * parse() checks scheme, host, key and path in turn and returns nothing at the first one that does
 * not fit. eventsEndpoint() joins the accepted parts again, leaving the key out.
 */
#include "core/boot/monitoring_dsn.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace qv {
namespace {

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host name that is not an IP literal gives a null address; no name lookup takes place.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

std::optional<MonitoringDsn> MonitoringDsn::parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    MonitoringDsn dsn;
    dsn.scheme = url.scheme().toLower();
    dsn.host = url.host();
    if (dsn.scheme != u"https" && !(dsn.scheme == u"http" && isLoopback(dsn.host))) {
        return std::nullopt;
    }
    static const QRegularExpression key(QStringLiteral("^[0-9a-fA-F]{32}$"));
    dsn.publicKey = url.userName();
    if (!key.match(dsn.publicKey).hasMatch() || !url.password().isEmpty()) {
        return std::nullopt;
    }
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (segments.isEmpty() || !digits.match(segments.last()).hasMatch() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    // The path "/a/b/42" gives project "42" and prefix "/a/b", hence "/a/b/api/42/events"; "/42"
    // leaves the prefix empty.
    dsn.projectId = segments.takeLast();
    dsn.pathPrefix = segments.isEmpty() ? QString() : QLatin1Char('/') + segments.join(QLatin1Char('/'));
    // -1 when the DSN names no port; setPort(-1) then leaves it out of the endpoint too.
    dsn.port = url.port();
    return dsn;
}

QUrl MonitoringDsn::eventsEndpoint() const {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/events"));
    return url;
}

}  // namespace qv
