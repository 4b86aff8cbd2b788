/*
 * Parses a request body once and then hands out typed fields, keeping the first problem as a ready
 * 400 answer. Getters never stop the handler: on a bad field they record the error and return a
 * fallback, so values count only after ok() has been checked. A body that can't be used leaves the
 * object empty, and later reads then find every field absent.
 */
#include "request_body.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace qv::server {

BodyReader::BodyReader(const ServerRequest& request) {
    if (request.body.trimmed().isEmpty()) {
        return;  // an empty body reads as an empty object
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    // Valid JSON whose top level is an array is refused too.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error_ =
            ServerResponse::error(400, QStringLiteral("请求体不是有效的 JSON 对象"), QStringLiteral("BAD_REQUEST"));
        return;
    }
    object_ = doc.object();
}

void BodyReader::fail(const QString& message) {
    // The first error wins, so the answer names the earliest bad field read.
    if (!error_) {
        error_ = ServerResponse::error(400, message, QStringLiteral("BAD_REQUEST"));
    }
}

QString BodyReader::string(const char* key, const QString& fallback) {
    const QJsonValue v = object_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return fallback;
    }
    if (!v.isString()) {
        fail(QStringLiteral("参数 %1 的类型不正确").arg(QLatin1String(key)));
        return fallback;
    }
    return v.toString();
}

QString BodyReader::requiredString(const char* key) {
    const QString value = string(key);
    // Blank means empty after trimming, but the value is returned untrimmed.
    if (ok() && value.trimmed().isEmpty()) {
        fail(QStringLiteral("缺少参数 %1").arg(QLatin1String(key)));
    }
    return value;
}

qint64 BodyReader::integer(const char* key, qint64 fallback) {
    const QJsonValue v = object_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return fallback;
    }
    const double d = v.toDouble(std::nan(""));
    // Whole numbers only: 3.0 reads as 3, while 3.5 and "3" fail. The bound stays below 2^53, up
    // to which a double holds every integer exactly.
    if (!v.isDouble() || std::isnan(d) || d != std::floor(d) || std::abs(d) > 9.0e15) {
        fail(QStringLiteral("参数 %1 的类型不正确").arg(QLatin1String(key)));
        return fallback;
    }
    return static_cast<qint64>(d);
}

// An absent field and one of the wrong type both give nullopt; only ok() tells them apart.
std::optional<bool> BodyReader::boolean(const char* key) {
    const QJsonValue v = object_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!v.isBool()) {
        fail(QStringLiteral("参数 %1 的类型不正确").arg(QLatin1String(key)));
        return std::nullopt;
    }
    return v.toBool();
}

}  // namespace qv::server
