#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

// The stored messages of the signed-in user's conversations, as the pages
// beside a chat read them (its pictures, its search, its clear). Rows are
// the messages table's maps.
class MessageHistory {
public:
    virtual ~MessageHistory() = default;
    // Rows of the content types, newest seq first, below beforeSeq (none:
    // from the newest), at most limit.
    virtual QCoro::Task<QVariantList> messagesOfTypes(QString conversationId, std::optional<qint64> beforeSeq,
                                                      QList<int> contentTypes, int limit) = 0;
    // The seq of a stored message; none when it is not stored.
    virtual QCoro::Task<std::optional<qint64>> seqIdOfMessage(QString conversationId, QString messageId) = 0;
    // The texts of one conversation containing keyword, newest first.
    virtual QCoro::Task<QVariantList> searchInConversation(QString conversationId, QString keyword, int limit) = 0;
    // The highest stored seq of each conversation.
    virtual QCoro::Task<QMap<QString, qint64>> maxSeqIds() = 0;
};

// Before a store is open and for tests that do not read it: nothing is
// stored.
class NoMessageHistory final : public MessageHistory {
public:
    QCoro::Task<QVariantList> messagesOfTypes(QString, std::optional<qint64>, QList<int>, int) override;
    QCoro::Task<std::optional<qint64>> seqIdOfMessage(QString, QString) override;
    QCoro::Task<QVariantList> searchInConversation(QString, QString, int) override;
    QCoro::Task<QMap<QString, qint64>> maxSeqIds() override;
};

// The messages of a store; reads the store's current user's file at each
// call, so a switch of user needs no new one.
class DatabaseMessageHistory final : public MessageHistory {
public:
    explicit DatabaseMessageHistory(ImDatabase& db) : db_(db) {}

    QCoro::Task<QVariantList> messagesOfTypes(QString conversationId, std::optional<qint64> beforeSeq,
                                              QList<int> contentTypes, int limit) override;
    QCoro::Task<std::optional<qint64>> seqIdOfMessage(QString conversationId, QString messageId) override;
    QCoro::Task<QVariantList> searchInConversation(QString conversationId, QString keyword, int limit) override;
    QCoro::Task<QMap<QString, qint64>> maxSeqIds() override;

private:
    ImDatabase& db_;
};

}  // namespace qv
