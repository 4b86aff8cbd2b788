#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include "server_database.h"
#include "server_http.h"

// Small readers and answers that several of the server's sources share.
namespace qv::server {

// A command field as an integer; a missing or non-numeric value reads as fallback.
inline qint64 intOf(const QVariant& v, qint64 fallback = 0) {
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

// A text column as JSON: a null column stays null, so that an unset name or
// avatar is not sent as an empty text.
inline QJsonValue textOrNull(const Statement& stmt, int column) {
    return stmt.columnIsNull(column) ? QJsonValue() : QJsonValue(stmt.columnText(column));
}

inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The answer to a request whose session token is missing or no longer valid.
inline ServerResponse unauthorized() {
    return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
}

}  // namespace qv::server
