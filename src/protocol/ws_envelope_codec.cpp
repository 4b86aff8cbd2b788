/*
 * Converts between command or event maps and the bytes of a serialized pb::WsEnvelope. Encoding
 * checks the command's "type", renders the whole command as compact JSON and lets writeEnvelope()
 * store both. Decoding parses the bytes, then branches on the payload case: JSON text, no payload,
 * or a typed member rendered by field number. Calls share nothing but a constant key, and expected
 * failures are returned as CodecError values.
 */
#include "protocol/ws_envelope_codec.h"

#include <QJsonValue>
#include <QVariant>
#include <climits>
#include <exception>
#include <string>

#include "protocol/command_json.h"
#include "protocol/field_number_map.h"
#include "protocol/json_event_decoder.h"
#include "protocol/ws_envelope_payload.h"

namespace qv::protocol {
namespace {

const QString kTypeKey = QStringLiteral("type");

CodecResult<QByteArray> writeEnvelope(const QString& type, const QByteArray& json) {
    pb::WsEnvelope envelope;
    envelope.set_type(type.toStdString());
    envelope.set_json_fallback(json.constData(), size_t(json.size()));
    // Also caches the sizes that SerializeWithCachedSizesToArray() reads below, so the envelope
    // must not change between the two calls.
    const size_t size = envelope.ByteSizeLong();
    // The same bound as in parseInto(), so an envelope written here is never too long to be parsed
    // there.
    if (size > size_t(INT_MAX)) {
        return CodecError{CodecError::Kind::InvalidCommand,
                          QStringLiteral("command too large for one envelope (%1 bytes)").arg(size)};
    }
    // Left unfilled because the serializer writes exactly this many bytes.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    envelope.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

CodecError typeNotText() {
    return CodecError{CodecError::Kind::InvalidCommand, QStringLiteral("command \"type\" is present but not text")};
}

// Field 1 is UTF-8, which cannot hold an unpaired surrogate: such a type
// would arrive as U+FFFD and then replace the type inside the JSON text.
bool typeFitsField(const QString& type) { return QStringView(type).isValidUtf16(); }

CodecError typeNotUnicode() {
    return CodecError{CodecError::Kind::InvalidCommand,
                      QStringLiteral("command \"type\" is not well-formed Unicode text")};
}

// ParseFromArray() takes an int length, so the size is tested before the narrowing cast. Zero
// bytes parse as an envelope with no field set, which decodeEnvelopeToEvent() turns into {"type":
// ""}.
bool parseInto(pb::WsEnvelope& envelope, QByteArrayView bytes) {
    return bytes.size() <= INT_MAX && envelope.ParseFromArray(bytes.data(), int(bytes.size()));
}

CodecError malformed(QByteArrayView bytes) {
    return CodecError{CodecError::Kind::MalformedEnvelope,
                      QStringLiteral("not a serialized WsEnvelope (%1 bytes)").arg(bytes.size())};
}

CodecError decodeFailure(const std::exception& e) {
    return CodecError{CodecError::Kind::MalformedEnvelope,
                      QStringLiteral("envelope decode failed: %1").arg(QString::fromUtf8(e.what()))};
}

// The explicit length keeps any NUL character inside the text.
QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

CodecResult<QByteArray> encodeJsonAsEnvelope(const WsCommand& command) {
    try {
        QString type;
        const auto it = command.constFind(kTypeKey);
        if (it != command.constEnd()) {
            const QVariant& value = it.value();
            const int typeId = value.typeId();
            // Text may be stored directly or inside a QJsonValue, and both give the same type. The
            // type is tested first because toString() would also convert a number: 5 must end in
            // typeNotText(), not become "5".
            if (typeId == QMetaType::QString) {
                type = value.toString();
            } else if (typeId == QMetaType::QJsonValue && value.toJsonValue().isString()) {
                type = value.toJsonValue().toString();
            } else if (!(typeId == QMetaType::UnknownType || typeId == QMetaType::Nullptr ||
                         (typeId == QMetaType::QJsonValue &&
                          (value.toJsonValue().isNull() || value.toJsonValue().isUndefined())))) {
                return typeNotText();
            }
        }
        // Tested before rendering, so a bad type is reported as such even when another value has
        // no JSON form.
        if (!typeFitsField(type)) {
            return typeNotUnicode();
        }
        auto json = commandToCompactJson(command);
        if (!json) {
            return json.error();
        }
        return writeEnvelope(type, json.value());
    } catch (const std::exception& e) {
        return CodecError{CodecError::Kind::InvalidCommand,
                          QStringLiteral("envelope encode failed: %1").arg(QString::fromUtf8(e.what()))};
    }
}

CodecResult<QByteArray> encodeJsonAsEnvelope(const QJsonObject& command) {
    try {
        QString type;
        // An absent key reads as Undefined, so it needs no lookup of its own and leaves the type
        // empty, as null does.
        const QJsonValue value = command.value(kTypeKey);
        if (value.isString()) {
            type = value.toString();
        } else if (!value.isNull() && !value.isUndefined()) {
            return typeNotText();
        }
        if (!typeFitsField(type)) {
            return typeNotUnicode();
        }
        auto json = commandToCompactJson(command);
        if (!json) {
            return json.error();
        }
        return writeEnvelope(type, json.value());
    } catch (const std::exception& e) {
        return CodecError{CodecError::Kind::InvalidCommand,
                          QStringLiteral("envelope encode failed: %1").arg(QString::fromUtf8(e.what()))};
    }
}

CodecResult<pb::WsEnvelope> envelopeFromBuffer(QByteArrayView bytes) {
    try {
        pb::WsEnvelope envelope;
        if (!parseInto(envelope, bytes)) {
            return malformed(bytes);
        }
        return envelope;
    } catch (const std::exception& e) {
        return decodeFailure(e);
    }
}

CodecResult<WsEvent> decodeEnvelopeToEvent(QByteArrayView bytes) {
    try {
        pb::WsEnvelope envelope;
        if (!parseInto(envelope, bytes)) {
            return malformed(bytes);
        }
        const QString type = utf8(envelope.type());

        switch (whichPayload(envelope)) {
            case pb::WsEnvelope::kJsonFallback: {
                const std::string& text = envelope.json_fallback();
                auto decoded = decodeJsonEvent(QByteArrayView(text.data(), qsizetype(text.size())));
                if (!decoded) {
                    // Copied so that the kind survives and the message alone gains the prefix.
                    CodecError error = decoded.error();
                    error.message = QStringLiteral("jsonFallback: ") + error.message;
                    return error;
                }
                WsEvent event = std::move(decoded).value();
                // With envelope type "b", {"type": "a"} becomes {"type": "b"}; with an empty one,
                // "a" stays, and an object without the key gets none.
                if (!type.isEmpty()) {
                    event.insert(kTypeKey, type);
                }
                return event;
            }
            case pb::WsEnvelope::PAYLOAD_NOT_SET:
                // The key is set here even when the type is empty.
                return WsEvent{{kTypeKey, type}};
            default:
                break;
        }

        // A typed payload. Rendering cannot fail on a parsed message short
        // of running out of memory; if it does, the event keeps its type.
        try {
            // The whole envelope is rendered, not just its payload, so an authRequest sits under
            // "10" and the type can appear under both "1" and "type".
            WsEvent event = toFieldNumberMap(envelope);
            if (!type.isEmpty()) {
                event.insert(kTypeKey, type);
            }
            return event;
        } catch (const std::exception&) {
            // Caught here because the outer handler would report a well-parsed envelope as
            // malformed.
            return WsEvent{{kTypeKey, type}};
        }
    } catch (const std::exception& e) {
        return decodeFailure(e);
    }
}

}  // namespace qv::protocol
