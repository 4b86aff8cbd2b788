#include "media_store.h"

#include <QJsonArray>

namespace qv::server {

MediaStore::MediaStore() {
    // A demo key so that a fresh server can decipher its own demo media.
    setKeySet(QStringLiteral("k-demo-1"), {{QStringLiteral("k-demo-1"), QByteArray(32, '\x42')}});
}

QJsonObject MediaStore::keySet() const {
    QJsonArray keys;
    for (const auto& [id, bytes] : keys_) {
        keys.append(QJsonObject{{QStringLiteral("keyId"), id},
                                {QStringLiteral("keyB64"), QString::fromLatin1(bytes.toBase64())}});
    }
    return {{QStringLiteral("currentKeyId"), currentKeyId_},
            {QStringLiteral("alg"), QStringLiteral("AES-256-GCM")},
            {QStringLiteral("keys"), keys}};
}

void MediaStore::setKeySet(const QString& currentKeyId,
                           const QList<QPair<QString, QByteArray>>& keys) {
    currentKeyId_ = currentKeyId;
    keys_ = keys;
}

void MediaStore::putObject(const QString& bucket, const QString& key, const QByteArray& bytes,
                           const QByteArray& contentType) {
    objects_.insert(bucket + QLatin1Char('/') + key, {bytes, contentType});
}

void MediaStore::removeObject(const QString& bucket, const QString& key) {
    objects_.remove(bucket + QLatin1Char('/') + key);
}

const QPair<QByteArray, QByteArray>* MediaStore::object(const QString& bucket,
                                                        const QString& key) const {
    const auto it = objects_.constFind(bucket + QLatin1Char('/') + key);
    return it == objects_.constEnd() ? nullptr : &*it;
}

}  // namespace qv::server
