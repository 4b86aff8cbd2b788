/*
 * Keeps the media keys and stored objects in memory and, once given a database file, mirrors the
 * objects there. Reads are served from the hash alone; keepIn fills it from the table, while
 * putObject and removeObject change the hash first and the table second. The database must outlive
 * the store, which holds a bare pointer to it.
 */
#include "media_store.h"

#include <QJsonArray>

#include "server_database.h"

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

// Replaces the whole set. The caller must include the key that currentKeyId names, as it is not
// looked up here.
void MediaStore::setKeySet(const QString& currentKeyId, const QList<QPair<QString, QByteArray>>& keys) {
    currentKeyId_ = currentKeyId;
    keys_ = keys;
}

void MediaStore::keepIn(ServerDatabase& db) {
    // db_ stays null here, which is what keeps later puts and removals in memory only.
    if (!db.isFile()) {
        return;
    }
    db_ = &db;
    Statement kept = db.prepare("SELECT bucket, object_key, content_type, bytes FROM oss_objects");
    while (kept.step()) {
        // The pair is bytes first, type second, unlike the column order.
        objects_.insert(kept.columnText(0) + QLatin1Char('/') + kept.columnText(1),
                        {kept.columnBytes(3), kept.columnText(2).toLatin1()});
    }
}

void MediaStore::putObject(const QString& bucket, const QString& key, const QByteArray& bytes,
                           const QByteArray& contentType) {
    objects_.insert(bucket + QLatin1Char('/') + key, {bytes, contentType});
    if (!db_) {
        return;
    }
    try {
        Statement stmt = db_->prepare(
            "INSERT OR REPLACE INTO oss_objects (bucket, object_key, content_type, bytes) VALUES (?1, ?2, ?3, ?4)");
        stmt.bind(1, bucket).bind(2, key).bind(3, QString::fromLatin1(contentType)).bind(4, bytes);
        stmt.run();
    } catch (const DatabaseError& e) {
        // Called from the upload listener's socket handlers, where nothing
        // may throw: the object stays served until the server stops.
        qWarning("quorvane-server: object %s/%s not kept: %s", qUtf8Printable(bucket), qUtf8Printable(key), e.what());
    }
}

void MediaStore::removeObject(const QString& bucket, const QString& key) {
    objects_.remove(bucket + QLatin1Char('/') + key);
    if (db_) {
        Statement stmt = db_->prepare("DELETE FROM oss_objects WHERE bucket = ?1 AND object_key = ?2");
        stmt.bind(1, bucket).bind(2, key);
        stmt.run();
    }
}

// The result points into the hash, so use it before the next put or removal. The first slash of
// the joined name ends the bucket, hence bucket names must hold none.
const QPair<QByteArray, QByteArray>* MediaStore::object(const QString& bucket, const QString& key) const {
    const auto it = objects_.constFind(bucket + QLatin1Char('/') + key);
    return it == objects_.constEnd() ? nullptr : &*it;
}

}  // namespace qv::server
