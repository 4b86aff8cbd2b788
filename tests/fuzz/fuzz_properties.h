#pragma once

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>

#include "protocol/ws_envelope_codec.h"

namespace qv::fuzz {

inline bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return true;
        default:
            return false;
    }
}

// Structural equality of two decoded events: JSON types must agree, numbers
// compare by value (an integral double and an integer are the same JSON
// number), integers exactly.
inline bool sameValue(const QVariant& a, const QVariant& b) {
    const bool aNumber = isInteger(a) || a.typeId() == QMetaType::Double;
    const bool bNumber = isInteger(b) || b.typeId() == QMetaType::Double;
    if (aNumber || bNumber) {
        if (!aNumber || !bNumber) {
            return false;
        }
        if (isInteger(a) && isInteger(b)) {
            return a.toLongLong() == b.toLongLong();
        }
        return a.toDouble() == b.toDouble();
    }
    if (a.typeId() != b.typeId()) {
        return false;
    }
    switch (a.typeId()) {
        case QMetaType::QVariantMap: {
            const QVariantMap ma = a.toMap();
            const QVariantMap mb = b.toMap();
            if (ma.size() != mb.size()) {
                return false;
            }
            for (auto it = ma.begin(); it != ma.end(); ++it) {
                const auto other = mb.constFind(it.key());
                if (other == mb.constEnd() || !sameValue(it.value(), other.value())) {
                    return false;
                }
            }
            return true;
        }
        case QMetaType::QVariantList: {
            const QVariantList la = a.toList();
            const QVariantList lb = b.toList();
            if (la.size() != lb.size()) {
                return false;
            }
            for (qsizetype i = 0; i < la.size(); ++i) {
                if (!sameValue(la.at(i), lb.at(i))) {
                    return false;
                }
            }
            return true;
        }
        case QMetaType::Nullptr:
        case QMetaType::UnknownType:
            return true;
        default:
            return a == b;
    }
}

// A decoded event sent back out as a command must arrive as the same event:
// the outbound and inbound halves of the codec agree. The only event that
// may not be sent is one whose "type" is not text, or is text with an
// unpaired surrogate (which JSON escapes can carry but the UTF-8 envelope
// type cannot).
inline bool reencodesToItself(const protocol::WsEvent& event) {
    const QVariant type = event.value(QStringLiteral("type"));
    const bool typeIsText = !event.contains(QStringLiteral("type")) || type.isNull() ||
                            (type.typeId() == QMetaType::QString && QStringView(type.toString()).isValidUtf16());
    auto encoded = protocol::encodeJsonAsEnvelope(event);
    if (!encoded.ok()) {
        return !typeIsText && encoded.error().kind == protocol::CodecError::Kind::InvalidCommand;
    }
    if (!typeIsText) {
        return false;
    }
    auto decoded = protocol::decodeEnvelopeToEvent(encoded.value());
    if (!decoded.ok()) {
        return false;
    }
    // A null "type" is written as an empty envelope type, so the JSON's own
    // null stays.
    return sameValue(QVariant(decoded.value()), QVariant(event));
}

}  // namespace qv::fuzz
