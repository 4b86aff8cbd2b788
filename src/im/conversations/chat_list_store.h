#pragma once

#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/db/removed_conversation_registry.h"
#include "im/conversations/conversation.h"

namespace qv {

class ConversationStore;
class ImDatabase;

// What the conversation list reads and keeps of the signed-in user's store
// beside the conversations table's own operations; every operation waits
// for the store.
class ChatListStore {
public:
    virtual ~ChatListStore() = default;

    // Every stored conversation as a list item (what the list keeps of it),
    // in table order, read straight from the store.
    virtual QCoro::Task<ConversationList> loadListItems() = 0;
    // The friends stored on this device (the repairs of peers' names).
    virtual QCoro::Task<QVariantList> loadLocalFriends() = 0;
    // Recounts the unread counts from the stored messages, without the
    // excluded (open) conversation and the user's own messages; answers how
    // many counts it raised.
    virtual QCoro::Task<int> reconcileUnread(std::optional<QString> excluded, QString userId) = 0;
    // The rows without the conversations that went away for the user
    // lately, and the mark that makes one of them such.
    virtual QCoro::Task<QVariantList> filterRemoved(QVariantList rows) = 0;
    virtual QCoro::Task<void> markRemoved(QString conversationId) = 0;
    // This device's read point of the conversation moved to its newest
    // stored message.
    virtual QCoro::Task<void> advanceMyDeviceReadSeqId(QString conversationId) = 0;
};

// Over the signed-in user's database; the removed conversations are those
// of its own user (not the process-wide store's).
class DatabaseChatListStore final : public ChatListStore {
public:
    explicit DatabaseChatListStore(ImDatabase& db);

    QCoro::Task<ConversationList> loadListItems() override;
    QCoro::Task<QVariantList> loadLocalFriends() override;
    QCoro::Task<int> reconcileUnread(std::optional<QString> excluded, QString userId) override;
    QCoro::Task<QVariantList> filterRemoved(QVariantList rows) override;
    QCoro::Task<void> markRemoved(QString conversationId) override;
    QCoro::Task<void> advanceMyDeviceReadSeqId(QString conversationId) override;

private:
    ImDatabase& db_;
    RemovedConversationRegistry removed_;
};

// A list with no database of its own (the pages under test over a
// stand-in table): its items are made from the table's row maps; nothing
// is taken for removed, recounted or marked read, and no friend is stored.
class RowsOnlyChatListStore final : public ChatListStore {
public:
    explicit RowsOnlyChatListStore(std::shared_ptr<ConversationStore> conversations)
        : conversations_(std::move(conversations)) {}

    QCoro::Task<ConversationList> loadListItems() override;
    QCoro::Task<QVariantList> loadLocalFriends() override { co_return QVariantList(); }
    QCoro::Task<int> reconcileUnread(std::optional<QString>, QString) override { co_return 0; }
    QCoro::Task<QVariantList> filterRemoved(QVariantList rows) override { co_return rows; }
    QCoro::Task<void> markRemoved(QString) override { co_return; }
    QCoro::Task<void> advanceMyDeviceReadSeqId(QString) override { co_return; }

private:
    std::shared_ptr<ConversationStore> conversations_;
};

}  // namespace qv
