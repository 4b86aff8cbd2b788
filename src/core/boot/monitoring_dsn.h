#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace qv {

// The address of the error-monitoring service:
//   scheme://<32 hex digits public key>@host[:port][/prefix]/<numeric project>
// https, or http for a loopback host only (the local server and tests).
// Reports go as JSON to scheme://host[:port][/prefix]/api/<project>/events
// with the header "X-Monitoring-Key: <public key>".
struct MonitoringDsn {
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString pathPrefix;  // "" or "/prefix"
    QString projectId;

    static std::optional<MonitoringDsn> parse(const QString& text);
    QUrl eventsEndpoint() const;
};

}  // namespace qv
