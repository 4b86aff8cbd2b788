/*
 * Turns an outbound command, given as a QVariantMap or a QJsonObject, into compact JSON text, or
 * refuses it with an InvalidCommand error that names the path of the bad value. A variant map is
 * rebuilt as JSON by mapToJson, which reaches nested containers through toJson; a QJsonObject is
 * only walked by checkJsonObject and then written as it stands. Both walks stop at the first bad
 * value: the place that finds it sets the reason in a Failure, and the containers around it add
 * their key or index while returning. The Failure belongs to one call, so nothing is shared
 * between calls.
 */
#include "protocol/command_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaType>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace qv::protocol {
namespace {

// Collects the path to a failing value on the way back up, so the common
// (successful) case builds no path text at all.
struct Failure {
    QStringList trail;  // innermost first
    QString reason;

    // Reads the trail backwards to get the outermost key first. A trail of "id", "[2]", "items"
    // gives items[2].id: an index attaches directly, a key after the first part gets a dot. Path
    // and reason go in through one arg call, so a "%2" inside a key is not mistaken for the place
    // of the reason.
    QString describe() const {
        QString path;
        for (auto it = trail.crbegin(); it != trail.crend(); ++it) {
            if (it->startsWith(u'[') || path.isEmpty()) {
                path += *it;
            } else {
                path += u'.' + *it;
            }
        }
        return QStringLiteral("value of \"%1\" %2").arg(path, reason);
    }
};

// Declared ahead because it and the two container checks call each other, one level of nesting per
// round.
bool checkJson(const QJsonValue& value, Failure& failure);

bool checkJsonObject(const QJsonObject& object, Failure& failure) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!checkJson(it.value(), failure)) {
            failure.trail.append(it.key());
            return false;
        }
    }
    return true;
}

bool checkJsonArray(const QJsonArray& array, Failure& failure) {
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!checkJson(array.at(i), failure)) {
            failure.trail.append(QStringLiteral("[%1]").arg(i));
            return false;
        }
    }
    return true;
}

// Qt keeps NaN and infinities in a QJsonValue but writes them as null.
bool checkJson(const QJsonValue& value, Failure& failure) {
    switch (value.type()) {
        case QJsonValue::Double:
            if (!std::isfinite(value.toDouble())) {
                failure.reason = QStringLiteral("is not a finite number");
                return false;
            }
            return true;
        case QJsonValue::Object:
            return checkJsonObject(value.toObject(), failure);
        case QJsonValue::Array:
            return checkJsonArray(value.toArray(), failure);
        // Null, booleans and strings pass, since only a number can hold something the text form
        // would change.
        default:
            return true;
    }
}

bool toJson(const QVariant& value, QJsonValue& out, Failure& failure);

// When this fails, out keeps the entries converted so far, so callers must drop it, as
// containerToJson and commandToCompactJson do.
bool mapToJson(const QVariantMap& map, QJsonObject& out, Failure& failure) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        QJsonValue converted;
        if (!toJson(it.value(), converted, failure)) {
            failure.trail.append(it.key());
            return false;
        }
        out.insert(it.key(), converted);
    }
    return true;
}

// A hash has no fixed iteration order, but QJsonObject keeps its keys sorted, so the written text
// does not depend on it. With several bad values, which one gets reported can vary.
bool hashToJson(const QVariantHash& hash, QJsonObject& out, Failure& failure) {
    for (auto it = hash.begin(); it != hash.end(); ++it) {
        QJsonValue converted;
        if (!toJson(it.value(), converted, failure)) {
            failure.trail.append(it.key());
            return false;
        }
        out.insert(it.key(), converted);
    }
    return true;
}

bool listToJson(const QVariantList& list, QJsonArray& out, Failure& failure) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonValue converted;
        if (!toJson(list.at(i), converted, failure)) {
            failure.trail.append(QStringLiteral("[%1]").arg(i));
            return false;
        }
        out.append(converted);
    }
    return true;
}

// The range test must come before the cast: 9223372036854775807 passes, while 9223372036854775808
// would turn into a negative number as a qint64 and is refused instead.
bool unsignedToJson(const QVariant& value, QJsonValue& out, Failure& failure) {
    const qulonglong n = value.toULongLong();
    if (n > qulonglong(std::numeric_limits<qint64>::max())) {
        failure.reason = QStringLiteral("is an integer above the 64-bit signed range");
        return false;
    }
    out = QJsonValue(qint64(n));
    return true;
}

