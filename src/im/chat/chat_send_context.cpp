#include "im/chat/chat_send_context.h"

#include "core/base/spawn.h"
#include "im/api/im_api.h"

namespace qv {

void settleOutboxRow(const QString& clientMessageId, bool delivered) {
    MessageStoreHooks store = ImApi::fromHooks().store;
    if (delivered) {
        spawn(store.deletePendingMessage(clientMessageId), QStringLiteral("drop outbox row"));
    } else {
        spawn(store.updatePendingSendStatus(clientMessageId, 1), QStringLiteral("outbox status failed"));
    }
}

}  // namespace qv
