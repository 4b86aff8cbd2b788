/*
 * Reads loosely typed values out of payload maps and brings users and conversation events into one
 * shape. The scalar readers answer with a fallback, an empty text or no value when the input does
 * not fit, and the map functions are built on them, trying several spellings of a key. User maps
 * are built anew, while conversation events are changed in place and only where a field is blank.
 */
#include "core/sdk/payload_readers.h"

#include <QJsonDocument>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace qv {
namespace {

bool isIntegerType(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

bool isFloatType(int typeId) { return typeId == QMetaType::Double || typeId == QMetaType::Float; }

// Takes an optional sign and then decimal or 0x digits, within the range of qint64. "-0x10" gives
// -16, while "12.5" and "1e3" give no value.
std::optional<qint64> parseIntegerLiteral(const QString& raw) {
    QString text = raw.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    if (text.isEmpty() || text.front() == u'+' || text.front() == u'-') {
        return std::nullopt;
    }
    int base = 10;
    // A bare "0x" is too short for this branch and stays in base 10, where its x fails the digit
    // check.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove(0, 2);
    }
    // toULongLong skips surrounding whitespace, so without this check a text such as "- 5" would
    // be read as -5.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'0' && u <= u'9') || (base == 16 && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
        if (!ok) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok) {
        return std::nullopt;
    }
    if (negative) {
        // The negative side reaches one further: 9223372036854775808 is accepted after a minus
        // sign and rejected without one.
        if (magnitude > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) + 1) {
            return std::nullopt;
        }
        // Subtracting while still unsigned also covers the smallest qint64, whose magnitude has no
        // positive signed counterpart.
        return static_cast<qint64>(0 - magnitude);
    }
    if (magnitude > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    return static_cast<qint64>(magnitude);
}

// Nothing is trimmed here, so a text of spaces is not blank and setIfBlank leaves it in place.
bool isBlankText(const QVariant& value) { return isNullValue(value) || toStringOrEmpty(value).isEmpty(); }

void setIfBlank(QVariantMap& map, const QString& key, const QString& value) {
    if (isBlankText(map.value(key))) {
        map.insert(key, value);
    }
}

}  // namespace

bool isNullValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

qint64 toIntOr(const QVariant& value, qint64 fallback) {
    if (isNullValue(value)) {
        return fallback;
    }
    const int type = value.typeId();
    // Handled before the general integer case, because toLongLong would turn a value above the
    // signed maximum into a negative number instead of the fallback.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        return u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) ? fallback : static_cast<qint64>(u);
    }
    if (isIntegerType(type)) {
        return value.toLongLong();
    }
    if (isFloatType(type)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            return fallback;
        }
        // Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3.
        const double t = std::trunc(d);
        // The constant is 2^63 as a double. That value is already one too large for qint64, hence
        // >=, while -2^63 still fits, hence the strict comparison below.
        if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18) {
            return fallback;
        }
        return static_cast<qint64>(t);
    }
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        return parseIntegerLiteral(value.toString()).value_or(fallback);
    }
    // Bools, maps and lists end here, so true is not read as 1.
    return fallback;
}

QString toStringOrEmpty(const QVariant& value) {
    if (isNullValue(value)) {
        return QString();
    }
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            // An empty map or list becomes "{}" or "[]", which is not an empty text and so passes
            // the emptiness checks of the callers.
            return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
        default:
            break;
    }
    if (isFloatType(value.typeId())) {
        const double d = value.toDouble();
        // Whole numbers below 1e15 are printed through an integer, so 12345.0 gives "12345". The
        // shortest 'g' form used otherwise may switch to an exponent, which would spoil a numeric
        // id.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
            return QString::number(static_cast<qint64>(d));
        }
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

