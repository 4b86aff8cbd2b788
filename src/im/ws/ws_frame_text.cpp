/*
 * Builds the text of outgoing commands and turns frames into log text with the secrets masked. For
 * a log line, formatWsLog first passes the map through redactForLog, whose nested values go
 * through redactValue and redactMap, which call each other down the tree; only the masked copy is
 * serialized. Masking goes by key name through isSecretKey, while text without keys is judged as a
 * whole by redactRawText.
 */
#include "im/ws/ws_frame_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "im/ws/ws_client.h"

namespace qv {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

QVariant redactValue(const QVariant& value, int depth);

QVariantMap redactMap(const QVariantMap& map, int depth) {
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A matching key masks its whole value, even a map or list, without descending into it.
        out.insert(it.key(), isSecretKey(it.key()) ? QVariant(kRedacted) : redactValue(it.value(), depth + 1));
    }
    return out;
}

QVariant redactValue(const QVariant& value, int depth) {
    if (depth > 64) {
        return kRedacted;  // deeper than any real payload; not worth walking
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        return redactMap(value.toMap(), depth);
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const QVariant& item : value.toList()) {
            out.append(redactValue(item, depth + 1));
        }
        return out;
    }
    return value;
}

}  // namespace

OrderedJson& OrderedJson::add(const char* key, const QJsonValue& value) {
    // Serializing a one-member object leaves quoting and escaping to Qt; cutting the outer braces
    // turns {"a":1} into "a":1.
    QByteArray pair = QJsonDocument(QJsonObject{{QLatin1String(key), value}}).toJson(QJsonDocument::Compact);
    pair = pair.mid(1, pair.size() - 2);
    // The body starts as a lone "{", so a size above 1 means a pair is already there and needs a
    // comma.
    if (body_.size() > 1) {
        body_ += ',';
    }
    body_ += pair;
    return *this;
}

bool isSecretKey(const QString& key) {
    const QString k = key.toLower();
    if (k.contains(QLatin1String("token")) || k.contains(QLatin1String("password")) ||
        k.contains(QLatin1String("passwd")) || k.contains(QLatin1String("secret")) ||
        k.contains(QLatin1String("credential")) || k.contains(QLatin1String("privatekey"))) {
        return true;
    }
    // Matches by suffix on the lowercased name: "aesKey" counts as secret, "keyId" does not.
    return k == QLatin1String("key") || k == QLatin1String("keys") || k.endsWith(QLatin1String("key")) ||
           k.endsWith(QLatin1String("keys")) || k.endsWith(QLatin1String("_key")) ||
           k.contains(QLatin1String("mediakey"));
}

QVariantMap redactForLog(const QVariantMap& map) {
    QVariantMap out;
    const bool keyPush = map.value("type").toString() == QLatin1String("media_keys_push");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() == QLatin1String("token")) {
            const QString token = it.value().toString();
            // An empty token stays empty, so the log still shows that none was set.
            out.insert(it.key(), token.isEmpty() ? token : kRedacted);
        } else if ((keyPush && it.key() == QLatin1String("data")) || isSecretKey(it.key())) {
            out.insert(it.key(), kRedacted);
        } else {
            out.insert(it.key(), redactValue(it.value(), 1));
        }
    }
    return out;
}

QString redactRawText(const QString& text) {
    const QString lower = text.toLower();
    // One match anywhere drops the whole text and keeps only its length.
    for (const char* word : {"token", "password", "secret", "key"}) {
        if (lower.contains(QLatin1String(word))) {
            return QStringLiteral("<redacted %1 characters>").arg(text.size());
        }
    }
    return text.left(1000);
}

QString shortenForLog(const QString& text) {
    if (text.size() <= 8) {
        return text;
    }
    return text.left(4) + QStringLiteral("...") + text.right(4);
}

QString formatWsLog(const QVariantMap& map) {
    const QVariantMap copy = redactForLog(map);
    const QJsonObject json = QJsonObject::fromVariantMap(copy);
    // Qt indents by four spaces; log lines use two.
    QString text;
    // Line breaks inside JSON strings are escaped, so the split cuts only at layout breaks.
    for (const QByteArray& line : QJsonDocument(json).toJson(QJsonDocument::Indented).split('\n')) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == ' ') {
            ++spaces;
        }
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        // Halving the leading spaces keeps the nesting: 8 become 4.
        text += QString(spaces / 2, QLatin1Char(' ')) + QString::fromUtf8(line.mid(spaces));
    }
    text = text.trimmed();
    if (text.size() <= 1000) {
        return text;
    }
    // The note comes on top of the 1000 characters and gives the uncut length.
    return text.left(1000) + QStringLiteral("... (已截断，总长 %1 字符)").arg(text.size());
}

QString WsClient::formatForLog(const QVariantMap& map) { return formatWsLog(map); }

}  // namespace qv