// A float arrives here widened to double, so 0.1f is written with the digits of its exact value,
// as 0.10000000149011612.
bool doubleToJson(const QVariant& value, QJsonValue& out, Failure& failure) {
    const double d = value.toDouble();
    if (!std::isfinite(d)) {
        failure.reason = QStringLiteral("is not a finite number");
        return false;
    }
    out = d;
    return true;
}

// Lists, maps and hashes, converted entry by entry.
bool containerToJson(const QVariant& value, QJsonValue& out, Failure& failure) {
    if (value.typeId() == QMetaType::QVariantList) {
        QJsonArray array;
        if (!listToJson(value.toList(), array, failure)) return false;
        out = array;
        return true;
    }
    // What is not a list here is a map or a hash, because toJson passes on only these three types.
    QJsonObject object;
    const bool converted = value.typeId() == QMetaType::QVariantMap ? mapToJson(value.toMap(), object, failure)
                                                                    : hashToJson(value.toHash(), object, failure);
    if (!converted) return false;
    out = object;
    return true;
}

// Values that already are JSON, still checked for what the wire cannot carry.
bool jsonTypeToJson(const QVariant& value, QJsonValue& out, Failure& failure) {
    switch (value.typeId()) {
        case QMetaType::QJsonObject: {
            const QJsonObject object = value.toJsonObject();
            if (!checkJsonObject(object, failure)) return false;
            out = object;
            return true;
        }
        case QMetaType::QJsonArray: {
            const QJsonArray array = value.toJsonArray();
            if (!checkJsonArray(array, failure)) return false;
            out = array;
            return true;
        }
        default: {
            QJsonValue json = value.toJsonValue();
            // Inserting an undefined value into a QJsonObject removes the key, so it becomes null
            // first and the key stays in the command.
            if (json.isUndefined()) {
                json = QJsonValue(QJsonValue::Null);
            }
            if (!checkJson(json, failure)) return false;
            out = json;
            return true;
        }
    }
}

// Chooses by the exact type id and does not ask QVariant whether it could convert. A type without
// a case, such as QByteArray, therefore fails with its name in the reason instead of being sent as
// some text form.
bool toJson(const QVariant& value, QJsonValue& out, Failure& failure) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            out = QJsonValue(QJsonValue::Null);
            return true;
        case QMetaType::Bool:
            out = value.toBool();
            return true;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
        case QMetaType::UChar:
            // Each type listed above fits a qint64, which QJsonValue stores as an integer, so
            // 9007199254740993 keeps its last digit where a double would lose it.
            out = QJsonValue(value.toLongLong());
            return true;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return unsignedToJson(value, out, failure);
        case QMetaType::Double:
        case QMetaType::Float:
            return doubleToJson(value, out, failure);
        case QMetaType::QString:
            out = value.toString();
            return true;
        case QMetaType::QStringList:
            out = QJsonArray::fromStringList(value.toStringList());
            return true;
        case QMetaType::QVariantList:
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return containerToJson(value, out, failure);
        case QMetaType::QJsonValue:
        case QMetaType::QJsonObject:
        case QMetaType::QJsonArray:
            return jsonTypeToJson(value, out, failure);
        default:
            failure.reason =
                QStringLiteral("holds a %1, which has no JSON form").arg(QString::fromLatin1(value.metaType().name()));
            return false;
    }
}

CodecError invalid(const Failure& failure) { return CodecError{CodecError::Kind::InvalidCommand, failure.describe()}; }

}  // namespace

// An empty command is valid and gives {}. A failure at any depth discards the partly built object,
// so the caller gets either the whole text or the error.
CodecResult<QByteArray> commandToCompactJson(const QVariantMap& command) {
    Failure failure;
    QJsonObject object;
    if (!mapToJson(command, object, failure)) {
        return invalid(failure);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The values are JSON already, so the walk only looks for non-finite numbers and the object is
// written without being rebuilt.
CodecResult<QByteArray> commandToCompactJson(const QJsonObject& command) {
    Failure failure;
    if (!checkJsonObject(command, failure)) {
        return invalid(failure);
    }
    return QJsonDocument(command).toJson(QJsonDocument::Compact);
}

}  // namespace qv::protocol
