// What the user does to the list's rows: delete, clear unread and mentions,
// mark the announcement read, pin and mute.

#include "im/conversations/chat_list_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <algorithm>

#include "core/base/heap_trim.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/conversations/conversation_api.h"
#include "im/conversations/chat_list_values.h"

namespace qv {

namespace {

// The flag of a toggle, named as its pending state and its row column are.
bool& flagOf(Conversation& item, const QString& key) {
    return key == QLatin1String("pinned") ? item.pinned : item.muted;
}

}  // namespace

void ChatListController::noteRemoved(const QString& conversationId) {
    removedAt_.insert(conversationId, ++removalSeq_);
    removalsInFlight_.insert(conversationId);
}

void ChatListController::dropLeftConversation(const QString& conversationId) {
    leftConversations_.insert(conversationId);
    noteRemoved(conversationId);
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        chats_.removeAt(at);
        notify();
    }
    const auto active = activeConversationId();
    if (active && *active == conversationId) {
        transport_->setActiveConversationId(std::nullopt);
    }
    spawnTracked(dropLeftConversationTask(conversationId), QStringLiteral("chat list left group"));
}

namespace {

// The conversation's messages and row out of the store; false (logged)
// when the store failed.
QCoro::Task<bool> deleteStoredConversation(std::shared_ptr<ConversationStore> store, QString conversationId) {
    try {
        auto messages = store->deleteConversationMessages(conversationId);
        co_await std::move(messages);
        auto row = store->deleteConversation(conversationId);
        co_await std::move(row);
    } catch (...) {
        consoleLog(QStringLiteral("[ChatList] deleteConversation local cleanup ERROR: ") +
                   chat_list::describe(std::current_exception()));
        co_return false;
    }
    co_return true;
}

}  // namespace

QCoro::Task<void> ChatListController::dropLeftConversationTask(QString conversationId) {
    // The server has already ended the membership: only local state is left.
    // The page may close while the store works, so the steps after the
    // first wait use copies of what they need and touch the controller
    // only while it lives.
    std::weak_ptr<bool> alive = alive_;
    flushPendingWrites();
    std::shared_ptr<ConversationStore> store = conversations_.store;
    const std::shared_ptr<ChatListStore> list = store_;
    auto mark = list->markRemoved(conversationId);
    co_await std::move(mark);
    co_await deleteStoredConversation(std::move(store), conversationId);
    if (!alive.expired()) removalsInFlight_.remove(conversationId);
}

QCoro::Task<bool> ChatListController::deleteConversation(QString conversationId) {
    std::weak_ptr<bool> alive = alive_;
    // Kept here: the controller may be gone once the server has answered.
    std::shared_ptr<ConversationStore> store = conversations_.store;
    const std::shared_ptr<ConversationDeletion> deletion = deletion_;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) co_return false;
    const Conversation kept = chats_.at(at);
    chats_.removeAt(at);
    noteRemoved(conversationId);
    notify();
    const auto active = activeConversationId();
    if (active && *active == conversationId) {
        transport_->setActiveConversationId(std::nullopt);
    }
    QVariantMap result;
    try {
        auto call = deletion->deleteOnServer(conversationId);
        result = co_await std::move(call);
    } catch (...) {
        result = QVariantMap{{"success", false}, {"message", chat_list::describe(std::current_exception())}};
    }
    const QVariant success = result.value("success");
    const bool deleted = success.typeId() == QMetaType::Bool && success.toBool();
    if (alive.expired()) {
        // The page is gone, but the server has deleted the conversation:
        // the stored rows go too, or the next start would list it again.
        if (deleted) co_await deleteStoredConversation(store, conversationId);
        co_return false;
    }
    if (deleted) {
        flushPendingWrites();
        const bool cleaned = co_await deleteStoredConversation(store, conversationId);
        if (!alive.expired()) removalsInFlight_.remove(conversationId);
        co_return cleaned;
    }
    consoleLog(QStringLiteral("[ChatList] deleteConversation API failed: ") + chat_list::compactJson(result));
    if (!leftConversations_.contains(conversationId)) removalsInFlight_.remove(conversationId);
    // A group the user has left meanwhile stays gone, whatever the server
    // said about the deletion.
    if (!disposed_ && !leftConversations_.contains(conversationId) && indexOfConversation(chats_, conversationId) < 0) {
        chats_.insert(std::min<qsizetype>(at, chats_.size()), kept);
        sortConversations(chats_);
        notify();
    }
    co_return false;
}

