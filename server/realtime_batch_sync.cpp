/*
 * Answers a client that catches up on several conversations with one command, reading the stored
 * messages and the user's own settings, and fills a conversation with numbered messages inside one
 * state transaction.
 */
#include <algorithm>

#include "realtime_server.h"
#include "realtime_session.h"
#include "server_values.h"

namespace qv::server {

namespace {

// The newest messages one conversation gets in a batch answer.
constexpr int kBatchPageSize = 50;
// Conversations answered per command; the rest of a longer list is ignored.
constexpr int kBatchMaxConversations = 10;

}  // namespace

void RealtimeServer::handleBatchSync(Session* session, const QVariantMap& command) {
    QVariantList answer;
    const QVariantList wanted = command.value("conversations").toList();
    // Slots are counted by position, so an entry without a conversationId is skipped but still
    // uses one of the ten.
    for (qsizetype i = 0; i < wanted.size() && i < kBatchMaxConversations; ++i) {
        const QVariantMap entry = wanted.at(i).toMap();
        const QString conv = entry.value("conversationId").toString();
        if (conv.isEmpty()) {
            continue;
        }
        // What the user cleared is no longer his history.
        const qint64 after =
            std::max(intOf(entry.value("afterSeqId")), settingsOf(session->userId, conv).hiddenBeforeSeq);
        QVariantList newer;
        for (const QVariant& m : messages_.value(conv)) {
            if (intOf(m.toMap().value("seqId")) > after && visibleTo(m.toMap(), session->userId)) {
                newer.append(m);
            }
        }
        // newer is in stored order, so the cut keeps its tail: with 120 matches mid(70) returns
        // the last 50 and hasMore is true, with 30 mid(0) returns them all.
        const bool hasMore = newer.size() > kBatchPageSize;
        answer.append(QVariantMap{{"conversationId", conv},
                                  {"data", newer.mid(std::max<qsizetype>(0, newer.size() - kBatchPageSize))},
                                  {"hasMore", hasMore}});
    }
    write(session, {{"type", "v3_batch_sync_response"}, {"data", answer}});
}

void RealtimeServer::seedMessages(const QString& conversationId, qint64 senderId, int count) {
    inStateTransaction([&] {
        for (int i = 0; i < count; ++i) {
            // The number in the text comes from the conversation's current sequence, not from i:
            // at 7 the next text is "seeded 8".
            storeNewMessage(conversationId, senderId,
                            {{"content", QStringLiteral("seeded %1").arg(seqs_.value(conversationId) + 1)}});
        }
        saveConversation(conversationId);
    });
}

}  // namespace qv::server
