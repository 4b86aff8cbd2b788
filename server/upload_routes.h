#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "server_http.h"

namespace qv::server {

// One part of a multipart/form-data body.
struct FormPart {
    QString name;
    QString fileName;  // empty for a plain field
    QByteArray data;
};

// The parts of a multipart/form-data body, or none when the content type
// names no boundary or the body does not follow it.
std::optional<QList<FormPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body);

// One file a client uploaded to "/api/upload".
struct StoredUpload {
    QString objectKey;
    QString category;
    QString fileName;  // as the client named it
    QMap<QString, QString> fields;
    QByteArray data;
    qint64 userId = 0;  // 0: no valid bearer token
};

}  // namespace qv::server
