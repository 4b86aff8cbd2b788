#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "core/base/message_content_type.h"

namespace qv {

// The arguments of one chat message; the optional ones are left out of the
// command when absent.
struct ChatMessageArgs {
    QString conversationId;
    QString content;
    int contentType = MessageContentType::text;
    QStringList mentions;
    std::optional<QString> replyToMessageId;
    std::optional<QString> senderId;
    std::optional<QString> replyToJson;
    std::optional<QString> clientMessageId;
};

// The "chat_message" command of one outgoing message: type, client message
// id, conversation, content and content type, with the mentions and the
// quoted message's id only when given (the sender and the quote's record
// stay in the outbox row, not on the wire). Made once, when the message is
// first sent; the outbox keeps its text, and every later send of the
// message puts that same command on the wire.
QVariantMap chatMessageFrame(const QString& clientMessageId, const ChatMessageArgs& args);

// The wire text of a chat command, also of one read back from the outbox.
QString chatMessageFrameText(const QVariantMap& frame);

}  // namespace qv
