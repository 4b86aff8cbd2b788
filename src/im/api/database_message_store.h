/*
 * Binds the chat's store interface to one open database. The object holds no state but a reference
 * to it, so instances over the same database see the same rows, and no call has to come before
 * another. Through MessageHistory, the base of MessageStore, it can also serve pages that only
 * read messages.
 */
#pragma once

#include "im/api/message_store.h"

namespace qv {

// A forward declaration is enough for the reference member; the source file includes the full
// type, which the calls need.
class ImDatabase;

// The chat's messages, drafts and outbox rows in the local database.
class DatabaseMessageStore : public MessageStore {
public:
    explicit DatabaseMessageStore(ImDatabase& db) : db_(db) {}

    QCoro::Task<void> saveDraft(QString conversationId, QString draft) override;
    QCoro::Task<std::optional<QString>> getDraft(QString conversationId) override;
    QCoro::Task<std::optional<qint64>> getSeqIdOfMessage(QString conversationId, QString messageId) override;
    QCoro::Task<QVariantList> getMessagesByContentTypes(QString conversationId, std::optional<qint64> beforeSeqId,
                                                        QList<int> contentTypes, int limit) override;
    QCoro::Task<QVariantList> queryMessagesBySeq(QString conversationId, std::optional<qint64> beforeSeqId,
                                                 qint64 afterSeqId, std::optional<qint64> minSeqId, int limit) override;
    QCoro::Task<QVariantList> getMessagesAroundSeq(QString conversationId, qint64 centerSeqId, qint64 floorSeqId,
                                                   int range) override;
    QCoro::Task<QVariantList> searchMessagesInConversation(QString conversationId, QString keyword, int limit) override;
    QCoro::Task<QMap<QString, qint64>> getMaxSeqIds() override;
    QCoro::Task<void> savePendingMessage(QString clientMessageId, QString conversationId, QString content,
                                         int contentType, QString payload, PendingMessageOptions options) override;
    QCoro::Task<void> deletePendingMessage(QString clientMessageId) override;
    QCoro::Task<QVariantList> getPendingMessages(std::optional<QString> conversationId) override;
    QCoro::Task<void> updatePendingSendStatus(QString clientMessageId, int sendStatus) override;

private:
    // Not owned: the database must outlive this object and be alive at each call. Being a
    // reference, it can't be null or pointed at another database later.
    ImDatabase& db_;
};

}  // namespace qv
