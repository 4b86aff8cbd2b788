/*
 * Gives header lists case-insensitive access by name, and classifies bodies and error kinds. A
 * list may hold one name twice: lookups take the first match, while removal takes out every match.
 */
#include "core/net/http_types.h"

namespace qv {

QByteArray headerValue(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    // An absent header and one with an empty value both come back empty; hasHeader tells them
    // apart.
    return {};
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void setHeaderValue(HttpHeaders& headers, const QByteArray& name, const QByteArray& value) {
    // With "accept" and "ACCEPT" in the list, setting "Accept" leaves one entry, at the end.
    removeHeader(headers, name);
    headers.append({name, value});
}

void removeHeader(HttpHeaders& headers, const QByteArray& name) {
    headers.removeIf([&](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpBody::isEmpty() const {
    if (std::holds_alternative<std::monostate>(value)) {
        return true;
    }
    if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        return bytes->isEmpty();
    }
    // JSON and form bodies count as non-empty whatever they hold, even an empty map or a form
    // without parts.
    return false;
}

QString httpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::connectionTimeout:
            return QStringLiteral("connectionTimeout");
        case HttpErrorKind::sendTimeout:
            return QStringLiteral("sendTimeout");
        case HttpErrorKind::receiveTimeout:
            return QStringLiteral("receiveTimeout");
        case HttpErrorKind::badCertificate:
            return QStringLiteral("badCertificate");
        case HttpErrorKind::badResponse:
            return QStringLiteral("badResponse");
        case HttpErrorKind::cancel:
            return QStringLiteral("cancel");
        case HttpErrorKind::connectionError:
            return QStringLiteral("connectionError");
        case HttpErrorKind::unknown:
            return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new kind is not handled above.
    return QStringLiteral("unknown");
}

}  // namespace qv