std::optional<QString> trimToNull(const QVariant& value) {
    if (isNullValue(value)) {
        return std::nullopt;
    }
    const QString t = toStringOrEmpty(value).trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

bool isDirectConversation(const QVariant& peerUserId, const QVariant& type) {
    // Only a zero of an integer type marks a direct conversation; the text "0", a floating 0.0 and
    // a missing type all answer false.
    if (isNullValue(type) || !isIntegerType(type.typeId()) || type.toLongLong() != 0) {
        return false;
    }
    return peerUserId.typeId() == QMetaType::QString && !peerUserId.toString().trimmed().isEmpty();
}

bool isDirectConversationMap(const QVariantMap& map) {
    QVariant peer = map.value(QStringLiteral("peerUserId"));
    if (isNullValue(peer)) {
        peer = map.value(QStringLiteral("peer_user_id"));
    }
    return isDirectConversation(peer, map.value(QStringLiteral("type")));
}

std::optional<QString> extractConversationId(const QVariantMap& map, bool includeId) {
    static const QString keys[] = {QStringLiteral("conversationId"), QStringLiteral("convId"),
                                   QStringLiteral("conversation_id"), QStringLiteral("id")};
    // The generic "id" stands last in the array, so a count of 3 leaves out exactly that key.
    const int count = includeId ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        const QVariant v = map.value(keys[i]);
        if (isNullValue(v)) {
            continue;
        }
        const QString text = toStringOrEmpty(v);
        // An empty text does not end the search: an empty "conversationId" beside a "convId" of 7
        // gives "7".
        if (!text.isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<QString> extractConversationIdForStore(const QVariantMap& map, bool includeId) {
    return extractConversationId(map, includeId);
}

QVariantMap normalizeUserMap(const QVariantMap& map) {
    // Only a null primary gives way to the secondary key. A blank primary is returned as it is and
    // then dropped by put, even if the secondary has a value.
    auto pick = [&map](const char* primary, const char* secondary) {
        QVariant v = map.value(QString::fromLatin1(primary));
        if (isNullValue(v)) {
            v = map.value(QString::fromLatin1(secondary));
        }
        return v;
    };
    QVariantMap out;
    auto put = [&out](const char* key, const QVariant& v) {
        // Values are stored as trimmed text, so a numeric id of 42 becomes "42"; a key with
        // nothing left is omitted rather than stored empty.
        if (auto t = trimToNull(v)) {
            out.insert(QString::fromLatin1(key), *t);
        }
    };
    put("userId", pick("id", "userId"));
    put("username", map.value(QStringLiteral("username")));
    put("displayName", pick("displayName", "name"));
    put("avatarUrl", pick("avatarUrl", "avatar"));
    return out;
}

bool toBoolDefaultTrue(const QVariant& value) {
    if (isNullValue(value)) {
        return true;
    }
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        return value.toBool();
    }
    if (isIntegerType(type)) {
        return value.toLongLong() != 0;
    }
    if (isFloatType(type)) {
        return value.toDouble() != 0.0;
    }
    if (type == QMetaType::QString) {
        // Only "false" and "0" turn the answer off, in any case and with spaces around them. Other
        // text, "no" included, counts as true.
        const QString t = value.toString().trimmed().toLower();
        if (t == u"false" || t == u"0") {
            return false;
        }
        return true;
    }
    return true;
}

void normalizeConversationEvent(QVariantMap& event) {
    // This flag decides whether a bare "id" is read as the conversation's id and whether a blank
    // one is filled in. For other event types "id" is neither read nor written.
    const bool updated = toStringOrEmpty(event.value(QStringLiteral("type"))) == u"conversation_updated";
    const QString dataKey = QStringLiteral("data");
    const QVariant data = event.value(dataKey);
    const bool dataIsMap = data.typeId() == QMetaType::QVariantMap;

    std::optional<QString> id = extractConversationId(event, updated);
    if (!id && dataIsMap) {
        id = extractConversationId(data.toMap(), updated);
    }
    // With no id in the event or its data map the event stays untouched; list elements are not
    // searched for one.
    if (!id) {
        return;
    }
    const QString conversationId = QStringLiteral("conversationId");
    setIfBlank(event, conversationId, *id);

    if (dataIsMap) {
        // toMap returns a copy, so the additions reach the event only through the insert that
        // follows.
        QVariantMap d = data.toMap();
        setIfBlank(d, conversationId, *id);
        if (updated) {
            setIfBlank(d, QStringLiteral("id"), *id);
        }
        event.insert(dataKey, d);
    } else if (data.typeId() == QMetaType::QVariantList) {
        QVariantList list = data.toList();
        for (QVariant& element : list) {
            if (element.typeId() != QMetaType::QVariantMap) {
                continue;
            }
            QVariantMap item = element.toMap();
            // An element's own id wins over the event's, so a list covering several conversations
            // keeps them apart; the event's id only fills the gaps.
            const QString itemId = extractConversationId(item, updated).value_or(*id);
            setIfBlank(item, conversationId, itemId);
            if (updated) {
                setIfBlank(item, QStringLiteral("id"), itemId);
            }
            element = item;
        }
        event.insert(dataKey, list);
    }
}

bool isAcceptableConversationId(const QString& id) {
    // Separators and ".." could redirect a path built from the id. The check finds ".." anywhere,
    // so "a..b" is refused too, while an empty id passes and is left to the caller.
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id.contains(QLatin1String(".."))) {
        return false;
    }
    for (const QChar c : id) {
        if (c.category() == QChar::Other_Control) return false;
    }
    return true;
}

}  // namespace qv
