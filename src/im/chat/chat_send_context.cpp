/*
 * Settles a message's outbox row once its outcome is known, as spawned store work that the caller
 * does not wait for.
 */
#include "im/chat/chat_send_context.h"

#include "core/base/spawn.h"

namespace qv {

void settleOutboxRow(MessageStore& store, const QString& clientMessageId, bool delivered) {
    if (delivered) {
        spawn(store.deletePendingMessage(clientMessageId), QStringLiteral("drop outbox row"));
    } else {
        // The row stays, so a media resend can set it back to 0.
        spawn(store.updatePendingSendStatus(clientMessageId, 1), QStringLiteral("outbox status failed"));
    }
}

}  // namespace qv
