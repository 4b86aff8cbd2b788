#include "im/conversations/chat_list_store.h"

#include "data/db/im_database.h"
#include "im/api/conversation_store.h"

namespace qv {

DatabaseChatListStore::DatabaseChatListStore(ImDatabase& db)
    : db_(db), removed_([&db] { return db.currentUserId(); }) {}

QCoro::Task<ConversationList> DatabaseChatListStore::loadListItems() {
    // Filled on the database thread, read here once the read ended; in
    // table order, as the load sorts the items itself.
    auto items = std::make_shared<ConversationList>();
    auto read = db_.conversations().visitConversationList(
        conversationListColumns(),
        [items](const db::SqliteStatement& row) { items->append(readConversationListRow(row)); },
        ConversationDao::RowOrder::Table);
    co_await std::move(read);
    ConversationList out = std::move(*items);
    co_return out;
}

QCoro::Task<QVariantList> DatabaseChatListStore::loadLocalFriends() {
    auto read = db_.groupFriends().getFriends();
    co_return co_await std::move(read);
}

QCoro::Task<int> DatabaseChatListStore::reconcileUnread(std::optional<QString> excluded, QString userId) {
    auto recount = db_.conversations().recountUnread(std::move(excluded), std::move(userId));
    co_return co_await std::move(recount);
}

QCoro::Task<QVariantList> DatabaseChatListStore::filterRemoved(QVariantList rows) {
    auto filter = removed_.filterRemoved(std::move(rows));
    co_return co_await std::move(filter);
}

QCoro::Task<void> DatabaseChatListStore::markRemoved(QString conversationId) {
    auto mark = removed_.markRemoved(std::move(conversationId));
    co_await std::move(mark);
}

QCoro::Task<void> DatabaseChatListStore::advanceMyDeviceReadSeqId(QString conversationId) {
    auto mark = db_.conversations().markConversationReadToLatest(std::move(conversationId));
    co_await std::move(mark);
}

QCoro::Task<ConversationList> RowsOnlyChatListStore::loadListItems() {
    auto read = conversations_->getConversationList();
    const QVariantList maps = co_await std::move(read);
    ConversationList items;
    items.reserve(maps.size());
    for (const QVariant& r : maps) items.append(readConversationRow(r.toMap(), RowDepth::List));
    co_return items;
}

}  // namespace qv
