#pragma once

#include <QString>
#include <QVariantMap>

#include <QJsonValue>

namespace qv {

// A command's JSON text with its keys in the order they were added (a
// QJsonObject would sort them).
class OrderedJson {
public:
    OrderedJson& add(const char* key, const QJsonValue& value);
    QString text() const { return QString::fromUtf8(body_ + '}'); }

private:
    QByteArray body_ = "{";
};

// Whether a key names a credential or key material (tokens, passwords,
// secrets, media keys): such values never reach a log line.
bool isSecretKey(const QString& key);

// The map with every secret masked at any depth. The top-level "token"
// keeps its first 10 characters followed by "..." (enough to tell two
// sessions apart); every other secret becomes "<redacted>". The data of a
// "media_keys_push" is dropped whole.
QVariantMap redactForLog(const QVariantMap& map);

// A text that is not a JSON map: kept when it mentions nothing secret.
QString redactRawText(const QString& text);

// A map as a log text: secrets masked at every depth, at most 1000
// characters.
QString formatWsLog(const QVariantMap& map);

// Texts of at most 8 characters unchanged, else first 4 + "..." + last 4.
QString shortenForLog(const QString& text);

}  // namespace qv
