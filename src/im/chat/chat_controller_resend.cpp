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

QCoro::Task<void> ChatMessageController::resendWithUpload(QString id, QVariantMap entry) {
    QPointer<ChatMessageController> self(this);
    const QString conversation = conversationId_.value_or(QStringLiteral("unknown"));
    const int contentType = static_cast<int>(toIntOr(entry.value(QStringLiteral("contentType")), 0));
    const QVariantMap content =
        QJsonDocument::fromJson(toStringOrEmpty(entry.value(QStringLiteral("text"))).toUtf8()).object().toVariantMap();
    const QString path = toStringOrEmpty(content.value(QStringLiteral("url")));
    QString error;
    QString sendText;
    int sendType = contentType;
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("本地文件不存在: ") + path;
    } else {
        const QString category = contentType == 1 ? QStringLiteral("images")
                                 : contentType == 2 ? QStringLiteral("audio")
                                                    : QStringLiteral("files");
        ChatMediaHooks hooks = ChatMediaHooks::current();
        MediaUploadResult result;
        UploadProgressFn progress = [self, id](double f) {
            if (!self || self->disposed_) {
                return;
            }
            const int at = self->indexOfClientMessageId(id);
            if (at >= 0) {
                QVariantMap m = self->messages_.at(at).toMap();
                m.insert(QStringLiteral("uploadProgress"), f);
                self->messages_[at] = m;
                self->rebuild();
            }
        };
        if (contentType == 3 && hooks.upload) {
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
        } else if (contentType != 3 && hooks.uploadFile) {
            auto uploading = hooks.uploadFile(category, path, progress);
            result = co_await std::move(uploading);
        }
        if (!result.success || !result.url) {
            error = QStringLiteral("上传失败: ") + result.message.value_or(QStringLiteral("unknown"));
        } else if (contentType == 3) {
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
            if (contentType == 1) {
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
            QVariantMap m = self->messages_.at(at).toMap();
            m.insert(QStringLiteral("text"), sendText);
            m.insert(QStringLiteral("content"), sendText);
            m.insert(QStringLiteral("contentType"), sendType);
            m.remove(QStringLiteral("uploadProgress"));
            self->messages_[at] = m;
            self->rebuild();
        }
    }
    ChatSendOptions options;
    options.contentType = sendType;
    options.clientMessageId = id;
    options.senderId = self ? self->myUserIdText() : QString();
    ImApi::fromHooks().transport.sendChatMessage(conversation, sendText, options);
}

bool isLocalMediaEntry(const QVariantMap& entry) {
    const int type = static_cast<int>(toIntOr(entry.value(QStringLiteral("contentType")), 0));
    if (type < 1 || type > 4) {
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(entry.value(QStringLiteral("text")).toString().toUtf8());
    if (!doc.isObject()) {
        return false;
    }
    const QString url = doc.object().value(QStringLiteral("url")).toString();
    return !url.isEmpty() && !isWebUrl(url);
}

}  // namespace qv
