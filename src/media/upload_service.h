#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "im/content/chat_media.h"
#include "media/object_put.h"

namespace qv {

class HttpClient;

// Puts one local file into object storage outside the chat's first send
// (avatars, stickers, the resend of a failed message): a fresh presign and
// a streamed PUT per attempt, at most three attempts, 800 ms and then
// 1600 ms apart on the process clock; a refusal in the presign answer is not
// tried again. No fallback bucket, no thumbnail. Never throws.
class UploadService : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    static constexpr qint64 kRetryStepMs = 800;

    explicit UploadService(HttpClient* rest = nullptr, ObjectPutClient::Limits limits = {}, QObject* parent = nullptr);
    ~UploadService() override;

    // Exact words only: "image", "photo" and "photos" are "images", ...; any
    // other category (trimmed or not) reaches the server unchanged.
    static QString folderForCategory(const QString& category);
    // The upload type of a file name (the chat table without HEIC/HEIF).
    static QString contentTypeForFile(const QString& path);

    // Progress stays at or below 0.99 until the PUT has been answered.
    QCoro::Task<MediaUploadResult> upload(QString category, QString path, UploadProgressFn onProgress = {});

private:
    HttpClient& rest();

    HttpClient* rest_;
    std::unique_ptr<ObjectPutClient> puts_;
};

}  // namespace qv
