#pragma once

#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv::calls {

// A field of a call signal as an integer: any JSON number, truncated;
// absent when missing or not a number.
inline std::optional<qint64> callSignalInt(const QVariantMap& data, const char* key) {
    const QVariant v = data.value(QLatin1String(key));
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double:
            return static_cast<qint64>(v.toDouble());
        default:
            return std::nullopt;
    }
}

// A field as text: numbers written in decimal, null and missing empty.
inline QString callSignalText(const QVariantMap& data, const char* key) {
    const QVariant v = data.value(QLatin1String(key));
    if (v.typeId() == QMetaType::Double) {
        return QString::number(static_cast<qint64>(v.toDouble()));
    }
    return v.isNull() ? QString() : v.toString();
}

}  // namespace qv::calls
