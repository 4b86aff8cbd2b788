#pragma once

#include <QString>
#include <QUrl>

namespace qv {

// 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

// Whether a server URL may be used: https (or wss), or http (or ws) on a
// loopback host only. Node, node-list and object-storage URLs go through
// this, so a tampered node list cannot send the client's traffic in clear.
bool isAllowedTransportUrl(const QUrl& url);
bool isAllowedTransportUrl(const QString& url);

}  // namespace qv
