/*
 * Passes the chat's storage calls on to the database: drafts go to conversations(), stored
 * messages to messages(), unsent ones to outbox(). The methods are plain functions, not
 * coroutines: each returns the task it got, so the caller awaits the database's own task and meets
 * its result or failure directly. Nothing is cached or checked here. Parameters end when a method
 * returns, so code added here must not leave a task leaning on them.
 */
#include "im/api/database_message_store.h"

#include "data/db/im_database.h"

namespace qv {

QCoro::Task<void> DatabaseMessageStore::saveDraft(QString conversationId, QString draft) {
    return db_.conversations().saveDraft(conversationId, draft);
}

QCoro::Task<std::optional<QString>> DatabaseMessageStore::getDraft(QString conversationId) {
    return db_.conversations().getDraft(conversationId);
}

// The optional is passed on as it came, so a message without a stored seq stays distinct from one
// whose seq is 0.
QCoro::Task<std::optional<qint64>> DatabaseMessageStore::getSeqIdOfMessage(QString conversationId, QString messageId) {
    return db_.messages().getSeqIdOfMessage(conversationId, messageId);
}

QCoro::Task<QVariantList> DatabaseMessageStore::getMessagesByContentTypes(QString conversationId,
                                                                          std::optional<qint64> beforeSeqId,
                                                                          QList<int> contentTypes, int limit) {
    return db_.messages().getMessagesByContentTypes(conversationId, beforeSeqId, contentTypes, limit);
}

QCoro::Task<QVariantList> DatabaseMessageStore::queryMessagesBySeq(QString conversationId,
                                                                   std::optional<qint64> beforeSeqId, qint64 afterSeqId,
                                                                   std::optional<qint64> minSeqId, int limit) {
    // The bounds go in by field name because three of them are seqs and easy to swap. before and
    // atLeast may be absent, while after is a plain number and so is set on every call.
    MessageSeqQuery query;
    query.before = beforeSeqId;
    query.after = afterSeqId;
    query.atLeast = minSeqId;
    query.limit = limit;
    return db_.messages().queryMessagesBySeq(conversationId, query);
}

QCoro::Task<QVariantList> DatabaseMessageStore::getMessagesAroundSeq(QString conversationId, qint64 centerSeqId,
                                                                     qint64 floorSeqId, int range) {
    // Center and floor are both qint64: swapping them would still compile.
    return db_.messages().getMessagesAroundSeq(conversationId, centerSeqId, floorSeqId, range);
}

QCoro::Task<QVariantList> DatabaseMessageStore::searchMessagesInConversation(QString conversationId, QString keyword,
                                                                             int limit) {
    return db_.messages().searchMessagesInConversation(conversationId, keyword, limit);
}

QCoro::Task<QMap<QString, qint64>> DatabaseMessageStore::getMaxSeqIds() {
    return db_.messages().getMaxSeqIdPerConversation();
}

QCoro::Task<void> DatabaseMessageStore::savePendingMessage(QString clientMessageId, QString conversationId,
                                                           QString content, int contentType, QString payload,
                                                           PendingMessageOptions options) {
    // The clientMessageId given here is the key that deletePendingMessage and
    // updatePendingSendStatus take later, so the caller has to keep it.
    return db_.outbox().savePendingMessage(clientMessageId, conversationId, content, contentType, payload, options);
}

QCoro::Task<void> DatabaseMessageStore::deletePendingMessage(QString clientMessageId) {
    return db_.outbox().deletePendingMessage(clientMessageId);
}

QCoro::Task<QVariantList> DatabaseMessageStore::getPendingMessages(std::optional<QString> conversationId) {
    // nullopt is forwarded untouched and asks for the rows of all conversations; an empty string
    // is still a present id.
    return db_.outbox().getPendingMessages(conversationId);
}

QCoro::Task<void> DatabaseMessageStore::updatePendingSendStatus(QString clientMessageId, int sendStatus) {
    return db_.outbox().updatePendingSendStatus(clientMessageId, sendStatus);
}

}  // namespace qv
