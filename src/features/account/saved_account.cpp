/*
 * Turns a remembered sign-in into JSON and back, and into a map for views. Reading accepts absent
 * fields but throws on a wrong type. toJson and fromJson must agree on the time text: it is
 * written with six decimals and cut back to three before parsing.
 */
#include "features/account/saved_account.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <stdexcept>

namespace qv {
namespace {

// Absent and null both give an empty string; a number or object throws with the key in the
// message.
QString textField(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        throw std::runtime_error(std::string("field ") + key + " is not a text");
    }
    return value.toString();
}

}  // namespace

// Midnight by the local clock, not the UTC instant: at UTC+8 it lies eight hours before Unix time
// zero.
QDateTime savedAccountEpoch() { return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime); }

QString formatLastLoginAt(const QDateTime& at) {
    const QDateTime local = at.toLocalTime();
    // Qt supplies three decimals and the fixed zeros fill up to six, so 5 ms ends in .005000.
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

QJsonObject SavedAccount::toJson() const {
    return QJsonObject{{QStringLiteral("userId"), userId},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("avatarUrl"), avatarUrl ? QJsonValue(*avatarUrl) : QJsonValue()},
                       {QStringLiteral("lastLoginAt"), formatLastLoginAt(lastLoginAt)}};
}

SavedAccount SavedAccount::fromJson(const QJsonObject& object) {
    SavedAccount account;
    account.userId = textField(object, "userId");
    account.username = textField(object, "username");
    account.displayName = textField(object, "displayName");
    // Not read through textField, which would turn a missing avatar into an empty but present one.
    const QJsonValue avatar = object.value(QLatin1String("avatarUrl"));
    if (avatar.isString()) {
        account.avatarUrl = avatar.toString();
    } else if (!avatar.isUndefined() && !avatar.isNull()) {
        throw std::runtime_error("field avatarUrl is not a text");
    }
    // Set before parsing, so missing, null or unparsable text leaves the epoch in place.
    account.lastLoginAt = savedAccountEpoch();
    const QJsonValue at = object.value(QLatin1String("lastLoginAt"));
    if (at.isString()) {
        QString text = at.toString().trimmed();
        // Qt reads at most milliseconds: cut the microseconds' last digits.
        static const QRegularExpression micro(QStringLiteral("(\\.\\d{3})\\d+"));
        // For example 08:30:00.123456 becomes 08:30:00.123.
        text.replace(micro, QStringLiteral("\\1"));
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (parsed.isValid()) {
            account.lastLoginAt = parsed;
        }
    } else if (!at.isUndefined() && !at.isNull()) {
        throw std::runtime_error("field lastLoginAt is not a text");
    }
    return account;
}

QVariantMap SavedAccount::toVariantMap() const {
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("username"), username},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("avatarUrl"), avatarUrl.value_or(QString())},
            {QStringLiteral("title"), displayName.isEmpty() ? username : displayName}};
}

}  // namespace qv
