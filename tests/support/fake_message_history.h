#pragma once

// A fake of the stored messages: each call is written down and goes to the
// answer a test gives it; one left empty goes to the fallback history when
// there is one, else answers as an empty store would.

#include <QStringList>
#include <functional>
#include <memory>

#include "im/api/message_history.h"

namespace qv::test {

class FakeMessageHistory : public MessageHistory {
public:
    std::function<QCoro::Task<QVariantList>(QString conversationId, std::optional<qint64> beforeSeq,
                                            QList<int> contentTypes, int limit)>
        ofTypes;
    std::function<QCoro::Task<std::optional<qint64>>(QString conversationId, QString messageId)> seqOf;
    std::function<QCoro::Task<QVariantList>(QString conversationId, QString keyword, int limit)> search;
    std::function<QCoro::Task<QMap<QString, qint64>>()> maxima;

    std::shared_ptr<MessageHistory> fallback;
    // Each call by its name, in the order made.
    QStringList calls;

    QCoro::Task<QVariantList> messagesOfTypes(QString conversationId, std::optional<qint64> beforeSeq,
                                              QList<int> contentTypes, int limit) override {
        calls << QStringLiteral("messagesOfTypes");
        if (ofTypes) co_return co_await ofTypes(std::move(conversationId), beforeSeq, std::move(contentTypes), limit);
        if (fallback) {
            co_return co_await fallback->messagesOfTypes(std::move(conversationId), beforeSeq, std::move(contentTypes),
                                                         limit);
        }
        co_return QVariantList();
    }
    QCoro::Task<std::optional<qint64>> seqIdOfMessage(QString conversationId, QString messageId) override {
        calls << QStringLiteral("seqIdOfMessage");
        if (seqOf) co_return co_await seqOf(std::move(conversationId), std::move(messageId));
        if (fallback) co_return co_await fallback->seqIdOfMessage(std::move(conversationId), std::move(messageId));
        co_return std::nullopt;
    }
    QCoro::Task<QVariantList> searchInConversation(QString conversationId, QString keyword, int limit) override {
        calls << QStringLiteral("searchInConversation");
        if (search) co_return co_await search(std::move(conversationId), std::move(keyword), limit);
        if (fallback)
            co_return co_await fallback->searchInConversation(std::move(conversationId), std::move(keyword), limit);
        co_return QVariantList();
    }
    QCoro::Task<QMap<QString, qint64>> maxSeqIds() override {
        calls << QStringLiteral("maxSeqIds");
        if (maxima) co_return co_await maxima();
        if (fallback) co_return co_await fallback->maxSeqIds();
        co_return QMap<QString, qint64>();
    }
};

}  // namespace qv::test
