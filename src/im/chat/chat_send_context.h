#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "im/api/message_store.h"
#include "im/chat/chat_message.h"

namespace qv {

// What a road that sends into an open chat (media, voice, resend) needs of
// that chat: whether it is still open, who writes where, and its list of
// messages, where the road's outgoing entry lives while it is on its way.
// Entries are found by their client message id at every step, because the
// list is resorted and merged between the steps of a send.
// The chat's controller implements it; tests give a fake.
class ChatSendContext {
public:
    virtual ~ChatSendContext() = default;

    // False once the page was left: nothing is shown or sent any more.
    virtual bool isOpen() const = 0;
    // The conversation written to (none: nothing can be sent) and the
    // signed-in user who writes.
    virtual std::optional<QString> targetConversationId() const = 0;
    virtual QString senderUserId() const = 0;
    // Whether the peer may be written to; a refusal has already been said
    // to the user.
    virtual bool canMessagePeer() = 0;
    virtual void showToast(const QString& text, const QString& type) = 0;

    // A new outgoing entry into the list, shown.
    virtual void addPendingEntry(ChatMessage entry) = 0;
    // Changes the entry, resorts the list when the change can move it and
    // shows it; false when the page was left or the entry is gone.
    virtual bool updateOutgoingEntry(const QString& clientMessageId, const std::function<void(ChatMessage&)>& change,
                                     bool resort = false) = 0;
    // The same for several entries at once: change answers whether it
    // changed the one it was given; the list is resorted and shown once,
    // when any did.
    virtual bool updateOutgoingEntries(const QStringList& clientMessageIds,
                                       const std::function<bool(ChatMessage&)>& change) = 0;
    // The failure marks of an entry, with the list's newest seq of the time.
    virtual void markFailed(ChatMessage& entry) const = 0;
};

// The outbox row of a message the server holds goes; one it refused gets
// status 1. Needs no page: also for a send that outlived it.
void settleOutboxRow(MessageStore& messages, const QString& clientMessageId, bool delivered);

}  // namespace qv
