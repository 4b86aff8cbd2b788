#pragma once

#include <QString>
#include <optional>

#include "im/ws/chat_message_frame.h"

namespace qv {

class WsOutbox;
class WsSession;

// What a chat sends on the session: its messages and what is done to them,
// the pages of its history, the typing notice and the peer's presence.
// Queued while the sign-in is pending, dropped without a connection.
class ChatCommands {
public:
    ChatCommands(WsSession& session, WsOutbox& outbox) : session_(session), outbox_(outbox) {}

    // Through the outbox, which keeps it until the server acknowledges it;
    // returns the clientMessageId.
    QString send(ChatMessageArgs args);
    void forward(const QString& messageId, const QString& toConversationId);
    void recall(const QString& messageId);
    void remove(const QString& messageId, bool forAll = false);
    void pin(const QString& conversationId, const QString& messageId);
    void unpin(const QString& conversationId, const QString& messageId);
    // The page of up to maxCount messages before beforeSeqId (the newest
    // without one), newest first.
    void queryMessages(const QString& conversationId, std::optional<qint64> beforeSeqId = std::nullopt,
                       int maxCount = 30);
    void queryRecentMessages(const QString& conversationId, int maxCount = 100);
    void sendTypingStatus(const QString& conversationId);
    void queryPresence(const QString& targetUserId);

private:
    WsSession& session_;
    WsOutbox& outbox_;
};

}  // namespace qv
