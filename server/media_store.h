#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace qv::server {

// The media side of the local server: the current media key set that
// "/api/media/keys/current" answers (and that tests push over the socket).
class MediaStore {
public:
    MediaStore();

    // The set in server form: {"currentKeyId", "alg", "keys": [{keyId, keyB64}]}.
    QJsonObject keySet() const;
    void setKeySet(const QString& currentKeyId, const QList<QPair<QString, QByteArray>>& keys);
    // Answer the key route with this status and body instead (0: normal).
    void setKeyAnswer(int status, const QJsonObject& body = {}) {
        keyAnswerStatus_ = status;
        keyAnswerBody_ = body;
    }
    int keyAnswerStatus() const { return keyAnswerStatus_; }
    const QJsonObject& keyAnswerBody() const { return keyAnswerBody_; }

private:
    QString currentKeyId_;
    QList<QPair<QString, QByteArray>> keys_;
    int keyAnswerStatus_ = 0;
    QJsonObject keyAnswerBody_;
};

}  // namespace qv::server
