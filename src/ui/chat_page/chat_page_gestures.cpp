// The gestures of the chat page's message rows: the message menu, the
// avatar taps and holds, the card tap and the jump to a quoted message.

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"
#include "im/content/message_text.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/composer/chat_input_state.h"
#include "ui/messages/message_row.h"
#include "ui/kit/app_toast.h"

namespace qv::ui {

// Searches the loaded messages one by one for the row id and returns a copy as a map, so a
// caller's copy stays valid when the list changes later. The result is empty without a controller,
// for an empty id and for a message that is not loaded.
std::optional<QVariantMap> ChatPageState::listedMessage(const QString& messageId) const {
    if (!controller_ || messageId.isEmpty()) return std::nullopt;
    for (const ChatMessage& m : controller_->messages()) {
        if (m.rowId() == messageId) return m.toMap();
    }
    return std::nullopt;
}

bool ChatPageState::isRecalledListed(const QString& messageId) const {
    const auto message = listedMessage(messageId);
    return message && isRecalledMessage(*message);
}

// An id that is not listed gives false, the same answer as for an ordinary message.
bool ChatPageState::isNoticeListed(const QString& messageId) const {
    const auto message = listedMessage(messageId);
    return message &&
           (isRecalledMessage(*message) || contentTypeOfMessage(*message) == MessageContentType::systemNotice);
}

void ChatPageState::avatarTapped(const QString& messageId) {
    const auto message = listedMessage(messageId);
    // A found message also proves that controller_ is set, so the lines below use it unchecked.
    if (!message || selectionMode_) return;
    if (isTrue(message->value(QStringLiteral("isMe")))) {
        const QString me = controller_->myUserIdText();
        if (!me.isEmpty()) Q_EMIT profileRequested(me, QString());
        return;
    }
    const QString senderId = toStringOrEmpty(message->value(QStringLiteral("senderId")));
    if (senderId.isEmpty()) return;
    const bool group = controller_->isGroup();
    // The group's friend rule is asked in groups alone; a one-to-one chat goes straight to the
    // profile.
    if (group &&
        !canAddFriendFromGroup(controller_->isOwner(), controller_->isAdminOrOwner(), controller_->addFriendMode())) {
        AppToast::instance().show(QStringLiteral("该群不允许添加好友"));
        return;
    }
    Q_EMIT profileRequested(senderId, group ? controller_->conversationIdText() : QString());
}

void ChatPageState::avatarHeld(const QString& messageId) {
    if (selectionMode_) return;
    mentionSenderOf(messageId);
}

void ChatPageState::jumpToMessage(const QString& messageId) {
    if (!controller_ || messageId.isEmpty()) return;
    if (const auto message = listedMessage(messageId)) {
        const qint64 seq = toIntOr(message->value(QStringLiteral("seqId")));
        // Zero, a negative number or PENDING_SEQ_ID is no place to jump to, so such a row is found
        // by its id instead.
        if (seq > 0 && seq != PENDING_SEQ_ID) {
            controller_->jumpToSeq(seq);  // highlights for 2 s
        } else {
            scrollToMessage(messageId);
        }
        return;
    }
    // The message is not loaded, so its seq is looked up in the store and the page is asked to
    // reopen there.
    spawn(reopenAtStoredMessage(controller_->conversationIdText(), messageId), QStringLiteral("jump to message"));
}

// The ids are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> ChatPageState::reopenAtStoredMessage(QString conversationId, QString messageId) {
    if (conversationId.isEmpty()) co_return;
    QPointer<ChatPageState> self(this);
    // Kept for comparison after the wait and not dereferenced there, since the controller may be
    // gone by then.
    const ChatMessageController* asked = controller_.get();
    const std::shared_ptr<MessageStore> messages = messageStore();
    const std::optional<qint64> seq = co_await messages->getSeqIdOfMessage(conversationId, messageId);
    // A page that closed or moved to another chat meanwhile opens nothing.
    if (!self || !seq || *seq <= 0 || controller_.get() != asked) co_return;
    Q_EMIT reopenAtSeqRequested(double(*seq));
}

}  // namespace qv::ui
