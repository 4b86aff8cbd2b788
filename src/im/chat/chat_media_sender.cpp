// The media, file and voice roads of the chat page: checks, the pending
// entry with its local content, the upload with progress, the final content
// and the hand-off to the connection.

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
#include "im/chat/chat_media_sender.h"
#include "im/chat/chat_send_context.h"
#include "im/content/content_types.h"

namespace qv {
namespace {

// Turns a local picture, video, file or voice recording into a chat message under one generated
// id, which also keys the list entry, the outbox row, the cancel token and the progress times. The
// public roads check the chat, insert a pending entry that points at the local path, then fill an
// OutgoingUpload whose callbacks build the final content or report a failure. uploadThenSend is
// where these roads meet: it uploads, rewrites the entry and passes the message to the transport.
// The methods are coroutines that can outlive the sender, so what they need after a suspension is
// copied into locals first, and the sender's own state is reached through a QPointer check.
const QString kMediaCategory = QStringLiteral("IM_MEDIA");
// 100 × 1024 × 1024, the 100MB named in the refusal toast. The check uses >, so a picture of
// exactly this size still passes.
constexpr qint64 kMaxPictureBytes = 104'857'600;
// 500 × 1024 × 1024, the 500MB named in the video toast, and likewise a size that still passes.
constexpr qint64 kMaxVideoBytes = 524'288'000;
constexpr qint64 kProgressSpacingMs = 100;
// The longest a video send waits for the dimension probe. After that the upload goes ahead with
// the size taken from the thumbnail.
constexpr qint64 kProbeBoundMs = 5'000;

// QJsonObject keeps its keys sorted, so url, width, height come out as height, url, width. That
// does for the local content of an entry; contents for the server, where key order matters, are
// put together by the ordered...Content functions instead.
QString mediaJsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// A text as a JSON string literal, quotes and escapes included.
QString quoted(const QString& text) {
    // A QJsonDocument holds an array or an object, not a bare string, so the text travels in a
    // one-element array and the brackets are cut off again: say "hi" becomes ["say \"hi\""], then
    // "say \"hi\"" with its quotes kept.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

// Written as text because a QJsonObject would sort the keys. Width and height are rounded to whole
// numbers, so 719.6 is sent as 720.
QString orderedMediaContent(const QString& url, double width, double height, const QString& ext,
                            const std::optional<QString>& thumbnailUrl, const std::optional<QString>& mime) {
    QString out = QStringLiteral("{\"url\":%1,\"width\":%2,\"height\":%3,\"ext\":%4")
                      .arg(quoted(url))
                      .arg(static_cast<qint64>(std::llround(width)))
                      .arg(static_cast<qint64>(std::llround(height)))
                      .arg(quoted(ext));
    // A missing thumbnail or mime leaves its key out altogether rather than sending null or an
    // empty text.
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

// Cuts at both kinds of separator, so mixed paths work too: C:\docs/a\b.txt gives a\b.txt after
// the first cut and b.txt after the second. A path without separators comes back whole.
QString baseNameOf(const QString& path) { return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1); }

// Divides by 1024 twice and keeps one decimal: 157286400 bytes read "150.0". The unit matches the
// limits above, which are multiples of 1024 × 1024.
QString mib(qint64 bytes) { return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 1); }

// {"url", "duration"} in that order, as the server stores it.
QString orderedVoiceContent(const QString& url, int seconds) {
    return QStringLiteral("{\"url\":%1,\"duration\":%2}").arg(quoted(url)).arg(seconds);
}

}  // namespace

// chat is held by reference and has to outlive this object, unlike the shared services. A
// coroutine that resumes must therefore find its QPointer still set before it touches chat_.
ChatMediaSender::ChatMediaSender(ChatSendContext& chat, std::shared_ptr<MediaUploader> uploader,
                                 std::shared_ptr<MediaProcessor> processor, std::shared_ptr<LocalMediaFiles> files,
                                 std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                                 QObject* parent)
    : QObject(parent),
      chat_(chat),
      uploader_(std::move(uploader)),
      processor_(std::move(processor)),
      files_(std::move(files)),
      transport_(std::move(transport)),
      messages_(std::move(messages)) {}

// The caller must have checked that there is a target conversation, since it is dereferenced here
// without a test. The entry is added before the save is awaited, so the list does not wait for the
// store. Nothing after the await uses a member, which is why this coroutine needs no QPointer of
// its own; its callers check theirs when it returns.
QCoro::Task<void> ChatMediaSender::insertPendingMedia(QString id, QVariantMap content, int contentType, QString time) {
    const QString text = mediaJsonText(content);
    ChatMessage entry;
    entry.id = id;
    entry.clientMessageId = id;
    entry.text = text;
    entry.contentType = contentType;
    entry.senderId = chat_.senderUserId();
    entry.isMe = true;
    entry.seqId = PENDING_SEQ_ID;
    entry.createdAt = Clock::instance().nowMs();
    // Gives the entry a progress value before the uploader reports one. Success and failure both
    // reset it, so a finished upload leaves no value behind.
    entry.uploadProgress = 0.0;
    entry.time = time;
    chat_.addPendingEntry(entry);
    PendingMessageOptions options;
    options.senderId = chat_.senderUserId();
    // No payload: the outbox replay after a re-authentication sends payloads,
    // and until the upload is done there is no command to send, only a local
    // path the server must never see.
    auto save = messages_->savePendingMessage(id, *chat_.targetConversationId(), text, contentType, QString(), options);
    try {
        co_await std::move(save);
    } catch (...) {
        // A failed save is logged and goes no further: the caller carries on with the upload, and
        // the message can still be sent without its outbox row.
        ImLogger::instance().error(kMediaCategory, QStringLiteral("pending save failed"),
                                   {{"tempId", id}, {"error", describeException(std::current_exception())}});
    }
}

void ChatMediaSender::setEntryText(const QString& clientMessageId, const QVariantMap& content, bool final) {
    const QString text = mediaJsonText(content);
    chat_.updateOutgoingEntry(clientMessageId, [&](ChatMessage& m) {
        m.text = text;
        if (final) {
            m.extra.insert(QStringLiteral("content"), text);
        }
    });
}

void ChatMediaSender::updateUploadProgress(const QString& clientMessageId, double fraction) {
    // Reports can still arrive after the page closed, while this object lives. They are dropped
    // before they leave a time in progressTimes_, which cancelUploads has cleared.
    if (!chat_.isOpen()) {
        return;
    }
    // The monotonic clock keeps the spacing right when the system time is changed during an
    // upload.
    const qint64 now = Clock::instance().monotonicMs();
    const auto last = progressTimes_.constFind(clientMessageId);
    // The spacing is kept per message and counts from the last report that was let through,
    // because a dropped one does not store its time. Reports at 0, 40, 100 and 130 ms update the
    // entry at 0 and 100. A first report finds no stored time and passes.
    if (fraction < 1.0 && last != progressTimes_.constEnd() && now - *last < kProgressSpacingMs) {
        return;
    }
    progressTimes_.insert(clientMessageId, now);
    chat_.updateOutgoingEntry(clientMessageId, [&](ChatMessage& m) { m.uploadProgress = fraction; });
}

void ChatMediaSender::clearUploadProgress(const QString& clientMessageId) {
    chat_.updateOutgoingEntry(clientMessageId, [](ChatMessage& m) { m.uploadProgress.reset(); });
}

void ChatMediaSender::markUploadFailed(const QString& clientMessageId) {
    settleOutboxRow(*messages_, clientMessageId, false);
    chat_.updateOutgoingEntry(
        clientMessageId,
        [this](ChatMessage& m) {
            m.uploadProgress.reset();
            chat_.markFailed(m);
        },
        true);
}

// Static, so it can run when no sender is left. The store comes in as a reference that the caller
// must keep alive; uploadThenSend does so with its own shared pointer.
void ChatMediaSender::failUploadOf(QPointer<ChatMediaSender> self, MessageStore& messages,
                                   const QString& clientMessageId, const std::optional<UploadFailureToast>& toast) {
    if (!self) {
        settleOutboxRow(messages, clientMessageId, false);
        return;
    }
    self->failUpload(clientMessageId, toast);
}

void ChatMediaSender::failUpload(const QString& clientMessageId, const std::optional<UploadFailureToast>& toast) {
    markUploadFailed(clientMessageId);
    if (toast) {
        chat_.showToast(toast->text, toast->type);
    }
    // Comes after the entry is marked, so the upload stops counting in runningUploads once its
    // failure is recorded. After cancelUploads the maps are already empty and this does nothing.
    forgetUpload(clientMessageId);
}

void ChatMediaSender::cancelUploads() {
    std::map<QString, UploadCancelTokenPtr> uploads;
    // The tokens move to a local map before the first cancel. Should a cancel resume its upload at
    // once, forgetUpload erases from uploadTokens_, and that must not invalidate the iterator of
    // the loop below.
    uploads.swap(uploadTokens_);
    progressTimes_.clear();
    for (auto& [id, token] : uploads) {
        // Reaches just the uploads that registered a token. Those sent through the upload service
        // have none and run on to their own result.
        token->cancel();
    }
}

// The sender may be destroyed while the upload is awaited, so the transport, the store, the
// uploader and the id are copied to locals beforehand. Past the await, members are used only
// behind a check of self, while settling the outbox row and sending the message go through the
// copies.
QCoro::Task<MediaUploadResult> ChatMediaSender::uploadThenSend(OutgoingUpload upload) {
    QPointer<ChatMediaSender> self(this);
    const std::shared_ptr<ChatTransport> transport = transport_;
    const std::shared_ptr<MessageStore> messages = messages_;
    const QString id = upload.clientMessageId;
    const std::shared_ptr<MediaUploader> uploader = uploader_;
    // The uploader may still call this after the sender is gone, so it holds the QPointer and the
    // id instead of a bare this.
    UploadProgressFn progress = [self, id](double f) {
        if (self) {
            self->updateUploadProgress(id, f);
        }
    };
    MediaUploadResult result;
    if (!chat_.isOpen()) {
        // The result keeps its empty url, so it takes the same failure path below as an upload
        // that ran and failed, and the outbox row is settled there.
        result.message = QStringLiteral("上传已取消");
    } else if (upload.viaUploadService) {
        auto uploading = uploader->uploadFile(upload.category, upload.path, progress);
        result = co_await std::move(uploading);
    } else {
        auto token = std::make_shared<UploadCancelToken>();
        // Stored before the upload starts, so that cancelUploads can reach it from the first
        // moment. It also makes runningUploads count this upload; the branch above stores no token
        // and is not counted.
        uploadTokens_[id] = token;
        auto uploading = uploader->upload(token, upload.category, upload.path, progress, upload.thumbnail);
        result = co_await std::move(uploading);
    }
    // Success without a url counts as a failure too. The content callbacks dereference result.url
    // without a test and rely on this check.
    if (!result.success || !result.url) {
        failUploadOf(self, *messages, id, upload.failed ? upload.failed(result) : std::nullopt);
        co_return result;
    }
    // Called once per successful upload and also when the sender is gone, so a content callback
    // must not use the sender. Its text goes unchanged to both the entry and the transport.
    const QString content = upload.content(result);
    if (self) {
        self->chat_.updateOutgoingEntry(id, [&](ChatMessage& m) {
            m.text = content;
            m.extra.insert(QStringLiteral("content"), content);
            m.contentType = upload.contentType;
            m.uploadProgress.reset();
        });
    }
    ChatSendOptions options;
    options.contentType = upload.contentType;
    options.clientMessageId = id;
    options.senderId = upload.senderId;
    // Not tied to self: a file that finished uploading is still sent after the chat is gone. The
    // conversation and the sender id come from the upload, where they were stored before it began,
    // so no closed chat has to be asked.
    transport->sendChatMessage(upload.conversationId, content, options);
    if (self) {
        self->forgetUpload(id);
    }
    co_return result;
}

// Erasing an id that is not there does nothing in either map, so this is fine for uploads without
// a token and for those that cancelUploads has already cleared.
void ChatMediaSender::forgetUpload(const QString& clientMessageId) {
    uploadTokens_.erase(clientMessageId);
    progressTimes_.remove(clientMessageId);
}

bool ChatMediaSender::refusesMedia(const PickedMedia& picked, bool isVideo, qint64 size, const QString& source) {
    const QString ext = fileExtensionOf(picked.path);
    const QVariantMap refusal{{"ext", ext}, {"sizeBytes", size}, {"source", source}};
    // Returns true so that a check can log, show its toast and refuse in one return statement. The
    // log line reads "image rejected" for videos as well; the reason field tells the cases apart.
    const auto refuse = [&](const char* reason, const QString& text, const QString& level) {
        QVariantMap f = refusal;
        f.insert(QStringLiteral("reason"), QString::fromLatin1(reason));
        ImLogger::instance().warn(kMediaCategory, QStringLiteral("image rejected"), f);
        chat_.showToast(text, level);
        return true;
    };
    // Tested before the size, so a HEIC picture over 100MB is told about its format, not its size.
    // Videos skip this check.
    if (!isVideo && isHeicFile(picked.path)) {
        return refuse("heic_heif_windows", heicPasteRefusalText(), QStringLiteral("info"));
    }
    if (isVideo && size > kMaxVideoBytes) {
        return refuse(
            "oversize_video",
            QStringLiteral("视频大小 ") + mib(size) + QStringLiteral("MB 超过限制（最大500MB），请压缩后重新发送"),
            QStringLiteral("error"));
    }
    if (!isVideo && size > kMaxPictureBytes) {
        return refuse(
            "oversize",
            QStringLiteral("图片大小 ") + mib(size) + QStringLiteral("MB 超过限制（最大100MB），请压缩后重新发送"),
            QStringLiteral("error"));
    }
    return false;
}

// The parameters are taken by value because the coroutine uses them after it has suspended, when a
// caller's own variables may be gone.
QCoro::Task<void> ChatMediaSender::sendMediaFile(PickedMedia picked, QString source) {
    QPointer<ChatMediaSender> self(this);
    const bool isVideo = isVideoFile(picked);
    const qint64 size = QFileInfo(picked.path).size();
    consoleLog(QStringLiteral("[MEDIA INPUT] source=%1 path=%2 mime=%3 isVideo=%4 size=%5")
                   .arg(source, picked.path, picked.mimeType.value_or(QStringLiteral("null")),
                        isVideo ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(size));
    // Runs before an entry or an outbox row exists, so a refused file leaves nothing in the list
    // to clean up.
    if (refusesMedia(picked, isVideo, size, source)) {
        co_return;
    }
    const QString id = generateUuidV4();
    if (!chat_.targetConversationId() || !chat_.isOpen()) {
        co_return;
    }
    std::optional<PreparedMedia> prepared;
    if (isVideo) {
        auto preparing = prepareVideo(id, picked);
        prepared = co_await std::move(preparing);
    } else {
        auto preparing = prepareImage(id, picked, source, size);
        prepared = co_await std::move(preparing);
    }
    // An empty result needs no failure handling here. prepareVideo gives it when the sender is
    // gone; prepareImage also gives it for a chat that closed during decoding, or for a picture
    // that could not be decoded, whose toast is already shown and which never got an entry.
    if (!self || !prepared) {
        co_return;
    }
    auto sending = uploadAndSend(id, picked, source, isVideo, prepared->width, prepared->height,
                                 std::move(prepared->thumbnailBytes));
    co_await std::move(sending);
}

// A missing thumbnail does not stop the send: an absent folder, an absent file and an exception
// all end as an empty result, and thumbnailDimensions then supplies a default size.
QCoro::Task<std::optional<QString>> ChatMediaSender::makeVideoThumbnail(QString id, QString videoPath) {
    const std::shared_ptr<MediaProcessor> processor = processor_;
    ImLogger& log = ImLogger::instance();
    const QString folder = files_->temporaryFolder();
    const QString target =
        folder + QLatin1Char('/') + QString::number(Clock::instance().nowMs()) + QStringLiteral("_thumb.jpg");
    std::optional<QString> thumbnailPath;
    try {
        // Without a temporary folder the target would be a file directly under the root, such as
        // /1700000000000_thumb.jpg, so the processor is not asked at all.
        if (!folder.isEmpty()) {
            auto making = processor->createVideoThumbnail(videoPath, target);
            thumbnailPath = co_await std::move(making);
        }
        // A path is passed on only if the file is really on disk, since the entry refers to it and
        // later steps measure and read it.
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
    co_return thumbnailPath;
}

QCoro::Task<std::pair<double, double>> ChatMediaSender::thumbnailDimensions(QString id,
                                                                            std::optional<QString> thumbnail) {
    const std::shared_ptr<MediaProcessor> processor = processor_;
    double w = 0;
    double h = 0;
    if (thumbnail) {
        try {
            auto measuring = processor->getImageDimensions(*thumbnail);
            const std::pair<double, double> size = co_await std::move(measuring);
            // Width and height are taken as a pair or not at all. A reading of 0 x 480 leaves both
            // at 0, so the fallback below replaces the two together and no mixed shape such as 720
            // x 480 can arise.
            if (size.first > 0 && size.second > 0) {
                w = size.first;
                h = size.second;
            }
        } catch (...) {
            consoleLog(QStringLiteral("[MEDIA DEBUG] [%1] decode thumbnail dimensions failed: %2")
                           .arg(id, describeException(std::current_exception())));
        }
    }
    if (w <= 0 || h <= 0) {
        consoleLog(QStringLiteral("[MEDIA] [%1] using fallback dims 720x1280").arg(id));
        w = 720;
        h = 1280;
    }
    co_return std::pair<double, double>{w, h};
}

// The size improves in steps: 720x1280 when the entry appears, then the thumbnail's size, then the
// probed one. With a 360x640 thumbnail and a probe of 1080x1920, the message carries 1080x1920; if
// the probe fails or times out, it carries 360x640.
QCoro::Task<std::optional<ChatMediaSender::PreparedMedia>> ChatMediaSender::prepareVideo(QString id,
                                                                                         PickedMedia picked) {
    QPointer<ChatMediaSender> self(this);
    const std::shared_ptr<MediaProcessor> processor = processor_;
    // Inserted before the slow work, so the video shows in the list while its thumbnail is made.
    // The size is a placeholder that setEntryText replaces below.
    auto inserting = insertPendingMedia(id, {{"url", picked.path}, {"width", 720}, {"height", 1280}},
                                        MessageContentType::video, QStringLiteral("处理中..."));
    co_await std::move(inserting);
    if (!self) {
        co_return std::nullopt;
    }
    auto making = makeVideoThumbnail(id, picked.path);
    const std::optional<QString> thumbnailPath = co_await std::move(making);
    if (!self) {
        co_return std::nullopt;
    }
    auto measuring = thumbnailDimensions(id, thumbnailPath);
    const auto [w, h] = co_await std::move(measuring);
    if (!self) {
        co_return std::nullopt;
    }
    PreparedMedia prepared{w, h, std::nullopt};
    // Reads prepared by reference when called, so the second call after the probe picks up the new
    // size without being handed it.
    const auto localVideo = [&] {
        QVariantMap local{{"url", picked.path}, {"width", prepared.width}, {"height", prepared.height}};
        if (thumbnailPath) {
            local.insert(QStringLiteral("thumbnail"), *thumbnailPath);
        }
        return local;
    };
    setEntryText(id, localVideo(), false);
    chat_.updateOutgoingEntry(id, [](ChatMessage& m) { m.time = QStringLiteral("上传中..."); });
    try {
        // An empty result means the time ran out, whereas an error in the probe arrives as an
        // exception. Both keep the thumbnail's size, and so does a probe that answers a width or
        // height of 0.
        auto probe = withTimeout(processor->probeVideoDimensions(picked.path), kProbeBoundMs);
        const std::optional<VideoDimensions> probed = co_await std::move(probe);
        if (!probed) {
            consoleLog(QStringLiteral("[MEDIA] [%1] SDK video dimension probe timed out, keeping "
                                      "thumbnail-derived dims")
                           .arg(id));
        } else if (probed->width > 0 && probed->height > 0) {
            prepared.width = probed->width;
            prepared.height = probed->height;
            // prepared lives in this coroutine and can be changed regardless, but setEntryText
            // goes through chat_, so the sender must still be there.
            if (self) {
                setEntryText(id, localVideo(), false);
            }
        }
    } catch (...) {
        consoleLog(QStringLiteral("[MEDIA] [%1] SDK video dimension probe failed: %2")
                       .arg(id, describeException(std::current_exception())));
    }
    if (!self) {
        co_return std::nullopt;
    }
    prepared.thumbnailBytes = readThumbnailBytes(thumbnailPath);
    co_return prepared;
}

// Works in the opposite order to prepareVideo: the picture is decoded first and gets its entry
// afterwards. The entry thus starts with the real size, and a picture that cannot be decoded ends
// in a toast without appearing in the list.
QCoro::Task<std::optional<ChatMediaSender::PreparedMedia>> ChatMediaSender::prepareImage(QString id, PickedMedia picked,
                                                                                         QString source, qint64 size) {
    QPointer<ChatMediaSender> self(this);
    const std::shared_ptr<MediaProcessor> processor = processor_;
    const QString ext = fileExtensionOf(picked.path);
    consoleLog(QStringLiteral("[MEDIA INPUT] source=%1 decode-image start path=%2").arg(source, picked.path));
    ProcessedImage processed;
    // Stands when processImage returns normally but with a width or height of 0 or less. An
    // exception replaces it with its own text, and both cases end in the same check below.
    QString error = QStringLiteral("invalid dimensions");
    try {
        auto processing = processor->processImage(picked.path);
        processed = co_await std::move(processing);
    } catch (...) {
        error = describeException(std::current_exception());
        processed = ProcessedImage{};
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (processed.width <= 0 || processed.height <= 0) {
        consoleLog(QStringLiteral("[MEDIA INPUT] source=%1 decode-image failed path=%2 error=%3")
                       .arg(source, picked.path, error));
        ImLogger::instance().error(kMediaCategory, QStringLiteral("image decode failed"),
                                   {{"ext", ext},
                                    {"mime", mediaContentMimeType(picked.path, false).value_or(QString())},
                                    {"sizeBytes", size},
                                    {"source", source},
                                    {"error", error}});
        chat_.showToast(imageDecodeErrorText(ext), QStringLiteral("error"));
        co_return std::nullopt;
    }
    // The page may have closed during the decoding while this object still exists, so the check
    // made in sendMediaFile is repeated before an entry is added.
    if (!chat_.isOpen()) {
        co_return std::nullopt;
    }
    PreparedMedia prepared{double(processed.width), double(processed.height), processed.thumbnailJpeg};
    auto inserting =
        insertPendingMedia(id, {{"url", picked.path}, {"width", prepared.width}, {"height", prepared.height}},
                           MessageContentType::picture, QStringLiteral("上传中..."));
    co_await std::move(inserting);
    if (!self) {
        co_return std::nullopt;
    }
    // The decoding may already have produced a thumbnail; a second pass over the file is made only
    // when it did not.
    if (!prepared.thumbnailBytes) {
        auto generating = processor->generateImageThumbnail(picked.path);
        prepared.thumbnailBytes = co_await std::move(generating);
        if (!self) {
            co_return std::nullopt;
        }
    }
    co_return prepared;
}

// Expects the pending entry to be in the list under id already. It adds no entry itself, and
// uploadThenSend updates the one it finds by that id.
QCoro::Task<void> ChatMediaSender::uploadAndSend(QString id, PickedMedia picked, QString source, bool isVideo,
                                                 double width, double height,
                                                 std::optional<QByteArray> thumbnailBytes) {
    QPointer<ChatMediaSender> self(this);
    const QString conversation = *chat_.targetConversationId();
    const int contentType = isVideo ? MessageContentType::video : MessageContentType::picture;
    const QString category = isVideo ? QStringLiteral("videos") : QStringLiteral("images");
    ImLogger& log = ImLogger::instance();
    consoleLog(QStringLiteral("[MEDIA] [%1] START type=%2 size=%3x%4 path=%5 isDisposed=%6")
                   .arg(id, isVideo ? QStringLiteral("video") : QStringLiteral("image"))
                   .arg(std::llround(width))
                   .arg(std::llround(height))
                   .arg(picked.path, !chat_.isOpen() ? QStringLiteral("true") : QStringLiteral("false")));
    log.info(kMediaCategory, QStringLiteral("send begin"),
             {{"isVideo", isVideo},
              {"ext", fileExtensionOf(picked.path)},
              {"sizeBytes", picked.size},
              {"width", width},
              {"height", height},
              {"source", source}});
    const std::optional<QString> mime = mediaContentMimeType(picked.path, isVideo);
    // Lowered for the message, so a file ending in JPG goes out with ext jpg.
    const QString ext = fileExtensionOf(picked.path).toLower();
    OutgoingUpload upload;
    upload.clientMessageId = id;
    upload.conversationId = conversation;
    upload.senderId = chat_.senderUserId();
    upload.contentType = contentType;
    upload.category = category;
    upload.path = picked.path;
    upload.thumbnail = thumbnailBytes;
    // Captures values and no this, because it runs after the upload, possibly with the sender
    // gone. Width and height are the ones settled during preparation, not something the upload
    // answers.
    upload.content = [id, conversation, contentType, width, height, ext, mime](const MediaUploadResult& result) {
        consoleLog(QStringLiteral("[MEDIA] [%1] WS sendChatMessage convId=%2 contentType=%3")
                       .arg(id, conversation)
                       .arg(contentType));
        return orderedMediaContent(*result.url, width, height, ext, result.thumbnailUrl, mime);
    };
    upload.failed = [id, category, isVideo](const MediaUploadResult& result) {
        consoleLog(
            QStringLiteral("[MEDIA] [%1] ❌ UPLOAD_FAILED — error=%2").arg(id, result.message.value_or(QString())));
        ImLogger::instance().error(
            kMediaCategory, QStringLiteral("upload failed"),
            {{"category", category}, {"isVideo", isVideo}, {"error", result.message.value_or(QString())}});
        // The user sees the uploader's message as worded by uploadErrorText, or that of a general
        // failure text when there is none. The log above gets the raw message.
        return std::optional<UploadFailureToast>(UploadFailureToast{
            uploadErrorText(result.message.value_or(QStringLiteral("上传失败"))), QStringLiteral("error")});
    };
    auto uploading = uploadThenSend(std::move(upload));
    const MediaUploadResult result = co_await std::move(uploading);
    consoleLog(QStringLiteral("[MEDIA] [%1] uploadResult success=%2 url=%3 isDisposed=%4")
                   .arg(id, result.success ? QStringLiteral("true") : QStringLiteral("false"),
                        result.url.value_or(QStringLiteral("null")),
                        !self || !self->chat_.isOpen() ? QStringLiteral("true") : QStringLiteral("false")));
    // uploadThenSend has already failed the entry and shown the toast, so all that remains is to
    // skip the closing log lines.
    if (!result.success || !result.url) {
        co_return;
    }
    consoleLog(QStringLiteral("[MEDIA] [%1] ✅ DONE — WS send queued, timeout started=%2")
                   .arg(id, self && !!self->chat_.isOpen() ? QStringLiteral("true") : QStringLiteral("false")));
    log.info(kMediaCategory, QStringLiteral("send done"),
             {{"isVideo", isVideo}, {"objectKey", result.objectKey.value_or(QString())}});
}

// A path that does not exist ends silently, whereas one over the limit gets a toast. Both are
// decided before an id or an entry is made, and a file of exactly MAX_FILE_SEND_BYTES passes.
QCoro::Task<void> ChatMediaSender::sendFileAt(QString path) {
    QPointer<ChatMediaSender> self(this);
    const QFileInfo info(path);
    if (!info.exists()) {
        co_return;
    }
    const qint64 size = info.size();
    if (size > MAX_FILE_SEND_BYTES) {
        chat_.showToast(QStringLiteral("文件大小不能超过 20GB"), QStringLiteral("info"));
        co_return;
    }
    const QString name = baseNameOf(path);
    const QString id = generateUuidV4();
    if (!chat_.targetConversationId() || !chat_.isOpen()) {
        co_return;
    }
    // Read before the first suspension, together with the sender id, so that the upload needs
    // nothing from the chat once it has been awaited.
    const QString conversation = *chat_.targetConversationId();
    const QString me = chat_.senderUserId();
    ImLogger::instance().info(
        kMediaCategory, QStringLiteral("file send enter"),
        {{"tempId", id}, {"convId", conversation}, {"sourcePath", path}, {"fileName", name}, {"size", size}});
    auto inserting = insertPendingMedia(id, {{"url", path}, {"name", name}, {"size", size}}, MessageContentType::file,
                                        QStringLiteral("上传中..."));
    co_await std::move(inserting);
    if (!self) {
        co_return;
    }
    OutgoingUpload upload;
    upload.clientMessageId = id;
    upload.conversationId = conversation;
    upload.senderId = me;
    upload.contentType = MessageContentType::file;
    upload.category = QStringLiteral("files");
    upload.path = path;
    // Name and size are those read before the upload began, so the sent content agrees with what
    // the pending entry showed.
    upload.content = [name, size](const MediaUploadResult& result) {
        return orderedFileContent(*result.url, name, size);
    };
    upload.failed = [id](const MediaUploadResult& result) {
        consoleLog(QStringLiteral("[FILE DEBUG] [%1] EXCEPTION — %2")
                       .arg(id, result.message.value_or(QStringLiteral("上传文件失败"))));
        // The toast text is fixed and keeps the default info type; the uploader's own message goes
        // to the console log alone.
        return std::optional<UploadFailureToast>(UploadFailureToast{QStringLiteral("上传文件失败")});
    };
    auto uploading = uploadThenSend(std::move(upload));
    co_await std::move(uploading);
}

// Does not look at the file or at seconds, which goes into the message as given; a recording that
// cannot be uploaded fails in uploadThenSend like any other upload.
QCoro::Task<void> ChatMediaSender::sendVoiceFile(QString path, int seconds) {
    if (!chat_.targetConversationId() || !chat_.isOpen()) {
        co_return;
    }
    QPointer<ChatMediaSender> self(this);
    const QString id = generateUuidV4();
    const QString conversation = *chat_.targetConversationId();
    const QString me = chat_.senderUserId();
    ImLogger::instance().info(kMediaCategory, QStringLiteral("voice send enter"),
                              {{"tempId", id}, {"convId", conversation}, {"duration", seconds}});
    auto inserting = insertPendingMedia(id, {{"url", path}, {"duration", seconds}}, MessageContentType::voice,
                                        QStringLiteral("上传中..."));
    co_await std::move(inserting);
    if (!self) {
        co_return;
    }
    OutgoingUpload upload;
    upload.clientMessageId = id;
    upload.conversationId = conversation;
    upload.senderId = me;
    upload.contentType = MessageContentType::voice;
    upload.category = QStringLiteral("voices");
    upload.path = path;
    // Holds files_ by its own shared pointer, so the recording can be remembered even when the
    // sender is gone. As uploadThenSend builds the content before it sends, the url is linked to
    // the local file before the message goes out.
    upload.content = [files = files_, path, seconds](const MediaUploadResult& result) {
        // The own voice plays from the recording, not from a download.
        files->rememberLocalVoice(*result.url, path);
        return orderedVoiceContent(*result.url, seconds);
    };
    upload.failed = [id](const MediaUploadResult& result) {
        ImLogger::instance().warn(kMediaCategory, QStringLiteral("voice upload failed"),
                                  {{"tempId", id}, {"error", result.message.value_or(QString())}});
        return std::optional<UploadFailureToast>(UploadFailureToast{QStringLiteral("语音发送失败")});
    };
    auto uploading = uploadThenSend(std::move(upload));
    co_await std::move(uploading);
}

}  // namespace qv
