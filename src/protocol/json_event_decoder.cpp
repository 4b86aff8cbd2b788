#include "protocol/json_event_decoder.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <exception>

namespace qv::protocol {

CodecResult<WsEvent> decodeJsonEvent(QByteArrayView utf8) {
    try {
        // Qt's parser reads a backslash followed by a byte that is not UTF-8
        // as a Latin-1 character instead of failing, so malformed UTF-8 is
        // refused before parsing.
        if (!utf8.isValidUtf8()) {
            return CodecError{CodecError::Kind::MalformedJson, QStringLiteral("JSON text is not valid UTF-8")};
        }
        // Parsed in place: the view's bytes outlive the document.
        const QByteArray text = QByteArray::fromRawData(utf8.data(), utf8.size());
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            return CodecError{CodecError::Kind::MalformedJson, QStringLiteral("JSON parse error at offset %1: %2")
                                                                   .arg(parseError.offset)
                                                                   .arg(parseError.errorString())};
        }
        if (!document.isObject()) {
            return CodecError{CodecError::Kind::NotAnObject, document.isArray()
                                                                 ? QStringLiteral("JSON is an array, not an object")
                                                                 : QStringLiteral("JSON is not an object")};
        }
        return document.object().toVariantMap();
    } catch (const std::exception& e) {
        return CodecError{CodecError::Kind::MalformedJson,
                          QStringLiteral("JSON decode failed: %1").arg(QString::fromUtf8(e.what()))};
    }
}

CodecResult<WsEvent> decodeJsonEvent(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return decodeJsonEvent(QByteArrayView(utf8));
}

}  // namespace qv::protocol
