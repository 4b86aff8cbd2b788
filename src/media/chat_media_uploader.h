#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/http_types.h"
#include "im/content/chat_media.h"
#include "media/object_put.h"

namespace qv {

class HttpClient;

// The pre-signed targets of one upload, as the server answered them (a
// field that is absent or empty is none).
struct PresignAnswer {
    QString putUrl;
    QString fileUrl;  // "fileUrl", else "url"
    std::optional<QString> failbackPutUrl;
    std::optional<QString> failbackFileUrl;
    std::optional<QString> thumbnailPutUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> failbackThumbnailPutUrl;
    std::optional<QString> failbackThumbnailUrl;
    std::optional<QString> ossKey;

    static PresignAnswer fromData(const QVariantMap& data);
};

// The presign request, POST "/api/upload/direct/presign" with {extension,
// category, contentType} and "hasThumb" when withThumbFlag. Answers the
// HTTP outcome as it came.
QCoro::Task<HttpOutcome> requestPresign(HttpClient& rest, QString extension, QString folder, QString contentType,
                                        std::optional<bool> hasThumb);

// Whether a failed PUT to the primary bucket goes again to the fallback
// bucket: refusals that name the bucket (403, 404, 5xx) and transport
// failures do; a cancel, a bad certificate and the client's own mistakes
// (400, 401, 409) do not.
bool shouldUseFailbackUpload(const HttpError& error);

// Puts the file of an outgoing picture, video or file into object storage
// before the message naming it is sent: the presign, the file PUT (again to
// the fallback bucket when the primary one refuses it), then the optional
// thumbnail PUT. Progress stays at or below 0.9 (with a thumbnail) or 0.99
// (without) until the final 1.0. Never throws; a cancel gives "上传已取消".
class ChatMediaUploader : public QObject {
    Q_OBJECT
public:
    // rest: the REST client of the presign (the shared ApiClient's when null).
    explicit ChatMediaUploader(HttpClient* rest = nullptr, ObjectPutClient::Limits limits = {},
                               QObject* parent = nullptr);
    ~ChatMediaUploader() override;
    static ChatMediaUploader& instance();

    QCoro::Task<MediaUploadResult> upload(UploadCancelTokenPtr token, QString category, QString path,
                                          UploadProgressFn progress, std::optional<QByteArray> thumbnail = {});

private:
    struct PutOutcome {
        QString url;
        bool usedFailback = false;
        std::optional<HttpError> error;
    };
    QCoro::Task<PutOutcome> putWithFailback(UploadCancelTokenPtr token, QByteArray contentType, QString path,
                                            qint64 size, ObjectPutClient::Progress progress, PresignAnswer answer);
    QCoro::Task<PutOutcome> uploadThumbnail(UploadCancelTokenPtr token, QByteArray bytes, PresignAnswer answer);
    HttpClient& rest();

    HttpClient* rest_;
    std::unique_ptr<ObjectPutClient> puts_;
};

// The chat's uploads into object storage: a first send through the chat
// uploader, a resend through a fresh upload service of its own.
class ObjectStorageMediaUploader final : public MediaUploader {
public:
    QCoro::Task<MediaUploadResult> upload(UploadCancelTokenPtr token, QString category, QString path,
                                          UploadProgressFn progress, std::optional<QByteArray> thumbnail) override;
    QCoro::Task<MediaUploadResult> uploadFile(QString category, QString path, UploadProgressFn progress) override;
};

}  // namespace qv
