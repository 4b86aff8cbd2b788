#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/db/outbox_dao.h"
#include "im/api/message_history.h"

namespace qv {

// The stored messages as the chat reads them, its drafts and the outbox's
// rows; every operation waits for the store.
class MessageStore : public MessageHistory {
public:
    virtual QCoro::Task<void> saveDraft(QString conversationId, QString draft) = 0;
    virtual QCoro::Task<std::optional<QString>> getDraft(QString conversationId) = 0;
    virtual QCoro::Task<QVariantList> queryMessagesBySeq(QString conversationId, std::optional<qint64> beforeSeqId,
                                                         qint64 afterSeqId, std::optional<qint64> minSeqId,
                                                         int limit) = 0;
    virtual QCoro::Task<QVariantList> getMessagesAroundSeq(QString conversationId, qint64 centerSeqId,
                                                           qint64 floorSeqId, int range) = 0;

    virtual QCoro::Task<void> savePendingMessage(QString clientMessageId, QString conversationId, QString content,
                                                 int contentType, QString payload, PendingMessageOptions options) = 0;
    virtual QCoro::Task<void> deletePendingMessage(QString clientMessageId) = 0;
    // Oldest first, of one conversation or all.
    virtual QCoro::Task<QVariantList> getPendingMessages(std::optional<QString> conversationId) = 0;
    virtual QCoro::Task<void> updatePendingSendStatus(QString clientMessageId, int sendStatus) = 0;
};

// No store: for a state made where the application installs none (a page
// under test that reads nothing, a details page before its engine's store
// is taken). Reads answer empty, writes keep nothing.
class NoMessageStore final : public MessageStore {
public:
    QCoro::Task<void> saveDraft(QString, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> getDraft(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<qint64>> getSeqIdOfMessage(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<QVariantList> getMessagesByContentTypes(QString, std::optional<qint64>, QList<int>, int) override {
        co_return QVariantList();
    }
    QCoro::Task<QVariantList> queryMessagesBySeq(QString, std::optional<qint64>, qint64, std::optional<qint64>,
                                                 int) override {
        co_return QVariantList();
    }
    QCoro::Task<QVariantList> getMessagesAroundSeq(QString, qint64, qint64, int) override { co_return QVariantList(); }
    QCoro::Task<QVariantList> searchMessagesInConversation(QString, QString, int) override { co_return QVariantList(); }
    QCoro::Task<QMap<QString, qint64>> getMaxSeqIds() override { co_return QMap<QString, qint64>(); }
    QCoro::Task<void> savePendingMessage(QString, QString, QString, int, QString, PendingMessageOptions) override {
        co_return;
    }
    QCoro::Task<void> deletePendingMessage(QString) override { co_return; }
    QCoro::Task<QVariantList> getPendingMessages(std::optional<QString>) override { co_return QVariantList(); }
    QCoro::Task<void> updatePendingSendStatus(QString, int) override { co_return; }
};

}  // namespace qv
