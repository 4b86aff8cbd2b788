#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "server_http.h"

namespace qv::server {

// Reads a JSON request body and its fields. Every malformed input (a body
// that is not a JSON object, a field of the wrong type) turns into one 400
// answer; handlers check ok() once after reading what they need.
class BodyReader {
public:
    explicit BodyReader(const ServerRequest& request);

    bool ok() const { return !error_.has_value(); }
    const ServerResponse& errorResponse() const { return *error_; }

    // A text field: absent or null -> fallback; another type fails.
    QString string(const char* key, const QString& fallback = QString());
    // Like string, but absent, null or blank fails.
    QString requiredString(const char* key);
    // An integer field: absent or null -> fallback; another type fails.
    qint64 integer(const char* key, qint64 fallback = 0);
    std::optional<bool> boolean(const char* key);
    const QJsonObject& object() const { return object_; }

private:
    void fail(const QString& message);

    QJsonObject object_;
    std::optional<ServerResponse> error_;
};

}  // namespace qv::server
