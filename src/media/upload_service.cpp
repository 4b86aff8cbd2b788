/*
 * Sends one local file to object storage in two network steps per attempt: the API is asked for a
 * pair of URLs, then the file is streamed to the first and the second is handed back as the
 * result. readPresign sorts the API's answer into one of three outcomes, and the loop in upload
 * acts on the one that is set. Errors of either step share one attempt counter and one backoff.
 * Callers learn the outcome from the returned result, since exceptions are turned into failed
 * results as well.
 */
#include "media/upload_service.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "core/sdk/payload_readers.h"
#include "im/content/media_content.h"
#include "media/chat_media_uploader.h"

namespace qv {
namespace {

MediaUploadResult failed(const QString& message) {
    MediaUploadResult r;
    r.message = message;
    return r;
}

// For log lines. The message given to the caller at the end of upload falls back to a fixed text
// instead of the kind's name.
QString errorText(const HttpError& e) { return e.message.isEmpty() ? httpErrorKindName(e.kind) : e.message; }

// What a presign answer allows: a put to its targets, a failure that ends
// the upload, or an error worth another attempt.
struct PresignVerdict {
    // readPresign sets exactly one of the three before it returns. upload relies on this: with
    // final and retry empty it dereferences targets unchecked.
    std::optional<PresignAnswer> targets;
    std::optional<MediaUploadResult> final;
    std::optional<HttpError> retry;
};

PresignVerdict readPresign(const HttpOutcome& answer) {
    PresignVerdict verdict;
    // An error status whose body is still the service's envelope is
    // answered by the envelope.
    if (!answer.ok() &&
        !(answer.error().response && answer.error().response->data.toMap().contains(QStringLiteral("success")))) {
        // Covers a transport failure without a response and also a response whose body has no
        // "success" key; a body that cannot become a map reads as an empty one.
        verdict.retry = answer.error();
        return verdict;
    }
    // The check above guarantees that an error reaching this line carries a response.
    const QVariantMap envelope = answer.ok() ? answer.response().data.toMap() : answer.error().response->data.toMap();
    const QVariant success = envelope.value(QStringLiteral("success"));
    // Only a real boolean true passes. A missing key, the number 1 or the string "true" counts as
    // a refusal.
    if (success.typeId() != QMetaType::Bool || !success.toBool()) {
        QString message = toStringOrEmpty(envelope.value(QStringLiteral("message")));
        if (message.isEmpty()) {
            message = QStringLiteral("获取上传地址失败");
        }
        consoleLog(QStringLiteral("[UploadService] presign failed: ") + message);
        verdict.final = failed(message);
        return verdict;
    }
    const QVariant data = envelope.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap) {
        // Leaves the attempt loop through the catch in upload, so a malformed answer ends the
        // upload instead of using up further attempts.
        throw std::runtime_error("the presign answer's data is not an object");
    }
    const PresignAnswer targets = PresignAnswer::fromData(data.toMap());
    // Both are checked before any byte is sent: without fileUrl the stored object could not be
    // reported to the caller.
    if (targets.putUrl.isEmpty() || targets.fileUrl.isEmpty()) {
        verdict.final = failed(QStringLiteral("上传地址无效"));
        return verdict;
    }
    verdict.targets = targets;
    return verdict;
}

// The put's progress as a fraction, held below 1 until the put is done.
ObjectPutClient::Progress putProgress(UploadProgressFn onProgress, qint64 size) {
    return [onProgress, size](qint64 sent, qint64 total) {
        // A total below 1 means the file size stands in. With size 200, sent 50 and total 0 the
        // report is 0.25; sent 200 reports 0.99. An empty file with no total reports nothing,
        // which avoids a division by zero.
        const qint64 whole = total < 1 ? size : total;
        if (whole > 0 && onProgress) {
            onProgress(std::clamp(static_cast<double>(sent) / static_cast<double>(whole), 0.0, 0.99));
        }
    };
}

}  // namespace

UploadService::UploadService(HttpClient* rest, ObjectPutClient::Limits limits, QObject* parent)
    : QObject(parent), rest_(rest), puts_(std::make_unique<ObjectPutClient>(limits)) {}

UploadService::~UploadService() = default;

// The shared client is looked up at each call, so constructing the service does not touch
// ApiClient.
HttpClient& UploadService::rest() { return rest_ ? *rest_ : ApiClient::instance().httpClient(); }

