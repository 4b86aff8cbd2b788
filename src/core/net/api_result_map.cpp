/*
 * Turns failed calls into the maps that REST callers read, so that they need not look at transport
 * errors. apiErrorResult separates errors with a usable answer, whose text comes from the server,
 * from the rest, whose text is chosen locally while the technical cause goes to the debug console.
 * The two smaller builders cover bodies of the wrong shape and unexpected exceptions.
 */
#include "core/net/api_result_map.h"

#include "core/base/debug_console.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"

namespace qv {
namespace {

// Gives a scalar as text, and a null QVariant for a missing value, a JSON null, an object or a
// list, so the caller can test isNull to pick its fallback.
QVariant textOrNull(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return QVariant();
    }
    switch (value.typeId()) {
        case QMetaType::QVariantMap:
        case QMetaType::QVariantList:
            return QVariant();
        case QMetaType::Double: {
            // Whole numbers in decimal (a JSON 40001 arrives as a double when
            // it went through a floating-point reader).
            const double d = value.toDouble();
            // 40001.0 becomes "40001"; 1.5 fails the comparison and is formatted below.
            if (d == static_cast<double>(static_cast<qint64>(d))) {
                return QString::number(static_cast<qint64>(d));
            }
            // The default format keeps six significant digits.
            return QString::number(d);
        }
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return value.toString();
    }
}

}  // namespace

QString describeBodyType(const QVariant& body) {
    switch (body.typeId()) {
        case QMetaType::QVariantMap:
            return QStringLiteral("a JSON object");
        case QMetaType::QVariantList:
            return QStringLiteral("a JSON list");
        case QMetaType::QString:
            // An empty text and an invalid QVariant are both described as "empty".
            return body.toString().isEmpty() ? QStringLiteral("empty") : QStringLiteral("text");
        case QMetaType::Bool:
            return QStringLiteral("a boolean");
        case QMetaType::UnknownType:
            return QStringLiteral("empty");
        default:
            return QStringLiteral("a number");
    }
}

ApiResultMap apiErrorResult(const HttpError& error) {
    // These start as null QVariants, and a branch that has no value leaves them so; the keys are
    // still written at the end.
    QVariant message;
    QVariant code;
    QVariant statusCode;
    // A cancellation may carry the answer it discarded; the caller is told
    // why it was discarded, not what the discarded answer said.
    if (!error.response || error.kind == HttpErrorKind::cancel) {
        // The transport's description is for the log; the caller shows
        // the message.
        debugConsolePrint(QStringLiteral("[HTTP] request failed (") + httpErrorKindName(error.kind) +
                          QStringLiteral("): ") + error.message);
        message = userFacingError(error);
    } else {
        const HttpResponse& response = *error.response;
        statusCode = response.status;
        const QString fallback = QStringLiteral("服务器错误 ") + QString::number(response.status);
        if (response.data.typeId() == QMetaType::QVariantMap) {
            const QVariantMap body = response.data.toMap();
            const QVariant text = textOrNull(body.value(QStringLiteral("message")));
            // Example: status 500 with {"message": null, "code": 40001} gives the message "服务器错误
            // 500", the code "40001" as text and the statusCode 500 as a number.
            message = text.isNull() ? QVariant(fallback) : text;
            code = textOrNull(body.value(QStringLiteral("code")));
        } else {
            message = fallback;
        }
    }
    return ApiResultMap{{QStringLiteral("success"), false},
                        {QStringLiteral("message"), message},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("statusCode"), statusCode}};
}

ApiResultMap apiErrorResultChecked(const HttpError& error) {
    ChatSdk::instance();
    return apiErrorResult(error);
}

ApiResultMap malformedAnswerResult(const QString& description) {
    debugConsolePrint(QStringLiteral("[HTTP] unusable answer: ") + description);
    // Unlike apiErrorResult, this map has no "code" or "statusCode"; looking them up with value()
    // gives an invalid QVariant.
    return ApiResultMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), error_text::malformedAnswer}};
}

// The description becomes part of the message the caller receives and is not logged here.
ApiResultMap unknownErrorResult(const QString& description) {
    return ApiResultMap{{QStringLiteral("success"), false},
                        {QStringLiteral("message"), QStringLiteral("Unknown Error: ") + description}};
}

}  // namespace qv
