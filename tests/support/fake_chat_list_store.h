#pragma once

// The list's store operations for tests: each call is written down in
// calls, then answered by the function the test gave it; a call without
// one goes to the store behind (a real one over a test's database), else
// answers as a list over no table would.

#include <QStringList>
#include <functional>
#include <memory>

#include "im/api/conversation_store.h"
#include "im/conversations/chat_list_store.h"

namespace qv::test {

class FakeChatListStore : public ChatListStore {
public:
    explicit FakeChatListStore(std::shared_ptr<ChatListStore> behind = nullptr)
        : behind_(behind ? std::move(behind)
                         : std::make_shared<RowsOnlyChatListStore>(std::make_shared<NoConversationStore>())) {}

    // The names of the calls made, in order.
    QStringList calls;

    std::function<QCoro::Task<ConversationList>()> items;
    std::function<QCoro::Task<void>(QString conversationId)> marking;

    QCoro::Task<ConversationList> loadListItems() override {
        calls << "loadListItems";
        return items ? items() : behind_->loadListItems();
    }
    QCoro::Task<QVariantList> loadLocalFriends() override {
        calls << "loadLocalFriends";
        return behind_->loadLocalFriends();
    }
    QCoro::Task<int> reconcileUnread(std::optional<QString> excluded, QString userId) override {
        calls << "reconcileUnread";
        return behind_->reconcileUnread(std::move(excluded), std::move(userId));
    }
    QCoro::Task<QVariantList> filterRemoved(QVariantList rows) override {
        calls << "filterRemoved";
        return behind_->filterRemoved(std::move(rows));
    }
    QCoro::Task<void> markRemoved(QString conversationId) override {
        calls << "markRemoved";
        return marking ? marking(std::move(conversationId)) : behind_->markRemoved(std::move(conversationId));
    }
    QCoro::Task<void> advanceMyDeviceReadSeqId(QString conversationId) override {
        calls << "advanceMyDeviceReadSeqId";
        return behind_->advanceMyDeviceReadSeqId(std::move(conversationId));
    }

    // The store the calls without an answer go to.
    const std::shared_ptr<ChatListStore>& behind() const { return behind_; }

private:
    std::shared_ptr<ChatListStore> behind_;
};

}  // namespace qv::test
