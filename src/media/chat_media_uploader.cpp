/*
 * Uploads a chat attachment straight to object storage with URLs the server signs beforehand.
 * upload checks the local file, asks for the targets through requestPresign, reads them into a
 * PresignAnswer, then sends the file through putWithFailback and, if there is one, the preview
 * through uploadThumbnail. Both of these try the primary target first and let
 * shouldUseFailbackUpload decide on a second attempt. Errors travel as values inside PutOutcome,
 * and upload turns them, like exceptions, into a failed MediaUploadResult. All uploads of one
 * uploader share its ObjectPutClient.
 */
#include "media/chat_media_uploader.h"

#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "core/sdk/payload_readers.h"
#include "im/content/media_content.h"
#include "media/upload_service.h"

namespace qv {
namespace {

const QString kMedia = QStringLiteral("IM_MEDIA");

// The second name is tried only when the first gives an empty string, so an empty "fileUrl" still
// falls through to "url". An empty result becomes nullopt, which lets callers test for presence
// alone.
std::optional<QString> textField(const QVariantMap& data, const char* first, const char* second = nullptr) {
    QString value = toStringOrEmpty(data.value(QLatin1String(first)));
    if (value.isEmpty() && second) {
        value = toStringOrEmpty(data.value(QLatin1String(second)));
    }
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

MediaUploadResult failure(const QString& message) {
    MediaUploadResult r;
    r.message = message;
    return r;
}

// Cuts at both kinds of separator, one after the other: "C:\pics\a.png" has no slash and passes
// the first cut whole, then the second leaves "a.png". A path that ends in a separator gives an
// empty name.
QString lastSegment(const QString& path) {
    QString name = path.section(QLatin1Char('/'), -1);
    return name.section(QLatin1Char('\\'), -1);
}

}  // namespace

// putUrl and fileUrl fall back to empty strings, which upload rejects before any byte is sent. The
// other fields stay nullopt, and each missing one merely rules out the step that needs it.
PresignAnswer PresignAnswer::fromData(const QVariantMap& data) {
    PresignAnswer a;
    a.putUrl = textField(data, "putUrl").value_or(QString());
    a.fileUrl = textField(data, "fileUrl", "url").value_or(QString());
    a.failbackPutUrl = textField(data, "failbackPutUrl");
    a.failbackFileUrl = textField(data, "failbackFileUrl", "failbackUrl");
    a.thumbnailPutUrl = textField(data, "thumbnailPutUrl");
    a.thumbnailUrl = textField(data, "thumbnailUrl");
    a.failbackThumbnailPutUrl = textField(data, "failbackThumbnailPutUrl", "failbackThumbPutUrl");
    a.failbackThumbnailUrl = textField(data, "failbackThumbnailUrl", "failbackThumbUrl");
    a.ossKey = textField(data, "ossKey");
    return a;
}

QCoro::Task<HttpOutcome> requestPresign(HttpClient& rest, QString extension, QString folder, QString contentType,
                                        std::optional<bool> hasThumb) {
    QVariantMap body{{"extension", extension}, {"category", folder}, {"contentType", contentType}};
    // nullopt leaves the field out of the request altogether, while false is sent as an explicit
    // false.
    if (hasThumb) {
        body.insert(QStringLiteral("hasThumb"), *hasThumb);
    }
    auto post = rest.post(QStringLiteral("/api/upload/direct/presign"), HttpBody::json(body));
    HttpOutcome outcome = co_await std::move(post);
    co_return outcome;
}

bool shouldUseFailbackUpload(const HttpError& error) {
    switch (error.kind) {
        case HttpErrorKind::cancel:
        case HttpErrorKind::badCertificate:
            return false;
        case HttpErrorKind::badResponse: {
            // A bad response that carries no response object reads as status 0 and so does not go
            // to the fallback. For example, 503 gives true and 409 gives false.
            const int status = error.response ? error.response->status : 0;
            return status == 403 || status == 404 || status >= 500;
        }
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
        case HttpErrorKind::connectionError:
        case HttpErrorKind::unknown:
            return true;
    }
    // Reached only by a value outside the cases above, which then gets no second attempt.
    return false;
}

ChatMediaUploader::ChatMediaUploader(HttpClient* rest, ObjectPutClient::Limits limits, QObject* parent)
    : QObject(parent), rest_(rest), puts_(std::make_unique<ObjectPutClient>(limits)) {}

ChatMediaUploader::~ChatMediaUploader() = default;

ChatMediaUploader& ChatMediaUploader::instance() {
    // Allocated once and never deleted, so its destructor does not run during the teardown of
    // static objects at exit.
    static ChatMediaUploader* uploader = new ChatMediaUploader();
    return *uploader;
}

// Resolved at each call, so building an uploader with a null client does not touch ApiClient yet.
HttpClient& ChatMediaUploader::rest() { return rest_ ? *rest_ : ApiClient::instance().httpClient(); }

QCoro::Task<MediaUploadResult> ChatMediaUploader::upload(UploadCancelTokenPtr token, QString category, QString path,
                                                         UploadProgressFn progress,
                                                         std::optional<QByteArray> thumbnail) {
    const qint64 startedAt = Clock::instance().monotonicMs();
    const QString folder = folderForCategory(category);
    const auto cancelled = [] { return failure(QStringLiteral("上传已取消")); };
    // Holds category by reference. That stays valid across the co_awaits because the parameter
    // lives in this coroutine's frame, as the lambda does.
    const auto transportFailure = [&category](const HttpError& e) {
        ImLogger::instance().error(kMedia, QStringLiteral("direct upload failed"),
                                   {{"category", category}, {"error", e.message}});
        return failure(e.message.isEmpty() ? QStringLiteral("网络错误") : e.message);
    };
    try {
        const QFileInfo info(path);
        // The checks on the local file come before the first request, so a missing file, a folder
        // or a name without an extension costs no network traffic.
        if (!info.exists() || !info.isFile()) {
            co_return failure(QStringLiteral("文件不存在"));
        }
        const qint64 size = info.size();
        const QString extension = fileExtensionOf(path);
        if (extension.isEmpty()) {
            co_return failure(QStringLiteral("文件必须有扩展名"));
        }
        const QString contentType = mimeTypeForExtension(extension);
        // An empty thumbnail counts as none, both in the presign request and in the progress scale
        // below.
        const bool hasThumb = thumbnail && !thumbnail->isEmpty();

        auto presign = requestPresign(rest(), extension, folder, contentType, hasThumb);
        const HttpOutcome answer = co_await std::move(presign);
        // requestPresign takes no token, so a cancel made while it runs is noticed only here,
        // before any byte of the file goes out.
        if (token && token->isCancelled()) {
            co_return cancelled();
        }
        // Filled from a good answer, or from an HTTP error whose body has a "success" field. A 400
        // with {"success": false, "message": "too large"} thus shows the user "too large" rather
        // than a general network error. Errors without such a body end the upload as a cancel or a
        // transport failure.
        QVariantMap envelope;
        if (answer.ok()) {
            envelope = answer.response().data.toMap();
        } else if (answer.error().response && answer.error().response->data.toMap().contains("success")) {
            // The server's own refusal in its envelope, not a transport failure.
            envelope = answer.error().response->data.toMap();
        } else if (isCancelError(answer.error())) {
            co_return cancelled();
        } else {
            co_return transportFailure(answer.error());
        }
        const QVariant success = envelope.value(QStringLiteral("success"));
        // Anything but a boolean true is a refusal, a missing field included. The server's message
        // is passed on when it has one.
        if (success.typeId() != QMetaType::Bool || !success.toBool()) {
            const QString message = toStringOrEmpty(envelope.value(QStringLiteral("message")));
            co_return failure(message.isEmpty() ? QStringLiteral("获取上传地址失败") : message);
        }
        const QVariant data = envelope.value(QStringLiteral("data"));
        if (data.typeId() != QMetaType::QVariantMap) {
            // Caught by the handler at the end of this method, which logs it and returns it as a
            // failed result.
            throw std::runtime_error("the presign answer's data is not an object");
        }
        const PresignAnswer targets = PresignAnswer::fromData(data.toMap());
        // Both primary addresses are required, even when the answer also names fallback ones: the
        // first is where the bytes go, the second is what the message will point to.
        if (targets.putUrl.isEmpty() || targets.fileUrl.isEmpty()) {
            co_return failure(QStringLiteral("上传地址无效"));
        }

        // The bytes of the file are most of the work; the thumbnail, when
        // there is one, takes the last tenth, and 1.0 comes only at the end.
        const double cap = hasThumb ? 0.9 : 0.99;
        // Half of a file gives 0.5 * 0.9 = 0.45 with a thumbnail and 0.5 without. The whole file
        // gives 0.9 or, held back by the cap, 0.99.
        ObjectPutClient::Progress adapter = [progress, size, hasThumb, cap](qint64 sent, qint64 total) {
            // Falls back to the size on disk when the transfer reports no total. An empty file
            // then has a whole of 0 and returns below, which avoids a division by zero; its only
            // report is the final 1.0.
            qint64 whole = total < 1 ? size : total;
            if (whole <= 0 || !progress) {
                return;
            }
            const double f = std::clamp(static_cast<double>(sent) / static_cast<double>(whole), 0.0, 1.0);
            progress(std::clamp(hasThumb ? f * 0.9 : f, 0.0, cap));
        };
        auto put = putWithFailback(token, contentType.toUtf8(), path, size, adapter, targets);
        const PutOutcome file = co_await std::move(put);
        if (file.error) {
            // Told apart from other errors so that a cancel by the user gets its own message and
            // is not logged as a failed upload.
            if (isCancelError(*file.error)) {
                co_return cancelled();
            }
            co_return transportFailure(*file.error);
        }

        std::optional<QString> thumbnailUrl;
        // uploadThumbnail dereferences both of these without a check, so this test is its
        // precondition. When the server names no primary thumbnail target, the preview is skipped
        // and the upload still succeeds without a thumbnail URL.
        if (hasThumb && targets.thumbnailPutUrl && targets.thumbnailUrl) {
            auto thumbPut = uploadThumbnail(token, *thumbnail, targets);
            const PutOutcome thumb = co_await std::move(thumbPut);
            if (thumb.error) {
                // Only the picture's preview is lost; the message still goes.
                ImLogger::instance().error(kMedia, QStringLiteral("thumb upload failed"),
                                           {{"category", folder}, {"error", thumb.error->message}});
            } else {
                thumbnailUrl = thumb.url;
            }
        }
        if (progress) {
            progress(1.0);
        }
        ImLogger::instance().info(
            kMedia, QStringLiteral("direct upload done"),
            {{"category", folder},
             {"durationMs", Clock::instance().monotonicMs() - startedAt},
             {"success", true},
             {"fileName", lastSegment(path)},
             {"sourcePath", path},
             {"size", size},
             {"fileUrl", file.url},
             {"ossKey", targets.ossKey.value_or(QString())},
             {"uploadTarget", file.usedFailback ? QStringLiteral("failback") : QStringLiteral("primary")}});
        MediaUploadResult result;
        result.success = true;
        result.url = file.url;
        result.thumbnailUrl = thumbnailUrl;
        result.objectKey = targets.ossKey;
        result.fileSize = size;
        co_return result;
    } catch (...) {
        // Keeps exceptions from reaching the caller, who therefore has to look only at the result.
        const QString text = describeException(std::current_exception());
        ImLogger::instance().error(kMedia, QStringLiteral("direct upload failed"),
                                   {{"category", category}, {"error", text}});
        co_return failure(QStringLiteral("上传失败: ") + text);
    }
}

// On success url is the address that matches the bucket which took the file, and error is empty;
// on failure url is empty and error is set. Both attempts share one progress callback, so the
// reported value can drop back when the second one starts.
QCoro::Task<ChatMediaUploader::PutOutcome> ChatMediaUploader::putWithFailback(UploadCancelTokenPtr token,
                                                                              QByteArray contentType, QString path,
                                                                              qint64 size,
                                                                              ObjectPutClient::Progress progress,
                                                                              PresignAnswer answer) {
    auto first = puts_->putFile(answer.putUrl, contentType, path, size, progress, token);
    std::optional<HttpError> error = co_await std::move(first);
    if (!error) {
        co_return PutOutcome{answer.fileUrl, false, std::nullopt};
    }
    // The fallback needs its PUT address and its public address together, since a file stored
    // without the latter could not be named in the message. If either is missing, the first error
    // is the final one.
    if (!shouldUseFailbackUpload(*error) || !answer.failbackPutUrl || !answer.failbackFileUrl) {
        co_return PutOutcome{QString(), false, error};
    }
    // From the first byte again, on the other bucket.
    auto second = puts_->putFile(*answer.failbackPutUrl, contentType, path, size, progress, token);
    std::optional<HttpError> again = co_await std::move(second);
    // The second error replaces the first, so the caller sees why the fallback failed and not what
    // was wrong with the primary bucket.
    if (again) {
        co_return PutOutcome{QString(), true, again};
    }
    co_return PutOutcome{*answer.failbackFileUrl, true, std::nullopt};
}

// Follows the same two steps as putWithFailback, but from bytes in memory and without progress.
// The caller must have checked that thumbnailPutUrl and thumbnailUrl are set. The fallback pair is
// checked here.
QCoro::Task<ChatMediaUploader::PutOutcome> ChatMediaUploader::uploadThumbnail(UploadCancelTokenPtr token,
                                                                              QByteArray bytes, PresignAnswer answer) {
    auto first = puts_->putBytes(*answer.thumbnailPutUrl, QByteArrayLiteral("image/jpeg"), bytes, token);
    std::optional<HttpError> error = co_await std::move(first);
    if (!error) {
        co_return PutOutcome{*answer.thumbnailUrl, false, std::nullopt};
    }
    if (!shouldUseFailbackUpload(*error) || !answer.failbackThumbnailPutUrl || !answer.failbackThumbnailUrl) {
        co_return PutOutcome{QString(), false, error};
    }
    auto second = puts_->putBytes(*answer.failbackThumbnailPutUrl, QByteArrayLiteral("image/jpeg"), bytes, token);
    std::optional<HttpError> again = co_await std::move(second);
    if (again) {
        co_return PutOutcome{QString(), true, again};
    }
    co_return PutOutcome{*answer.failbackThumbnailUrl, true, std::nullopt};
}

QCoro::Task<MediaUploadResult> ObjectStorageMediaUploader::upload(UploadCancelTokenPtr token, QString category,
                                                                  QString path, UploadProgressFn progress,
                                                                  std::optional<QByteArray> thumbnail) {
    // Not a coroutine itself: it hands the arguments on and returns the shared uploader's task for
    // the caller to await.
    return ChatMediaUploader::instance().upload(std::move(token), std::move(category), std::move(path),
                                                std::move(progress), std::move(thumbnail));
}

QCoro::Task<MediaUploadResult> ObjectStorageMediaUploader::uploadFile(QString category, QString path,
                                                                      UploadProgressFn progress) {
    // One service per upload, as the resend asks of it.
    auto service = std::make_shared<UploadService>();
    // The local shared pointer lives in this coroutine's frame, so the service outlasts the await
    // below.
    auto uploading = service->upload(std::move(category), std::move(path), std::move(progress));
    MediaUploadResult result = co_await std::move(uploading);
    co_return result;
}

}  // namespace qv
