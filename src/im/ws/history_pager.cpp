/*
 * Fetches message history in the background in two ways. Paging keeps one forward chain per
 * conversation: requestBackgroundPage records a cursor and a hop count and sends one request, and
 * continueBackgroundPaging uses the answer to ask for the next page or to drop the claim.
 * Prefetching looks for unread conversations with nothing stored and asks for them in spaced
 * batches. Both only send requests; storing the answers is done elsewhere. Coroutines here can
 * outlive the pager, so they share a flag that tells them when it is gone.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "im/ws/history_pager.h"
#include "im/ws/ws_session.h"
#include "im/ws/ws_values.h"
#include "im/ws/ws_frame_text.h"

namespace qv {

namespace {

using ws_detail::kSync;

// Gives 0 for an empty list or one without usable sequence ids, which the caller takes as no
// cursor. Entries that are not maps are passed over.
qint64 highestSeqOf(const QVariantList& list) {
    qint64 best = 0;
    for (const QVariant& item : list) {
        if (item.typeId() == QMetaType::QVariantMap) {
            best = std::max(best, toIntOr(item.toMap().value(QStringLiteral("seqId"))));
        }
    }
    return best;
}

}  // namespace

HistoryPager::HistoryPager(WsSession& session, ImDatabase* db) : session_(session), db_(db) {}

// A prefetch that is still suspended holds its own pointer to this flag, and learns from it that
// the members may no longer be touched.
HistoryPager::~HistoryPager() { *alive_ = false; }

ImDatabase& HistoryPager::db() { return db_ ? *db_ : ImDatabase::instance(); }

bool HistoryPager::requestBackgroundPage(const QString& conversationId, qint64 afterSeqId, const QString& source,
                                         int limit) {
    if (conversationId.isEmpty() || afterSeqId <= 0) {
        return false;
    }
    // Cursors must rise strictly. With 400 claimed, a request from 400 or 350 is refused and one
    // from 401 goes on, so a repeated answer cannot start a second chain over the same pages.
    const auto claimed = pagingCursor_.constFind(conversationId);
    if (claimed != pagingCursor_.constEnd() && *claimed >= afterSeqId) {
        ImLogger::instance().debug(
            kSync, QStringLiteral("bg paging skipped (dup claim)"),
            {{"convId", conversationId}, {"prevAfter", *claimed}, {"nextAfter", afterSeqId}, {"source", source}});
        return false;
    }
    // The first request counts as hop 1. With 100 stored, the next step computes 101 and is
    // refused before cursor or count change.
    const int hops = pagingHops_.value(conversationId, 0) + 1;
    if (hops > kMaxPagingHops) {
        // The stored count stays at the cap: every later step is refused
        // until the claim is cleared.
        ImLogger::instance().warn(kSync, QStringLiteral("bg paging hops cap reached"),
                                  {{"convId", conversationId}, {"hops", hops}, {"source", source}});
        return false;
    }
    // The claim is recorded before the send, so that it is already in place when the answer
    // reaches continueBackgroundPaging.
    pagingCursor_.insert(conversationId, afterSeqId);
    pagingHops_.insert(conversationId, hops);
    ImLogger::instance().info(
        kSync, QStringLiteral("bg paging request"),
        {{"convId", conversationId}, {"afterSeqId", afterSeqId}, {"hops", hops}, {"source", source}});
    // Paging always asks directly, never through the private queue: the
    // chain is already paced by the answers.
    ImLogger::instance().info(kSync, QStringLiteral("v3_sync request"),
                              {{"convId", conversationId}, {"afterSeqId", afterSeqId}, {"limit", limit}});
    OrderedJson json;
    json.add("type", "v3_sync").add("conversationId", conversationId).add("afterSeqId", afterSeqId).add("limit", limit);
    session_.send(json.text());
    return true;
}

bool HistoryPager::hasBackgroundPagingClaim(const QString& conversationId) const {
    return pagingCursor_.contains(conversationId) || pagingHops_.contains(conversationId);
}

void HistoryPager::clearBackgroundPagingClaims(const QString& conversationId) {
    pagingCursor_.remove(conversationId);
    pagingHops_.remove(conversationId);
}

void HistoryPager::clearAllBackgroundPagingClaims() {
    pagingCursor_.clear();
    pagingHops_.clear();
}

void HistoryPager::continueBackgroundPaging(const QVariantMap& syncResponse) {
    const QString conv = extractConversationId(syncResponse).value_or(QString());
    if (conv.isEmpty()) {
        return;
    }
    const QVariant data = syncResponse.value(QStringLiteral("data"));
    const bool isList = data.typeId() == QMetaType::QVariantList;
    const QVariantList page = isList ? data.toList() : QVariantList();
    const QVariant moreValue = syncResponse.value(QStringLiteral("hasMore"));
    // Only a real boolean true counts as more; a missing value, a number or a string ends the
    // chain.
    const bool hasMore = moreValue.typeId() == QMetaType::Bool && moreValue.toBool();
    // Answers to syncs that were not started by paging arrive here too. Without a claim they must
    // not start a chain, and clearing is then a no-op.
    if (!hasMore || !hasBackgroundPagingClaim(conv)) {
        clearBackgroundPagingClaims(conv);
        return;
    }
    qint64 after = toIntOr(syncResponse.value(QStringLiteral("nextAfterSeqId")));
    // Falls back to the highest sequence id of the page itself: a page with 201, 205 and 203
    // continues from 205.
    if (after < 1) {
        after = highestSeqOf(page);
        ImLogger::instance().warn(kSync, QStringLiteral("bg paging missing nextAfterSeqId"),
                                  {{"convId", conv}, {"derivedAfter", after}, {"payloadCount", page.size()}});
    }
    // A refusal (cursor not moving forward, hop cap) or a page without a
    // usable cursor ends the chain by itself: no page is requested, so no
    // further answer comes. The claim stays until the next authentication.
    if (after > 0) {
        requestBackgroundPage(conv, after, QStringLiteral("ws_global_bg"));
    }
}

QCoro::Task<void> HistoryPager::prefetchConversationsBatch(QVariantList conversations) {
    // The frame's own copy of the pointer keeps the flag readable after the pager is destroyed.
    auto alive = alive_;
    QStringList ids;
    for (const QVariant& entry : conversations) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap map = entry.toMap();
        const QVariant id = map.value(QStringLiteral("id"));
        if (toIntOr(map.value(QStringLiteral("unreadCount"))) > 0 && id.typeId() == QMetaType::QString &&
            !id.toString().isEmpty()) {
            ids.append(id.toString());
        }
    }
    if (ids.isEmpty()) {
        co_return;
    }
    QSet<QString> stored;
    try {
        // The store is asked once for the whole list. If the lookup fails the prefetch is given
        // up, because fetching blindly would also ask for conversations that already have
        // messages.
        stored = co_await db().conversations().filterConversationsWithMessages(ids);
    } catch (const std::exception& e) {
        ImLogger::instance().warn(kSync, QStringLiteral("prefetch failed"), {{"error", QString::fromUtf8(e.what())}});
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    QStringList targets;
    for (const QString& id : ids) {
        if (!stored.contains(id)) {
            targets.append(id);
        }
    }
    // Rounds up: 23 targets give (23 + 9) / 10 = 3 batches of 10, 10 and 3, and no targets give 0
    // batches, so the loop is skipped.
    const qsizetype batches = (targets.size() + kPrefetchBatchSize - 1) / kPrefetchBatchSize;
    // Remembered before the first send, so that a reconnect during a pause can be noticed.
    const quint64 connection = session_.connectionGeneration();
    for (qsizetype n = 0; n < batches; ++n) {
        const QStringList batch = targets.mid(n * kPrefetchBatchSize, kPrefetchBatchSize);
        debugConsolePrint(QStringLiteral("[Prefetch] batch fetching %1 conversations (%2/%3)")
                              .arg(batch.size())
                              .arg(n + 1)
                              .arg(batches));
        QJsonArray list;
        for (const QString& id : batch) {
            QJsonObject item;
            item.insert(QStringLiteral("conversationId"), id);
            item.insert(QStringLiteral("afterSeqId"), 0);
            list.append(item);
        }
        QJsonObject command;
        command.insert(QStringLiteral("type"), QStringLiteral("v3_batch_sync"));
        command.insert(QStringLiteral("conversations"), list);
        session_.send(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
        // No pause follows the last batch. After a pause the alive flag has to be tested first,
        // since session_ is itself a member of the pager that may be gone.
        if (n + 1 < batches) {
            co_await Clock::instance().sleep(kPrefetchSpacingMs);
            // The rest belongs to a connection that is gone.
            if (!*alive || connection != session_.connectionGeneration()) {
                co_return;
            }
        }
    }
}

}  // namespace qv
