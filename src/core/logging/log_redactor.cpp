#include "core/logging/log_redactor.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <cmath>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"

namespace qv {
namespace {

enum class KeyRule { phone, email, token, secret, ip, coordinate, place, avatar, content };

struct RuleSet {
    KeyRule rule;
    QSet<QString> keys;
};

const std::vector<RuleSet>& keyRules() {
    static const std::vector<RuleSet> rules = {
        {KeyRule::phone, {"phone", "mobile", "mobileno", "phonenumber"}},
        {KeyRule::email, {"email", "mail", "useremail"}},
        {KeyRule::token,
         {"token", "accesstoken", "refreshtoken", "apikey", "authorization", "auth"}},
        {KeyRule::token,
         {"deviceid", "idfa", "idfv", "androidid", "pushtoken", "apnstoken", "fcmtoken",
          "voiptoken"}},
        // Secrets are never kept in any part: not even the ends of a password
        // or of key material may reach a file or a report.
        {KeyRule::secret,
         {"password", "passwd", "pwd", "oldpassword", "newpassword", "confirmpassword",
          "paypassword", "paymentpassword", "secret", "clientsecret", "accesskeysecret",
          "privatekey", "mediakey", "keyb64"}},
        {KeyRule::ip, {"ip", "clientip", "remoteaddr"}},
        {KeyRule::coordinate, {"lat", "latitude", "lng", "lon", "longitude"}},
        {KeyRule::place, {"address", "location", "geo"}},
        {KeyRule::avatar, {"avatar", "avatarurl"}},
        {KeyRule::content, {"content", "messagecontent", "msgcontent"}},
    };
    return rules;
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        return QString::number(v.toDouble(), 'g', 17);
    }
    return v.toString();
}

QVariant roundCoordinate(const QVariant& value) {
    double number = 0;
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
        type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        number = value.toDouble();
    } else {
        bool ok = false;
        number = textOf(value).trimmed().toDouble(&ok);
        if (!ok) {
            return value;
        }
    }
    if (!std::isfinite(number)) {
        return value;
    }
    return QString::number(number, 'f', 1).toDouble();
}

QVariantMap toTextKeyedMap(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) {
        return value.toMap();
    }
    QVariantMap out;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

bool isMap(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

bool isList(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

QVariant redactElement(const QString& normalizedKey, const QVariant& element) {
    if (isMap(element)) {
        return LogRedactor::redactMap(toTextKeyedMap(element));
    }
    if (!isText(element)) {
        return element;
    }
    if (auto byKey = LogRedactor::redactByKey(normalizedKey, element)) {
        return *byKey;
    }
    return LogRedactor::redactString(element.toString());
}

}  // namespace

QString LogRedactor::normalizeKey(const QString& key) {
    QString k = key;
    k.remove(QLatin1Char('_'));
    k.remove(QLatin1Char('-'));
    return k.toLower();
}

QVariantMap LogRedactor::redactMap(const QVariantMap& fields) {
    QVariantMap result;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        try {
            result.insert(it.key(), redactValue(it.key(), it.value()));
        } catch (...) {
            result.insert(it.key(), QStringLiteral("<redact_failed>"));
        }
    }
    return result;
}

QVariant LogRedactor::redactValue(const QString& key, const QVariant& value) {
    if (isNullValue(value)) {
        return value;
    }
    const QString k = normalizeKey(key);
    if (isMap(value)) {
        return redactMap(toTextKeyedMap(value));
    }
    if (isList(value)) {
        QVariantList out;
        const QVariantList items = value.toList();
        out.reserve(items.size());
        for (const QVariant& item : items) {
            out.append(redactElement(k, item));
        }
        return out;
    }
    if (auto byKey = redactByKey(k, value)) {
        return *byKey;
    }
    if (isText(value)) {
        return redactString(value.toString());
    }
    return value;
}

std::optional<QVariant> LogRedactor::redactByKey(const QString& normalizedKey,
                                                 const QVariant& value) {
    for (const RuleSet& set : keyRules()) {
        if (!set.keys.contains(normalizedKey)) {
            continue;
        }
        const QString s = textOf(value);
        switch (set.rule) {
            case KeyRule::phone:
                if (s.size() < 7) {
                    return QStringLiteral("****");
                }
                return (s.size() < 11 ? s.left(1) : s.left(3)) + QStringLiteral("****") +
                       s.right(4);
            case KeyRule::email:
                return maskEmail(s);
            case KeyRule::token:
                return maskToken(s);
            case KeyRule::secret:
                return QStringLiteral("****");
            case KeyRule::ip:
                return maskIp(s);
            case KeyRule::coordinate:
                return roundCoordinate(value);
            case KeyRule::place:
                return QStringLiteral("sha8=") + sha8(s);
            case KeyRule::avatar:
                return maskAvatarUrl(s);
            case KeyRule::content:
                return QStringLiteral("len=") + QString::number(s.size()) +
                       QStringLiteral(" hash=") + sha8(s);
        }
    }
    return std::nullopt;
}

QString LogRedactor::maskToken(const QString& s) {
    if (s.size() <= 8) {
        return QStringLiteral("****");
    }
    return s.left(4) + QStringLiteral("****") + s.right(4);
}

QString LogRedactor::maskEmail(const QString& s) {
    const qsizetype at = s.indexOf(QLatin1Char('@'));
    if (at <= 0) {
        return QStringLiteral("***");
    }
    const QString local = s.left(at);
    const QString domain = s.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return local.left(1) + QStringLiteral("***@***");
    }
    return local.left(1) + QStringLiteral("***@") + domain.left(1) + QStringLiteral("***") +
           domain.mid(dot);
}

QString LogRedactor::maskIp(const QString& s) {
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        return parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[2] +
               QStringLiteral(".*");
    }
    if (!s.contains(QLatin1Char(':'))) {
        return s;
    }
    return s.split(QLatin1Char(':')).mid(0, 3).join(QLatin1Char(':')) + QStringLiteral(":****");
}

QString LogRedactor::maskAvatarUrl(const QString& s) {
    const QUrl url(s, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return QStringLiteral("sha8=") + sha8(s);
    }
    return url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral("/sha8=") +
           sha8(url.path(QUrl::FullyEncoded));
}

QString LogRedactor::sha8(const QString& s) {
    return QString::fromLatin1(
        QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

QString LogRedactor::redactString(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    static const QRegularExpression phone(
        QStringLiteral(R"((?<![\d])(\d{3})\d{4}(\d{4})(?![\d]))"));
    static const QRegularExpression email(QStringLiteral(
        R"(([A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*@([A-Za-z0-9])[A-Za-z0-9.-]*(\.[A-Za-z]{2,}))"));
    static const QRegularExpression bearer(QStringLiteral(R"((Bearer\s+)([A-Za-z0-9\-_\.]{12,}))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    try {
        out.replace(phone, QStringLiteral("\\1****\\2"));
        out.replace(email, QStringLiteral("\\1***@\\2***\\3"));
        QString masked;
        qsizetype last = 0;
        auto it = bearer.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            masked += QStringView(out).mid(last, m.capturedStart() - last);
            masked += m.captured(1) + maskToken(m.captured(2));
            last = m.capturedEnd();
        }
        if (last > 0) {
            masked += QStringView(out).mid(last);
            out = masked;
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LogRedactor] redactString failed: ") +
                          describeException(std::current_exception()));
    }
    return out;
}

}  // namespace qv
