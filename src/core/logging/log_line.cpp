/*
 * Builds the text of one log line from a record: time in UTC, level, category and event, then the
 * fields as compact JSON. The fields go through LogRedactor::redactMap before the JSON encoder, so
 * the encoder meets masked values. The encoder throws on a value it has no form for, and the line
 * builder catches that and keeps the head of the line. The functions share no state.
 */
#include "core/logging/log_line.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/logging/log_redactor.h"

namespace qv {

// The format carries no zone, so the "Z" added by hand is true only because of toUTC():
// 09:15:30.123 at UTC+1 gives 08:15:30.123Z.
QString formatUtcTimestamp(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString formatLocalTimestamp(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QJsonValue toStrictJson(const QVariant& value) {
    // An invalid variant has no case in the switch and would end in the throw below, so a missing
    // value becomes JSON null here.
    if (!value.isValid() || value.isNull()) {
        return QJsonValue(QJsonValue::Null);
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return QJsonValue(value.toLongLong());
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong n = value.toULongLong();
            // A value above 9223372036854775807 would turn negative in the cast to qint64. It goes
            // out as a double instead, which may round the low digits.
            if (n > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                return QJsonValue(static_cast<double>(n));
            }
            return QJsonValue(static_cast<qint64>(n));
        }
        case QMetaType::Float:
        case QMetaType::Double: {
            const double d = value.toDouble();
            if (!std::isfinite(d)) {
                throw std::invalid_argument("a non-finite number cannot be encoded as JSON");
            }
            return d;
        }
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QStringList:
            return QJsonArray::fromStringList(value.toStringList());
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& item : value.toList()) {
                // A throw for one item, at whatever depth, gives up the whole list or map around
                // it.
                array.append(toStrictJson(item));
            }
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                object.insert(it.key(), toStrictJson(it.value()));
            }
            return object;
        }
        case QMetaType::QVariantHash: {
            QJsonObject object;
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                object.insert(it.key(), toStrictJson(it.value()));
            }
            return object;
        }
        case QMetaType::QJsonValue:
            return value.toJsonValue();
        case QMetaType::QJsonObject:
            return value.toJsonObject();
        case QMetaType::QJsonArray:
            return value.toJsonArray();
        default:
            break;
    }
    throw std::invalid_argument(std::string("a value of type ") + value.typeName() + " cannot be encoded as JSON");
}

QString formatLogFileLine(const LogRecord& record) {
    QString line = formatUtcTimestamp(record.time) + QStringLiteral(" [") + record.level + QStringLiteral("] [") +
                   record.category + QStringLiteral("] ") + record.event;
    if (record.fields && !record.fields->isEmpty()) {
        try {
            const QJsonValue json = toStrictJson(LogRedactor::redactMap(*record.fields));
            // The text is appended once encoding has succeeded, so a throw leaves the head of the
            // line as it was.
            line += QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
        } catch (...) {
            // The record is still written, without the part that cannot be.
        }
    }
    return line;
}

}  // namespace qv