QString UploadService::folderForCategory(const QString& category) {
    static const QHash<QString, QString> table{
        {"image", "images"}, {"photo", "images"}, {"photos", "images"},  {"video", "videos"},     {"voice", "audio"},
        {"voices", "audio"}, {"file", "files"},   {"avatar", "avatars"}, {"sticker", "stickers"},
    };
    // An unknown word is its own folder, so mapping twice changes nothing: "photos" gives
    // "images", and "images" stays "images".
    return table.value(category, category);
}

QString UploadService::contentTypeForFile(const QString& path) {
    // Only the last path segment is searched, so the dot in "/a.b/clip" is not taken for an
    // extension. "clip." yields an empty one and gets the generic type.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (extension.isEmpty() || extension == u"heic" || extension == u"heif") {
        return QStringLiteral("application/octet-stream");
    }
    return mimeTypeForExtension(extension);
}

// The arguments are taken by value because they are used after suspensions, when a caller's own
// strings may be gone.
QCoro::Task<MediaUploadResult> UploadService::upload(QString category, QString path, UploadProgressFn onProgress) {
    const qint64 startedAt = Clock::instance().monotonicMs();
    const QString folder = folderForCategory(category);
    qint64 bytes = 0;
    const auto elapsed = [startedAt] { return Clock::instance().monotonicMs() - startedAt; };
    try {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            consoleLog(QStringLiteral("[UploadService] file not found: category=") + folder);
            co_return failed(QStringLiteral("文件不存在"));
        }
        // Read once, so the put, the progress and the log lines work with the same figure in each
        // attempt.
        bytes = info.size();
        const QString contentType = contentTypeForFile(path);
        const QString name = path.section(QLatin1Char('/'), -1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The extension is sent as named even where the type hides it: "a.HEIC" goes out as "heic"
        // with application/octet-stream.
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        std::optional<HttpError> last;
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            auto presign = requestPresign(rest(), extension, folder, contentType, std::nullopt);
            const HttpOutcome answer = co_await std::move(presign);
            PresignVerdict verdict = readPresign(answer);
            if (verdict.final) {
                co_return std::move(*verdict.final);
            }
            std::optional<HttpError> error = verdict.retry;
            if (!error) {
                const PresignAnswer& targets = *verdict.targets;
                auto put = puts_->putFile(targets.putUrl, contentType.toUtf8(), path, bytes,
                                          putProgress(onProgress, bytes), {});
                // An empty error means the put succeeded; otherwise it takes the same path below
                // as a presign error.
                error = co_await std::move(put);
                if (!error) {
                    if (onProgress) {
                        onProgress(1.0);
                    }
                    consoleLog(QStringLiteral("[UploadService] upload done: category=%1 bytes=%2 ms=%3")
                                   .arg(folder)
                                   .arg(bytes)
                                   .arg(elapsed()));
                    MediaUploadResult result;
                    result.success = true;
                    result.url = targets.fileUrl;
                    co_return result;
                }
            }
            // Tested before the retry, so a cancelled transfer neither waits nor starts again.
            if (isCancelError(*error)) {
                co_return failed(QStringLiteral("上传已取消"));
            }
            last = error;
            // The last failure leaves the loop without a wait, so the pauses add up to at most 800
            // + 1600 = 2400 ms.
            if (attempt < kAttempts) {
                consoleLog(QStringLiteral("[UploadService] direct upload attempt failed: ") + errorText(*error));
                auto wait = Clock::instance().sleep(kRetryStepMs * attempt);
                co_await std::move(wait);
            }
        }
        consoleLog(QStringLiteral("[UploadService] network error: category=%1 bytes=%2 ms=%3 error=%4")
                       .arg(folder)
                       .arg(bytes)
                       .arg(elapsed())
                       .arg(errorText(*last)));
        co_return failed(last->message.isEmpty() ? QStringLiteral("网络错误") : last->message);
    } catch (...) {
        // Nothing is awaited here, since C++ does not allow co_await inside a handler.
        const QString text = describeException(std::current_exception());
        consoleLog(QStringLiteral("[UploadService] upload exception: ") + text);
        co_return failed(QStringLiteral("上传失败: ") + text);
    }
}

}  // namespace qv
