#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"
#include "im/api/chat_transport.h"
#include "im/api/message_store.h"
#include "im/chat/chat_message.h"
#include "im/content/chat_media.h"
#include "im/content/media_content.h"

namespace qv {

class ChatSendContext;

// The sent contents of media and file messages, keys in the order other
// clients read them: url, width, height (whole numbers), ext, then
// thumbnailUrl and mime when there are; url, name, size.
QString orderedMediaContent(const QString& url, double width, double height, const QString& ext,
                            const std::optional<QString>& thumbnailUrl, const std::optional<QString>& mime);
QString orderedFileContent(const QString& url, const QString& name, qint64 size);

// The media roads of one open chat: pictures, videos, files and voices are
// checked, shown as a pending entry with their local content, uploaded with
// progress on that entry, and then handed to the connection with their
// final content; a failed upload fails the entry and its outbox row.
// Uploads go through the chat's uploader. It lives as long as its chat's
// controller; an upload may outlive it, and then only settles its outbox
// row. UI thread only.
class ChatMediaSender : public QObject {
public:
    // What the chat says of a failed upload.
    struct UploadFailureToast {
        QString text;
        QString type = QStringLiteral("info");
    };
    // One outgoing message whose file goes up before the message goes out.
    struct OutgoingUpload {
        QString clientMessageId;
        QString conversationId;
        QString senderId;
        int contentType = MessageContentType::text;
        // The storage folder the uploader is asked for ("images", ...).
        QString category;
        QString path;
        std::optional<QByteArray> thumbnail;
        // The general upload service instead of the chat uploader (the
        // resend of all but a video): no cancel token, no thumbnail.
        bool viaUploadService = false;
        // The message's content from the upload's answer.
        std::function<QString(const MediaUploadResult&)> content;
        // Logs a failed upload and answers its toast (none: no toast).
        std::function<std::optional<UploadFailureToast>(const MediaUploadResult&)> failed;
    };

    // Sends over transport and keeps the outbox rows in messages; both are
    // held by every upload, which may end after the chat closed.
    ChatMediaSender(ChatSendContext& chat, std::shared_ptr<MediaUploader> uploader,
                    std::shared_ptr<MediaProcessor> processor, std::shared_ptr<LocalMediaFiles> files,
                    std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                    QObject* parent = nullptr);

    // The media road of a picture or a video (picked, pasted or dropped):
    // the checks (HEIC, size limits, an undecodable picture end in a toast),
    // the pending entry with its local content and its outbox row, the
    // upload with progress on the entry, the final content, the hand-off to
    // the connection. A failure marks the entry failed (outbox status 1).
    // source names the road in the logs only.
    QCoro::Task<void> sendMediaFile(PickedMedia picked, QString source = QStringLiteral("media"));
    // The file road (content type 4): any file up to MAX_FILE_SEND_BYTES.
    QCoro::Task<void> sendFileAt(QString path);
    // The voice road: the pending entry with the local file, the upload,
    // then {url, duration} as content type 2.
    QCoro::Task<void> sendVoiceFile(QString path, int seconds);

    // The one upload-then-send of pictures, videos, voices and files, first
    // sends and resends alike: the upload with its progress on the entry;
    // then the entry shows the content as sent and the connection takes the
    // message; or the entry and its outbox row are failed. An upload that
    // would start after the page was left ends as cancelled, as the running
    // ones do. The sender may go during the upload. Answers the upload's
    // result.
    QCoro::Task<MediaUploadResult> uploadThenSend(OutgoingUpload upload);
    // The end of a failed upload: the outbox row gets status 1, the entry
    // shows the failure, the toast (if any) says so.
    void failUpload(const QString& clientMessageId, const std::optional<UploadFailureToast>& toast);

    // Progress reaches the list at most every 100 ms; 1.0 always does.
    void updateUploadProgress(const QString& clientMessageId, double fraction);
    void clearUploadProgress(const QString& clientMessageId);
    // The outbox row gets status 1 first (also after the page closed); then
    // the entry, while the page is open, shows the failure.
    void markUploadFailed(const QString& clientMessageId);
    // The uploads still running for this chat.
    int runningUploads() const { return static_cast<int>(uploadTokens_.size()); }
    // The page goes: the running uploads end as cancelled, and their roads
    // mark the outbox rows failed.
    void cancelUploads();

private:
    // A picked picture or video before its upload: its size and thumbnail,
    // with its pending entry already in the list.
    struct PreparedMedia {
        double width = 0;
        double height = 0;
        std::optional<QByteArray> thumbnailBytes;
    };
    // Says why with a toast and answers true when the file is not sent.
    bool refusesMedia(const PickedMedia& picked, bool isVideo, qint64 size, const QString& source);
    // Each answers nothing when the chat went or the file cannot be sent.
    QCoro::Task<std::optional<PreparedMedia>> prepareVideo(QString id, PickedMedia picked);
    QCoro::Task<std::optional<PreparedMedia>> prepareImage(QString id, PickedMedia picked, QString source, qint64 size);
    QCoro::Task<std::optional<QString>> makeVideoThumbnail(QString id, QString videoPath);
    // The thumbnail's size, or the portrait default.
    QCoro::Task<std::pair<double, double>> thumbnailDimensions(QString id, std::optional<QString> thumbnail);
    QCoro::Task<void> uploadAndSend(QString id, PickedMedia picked, QString source, bool isVideo, double width,
                                    double height, std::optional<QByteArray> thumbnailBytes);
    // The pending entry into the list and its outbox row (no payload: the
    // replay has nothing to send until the real command exists).
    QCoro::Task<void> insertPendingMedia(QString id, QVariantMap content, int contentType, QString time);
    void setEntryText(const QString& clientMessageId, const QVariantMap& content, bool final);
    void forgetUpload(const QString& clientMessageId);
    // failUpload for a sender that may have gone: then only the outbox row.
    static void failUploadOf(QPointer<ChatMediaSender> self, MessageStore& messages, const QString& clientMessageId,
                             const std::optional<UploadFailureToast>& toast);

    ChatSendContext& chat_;
    // Shared: an upload that outlives the sender still settles through them.
    std::shared_ptr<MediaUploader> uploader_;
    std::shared_ptr<MediaProcessor> processor_;
    std::shared_ptr<LocalMediaFiles> files_;
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<MessageStore> messages_;
    std::map<QString, UploadCancelTokenPtr> uploadTokens_;
    QHash<QString, qint64> progressTimes_;
};

}  // namespace qv
