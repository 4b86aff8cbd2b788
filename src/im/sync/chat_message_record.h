#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "im/content/content_types.h"

namespace qv {

// A number truncated; a decimal text parsed; anything else 0.
qint64 parseIntOrZero(const QVariant& value);

// A message's content type as read from outside data: parseIntOrZero's
// number, -1 (shown as text) for one outside the range of int.
int messageContentTypeOf(const QVariant& value);

// A value that is there and null (a map's QVariant() would read as absent
// once it is in a record field).
inline QVariant nullVariant() { return QVariant(QMetaType::fromType<std::nullptr_t>(), nullptr); }

// Where an own message stands: the server's copy is in, it is on its way
// (seqId PENDING_SEQ_ID), or it failed and waits for a resend.
enum class MessageSendState { confirmed, sending, failed };

// One message of an open conversation's list, as the chat keeps it from
// the store or the wire until its row shows it. Each source has one reader
// (chatMessageFromEvent for a server payload, ChatPageSync::toViewMessage
// for a stored row); the map form (toMap) is made only where a map leaves
// the chat: the views, the menus, the forward and gallery pickers.
//
// fromMap(toMap()) gives the same record, and toMap(fromMap(m)) the same
// map for every map the chat makes (absent and empty texts are one).
struct ChatMessage {
    QString id;
    QString clientMessageId;
    QString text;
    QString senderId;
    // The time label ("HH:mm", "发送失败", ...); empty while a failure shows instead.
    QString time;
    // As given, null when the sender has none, invalid when never looked up:
    // a reader tells a missing name from one that was asked for.
    QVariant senderName;
    QVariant senderAvatar;
    // The quoted message's map (a map the wire defines), else null.
    QVariant replyTo;
    QVariantList mentions;
    qint64 seqId = 0;
    std::optional<qint64> createdAt;
    // The newest confirmed seq when the send failed: the failed entry sits
    // directly above it.
    std::optional<qint64> failedAtMaxSeqId;
    // 0 to 1 while the message's file is uploaded.
    std::optional<double> uploadProgress;
    int contentType = MessageContentType::text;
    int senderRole = 0;
    bool isMe = false;
    bool isRecalled = false;
    bool isSilentRecall = false;
    bool sendFailed = false;
    // Keys of a producer that the chat itself does not read (a local path
    // of a picture being sent, a file's name), carried to the map as given.
    QVariantMap extra;

    MessageSendState sendState() const;
    bool isPending() const { return seqId == PENDING_SEQ_ID; }
    // The key a row is known by: id, else clientMessageId.
    QString rowId() const { return id.isEmpty() ? clientMessageId : id; }

    static ChatMessage fromMap(const QVariantMap& map);
    QVariantMap toMap() const;

    bool operator==(const ChatMessage&) const = default;
};

using ChatMessages = QList<ChatMessage>;

QVariantList chatMessageMaps(const ChatMessages& messages);
ChatMessages chatMessagesFromMaps(const QVariantList& maps);

}  // namespace qv
