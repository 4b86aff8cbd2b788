// Second tries: a failed message sent again under its own client message
// id; one whose media content still names a local file is uploaded again
// first and goes as the kind of message it was.

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/chat/chat_media_sender.h"
#include "im/chat/chat_resender.h"
#include "im/chat/chat_send_context.h"
#include "im/content/content_types.h"

namespace qv {
namespace {

// QJsonObject keeps its keys sorted, so the text may list the fields in another order than the
// message first had.
QString jsonText(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// Only these two lower-case prefixes count as web addresses. A bare path or a file: URL does not,
// and so makes isLocalMediaEntry answer true.
bool isWebUrl(const QString& url) {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

const QString kResendCategory = QStringLiteral("IM_MSG");

}  // namespace

// The chat and the media sender are held by reference and must outlive this object, while the
// transport and the store are shared.
ChatResender::ChatResender(ChatSendContext& chat, ChatMediaSender& media, std::shared_ptr<ChatTransport> transport,
                           std::shared_ptr<MessageStore> messages)
    : chat_(chat), media_(media), transport_(std::move(transport)), messages_(std::move(messages)) {}

// Works in two steps: the entry is first put back to waiting inside the list and copied out, then
// the copy is sent, through resendWithUpload when its content names a local file, else straight
// through the transport.
void ChatResender::resendMessage(const QString& clientMessageId) {
    if (!chat_.isOpen() || !chat_.targetConversationId()) {
        return;
    }
    std::optional<ChatMessage> resent;
    // The entry is copied after its changes, because the list may be resorted as soon as the
    // callback returns and a reference into it would not last.
    chat_.updateOutgoingEntries({clientMessageId}, [&resent](ChatMessage& entry) {
        // A second tap on the same message finds sendFailed already cleared and stops here, so one
        // failure leads to one resend.
        if (!entry.sendFailed || !entry.isPending()) {
            return false;
        }
        entry.sendFailed = false;
        entry.createdAt = Clock::instance().nowMs();
        entry.time = isLocalMediaEntry(entry) ? QStringLiteral("上传中...") : QStringLiteral("刚刚");
        resent = entry;
        return true;
    });
    // Empty when the entry was not found or the callback declined it; then nothing may be sent.
    if (!resent) {
        return;
    }
    const ChatMessage& m = *resent;
    if (isLocalMediaEntry(m)) {
        ImLogger::instance().info(kResendCategory, QStringLiteral("send retry"), {{"tempId", clientMessageId}});
        // Takes back the status 1 that settleOutboxRow writes for a refused message. The spawned
        // store work is not awaited, so the upload does not depend on its having finished.
        spawn(messages_->updatePendingSendStatus(clientMessageId, 0), QStringLiteral("outbox resend"));
        spawn(resendWithUpload(clientMessageId, m), QStringLiteral("resend upload"));
        return;
    }
    ChatSendOptions options;
    options.contentType = m.contentType;
    options.clientMessageId = clientMessageId;
    options.senderId = chat_.senderUserId();
    for (const QVariant& id : m.mentions) {
        options.mentions.append(id.toString());
    }
    // The quote goes with the resend, to the server and into the new
    // outbox row, so that the peer sees the message as it was written.
    const QVariantMap reply = m.replyTo.toMap();
    // A replyTo that holds no map turns into an empty one, and without a messageId the options
    // carry no quote at all.
    const QString replyId = toStringOrEmpty(reply.value(QStringLiteral("messageId")));
    if (!replyId.isEmpty()) {
        options.replyToMessageId = replyId;
        options.replyToJson = jsonText(reply);
    }
    transport_->sendChatMessage(*chat_.targetConversationId(), m.text, options);
}

void ChatResender::markUnconfirmed(const QStringList& clientMessageIds) {
    if (!chat_.isOpen()) {
        return;
    }
    chat_.updateOutgoingEntries(clientMessageIds, [](ChatMessage& m) {
        // Either mark alone is enough to be reset. Entries with neither answer false, so a call
        // that finds only such entries does not resort or redraw the list.
        if (!m.sendFailed && !m.failedAtMaxSeqId) {
            return false;
        }
        m.sendFailed = false;
        m.failedAtMaxSeqId.reset();
        return true;
    });
}

// Both parameters are taken by value because the coroutine outlives the resendMessage call that
// spawned it; references to its locals would dangle after the first suspension.
QCoro::Task<void> ChatResender::resendWithUpload(QString id, ChatMessage entry) {
    const int contentType = entry.contentType;
    // resendMessage comes here only after isLocalMediaEntry has found a JSON object with a
    // non-empty url, so path is not empty.
    const QVariantMap content = QJsonDocument::fromJson(entry.text.toUtf8()).object().toVariantMap();
    const QString path = toStringOrEmpty(content.value(QStringLiteral("url")));
    const auto logFailure = [id](const QString& error) {
        consoleLog(QStringLiteral("[RESEND] Re-upload failed for %1: %2").arg(id, error));
    };
    // The file may have vanished since the first try. The entry already shows as waiting again, so
    // the media sender is told of the failure instead of the coroutine just ending.
    if (!QFileInfo::exists(path)) {
        logFailure(QStringLiteral("本地文件不存在: ") + path);
        media_.failUpload(id, std::nullopt);
        co_return;
    }
    const bool isVideo = contentType == MessageContentType::video;
    ChatMediaSender::OutgoingUpload upload;
    upload.clientMessageId = id;
    upload.conversationId = chat_.targetConversationId().value_or(QStringLiteral("unknown"));
    upload.senderId = chat_.senderUserId();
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
    // Makes the new message text from the upload's result. It reads result.url without a test, so
    // it may only be called for a result that has one.
    upload.content = [content, contentType, path](const MediaUploadResult& result) {
        if (contentType == MessageContentType::video) {
            const double width = content.value(QStringLiteral("width")).toDouble();
            const double height = content.value(QStringLiteral("height")).toDouble();
            // Each side falls back on its own: a stored 1080 wide video without a height goes out
            // as 1080 by 1280, one with neither as 720 by 1280.
            return orderedMediaContent(*result.url, width > 0 ? width : 720, height > 0 ? height : 1280,
                                       fileExtensionOf(path), result.thumbnailUrl, mediaContentMimeType(path, true));
        }
        // Starting from the old content keeps fields such as a voice message's duration. The keys
        // removed below must not travel beside the new url.
        QVariantMap next = content;
        next.insert(QStringLiteral("url"), *result.url);
        next.remove(QStringLiteral("encrypted"));
        next.remove(QStringLiteral("proxyUrl"));
        next.remove(QStringLiteral("proxyThumbUrl"));
        next.remove(QStringLiteral("thumbnailUrl"));
        if (contentType == MessageContentType::picture) {
            // Whole numbers go out, so 1079.6 becomes 1080; a missing size becomes 0.
            next.insert(QStringLiteral("width"), std::llround(next.value(QStringLiteral("width")).toDouble()));
            next.insert(QStringLiteral("height"), std::llround(next.value(QStringLiteral("height")).toDouble()));
        }
        return jsonText(next);
    };
    // Only logs, and returns an empty optional, so no toast text comes from here.
    upload.failed = [logFailure](const MediaUploadResult& result) {
        logFailure(QStringLiteral("上传失败: ") + result.message.value_or(QStringLiteral("unknown")));
        return std::optional<ChatMediaSender::UploadFailureToast>();
    };
    auto uploading = media_.uploadThenSend(std::move(upload));
    co_await std::move(uploading);
}

bool isLocalMediaEntry(const ChatMessage& entry) {
    const int type = entry.contentType;
    if (type != MessageContentType::picture && type != MessageContentType::voice && type != MessageContentType::video &&
        type != MessageContentType::file) {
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
