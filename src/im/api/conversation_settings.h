#pragma once

#include <memory>

#include "im/api/conversation_store.h"

namespace qv {

// The settings of a conversation that a page changes: each is sent and
// kept in the local row (see setConversationPinned and the others).
class ConversationSettings {
public:
    virtual ~ConversationSettings() = default;
    virtual QCoro::Task<void> setPinned(QString conversationId, bool pinned) = 0;
    virtual QCoro::Task<void> setMuted(QString conversationId, bool muted) = 0;
    // An empty remark clears it.
    virtual QCoro::Task<void> setPeerRemark(QString conversationId, QString remark) = 0;
};

// The settings over a table and its commands, read at each call, so that
// the ones handed to the holder later are the ones used.
class AccessConversationSettings final : public ConversationSettings {
public:
    explicit AccessConversationSettings(std::shared_ptr<ConversationAccess> access) : access_(std::move(access)) {}

    QCoro::Task<void> setPinned(QString conversationId, bool pinned) override {
        return setConversationPinned(*access_, std::move(conversationId), pinned);
    }
    QCoro::Task<void> setMuted(QString conversationId, bool muted) override {
        return setConversationMuted(*access_, std::move(conversationId), muted);
    }
    QCoro::Task<void> setPeerRemark(QString conversationId, QString remark) override {
        return qv::setPeerRemark(*access_, std::move(conversationId), std::move(remark));
    }

private:
    std::shared_ptr<ConversationAccess> access_;
};

}  // namespace qv
