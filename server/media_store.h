#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace qv::server {

class ServerDatabase;

// How a bucket answers: normally, or with a refusal for every object, or
// slowly (each answer waits delayMs).
struct BucketBehaviour {
    int refuseStatus = 0;  // 404, 403, ...: every GET of the bucket
    int delayMs = 0;
    bool unsized = false;  // bodies sent in chunks, with no total size
};

// The media side of the local server: the current media key set that
// "/api/media/keys/current" answers (and that tests push over the socket),
// and object-storage buckets served under "/oss/<bucket>/<object key>"
// (a primary "primary" and a fallback "fallback" bucket, and any other).
class MediaStore {
public:
    MediaStore();

    // From now on every object put is also written to the database (when
    // it is a file), and the objects kept there are served again: uploads
    // outlive a restart on the same state folder. Without it, or on a
    // database in memory, objects live in memory only.
    void keepIn(ServerDatabase& db);

    static constexpr const char* kBucketPath = "/oss/";

    void putObject(const QString& bucket, const QString& key, const QByteArray& bytes,
                   const QByteArray& contentType = "application/octet-stream");
    void removeObject(const QString& bucket, const QString& key);
    // The object, or null when the bucket lacks it.
    const QPair<QByteArray, QByteArray>* object(const QString& bucket, const QString& key) const;
    void setBucketBehaviour(const QString& bucket, BucketBehaviour behaviour) { behaviours_.insert(bucket, behaviour); }
    BucketBehaviour bucketBehaviour(const QString& bucket) const { return behaviours_.value(bucket); }

    // The set in server form: {"currentKeyId", "alg", "keys": [{keyId, keyB64}]}.
    QJsonObject keySet() const;
    void setKeySet(const QString& currentKeyId, const QList<QPair<QString, QByteArray>>& keys);
    // Answer the key route with this status and body instead (0: normal).
    void setKeyAnswer(int status, const QJsonObject& body = {}) {
        keyAnswerStatus_ = status;
        keyAnswerBody_ = body;
    }
    int keyAnswerStatus() const { return keyAnswerStatus_; }

    // What the speech-to-text route answers for a voice URL ("" unless set).
    void setTranscript(const QString& url, const QString& text) { transcripts_.insert(url, text); }
    QString transcript(const QString& url) const { return transcripts_.value(url); }
    const QJsonObject& keyAnswerBody() const { return keyAnswerBody_; }

private:
    ServerDatabase* db_ = nullptr;
    QString currentKeyId_;
    QList<QPair<QString, QByteArray>> keys_;
    QHash<QString, QPair<QByteArray, QByteArray>> objects_;  // "bucket/key" -> bytes, type
    QHash<QString, BucketBehaviour> behaviours_;
    QHash<QString, QString> transcripts_;
    int keyAnswerStatus_ = 0;
    QJsonObject keyAnswerBody_;
};

}  // namespace qv::server
