/*
 * Forwards message-store calls either to a function the test installed or to the store behind it,
 * with no storage of its own beyond the list of call names. The overrides are plain functions, not
 * coroutines: they pick the target at once and hand back its task untouched, so results, delays
 * and exceptions reach the caller as the target made them. A replaced call and the store behind
 * share no state, so a test that replaces a write must replace the matching read too if it expects
 * to see the value again.
 */
#pragma once

// A message store for tests, and the stored messages of the pages beside a
// chat: each call is written down in calls, then answered by the function
// the test gave it; a call without one goes to the store behind (a real
// one over a test's database), else answers as an empty store would.

#include <QStringList>
#include <functional>
#include <memory>

#include "im/api/message_store.h"

namespace qv::test {

// Which target answers depends only on whether the std::function is set at the moment of the call,
// never on what it returns. A capturing coroutine lambda keeps its captures inside that
// std::function, so don't reassign the member while one of its tasks is still suspended.
class FakeMessageStore : public MessageStore {
public:
    // A null behind is replaced by NoMessageStore, so behind_ is never null and the overrides call
    // it without a check.
    explicit FakeMessageStore(std::shared_ptr<MessageStore> behind = nullptr)
        : behind_(behind ? std::move(behind) : std::make_shared<NoMessageStore>()) {}

    // The names of the calls made, in order.
    QStringList calls;

    // Replaces only the write. With it set the draft never reaches the store behind, while
    // getDraft still reads from there and won't return the new text.
    std::function<QCoro::Task<void>(QString conversationId, QString draft)> draftSaving;
    // The bounds and the limit are passed on, not applied to the answer: a function that returns
    // 50 rows for a limit of 20 gives the caller all 50.
    std::function<QCoro::Task<QVariantList>(QString conversationId, std::optional<qint64> beforeSeqId,
                                            qint64 afterSeqId, std::optional<qint64> minSeqId, int limit)>
        bySeq;
    // Replaces only the reading of pending messages; saves, deletes and status updates still go to
    // the store behind and don't change what this returns.
    std::function<QCoro::Task<QVariantList>(std::optional<QString> conversationId)> pending;
    std::function<QCoro::Task<QVariantList>(QString conversationId, std::optional<qint64> beforeSeqId,
                                            QList<int> contentTypes, int limit)>
        ofTypes;
    // An empty optional returned here is the final answer; the store behind is not asked
    // afterwards.
    std::function<QCoro::Task<std::optional<qint64>>(QString conversationId, QString messageId)> seqOf;
    std::function<QCoro::Task<QVariantList>(QString conversationId, QString keyword, int limit)> search;
    std::function<QCoro::Task<QMap<QString, qint64>>()> maxima;

    QCoro::Task<void> saveDraft(QString conversationId, QString draft) override {
        calls << "saveDraft";
        // The name is already in calls when the function runs, so it can look there to see how
        // many calls came before. Moving the arguments on both lines is sound, as only one of them
        // runs.
        if (draftSaving) return draftSaving(std::move(conversationId), std::move(draft));
        return behind_->saveDraft(std::move(conversationId), std::move(draft));
    }
    QCoro::Task<std::optional<QString>> getDraft(QString conversationId) override {
        calls << "getDraft";
        return behind_->getDraft(std::move(conversationId));
    }
    QCoro::Task<std::optional<qint64>> getSeqIdOfMessage(QString conversationId, QString messageId) override {
        calls << "getSeqIdOfMessage";
        if (seqOf) return seqOf(std::move(conversationId), std::move(messageId));
        return behind_->getSeqIdOfMessage(std::move(conversationId), std::move(messageId));
    }
    QCoro::Task<QVariantList> getMessagesByContentTypes(QString conversationId, std::optional<qint64> beforeSeqId,
                                                        QList<int> contentTypes, int limit) override {
        calls << "getMessagesByContentTypes";
        if (ofTypes) return ofTypes(std::move(conversationId), beforeSeqId, std::move(contentTypes), limit);
        return behind_->getMessagesByContentTypes(std::move(conversationId), beforeSeqId, std::move(contentTypes),
                                                  limit);
    }
    QCoro::Task<QVariantList> queryMessagesBySeq(QString conversationId, std::optional<qint64> beforeSeqId,
                                                 qint64 afterSeqId, std::optional<qint64> minSeqId,
                                                 int limit) override {
        calls << "queryMessagesBySeq";
        if (bySeq) return bySeq(std::move(conversationId), beforeSeqId, afterSeqId, minSeqId, limit);
        return behind_->queryMessagesBySeq(std::move(conversationId), beforeSeqId, afterSeqId, minSeqId, limit);
    }
    QCoro::Task<QVariantList> getMessagesAroundSeq(QString conversationId, qint64 centerSeqId, qint64 floorSeqId,
                                                   int range) override {
        return behind_->getMessagesAroundSeq(std::move(conversationId), centerSeqId, floorSeqId, range);
    }
    QCoro::Task<QVariantList> searchMessagesInConversation(QString conversationId, QString keyword,
                                                           int limit) override {
        calls << "searchMessagesInConversation";
        if (search) return search(std::move(conversationId), std::move(keyword), limit);
        return behind_->searchMessagesInConversation(std::move(conversationId), std::move(keyword), limit);
    }
    QCoro::Task<QMap<QString, qint64>> getMaxSeqIds() override {
        calls << "getMaxSeqIds";
        if (maxima) return maxima();
        return behind_->getMaxSeqIds();
    }
    QCoro::Task<void> savePendingMessage(QString clientMessageId, QString conversationId, QString content,
                                         int contentType, QString payload, PendingMessageOptions options) override {
        calls << "savePendingMessage";
        return behind_->savePendingMessage(std::move(clientMessageId), std::move(conversationId), std::move(content),
                                           contentType, std::move(payload), std::move(options));
    }
    QCoro::Task<void> deletePendingMessage(QString clientMessageId) override {
        calls << "deletePendingMessage";
        return behind_->deletePendingMessage(std::move(clientMessageId));
    }
    QCoro::Task<QVariantList> getPendingMessages(std::optional<QString> conversationId) override {
        calls << "getPendingMessages";
        if (pending) return pending(std::move(conversationId));
        return behind_->getPendingMessages(std::move(conversationId));
    }
    QCoro::Task<void> updatePendingSendStatus(QString clientMessageId, int sendStatus) override {
        calls << "updatePendingSendStatus";
        return behind_->updatePendingSendStatus(std::move(clientMessageId), sendStatus);
    }

private:
    std::shared_ptr<MessageStore> behind_;
};

}  // namespace qv::test
