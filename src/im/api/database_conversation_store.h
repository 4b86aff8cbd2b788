/*
 * Declares the conversation store that is backed by a real database. It adds no state of its own
 * beyond a reference: rows are neither cached nor copied here, and two adapters over one database
 * read the same data and hear the same signals. Code that holds the ConversationStore interface
 * can therefore be given this class or the empty one without changes.
 */
#pragma once

#include "im/api/conversation_store.h"

namespace qv {

class ImDatabase;

// The conversations table of a store (the process's, or a test's own),
// with the store's streams of mentions cleared and drafts saved. Reads the
// store's current user's file at each call, so a switch of user needs no
// new one.
class DatabaseConversationStore final : public ConversationStore {
public:
    // Takes a reference, so there is always a database to call and no method tests for one.
    explicit DatabaseConversationStore(ImDatabase& db) : db_(db) {}

    QCoro::Task<QVariantList> getConversationList() override;
    QCoro::Task<QVariantList> getChannelConversations() override;
    QCoro::Task<std::optional<QVariantMap>> getConversation(QString conversationId) override;
    QCoro::Task<std::optional<QVariantMap>> getConversationByPeer(QString peerUserId) override;
    QCoro::Task<QList<ConversationBrief>> getConversationBriefs() override;
    QCoro::Task<std::optional<QString>> getPeerRemark(QString conversationId) override;
    // Differs from the empty store in its answer: a name that is empty still comes back as a value
    // here, and never as nullopt.
    QCoro::Task<std::optional<QString>> groupSenderName(QString conversationId, QString senderId) override;
    QCoro::Task<QMap<QString, QString>> getPeerRemarks(QStringList peerUserIds) override;
    QCoro::Task<void> updateConversation(QString conversationId, QVariantMap values) override;
    QCoro::Task<void> setUnreadCount(QString conversationId, qint64 count) override;
    QCoro::Task<void> mergeConversationList(QVariantList conversations) override;
    QCoro::Task<void> deleteConversationMessages(QString conversationId) override;
    QCoro::Task<void> deleteConversation(QString conversationId) override;
    QCoro::Task<void> clearMentions(QString conversationId) override;
    QCoro::Task<std::optional<QString>> getConversationIdOfMessage(QString messageId) override;
    QCoro::Task<std::optional<QVariantMap>> getLatestMessagePreview(QString conversationId) override;
    QCoro::Task<QVariantList> getPinnedMessages(QString conversationId) override;
    QCoro::Task<qint64> getClearedBeforeSeqId(QString conversationId) override;
    QCoro::Task<void> removePinnedMessage(QString conversationId, QString messageId) override;
    QCoro::Task<void> updatePeerReadSeqId(QString conversationId, qint64 seqId) override;
    // Both streams belong to the database, so a listener also hears changes made through other
    // adapters or directly.
    QMetaObject::Connection subscribeMentionsCleared(QObject* ctx, std::function<void(QString)> listener) override;
    QMetaObject::Connection subscribeDraftSaved(QObject* ctx, std::function<void(QString, QString)> listener) override;

private:
    // Not owned. It must outlive this object as well as the tasks and reads still pending.
    ImDatabase& db_;
};

}  // namespace qv
