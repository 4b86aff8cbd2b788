#include "core/net/error_text.h"

#include <QVariantMap>

namespace qv {

QString error_text::serverError(int status) {
    return QStringLiteral("服务器错误 ") + QString::number(status);
}

bool isUserFacingText(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF)) {
            return true;
        }
    }
    return false;
}

namespace {

bool speaksOfTimeout(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")) ||
           lower.contains(QLatin1String("time-out")) || lower.contains(QLatin1String("did not finish"));
}

}  // namespace

QString userFacingErrorText(const QString& text, const QString& fallback) {
    if (isUserFacingText(text)) {
        return text;
    }
    if (speaksOfTimeout(text)) {
        return error_text::timeout;
    }
    return fallback;
}

QString userFacingError(const HttpError& error) {
    if (error.malformedAnswer) {
        return error_text::malformedAnswer;
    }
    if (error.response && error.kind != HttpErrorKind::cancel) {
        const HttpResponse& response = *error.response;
        const QString fallback = error_text::serverError(response.status);
        if (response.data.typeId() == QMetaType::QVariantMap) {
            const QVariant message = response.data.toMap().value(QStringLiteral("message"));
            // The server's own words for its refusal reach the user as sent.
            if (message.typeId() == QMetaType::QString && !message.toString().isEmpty()) {
                return message.toString();
            }
        }
        return fallback;
    }
    switch (error.kind) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
            return error_text::timeout;
        default:
            return error_text::network;
    }
}

}  // namespace qv