void ChatListController::clearUnread(const QString& conversationId) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        chats_[at].unreadCount = 0;
        notify();
    }
    flushPendingWrites();  // a merged unread count must not land after the clear
    spawnTracked(qv::clearUnread(conversations_.store, conversationId), QStringLiteral("chat list clear unread"));
    spawnTracked(store_->advanceMyDeviceReadSeqId(conversationId), QStringLiteral("chat list read point"));
}

void ChatListController::clearMentions(const QString& conversationId) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        if (!chats_.at(at).hasMentions()) return;
        chats_[at].mentionedSeqIds = QVariantList();
        notify();
    }
    writeConversation(conversationId, {{"mentioned_seq_ids", QStringLiteral("[]")}});
}

void ChatListController::markAnnouncementRead(const QString& conversationId) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        if (chats_.at(at).announcementRead) return;
        chats_[at].announcementRead = true;
        notify();
    }
    writeConversation(conversationId, {{"announcement_read", 1}});
}

void ChatListController::toggleFlag(const QString& conversationId, const QString& key) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) return;
    const bool before = key == QLatin1String("pinned") ? chats_.at(at).pinned : chats_.at(at).muted;
    const bool after = !before;
    // Only the value before the first unconfirmed change is worth keeping.
    auto& pending = pendingToggles_[conversationId];
    if (!pending.contains(key)) pending.insert(key, before);
    optimisticFlags_[conversationId].insert(key, after);
    flushPendingWrites();
    spawnTracked(key == QLatin1String("pinned") ? setConversationPinned(conversations_, conversationId, after)
                                                : setConversationMuted(conversations_, conversationId, after),
                 QStringLiteral("chat list pin or mute"));
    flagOf(chats_[at], key) = after;
    if (key == QLatin1String("pinned")) sortConversations(chats_);
    notify();
}

void ChatListController::forgetToggle(const QString& conversationId, const QString& key) {
    if (auto it = pendingToggles_.find(conversationId); it != pendingToggles_.end()) {
        it->remove(key);
        if (it->isEmpty()) pendingToggles_.erase(it);
    }
    if (auto it = optimisticFlags_.find(conversationId); it != optimisticFlags_.end()) {
        it->remove(key);
        if (it->isEmpty()) optimisticFlags_.erase(it);
    }
}

void ChatListController::togglePinned(const QString& conversationId) { toggleFlag(conversationId, "pinned"); }
void ChatListController::toggleMuted(const QString& conversationId) { toggleFlag(conversationId, "muted"); }

void ChatListController::onToggleAnswer(const QVariantMap& answer, const QString& key) {
    const QString cid = conversationIdOf(answer);
    auto it = pendingToggles_.find(cid);
    if (it == pendingToggles_.end() || !it->contains(key)) return;
    const bool before = it->value(key);
    forgetToggle(cid, key);
    // Until the row is written back, a reload could read the refused value.
    optimisticFlags_[cid].insert(key, before);
    // Refused: the item and the row go back to what they were.
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        flagOf(chats_[at], key) = before;
        if (key == QLatin1String("pinned")) sortConversations(chats_);
        notify();
    }
    writeConversation(cid, {{key, before ? 1 : 0}});
    Q_EMIT toastRequested(
        key == QLatin1String("pinned") ? QStringLiteral("置顶失败，请重试") : QStringLiteral("设置免打扰失败，请重试"),
        QStringLiteral("error"));
}

}  // namespace qv
