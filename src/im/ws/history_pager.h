#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;
class WsSession;

// Background history paging: one forward chain of "v3_sync" pages per
// conversation, claimed by its cursor and capped in hops, and the prefetch
// of the latest messages of unread conversations with nothing stored.
class HistoryPager {
public:
    static constexpr int kMaxPagingHops = 100;
    static constexpr int kPrefetchBatchSize = 10;
    static constexpr qint64 kPrefetchSpacingMs = 200;

    // db: the store asked which conversations have messages (the
    // process-wide one when null).
    HistoryPager(WsSession& session, ImDatabase* db);
    ~HistoryPager();

    // Claims the conversation for paging forward from afterSeqId and sends
    // the page request; false when refused (empty id, cursor not above 0, an
    // equal or later cursor already claimed, or the hop cap reached).
    bool requestBackgroundPage(const QString& conversationId, qint64 afterSeqId, const QString& source,
                               int limit = 200);
    bool hasBackgroundPagingClaim(const QString& conversationId) const;
    void clearBackgroundPagingClaims(const QString& conversationId);
    void clearAllBackgroundPagingClaims();
    // Asks for the next page of a claimed conversation when a sync answer
    // says there is more; otherwise ends the claim.
    void continueBackgroundPaging(const QVariantMap& syncResponse);
    // Fetches the latest messages of the listed conversations that have
    // unread messages and nothing stored, in spaced batches.
    QCoro::Task<void> prefetchConversationsBatch(QVariantList conversations);

private:
    ImDatabase& db();

    WsSession& session_;
    ImDatabase* db_;
    QHash<QString, qint64> pagingCursor_;
    QHash<QString, int> pagingHops_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
