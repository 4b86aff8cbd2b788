/*
 * Answers message reads in two ways: without a store, with finished empty results, or from the
 * database, by returning the task of its messages() part. Both give the same result types, so a
 * caller awaits either alike.
 */
#include "im/api/message_history.h"

#include "data/db/im_database.h"

namespace qv {

QCoro::Task<QVariantList> NoMessageHistory::messagesOfTypes(QString, std::optional<qint64>, QList<int>, int) {
    co_return QVariantList();
}

// nullopt rather than 0, so that "not stored" can't be taken for a seq.
QCoro::Task<std::optional<qint64>> NoMessageHistory::seqIdOfMessage(QString, QString) { co_return std::nullopt; }

QCoro::Task<QVariantList> NoMessageHistory::searchInConversation(QString, QString, int) { co_return QVariantList(); }

QCoro::Task<QMap<QString, qint64>> NoMessageHistory::maxSeqIds() { co_return QMap<QString, qint64>(); }

QCoro::Task<QVariantList> DatabaseMessageHistory::messagesOfTypes(QString conversationId,
                                                                  std::optional<qint64> beforeSeq,
                                                                  QList<int> contentTypes, int limit) {
    // The by-value parameters are moved since nothing reads them after this call; a line added
    // below must not use them.
    return db_.messages().getMessagesByContentTypes(std::move(conversationId), beforeSeq, std::move(contentTypes),
                                                    limit);
}

QCoro::Task<std::optional<qint64>> DatabaseMessageHistory::seqIdOfMessage(QString conversationId, QString messageId) {
    return db_.messages().getSeqIdOfMessage(std::move(conversationId), std::move(messageId));
}

QCoro::Task<QVariantList> DatabaseMessageHistory::searchInConversation(QString conversationId, QString keyword,
                                                                       int limit) {
    return db_.messages().searchMessagesInConversation(std::move(conversationId), std::move(keyword), limit);
}

QCoro::Task<QMap<QString, qint64>> DatabaseMessageHistory::maxSeqIds() {
    // Yields one entry per conversation, keyed by its id.
    return db_.messages().getMaxSeqIdPerConversation();
}

}  // namespace qv
