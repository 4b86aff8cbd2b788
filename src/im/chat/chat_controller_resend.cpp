// The resend of a message whose media content still names a local file:
// the file is uploaded again, then the message goes under its own client
// message id, as the kind of message it was.

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/api/im_api.h"
#include "im/chat/chat_message_controller.h"

namespace qv {
namespace {

QString jsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

bool isWebUrl(const QString& url) {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}


}  // namespace

QCoro::Task<void> ChatMessageController::resendWithUpload(QString id, ChatMessage entry) {
    QPointer<ChatMessageController> self(this);
    const QString conversation = conversationId_.value_or(QStringLiteral("unknown"));
    const int contentType = entry.contentType;
    const QVariantMap content = QJsonDocument::fromJson(entry.text.toUtf8()).object().toVariantMap();
    const QString path = toStringOrEmpty(content.value(QStringLiteral("url")));
    QString error;
    QString sendText;
    int sendType = contentType;
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("本地文件不存在: ") + path;
    } else {
        const QString category = contentType == MessageContentType::picture ? QStringLiteral("images")
                                 : contentType == MessageContentType::voice ? QStringLiteral("audio")
                                                                            : QStringLiteral("files");
        ChatMediaHooks hooks = ChatMediaHooks::current();
        MediaUploadResult result;
        UploadProgressFn progress = [self, id](double f) {
            if (!self || self->disposed_) {
                return;
            }
            const int at = self->indexOfClientMessageId(id);
            if (at >= 0) {
                self->messages_[at].uploadProgress = f;
                self->rebuild();
            }
        };
        if (contentType == MessageContentType::video && hooks.upload) {
            // A video goes again as the video it is: the chat uploader takes
            // its thumbnail along, the local form keeps its measured size.
            const std::optional<QString> thumbnail =
                content.contains(QStringLiteral("thumbnail"))
                    ? std::optional<QString>(toStringOrEmpty(content.value(QStringLiteral("thumbnail"))))
                    : std::nullopt;
            auto token = std::make_shared<UploadCancelToken>();
            uploadTokens_[id] = token;
            auto uploading = hooks.upload(token, QStringLiteral("videos"), path, progress, readThumbnailBytes(thumbnail));
            result = co_await std::move(uploading);
            if (self) {
                self->forgetUpload(id);
            }
        } else if (contentType != MessageContentType::video && hooks.uploadFile) {
            auto uploading = hooks.uploadFile(category, path, progress);
            result = co_await std::move(uploading);
        }
        if (!result.success || !result.url) {
            error = QStringLiteral("上传失败: ") + result.message.value_or(QStringLiteral("unknown"));
        } else if (contentType == MessageContentType::video) {
            const double width = content.value(QStringLiteral("width")).toDouble();
            const double height = content.value(QStringLiteral("height")).toDouble();
            sendText = orderedMediaContent(*result.url, width > 0 ? width : 720, height > 0 ? height : 1280,
                                           fileExtensionOf(path), result.thumbnailUrl,
                                           mediaContentMimeType(path, true));
        } else {
            QVariantMap next = content;
            next.insert(QStringLiteral("url"), *result.url);
            next.remove(QStringLiteral("encrypted"));
            next.remove(QStringLiteral("proxyUrl"));
            next.remove(QStringLiteral("proxyThumbUrl"));
            next.remove(QStringLiteral("thumbnailUrl"));
            if (contentType == MessageContentType::picture) {
                next.insert(QStringLiteral("width"), std::llround(next.value(QStringLiteral("width")).toDouble()));
                next.insert(QStringLiteral("height"), std::llround(next.value(QStringLiteral("height")).toDouble()));
            }
            sendText = jsonText(next);
        }
    }
    if (!error.isEmpty()) {
        consoleLog(QStringLiteral("[RESEND] Re-upload failed for %1: %2").arg(id, error));
        if (self) {
            self->markUploadFailed(id);
        } else {
            spawn(ImApi::fromHooks().store.updatePendingSendStatus(id, 1), QStringLiteral("outbox status failed"));
        }
        co_return;
    }
    if (self && !self->disposed_) {
        const int at = self->indexOfClientMessageId(id);
        if (at >= 0) {
            ChatMessage& m = self->messages_[at];
            m.text = sendText;
            m.extra.insert(QStringLiteral("content"), sendText);
            m.contentType = sendType;
            m.uploadProgress.reset();
            self->rebuild();
        }
    }
    ChatSendOptions options;
    options.contentType = sendType;
    options.clientMessageId = id;
    options.senderId = self ? self->myUserIdText() : QString();
    ImApi::fromHooks().transport.sendChatMessage(conversation, sendText, options);
}

bool isLocalMediaEntry(const ChatMessage& entry) {
    const int type = entry.contentType;
    if (type != MessageContentType::picture && type != MessageContentType::voice &&
        type != MessageContentType::video && type != MessageContentType::file) {
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(entry.text.toUtf8());
    if (!doc.isObject()) {
        return false;
    }
    const QString url = doc.object().value(QStringLiteral("url")).toString();
    return !url.isEmpty() && !isWebUrl(url);
}

}  // namespace qv
