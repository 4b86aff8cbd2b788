// The media and file roads of the chat page: checks, the pending entry with
// its local content, the upload with progress, the final content and the
// hand-off to the connection; and the resend of a message whose upload had
// not finished.

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/api/im_api.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/content_types.h"

namespace qv {
namespace {

const QString kMediaCategory = QStringLiteral("IM_MEDIA");
constexpr qint64 kMaxPictureBytes = 104'857'600;
constexpr qint64 kMaxVideoBytes = 524'288'000;
constexpr qint64 kProgressSpacingMs = 100;
constexpr qint64 kProbeBoundMs = 5'000;

QString mediaJsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// A text as a JSON string literal, quotes and escapes included.
QString quoted(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

QString orderedMediaContent(const QString& url, double width, double height, const QString& ext,
                            const std::optional<QString>& thumbnailUrl, const std::optional<QString>& mime) {
    QString out = QStringLiteral("{\"url\":%1,\"width\":%2,\"height\":%3,\"ext\":%4")
                      .arg(quoted(url))
                      .arg(static_cast<qint64>(std::llround(width)))
                      .arg(static_cast<qint64>(std::llround(height)))
                      .arg(quoted(ext));
    if (thumbnailUrl) {
        out += QStringLiteral(",\"thumbnailUrl\":") + quoted(*thumbnailUrl);
    }
    if (mime) {
        out += QStringLiteral(",\"mime\":") + quoted(*mime);
    }
    return out + QLatin1Char('}');
}


QString orderedFileContent(const QString& url, const QString& name, qint64 size) {
    return QStringLiteral("{\"url\":%1,\"name\":%2,\"size\":%3}").arg(quoted(url), quoted(name)).arg(size);
}

namespace {

QString baseNameOf(const QString& path) {
    return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
}

QString mib(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 1);
}

void failOutboxRow(const QString& id) {
    spawn(ImApi::fromHooks().store.updatePendingSendStatus(id, 1), QStringLiteral("outbox status failed"));
}

}  // namespace

QCoro::Task<void> ChatMessageController::insertPendingMedia(QString id, QVariantMap content, int contentType,
                                                            QString time) {
    const QString text = mediaJsonText(content);
    ChatMessage entry;
    entry.id = id;
    entry.clientMessageId = id;
    entry.text = text;
    entry.contentType = contentType;
    entry.senderId = myUserIdText();
    entry.isMe = true;
    entry.seqId = PENDING_SEQ_ID;
    entry.createdAt = Clock::instance().nowMs();
    entry.failedAtMaxSeqId = localMaxSeqId_;
    entry.uploadProgress = 0.0;
    entry.time = time;
    merge({entry});
    rebuild();
    PendingMessageOptions options;
    options.senderId = myUserIdText();
    // No payload: the outbox replay after a re-authentication sends payloads,
    // and until the upload is done there is no command to send, only a local
    // path the server must never see.
    auto save = ImApi::fromHooks().store.savePendingMessage(id, *conversationId_, text, contentType, QString(), options);
    try {
        co_await std::move(save);
    } catch (...) {
        ImLogger::instance().error(kMediaCategory, QStringLiteral("pending save failed"),
                                   {{"tempId", id}, {"error", describeException(std::current_exception())}});
    }
}

void ChatMessageController::setEntryText(const QString& clientMessageId, const QVariantMap& content, bool final) {
    if (disposed_) {
        return;
    }
    const int at = indexOfClientMessageId(clientMessageId);
    if (at < 0) {
        return;
    }
    ChatMessage& m = messages_[at];
    const QString text = mediaJsonText(content);
    m.text = text;
    if (final) {
        m.extra.insert(QStringLiteral("content"), text);
    }
    rebuild();
}

void ChatMessageController::updateUploadProgress(const QString& clientMessageId, double fraction) {
    if (disposed_) {
        return;
    }
    const qint64 now = Clock::instance().monotonicMs();
    const auto last = progressTimes_.constFind(clientMessageId);
    if (fraction < 1.0 && last != progressTimes_.constEnd() && now - *last < kProgressSpacingMs) {
        return;
    }
    progressTimes_.insert(clientMessageId, now);
    const int at = indexOfClientMessageId(clientMessageId);
    if (at < 0) {
        return;
    }
    messages_[at].uploadProgress = fraction;
    rebuild();
}

void ChatMessageController::clearUploadProgress(const QString& clientMessageId) {
    if (disposed_) {
        return;
    }
    const int at = indexOfClientMessageId(clientMessageId);
    if (at < 0) {
        return;
    }
    messages_[at].uploadProgress.reset();
    rebuild();
}

void ChatMessageController::markUploadFailed(const QString& clientMessageId) {
    failOutboxRow(clientMessageId);
    if (disposed_) {
        return;
    }
    const int at = indexOfClientMessageId(clientMessageId);
    if (at < 0) {
        return;
    }
    messages_[at].uploadProgress.reset();
    markFailedAt(at);
    resortMessages();
    rebuild();
}

void ChatMessageController::forgetUpload(const QString& clientMessageId) {
    uploadTokens_.erase(clientMessageId);
    progressTimes_.remove(clientMessageId);
}

QCoro::Task<void> ChatMessageController::sendMediaFile(PickedMedia picked, QString source) {
    QPointer<ChatMessageController> self(this);
    const bool isVideo = isVideoFile(picked);
    const qint64 size = QFileInfo(picked.path).size();
    const QString ext = fileExtensionOf(picked.path);
    consoleLog(QStringLiteral("[MEDIA INPUT] source=%1 path=%2 mime=%3 isVideo=%4 size=%5")
                   .arg(source, picked.path, picked.mimeType.value_or(QStringLiteral("null")),
                        isVideo ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(size));
    ImLogger& log = ImLogger::instance();
    const QVariantMap refusal{{"ext", ext}, {"sizeBytes", size}, {"source", source}};
    if (!isVideo && isHeicFile(picked.path)) {
        QVariantMap f = refusal;
        f.insert(QStringLiteral("reason"), QStringLiteral("heic_heif_windows"));
        log.warn(kMediaCategory, QStringLiteral("image rejected"), f);
        toast(heicPasteRefusalText(), QStringLiteral("info"));
        co_return;
    }
    if (isVideo && size > kMaxVideoBytes) {
        QVariantMap f = refusal;
        f.insert(QStringLiteral("reason"), QStringLiteral("oversize_video"));
        log.warn(kMediaCategory, QStringLiteral("image rejected"), f);
        toast(QStringLiteral("视频大小 ") + mib(size) + QStringLiteral("MB 超过限制（最大500MB），请压缩后重新发送"),
              QStringLiteral("error"));
        co_return;
    }
    if (!isVideo && size > kMaxPictureBytes) {
        QVariantMap f = refusal;
        f.insert(QStringLiteral("reason"), QStringLiteral("oversize"));
        log.warn(kMediaCategory, QStringLiteral("image rejected"), f);
        toast(QStringLiteral("图片大小 ") + mib(size) + QStringLiteral("MB 超过限制（最大100MB），请压缩后重新发送"),
              QStringLiteral("error"));
        co_return;
    }
    const QString id = generateUuidV4();
    if (!conversationId_ || disposed_) {
        co_return;
    }
    ChatMediaHooks hooks = ChatMediaHooks::current();
    double width = 0;
    double height = 0;
    std::optional<QString> thumbnailPath;
    std::optional<QByteArray> thumbnailBytes;
    if (isVideo) {
        width = 720;
        height = 1280;
        auto inserting = insertPendingMedia(id, {{"url", picked.path}, {"width", 720}, {"height", 1280}}, 3,
                                            QStringLiteral("处理中..."));
        co_await std::move(inserting);
        if (!self) {
            co_return;
        }
        const QString folder = hooks.temporaryFolder ? hooks.temporaryFolder() : QString();
        const QString target = folder + QLatin1Char('/') + QString::number(Clock::instance().nowMs()) +
                               QStringLiteral("_thumb.jpg");
        try {
            if (hooks.createVideoThumbnail && !folder.isEmpty()) {
                auto making = hooks.createVideoThumbnail(picked.path, target);
                thumbnailPath = co_await std::move(making);
            }
            if (thumbnailPath && !QFileInfo::exists(*thumbnailPath)) {
                thumbnailPath.reset();
            }
            if (!thumbnailPath) {
                consoleLog(QStringLiteral("[MEDIA] [%1] Native thumbnail not available").arg(id));
                log.warn(kMediaCategory, QStringLiteral("thumb gen failed"),
                         {{"stage", "desktop_video_thumb"}, {"reason", "not_available"}});
            }
        } catch (...) {
            thumbnailPath.reset();
            const QString error = describeException(std::current_exception());
            consoleLog(QStringLiteral("[MEDIA] [%1] Desktop thumbnail generation failed: %2").arg(id, error));
            log.warn(kMediaCategory, QStringLiteral("thumb gen failed"),
                     {{"stage", "desktop_video_thumb"}, {"error", error}});
        }
        if (!self) {
            co_return;
        }
        double w = 0;
        double h = 0;
        if (thumbnailPath && hooks.getImageDimensions) {
            try {
                auto measuring = hooks.getImageDimensions(*thumbnailPath);
                const std::pair<double, double> size2 = co_await std::move(measuring);
                if (size2.first > 0 && size2.second > 0) {
                    w = size2.first;
                    h = size2.second;
                }
            } catch (...) {
                consoleLog(QStringLiteral("[MEDIA DEBUG] [%1] decode thumbnail dimensions failed: %2")
                               .arg(id, describeException(std::current_exception())));
            }
        }
        if (!self) {
            co_return;
        }
        if (w <= 0 || h <= 0) {
            consoleLog(QStringLiteral("[MEDIA] [%1] using fallback dims 720x1280").arg(id));
            w = 720;
            h = 1280;
        }
        width = w;
        height = h;
        const auto localVideo = [&] {
            QVariantMap local{{"url", picked.path}, {"width", width}, {"height", height}};
            if (thumbnailPath) {
                local.insert(QStringLiteral("thumbnail"), *thumbnailPath);
            }
            return local;
        };
        setEntryText(id, localVideo(), false);
        if (!disposed_) {
            const int at = indexOfClientMessageId(id);
            if (at >= 0) {
                messages_[at].time = QStringLiteral("上传中...");
                rebuild();
            }
        }
        if (hooks.probeVideoDimensions) {
            try {
                auto probe = withTimeout(hooks.probeVideoDimensions(picked.path), kProbeBoundMs);
                const std::optional<VideoDimensions> probed = co_await std::move(probe);
                if (!probed) {
                    consoleLog(QStringLiteral("[MEDIA] [%1] SDK video dimension probe timed out, keeping "
                                              "thumbnail-derived dims")
                                   .arg(id));
                } else if (probed->width > 0 && probed->height > 0) {
                    width = probed->width;
                    height = probed->height;
                    if (self) {
                        setEntryText(id, localVideo(), false);
                    }
                }
            } catch (...) {
                consoleLog(QStringLiteral("[MEDIA] [%1] SDK video dimension probe failed: %2")
                               .arg(id, describeException(std::current_exception())));
            }
        }
        if (!self) {
            co_return;
        }
        thumbnailBytes = readThumbnailBytes(thumbnailPath);
    } else {
        consoleLog(QStringLiteral("[MEDIA INPUT] source=%1 decode-image start path=%2").arg(source, picked.path));
        ProcessedImage processed;
        QString error = QStringLiteral("invalid dimensions");
        try {
            if (hooks.processImage) {
                auto processing = hooks.processImage(picked.path);
                processed = co_await std::move(processing);
            }
        } catch (...) {
            error = describeException(std::current_exception());
            processed = ProcessedImage{};
        }
        if (!self) {
            co_return;
        }
        if (processed.width <= 0 || processed.height <= 0) {
            consoleLog(QStringLiteral("[MEDIA INPUT] source=%1 decode-image failed path=%2 error=%3")
                           .arg(source, picked.path, error));
            log.error(kMediaCategory, QStringLiteral("image decode failed"),
                      {{"ext", ext},
                       {"mime", mediaContentMimeType(picked.path, false).value_or(QString())},
                       {"sizeBytes", size},
                       {"source", source},
                       {"error", error}});
            toast(imageDecodeErrorText(ext), QStringLiteral("error"));
            co_return;
        }
        width = processed.width;
        height = processed.height;
        if (disposed_) {
            co_return;
        }
        auto inserting = insertPendingMedia(id, {{"url", picked.path}, {"width", width}, {"height", height}}, 1,
                                            QStringLiteral("上传中..."));
        co_await std::move(inserting);
        if (!self) {
            co_return;
        }
        thumbnailBytes = processed.thumbnailJpeg;
        if (!thumbnailBytes && hooks.generateImageThumbnail) {
            auto generating = hooks.generateImageThumbnail(picked.path);
            thumbnailBytes = co_await std::move(generating);
            if (!self) {
                co_return;
            }
        }
    }
    auto sending = uploadAndSend(id, picked, source, isVideo, width, height, thumbnailBytes);
    co_await std::move(sending);
}

QCoro::Task<void> ChatMessageController::uploadAndSend(QString id, PickedMedia picked, QString source, bool isVideo,
                                                       double width, double height,
                                                       std::optional<QByteArray> thumbnailBytes) {
    QPointer<ChatMessageController> self(this);
    const QString conversation = *conversationId_;
    const QString me = myUserIdText();
    const int contentType = isVideo ? MessageContentType::video : MessageContentType::picture;
    const QString category = isVideo ? QStringLiteral("videos") : QStringLiteral("images");
    ImLogger& log = ImLogger::instance();
    consoleLog(QStringLiteral("[MEDIA] [%1] START type=%2 size=%3x%4 path=%5 isDisposed=%6")
                   .arg(id, isVideo ? QStringLiteral("video") : QStringLiteral("image"))
                   .arg(std::llround(width))
                   .arg(std::llround(height))
                   .arg(picked.path, disposed_ ? QStringLiteral("true") : QStringLiteral("false")));
    log.info(kMediaCategory, QStringLiteral("send begin"),
             {{"isVideo", isVideo}, {"ext", fileExtensionOf(picked.path)}, {"sizeBytes", picked.size},
              {"width", width}, {"height", height}, {"source", source}});
    auto token = std::make_shared<UploadCancelToken>();
    uploadTokens_[id] = token;
    const std::optional<QString> mime = mediaContentMimeType(picked.path, isVideo);
    ChatMediaHooks hooks = ChatMediaHooks::current();
    MediaUploadResult result;
    result.message = QStringLiteral("上传不可用");
    if (hooks.upload) {
        UploadProgressFn progress = [self, id](double f) {
            if (self) {
                self->updateUploadProgress(id, f);
            }
        };
        auto uploading = hooks.upload(token, category, picked.path, progress, thumbnailBytes);
        result = co_await std::move(uploading);
    }
    const bool disposed = !self || self->disposed_;
    consoleLog(QStringLiteral("[MEDIA] [%1] uploadResult success=%2 url=%3 isDisposed=%4")
                   .arg(id, result.success ? QStringLiteral("true") : QStringLiteral("false"),
                        result.url.value_or(QStringLiteral("null")),
                        disposed ? QStringLiteral("true") : QStringLiteral("false")));
    if (!result.success || !result.url) {
        consoleLog(QStringLiteral("[MEDIA] [%1] ❌ UPLOAD_FAILED — error=%2").arg(id, result.message.value_or(QString())));
        log.error(kMediaCategory, QStringLiteral("upload failed"),
                  {{"category", category}, {"isVideo", isVideo}, {"error", result.message.value_or(QString())}});
        if (!self) {
            failOutboxRow(id);
            co_return;
        }
        self->toast(uploadErrorText(result.message.value_or(QStringLiteral("上传失败"))), QStringLiteral("error"));
        self->markUploadFailed(id);
        self->forgetUpload(id);
        co_return;
    }
    const QString content = orderedMediaContent(*result.url, width, height, fileExtensionOf(picked.path).toLower(),
                                                result.thumbnailUrl, mime);
    consoleLog(QStringLiteral("[MEDIA] [%1] WS sendChatMessage convId=%2 contentType=%3 isDisposed=%4")
                   .arg(id, conversation)
                   .arg(contentType)
                   .arg(disposed ? QStringLiteral("true") : QStringLiteral("false")));
    if (self && !self->disposed_) {
        self->setEntryText(id, QJsonDocument::fromJson(content.toUtf8()).object().toVariantMap(), true);
        // The text as sent, keys in their order (the map above reorders them).
        const int at = self->indexOfClientMessageId(id);
        if (at >= 0) {
            ChatMessage& m = self->messages_[at];
            m.text = content;
            m.extra.insert(QStringLiteral("content"), content);
        }
    }
    ChatSendOptions options;
    options.contentType = contentType;
    options.clientMessageId = id;
    options.senderId = me;
    ImApi::fromHooks().transport.sendChatMessage(conversation, content, options);
    if (self) {
        self->clearUploadProgress(id);
        self->forgetUpload(id);
    }
    consoleLog(QStringLiteral("[MEDIA] [%1] ✅ DONE — WS send queued, timeout started=%2")
                   .arg(id, self && !self->disposed_ ? QStringLiteral("true") : QStringLiteral("false")));
    log.info(kMediaCategory, QStringLiteral("send done"),
             {{"isVideo", isVideo}, {"objectKey", result.objectKey.value_or(QString())}});
}

QCoro::Task<void> ChatMessageController::sendFileAt(QString path) {
    QPointer<ChatMessageController> self(this);
    const QFileInfo info(path);
    if (!info.exists()) {
        co_return;
    }
    const qint64 size = info.size();
    if (size > MAX_FILE_SEND_BYTES) {
        toast(QStringLiteral("文件大小不能超过 20GB"), QStringLiteral("info"));
        co_return;
    }
    const QString name = baseNameOf(path);
    const QString id = generateUuidV4();
    if (!conversationId_ || disposed_) {
        co_return;
    }
    const QString conversation = *conversationId_;
    const QString me = myUserIdText();
    ImLogger::instance().info(kMediaCategory, QStringLiteral("file send enter"),
                              {{"tempId", id}, {"convId", conversation}, {"sourcePath", path},
                               {"fileName", name}, {"size", size}});
    auto inserting = insertPendingMedia(id, {{"url", path}, {"name", name}, {"size", size}}, 4,
                                        QStringLiteral("上传中..."));
    co_await std::move(inserting);
    if (!self) {
        co_return;
    }
    auto token = std::make_shared<UploadCancelToken>();
    uploadTokens_[id] = token;
    ChatMediaHooks hooks = ChatMediaHooks::current();
    MediaUploadResult result;
    if (hooks.upload && !disposed_) {
        UploadProgressFn progress = [self, id](double f) {
            if (self) {
                self->updateUploadProgress(id, f);
            }
        };
        auto uploading = hooks.upload(token, QStringLiteral("files"), path, progress, std::nullopt);
        result = co_await std::move(uploading);
    } else {
        result.message = QStringLiteral("上传已取消");
    }
    if (!result.success || !result.url) {
        consoleLog(QStringLiteral("[FILE DEBUG] [%1] EXCEPTION — %2")
                       .arg(id, result.message.value_or(QStringLiteral("上传文件失败"))));
        if (!self) {
            failOutboxRow(id);
            co_return;
        }
        self->markUploadFailed(id);
        self->toast(QStringLiteral("上传文件失败"), QStringLiteral("info"));
        self->forgetUpload(id);
        co_return;
    }
    const QString content = orderedFileContent(*result.url, name, size);
    sendUploadedContent(self, id, conversation, content, MessageContentType::file, me);
}

void ChatMessageController::sendUploadedContent(QPointer<ChatMessageController> self, const QString& id,
                                                const QString& conversation, const QString& content,
                                                int contentType, const QString& me) {
    if (self && !self->disposed_) {
        const int at = self->indexOfClientMessageId(id);
        if (at >= 0) {
            ChatMessage& m = self->messages_[at];
            m.text = content;
            m.extra.insert(QStringLiteral("content"), content);
            self->rebuild();
        }
    }
    ChatSendOptions options;
    options.contentType = contentType;
    options.clientMessageId = id;
    options.senderId = me;
    ImApi::fromHooks().transport.sendChatMessage(conversation, content, options);
    if (self) {
        self->clearUploadProgress(id);
        self->forgetUpload(id);
    }
}

}  // namespace qv
