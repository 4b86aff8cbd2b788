#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"
#include "im/api/message_store.h"
#include "im/chat/chat_message.h"

namespace qv {

class ChatMediaSender;
class ChatSendContext;

// A picture, voice, video or file entry whose content still names a local
// path (its upload had not finished when it failed).
bool isLocalMediaEntry(const ChatMessage& entry);

// The second tries of one open chat: a failed message sent again by the
// user, and the unanswered ones that the connection's replay sends again by
// itself. UI thread only.
class ChatResender {
public:
    ChatResender(ChatSendContext& chat, ChatMediaSender& media, std::shared_ptr<ChatTransport> transport,
                 std::shared_ptr<MessageStore> messages);

    // A failed entry sent again under its own clientMessageId (so that a
    // copy the server did keep is recognised): pending again, newest, with a
    // fresh time-out. Anything but a failed, unconfirmed entry is left alone.
    // A picture, video or file whose content still names a local path (the
    // upload had not finished) is uploaded again first and then goes as the
    // kind of message it was (a video with its size and thumbnail).
    void resendMessage(const QString& clientMessageId);
    // Messages left unanswered when the connection went: they are not
    // refused, the next connection's replay sends them again, and until its
    // answer, time-out or give-up they show waiting, not failed.
    void markUnconfirmed(const QStringList& clientMessageIds);

private:
    QCoro::Task<void> resendWithUpload(QString id, ChatMessage entry);

    ChatSendContext& chat_;
    ChatMediaSender& media_;
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<MessageStore> messages_;
};

}  // namespace qv
