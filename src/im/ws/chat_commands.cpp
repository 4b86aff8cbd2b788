/*
 * Turns chat actions into JSON commands and hands their text to the session; only new messages
 * take another way, through the outbox. Keys appear in the text in the order they are added. Apart
 * from send(), the methods return nothing and keep no state, so a caller learns the outcome from
 * what the server sends later, not from the call.
 */
#include "im/ws/chat_commands.h"

#include "core/logging/im_logger.h"
#include "im/ws/ws_frame_text.h"
#include "im/ws/ws_outbox.h"
#include "im/ws/ws_session.h"

namespace qv {

QString ChatCommands::send(ChatMessageArgs args) { return outbox_.sendChatMessage(std::move(args)); }

void ChatCommands::forward(const QString& messageId, const QString& toConversationId) {
    session_.send(OrderedJson()
                      .add("type", "message_forward")
                      .add("messageId", messageId)
                      .add("toConversationId", toConversationId)
                      .text());
}

void ChatCommands::recall(const QString& messageId) {
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("recall ws sent"), {{"msgId", messageId}});
    session_.send(OrderedJson().add("type", "message_recall").add("messageId", messageId).text());
}

// forAll is written even when false, so the command states the scope of the deletion explicitly.
void ChatCommands::remove(const QString& messageId, bool forAll) {
    session_.send(OrderedJson().add("type", "message_delete").add("messageId", messageId).add("forAll", forAll).text());
}

void ChatCommands::pin(const QString& conversationId, const QString& messageId) {
    session_.send(OrderedJson()
                      .add("type", "pin_message")
                      .add("conversationId", conversationId)
                      .add("messageId", messageId)
                      .text());
}

void ChatCommands::unpin(const QString& conversationId, const QString& messageId) {
    session_.send(OrderedJson()
                      .add("type", "unpin_message")
                      .add("conversationId", conversationId)
                      .add("messageId", messageId)
                      .text());
}

void ChatCommands::queryMessages(const QString& conversationId, std::optional<qint64> beforeSeqId, int maxCount) {
    // An absent beforeSeqId is logged as an invalid QVariant, which keeps it apart from a real 0.
    ImLogger::instance().info(QStringLiteral("IM_SYNC"), QStringLiteral("v3_query_messages request"),
                              {{"convId", conversationId},
                               {"beforeSeqId", beforeSeqId ? QVariant(*beforeSeqId) : QVariant()},
                               {"maxCount", maxCount}});
    OrderedJson json;
    json.add("type", "v3_query_messages")
        .add("conversationId", conversationId)
        .add("maxCount", maxCount)
        .add("descending", true);
    // The key is left out only when there is no value; a beforeSeqId of 0 is still sent. With
    // beforeSeqId 500 and maxCount 30, an unbroken history would give 499 down to 470.
    if (beforeSeqId) {
        json.add("beforeSeqId", *beforeSeqId);
    }
    session_.send(json.text());
}

// Sends the same command type as queryMessages() without beforeSeqId: for equal conversation and
// maxCount the two texts are identical. Only the default count and the log line differ, so an
// answer can't be told apart by its request type.
void ChatCommands::queryRecentMessages(const QString& conversationId, int maxCount) {
    ImLogger::instance().info(QStringLiteral("IM_SYNC"), QStringLiteral("v3_query_messages request (recent)"),
                              {{"convId", conversationId}, {"maxCount", maxCount}});
    session_.send(OrderedJson()
                      .add("type", "v3_query_messages")
                      .add("conversationId", conversationId)
                      .add("maxCount", maxCount)
                      .add("descending", true)
                      .text());
}

void ChatCommands::sendTypingStatus(const QString& conversationId) {
    session_.send(OrderedJson().add("type", "typing_status").add("conversationId", conversationId).text());
}

void ChatCommands::queryPresence(const QString& targetUserId) {
    session_.send(OrderedJson().add("type", "presence_query").add("targetUserId", targetUserId).text());
}

}  // namespace qv
