/*
 * Turns loosely typed map values into the forms used for database rows, and builds LIKE patterns
 * and error texts. The helpers share no state, and bad input falls back to a null, a 0 or a
 * generic text instead of raising an error.
 */
#include "data/db/row_values.h"

#include <QJsonDocument>
#include <cmath>
#include <exception>

#include "core/sdk/payload_readers.h"

namespace qv::db {

QVariant pickValue(const QVariantMap& map, const char* camel, const char* snake) {
    const QVariant first = map.value(QLatin1String(camel));
    if (!isNullValue(first)) {
        return first;
    }
    return map.value(QLatin1String(snake));
}

QVariant pickValue(const QVariantMap& map, const QString& camel, const QString& snake) {
    // One lookup serves both the presence and the null test, and the snake key is looked up only
    // when the camel one gives nothing.
    const auto it = map.constFind(camel);
    if (it != map.cend() && !isNullValue(*it)) {
        return *it;
    }
    return map.value(snake);
}

int flagValue(const QVariant& value) {
    if (isNullValue(value)) {
        return 0;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong() != 0 ? 1 : 0;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // 2.0 gives 1, while 0.0, 2.5, NaN and infinity give 0.
            return (std::isfinite(d) && d == std::trunc(d) && d != 0.0) ? 1 : 0;
        }
        default:
            return 0;
    }
}

QVariant textOrNull(const QVariant& value) {
    if (isNullValue(value)) {
        return QVariant();
    }
    return toStringOrEmpty(value);
}

QString toJsonText(const QVariant& value) {
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

QString containsPattern(const QString& keyword) {
    QString escaped;
    escaped.reserve(keyword.size() + 2);
    escaped += QLatin1Char('%');
    for (QChar c : keyword) {
        // The backslash is escaped too, or one typed by the user would act as the escape
        // character. The keyword 5%_a becomes %5\%\_a%.
        if (c == u'%' || c == u'_' || c == u'\\') {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

QString currentErrorText() {
    try {
        // Rethrows the exception in flight to learn its type, so call this inside a catch block;
        // with no active exception, throw ends the program.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace qv::db
