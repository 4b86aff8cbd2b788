#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace qv::protocol::test {

// Events are compared as canonical JSON text (keys sorted, compact): a
// string "5" and a number 5 differ, as do true and 1, whereas QVariant's own
// comparison would call them equal.
inline QString eventText(const QVariantMap& event) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(event)).toJson(QJsonDocument::Compact));
}

// The canonical form of a JSON object literal written in a test.
inline QString jsonText(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("<bad expectation in test: %1>").arg(QString::fromUtf8(json));
    }
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

}  // namespace qv::protocol::test
