// The resend of a message whose media content still names a local file:
// the file is uploaded again, then the message goes under its own client
// message id, as the kind of message it was.

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/content_types.h"

namespace qv {
namespace {

// Sends a message again whose media is still a file on this device. isLocalMediaEntry tells such
// an entry by its content type and the "url" in its JSON text. resendWithUpload parses that same
// text, checks that the file exists, describes the job in an OutgoingUpload and awaits
// uploadThenSend. The new content is built in a callback from the upload's result, so the
// callbacks capture copies of what they need rather than the controller.
QString jsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

bool isWebUrl(const QString& url) {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

}  // namespace

// The id and the entry are taken by value: the coroutine frame then owns them while the upload is
// awaited, whatever becomes of the list they came from.
QCoro::Task<void> ChatMessageController::resendWithUpload(QString id, ChatMessage entry) {
    const int contentType = entry.contentType;
    const QVariantMap content = QJsonDocument::fromJson(entry.text.toUtf8()).object().toVariantMap();
    const QString path = toStringOrEmpty(content.value(QStringLiteral("url")));
    const auto logFailure = [id](const QString& error) {
        consoleLog(QStringLiteral("[RESEND] Re-upload failed for %1: %2").arg(id, error));
    };
    if (!QFileInfo::exists(path)) {
        logFailure(QStringLiteral("本地文件不存在: ") + path);
        failUpload(this, id, std::nullopt);
        co_return;
    }
    const bool isVideo = contentType == MessageContentType::video;
    OutgoingUpload upload;
    upload.clientMessageId = id;
    upload.conversationId = conversationId_.value_or(QStringLiteral("unknown"));
    upload.senderId = myUserIdText();
    upload.contentType = contentType;
    upload.category = isVideo                                      ? QStringLiteral("videos")
                      : contentType == MessageContentType::picture ? QStringLiteral("images")
                      : contentType == MessageContentType::voice   ? QStringLiteral("audio")
                                                                   : QStringLiteral("files");
    upload.path = path;
    if (isVideo) {
        // A video goes again as the video it is: the chat uploader takes
        // its thumbnail along, the local form keeps its measured size.
        upload.thumbnail =
            readThumbnailBytes(content.contains(QStringLiteral("thumbnail"))
                                   ? std::optional<QString>(toStringOrEmpty(content.value(QStringLiteral("thumbnail"))))
                                   : std::nullopt);
    } else {
        upload.viaUploadService = true;
    }
    // Needs a result that has a url, since it is dereferenced unchecked in both branches.
    upload.content = [content, contentType, path](const MediaUploadResult& result) {
        if (contentType == MessageContentType::video) {
            const double width = content.value(QStringLiteral("width")).toDouble();
            const double height = content.value(QStringLiteral("height")).toDouble();
            // A missing or zero size reads as 0 and falls back to the portrait default: content
            // without "width" and "height" goes out as 720 by 1280, while a stored 1920 by 1080 is
            // kept.
            return orderedMediaContent(*result.url, width > 0 ? width : 720, height > 0 ? height : 1280,
                                       fileExtensionOf(path), result.thumbnailUrl, mediaContentMimeType(path, true));
        }
        QVariantMap next = content;
        next.insert(QStringLiteral("url"), *result.url);
        // These keys would describe the earlier content beside the new url. Keys not named here,
        // such as a voice's duration, are carried over as they were.
        next.remove(QStringLiteral("encrypted"));
        next.remove(QStringLiteral("proxyUrl"));
        next.remove(QStringLiteral("proxyThumbUrl"));
        next.remove(QStringLiteral("thumbnailUrl"));
        if (contentType == MessageContentType::picture) {
            // JSON numbers come back as doubles, so the size is rounded to whole pixels: 1079.6
            // becomes 1080, and an absent size becomes 0.
            next.insert(QStringLiteral("width"), std::llround(next.value(QStringLiteral("width")).toDouble()));
            next.insert(QStringLiteral("height"), std::llround(next.value(QStringLiteral("height")).toDouble()));
        }
        return jsonText(next);
    };
    upload.failed = [logFailure](const MediaUploadResult& result) {
        logFailure(QStringLiteral("上传失败: ") + result.message.value_or(QStringLiteral("unknown")));
        // The empty optional names no toast, so this callback leaves just the log line.
        return std::optional<UploadFailureToast>();
    };
    auto uploading = uploadThenSend(std::move(upload));
    co_await std::move(uploading);
}

bool isLocalMediaEntry(const ChatMessage& entry) {
    const int type = entry.contentType;
    if (type != MessageContentType::picture && type != MessageContentType::voice && type != MessageContentType::video &&
        type != MessageContentType::file) {
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(entry.text.toUtf8());
    // Text that is no JSON object, plain words for instance, cannot name a file.
    if (!doc.isObject()) {
        return false;
    }
    const QString url = doc.object().value(QStringLiteral("url")).toString();
    // A path such as /tmp/voice_1.m4a counts as local; an empty url does not, as there would be
    // nothing to upload.
    return !url.isEmpty() && !isWebUrl(url);
}

}  // namespace qv
