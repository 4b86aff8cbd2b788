/*
 * Chooses the text shown for a failure, whether it arrives as an HttpError, a result map or a
 * plain string. Each path asks isUserFacingText whether the failure's own words can be shown, and
 * otherwise falls back to a fixed text or one with the status number. For strings and maps the
 * English wrappers are removed before that test. Words that get replaced are printed to the debug
 * console by logReplaced, so the cause is not lost.
 */
#include "core/net/error_text.h"

#include "core/base/debug_console.h"

namespace qv {

QString error_text::serverError(int status) { return QStringLiteral("服务器错误 ") + QString::number(status); }

bool isUserFacingText(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The two ranges are the CJK Unified Ideographs and their Extension A. One such character
        // is enough, so a mixed text such as "HTTP 错误" passes; Chinese punctuation alone does not.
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

// The text without the English wrappers that result maps and exceptions
// put before a failure's own text ("Unknown Error: Exception: 搜索失败").
QString withoutWrappers(const QString& text) {
    QString rest = text.trimmed();
    // Runs until a pass removes nothing, because wrappers can be nested in either order:
    // "Exception: Unknown Error: 搜索失败" loses "Exception:" in the first pass and "Unknown Error:"
    // in the second.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const QLatin1String wrapper : {QLatin1String("Unknown Error:"), QLatin1String("Exception:")}) {
            if (rest.startsWith(wrapper)) {
                rest = rest.mid(wrapper.size()).trimmed();
                stripped = true;
            }
        }
    }
    return rest;
}

void logReplaced(const QString& text, const QString& shown) {
    if (!text.isEmpty()) {
        debugConsolePrint(QStringLiteral("[Error] \"") + text + QStringLiteral("\" shown as \"") + shown +
                          QLatin1Char('"'));
    }
}

}  // namespace

QString error_text::labelled(const QString& label, const QString& description) {
    const QString own = withoutWrappers(description);
    const QString shown = isUserFacingText(own) ? label + QStringLiteral(": ") + own : label;
    logReplaced(description, shown);
    return shown;
}

QString error_text::unknownError(const QString& description) { return labelled(unknown, description); }

QString userFacingErrorText(const QString& text, const QString& fallback) {
    const QString own = withoutWrappers(text);
    if (isUserFacingText(own)) {
        return own;
    }
    const QString shown = speaksOfTimeout(own) ? error_text::timeout : fallback;
    logReplaced(text, shown);
    return shown;
}

QString userFacingResultMessage(const QVariantMap& result, const QString& fallback) {
    const QVariant message = result.value(QStringLiteral("message"));
    // A message of another type counts as empty text, so a number or a map never reaches the user
    // as a string.
    const QString text = message.typeId() == QMetaType::QString ? message.toString() : QString();
    const QString own = withoutWrappers(text);
    if (isUserFacingText(own)) {
        return own;
    }
    const QVariant status = result.value(QStringLiteral("statusCode"));
    bool numeric = false;
    // numeric stays false for a missing status or one that does not convert, and a status of 0 or
    // less is ignored too; the time-out test and then fallback decide in those cases.
    const int code = status.isNull() ? 0 : status.toInt(&numeric);
    const QString shown = numeric && code > 0    ? error_text::serverError(code)
                          : speaksOfTimeout(own) ? error_text::timeout
                                                 : fallback;
    logReplaced(text, shown);
    return shown;
}

QString userFacingError(const HttpError& error) {
    // Tested first, so that an answer that could not be read is not described by its status or as
    // a network error.
    if (error.malformedAnswer) {
        return error_text::malformedAnswer;
    }
    // A cancelled request skips this branch even if it carries a response, and ends with the
    // network text below.
    if (error.response && error.kind != HttpErrorKind::cancel) {
        const HttpResponse& response = *error.response;
        const QString fallback = error_text::serverError(response.status);
        if (response.data.typeId() == QMetaType::QVariantMap) {
            const QVariant message = response.data.toMap().value(QStringLiteral("message"));
            // The server's own words for its refusal reach the user as sent
            // when they are written for users.
            if (message.typeId() == QMetaType::QString && isUserFacingText(message.toString())) {
                return message.toString();
            }
            logReplaced(message.toString(), fallback);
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
