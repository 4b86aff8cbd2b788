#pragma once

#include "im/api/hook_records.h"

namespace qv {

// The conversations table for feature code: a fresh record on every
// fromHooks(), every member present. Members the wiring has not bound
// answer false, null or empty collections, and commands do nothing.
struct ConversationStoreApi {
    ConversationStoreHooks store;
    ConversationCommandHooks commands;

    static ConversationStoreApi fromHooks();

    QCoro::Task<void> clearUnread(QString conversationId);
    // Sends the pin state and then stores it in the local row.
    QCoro::Task<void> setPinned(QString conversationId, bool pinned);
    QCoro::Task<void> setMuted(QString conversationId, bool muted);
    // An empty remark clears it: the row first, then the server.
    QCoro::Task<void> setPeerRemark(QString conversationId, QString remark);
};

// Push on this platform: never available.
struct PushTokenService {
    std::function<bool()> isPushAvailable;
    static PushTokenService create();
};

// a when present and not empty, else b when present and not empty.
std::optional<QString> firstNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b);

}  // namespace qv
