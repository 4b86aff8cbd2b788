// The chat page's message events: acknowledgements, history and sync
// pages, recalls, deletions, refusals, errors and lost sends.
#include <QHash>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/error_text.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/chat_outbox.h"

namespace qv {

namespace {

const QString kEventSync = QStringLiteral("IM_SYNC");

// Reads a missing or null value as empty text, which callers test with isEmpty. A number becomes
// its digits, so an id sent as 42 equals the text "42".
QString eventText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

// Gives the log a page's lowest and highest seqId: 0, 7 and 5 read as "5..7". Values below 1 are
// skipped, which lets 0 stand for nothing found yet; without a usable value the result is "empty".
QString eventSeqRange(const ChatMessages& items) {
    qint64 lo = 0;
    qint64 hi = 0;
    for (const ChatMessage& m : items) {
        const qint64 s = m.seqId;
        if (s < 1) {
            continue;
        }
        lo = lo == 0 ? s : std::min(lo, s);
        hi = std::max(hi, s);
    }
    return hi == 0 ? QStringLiteral("empty") : QStringLiteral("%1..%2").arg(lo).arg(hi);
}

}  // namespace

// What each message event type does to this chat; a type without an entry
// is not the chat's.
const QHash<QString, ChatMessageController::EventHandler>& ChatMessageController::eventHandlers() {
    static const QHash<QString, EventHandler> handlers{
        {QStringLiteral("new_message"), &ChatMessageController::onMessageAck},
        {QStringLiteral("message_sent_ack"), &ChatMessageController::onMessageAck},
        {QStringLiteral("v3_query_messages_response"), &ChatMessageController::onHistoryResponse},
        {QStringLiteral("sync_response"), &ChatMessageController::onSyncResponse},
        {QStringLiteral("message_recalled"), &ChatMessageController::onMessageRecalled},
        {QStringLiteral("message_deleted"), &ChatMessageController::onMessageDeleted},
        {QStringLiteral("message_deleted_local"), &ChatMessageController::onMessageDeleted},
        {QStringLiteral("read_point_updated"), &ChatMessageController::onReadPointUpdated},
        {QStringLiteral("message_send_failed"), &ChatMessageController::onSendFailed},
        {QStringLiteral("conversation_updated"), &ChatMessageController::onConversationUpdated},
        {QStringLiteral("error"), &ChatMessageController::onError},
    };
    return handlers;
}

void ChatMessageController::onEvent(const QVariantMap& event) {
    if (disposed_) {
        return;
    }
    const auto handler = eventHandlers().constFind(eventText(event.value(QStringLiteral("type"))));
    // The first star reads the member pointer from the iterator, the second applies it to this
    // object.
    if (handler != eventHandlers().constEnd()) {
        (this->**handler)(event);
    }
}

// Takes the server's copy of an own send as well as a message from someone else. The outbox row is
// settled first, then events of other conversations are dropped. An own message replaces its
// waiting entry; the rest are merged and, near the bottom of the list, move the read point.
void ChatMessageController::onMessageAck(const QVariantMap& event) {
    const QVariantMap d = event.value(QStringLiteral("data")).toMap();
    const QString type = eventText(event.value(QStringLiteral("type")));
    const QString c = eventText(d.value(QStringLiteral("clientMessageId")));
    debugConsolePrint(QStringLiteral("[GHOST] ACK type=") + type + QStringLiteral(", clientMsgId=") + c +
                      QStringLiteral(", serverId=") + eventText(d.value(QStringLiteral("id"))) +
                      QStringLiteral(", seqId=") + eventText(d.value(QStringLiteral("seqId"))));
    if (parseIntOrZero(d.value(QStringLiteral("contentType"))) == MessageContentType::file) {
        const QVariant content = d.contains(QStringLiteral("content")) ? d.value(QStringLiteral("content"))
                                                                       : d.value(QStringLiteral("text"));
        ImLogger::instance().info(QStringLiteral("IM_MEDIA"), QStringLiteral("file send ack"),
                                  {{"tempId", c},
                                   {"realMsgId", d.value(QStringLiteral("id"))},
                                   {"seqId", d.value(QStringLiteral("seqId"))},
                                   {"content", content}});
    }
    // Settled for any conversation: this page may be the only one open.
    if (!c.isEmpty()) {
        settleOutboxRow(*messages_, c, true);
    }
    if (!belongsHere(d)) {
        return;
    }
    // Without a known own user, or with no entry under that client id, the message takes the merge
    // path below.
    if (!c.isEmpty() && myUserId_ && eventText(d.value(QStringLiteral("senderId"))) == *myUserId_) {
        const int i = list_.indexOfClientMessageId(c);
        debugConsolePrint(QStringLiteral("[GHOST] ACK lookup clientMsgId=") + c + QStringLiteral(", foundIdx=") +
                          QString::number(i));
        if (i >= 0) {
            list_.updateAt(
                i, [&](ChatMessage& m) { m = eventMessageToView(d); }, true);
            debugConsolePrint(QStringLiteral("[GHOST] ACK replaced"));
            rebuild();
            return;
        }
    }
    merge({eventMessageToView(d)});
    rebuild();
    if (nearBottom_) {
        const QString k = conversationKey();
        if (k.isEmpty()) {
            return;
        }
        // A seqId of 120 is reported as 120; one of 0 or less is replaced by the newest in the
        // list.
        const qint64 seq = parseIntOrZero(d.value(QStringLiteral("seqId")));
        transport_->reportReadPoint(k, seq > 0 ? seq : list_.newestSeqId());
    }
}

// Decides whether a page is this chat's. A page with messages is judged by its first message
// alone; an empty one by the event's conversationId or, when that is missing, by the pending
// history request. Handlers must therefore ask before they reset that pending id.
bool ChatMessageController::responseMatches(const QVariantMap& event, const QVariantList& data) const {
    const QString mapId = eventText(request_.conversation.value(QStringLiteral("id")));
    const QString own = conversationIdText();
    // An empty id matches nothing, so two missing ids do not pass as equal.
    auto same = [&](const QString& c) { return !c.isEmpty() && (c == mapId || c == own); };
    if (!data.isEmpty()) {
        return same(eventText(data.first().toMap().value(QStringLiteral("conversationId"))));
    }
    const QVariant r = event.value(QStringLiteral("conversationId"));
    if (!r.isValid() || r.isNull()) {
        return paging_.pendingHistoryConversationId && same(*paging_.pendingHistoryConversationId);
    }
    return same(eventText(r));
}

// Merges a page and returns what was kept, for the caller's log. With clearedBeforeSeqId_ at 50,
// seqId 50 is dropped and 51 kept; a message whose seqId reads as 0 is dropped too. At 0 nothing
// is filtered.
ChatMessages ChatMessageController::mergePage(const QVariantList& data) {
    ChatMessages kept;
    for (const QVariant& v : data) {
        const QVariantMap p = v.toMap();
        if (clearedBeforeSeqId_ > 0 && parseIntOrZero(p.value(QStringLiteral("seqId"))) <= clearedBeforeSeqId_) {
            continue;
        }
        kept.append(eventMessageToView(p));
    }
    merge(kept);
    return kept;
}

// The list returns the client ids of the entries it took out; their outbox rows are settled with
// the same flag as an acknowledged send.
void ChatMessageController::removeGhosts(bool log) {
    for (const QString& clientMessageId : list_.removeGhosts(log)) {
        settleOutboxRow(*messages_, clientMessageId, true);
    }
}

// The order matters: the match is checked before any state changes, the older-page bookkeeping
// comes before the merge, and ghosts are removed before the shown list is remembered and rebuilt.
void ChatMessageController::onHistoryResponse(const QVariantMap& event) {
    const QVariantList data = event.value(QStringLiteral("data")).toList();
    const QString conv = conversationIdText();
    const QVariant r = event.value(QStringLiteral("conversationId"));
    const bool match = responseMatches(event, data);
    const QVariant pendingConv =
        paging_.pendingHistoryConversationId ? QVariant(*paging_.pendingHistoryConversationId) : QVariant();
    ImLogger::instance().info(kEventSync, QStringLiteral("v3_query_messages_response recv"),
                              {{"convId", conv},
                               {"responseConvId", r},
                               {"pendingHistoryConvId", pendingConv},
                               {"payloads", data.size()},
                               {"pageSize", kPageSize},
                               {"hasMoreBefore", paging_.hasMoreBefore},
                               {"convIdMatch", match}});
    if (!match) {
        ImLogger::instance().warn(kEventSync, QStringLiteral("v3_query_messages_response convId mismatch"),
                                  {{"convId", conv},
                                   {"responseConvId", r},
                                   {"pendingHistoryConvId", pendingConv},
                                   {"contactId", request_.conversation.value(QStringLiteral("id"))}});
        // Another chat's page leaves the pending id and the loading flags alone, so the awaited
        // answer can still be matched.
        return;
    }
    paging_.pendingHistoryConversationId.reset();
    const bool wasInitial = initialLoading_;
    initialLoading_ = false;
    // Only the answer to a request for older history says whether more of
    // it exists, and only compared with what that request asked for: a gap
    // fill asks for a few messages and gets a few.
    bool flipped = false;
    // Asked while olderRequest is still set, as the block below resets it. Any other matching
    // answer counts as one gap fetch answered, without taking the count below 0.
    const bool olderPage = paging_.answersOlderPage(data);
    if (!olderPage && paging_.gapFetchesUnanswered > 0) --paging_.gapFetchesUnanswered;
    if (olderPage) {
        const int asked = paging_.olderRequest->asked;
        paging_.olderRequest.reset();
        paging_.loadingMore = false;
        paging_.lastLoadMoreAt = Clock::instance().nowMs();
        // Compares the page as received, before cleared messages are filtered out: with 30 asked,
        // 12 received ends the older history, while 30 received leaves hasMoreBefore as it was.
        if (data.size() < asked) {
            flipped = paging_.hasMoreBefore;
            paging_.hasMoreBefore = false;
        }
    }
    const ChatMessages kept = mergePage(data);
    ImLogger::instance().info(kEventSync, QStringLiteral("v3_query_messages_response merged"),
                              {{"convId", conv},
                               {"filtered", kept.size()},
                               {"hasMoreAfter", paging_.hasMoreBefore},
                               {"hasMoreFlipped", flipped},
                               {"seqRange", eventSeqRange(kept)}});
    checkGaps(QStringLiteral("v3_query_messages_response"), clearedBeforeSeqId_);
    removeGhosts(true);
    list_.rememberShown();
    rebuild();
    if (wasInitial && conversationId_) {
        transport_->reportReadPoint(*conversationId_, list_.newestSeqId());
    }
    // The rebuild above still ran with this flag set, hence the second one.
    if (loadingAroundTarget_) {
        loadingAroundTarget_ = false;
        rebuild();
    }
}

// Merges one sync page, then takes one of three endings: finish a pending jump, claim the next
// page, or close the chain of pages. syncHops counts the chain and is empty when none is running.
void ChatMessageController::onSyncResponse(const QVariantMap& event) {
    const QVariantList data = event.value(QStringLiteral("data")).toList();
    const QString conv = conversationIdText();
    // Only a real boolean counts; the text "true" or the number 1 reads as no more pages.
    const bool hasMore = event.value(QStringLiteral("hasMore")).typeId() == QMetaType::Bool &&
                         event.value(QStringLiteral("hasMore")).toBool();
    const bool match = responseMatches(event, data);
    ImLogger::instance().info(kEventSync, QStringLiteral("sync_response recv"),
                              {{"convId", conv},
                               {"responseConvId", event.value(QStringLiteral("conversationId"))},
                               {"payloads", data.size()},
                               {"hops", paging_.syncHops.value_or(0)},
                               {"hasMore", hasMore},
                               {"convIdMatch", match}});
    if (!match) {
        return;
    }
    paging_.pendingHistoryConversationId.reset();
    const bool wasInitial = initialLoading_;
    initialLoading_ = false;
    const ChatMessages kept = mergePage(data);
    ImLogger::instance().info(kEventSync, QStringLiteral("sync_response merged"),
                              {{"convId", conv}, {"filtered", kept.size()}, {"seqRange", eventSeqRange(kept)}});
    checkGaps(QStringLiteral("sync_response"), clearedBeforeSeqId_);
    removeGhosts(false);
    list_.rememberShown();
    rebuild();
    if (wasInitial && conversationId_) {
        transport_->reportReadPoint(*conversationId_, list_.newestSeqId());
    }
    // A pending jump takes precedence: the scroll is requested after the merge and rebuild, so it
    // acts on a list that includes this page, and no further page is claimed.
    if (pendingJump_) {
        pendingJump_ = false;
        paging_.syncHops.reset();
        if (!disposed_) {
            Q_EMIT scrollToSeqRequested(pendingJumpTargetSeqId_);
        }
        return;
    }
    const QVariant next = event.value(QStringLiteral("nextAfterSeqId"));
    // Another page needs all three: the server's hasMore, a place to continue from and a known
    // conversation. The counter goes from empty to 1, then 2, and so on.
    if (hasMore && next.isValid() && !next.isNull() && conversationId_) {
        paging_.syncHops = paging_.syncHops.value_or(0) + 1;
        const ChatPagingClaimResult claim = transport_->claimBackgroundPage(*conversationId_, parseIntOrZero(next),
                                                                            QStringLiteral("chat_ui"), kSyncLimit);
        // On ok the catch-up stays open for a later response to end. A refused claim stops this
        // chain, so the catch-up is ended here or catchUpAtOpen would stay set.
        if (claim != ChatPagingClaimResult::ok) {
            debugConsolePrint(QStringLiteral("[Sync] chat_ui claim rejected for ") + *conversationId_ +
                              QStringLiteral(" (dup or cap)"));
            paging_.syncHops.reset();
            endOpeningCatchUp();
        }
        return;
    }
    // The chain is complete, so its claims are dropped and do not stand in the way of a later
    // sync.
    paging_.syncHops.reset();
    if (conversationId_) {
        transport_->clearBackgroundPagingClaims(*conversationId_);
    }
    endOpeningCatchUp();
}

// Acts once each time catchUpAtOpen is set: the flag is cleared before the jump, so a call made
// from within jumpToSeq returns at once.
void ChatMessageController::endOpeningCatchUp() {
    if (!paging_.catchUpAtOpen) {
        return;
    }
    paging_.catchUpAtOpen = false;
    // A list that held little more than the message the page opened at
    // keeps to its newest end while the newer messages come in under it:
    // the jump is made again once they are all in.
    if (request_.jumpTargetSeqId && !disposed_) {
        jumpToSeq(*request_.jumpTargetSeqId);
    }
}

void ChatMessageController::onMessageRecalled(const QVariantMap& event) {
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    if (!belongsHere(data)) {
        return;
    }
    const QString m = eventText(data.value(QStringLiteral("messageId")));
    const bool silent = data.value(QStringLiteral("silent")).typeId() == QMetaType::Bool &&
                        data.value(QStringLiteral("silent")).toBool();
    // When the list reports nothing recalled, the reply target and the pins are left as they are.
    if (!list_.recall(m, silent)) {
        return;
    }
    if (outbox_ && outbox_->replyTarget() && eventText(outbox_->replyTarget()->value(QStringLiteral("id"))) == m) {
        outbox_->setReplyTarget(std::nullopt);
    }
    if (conversationId_) {
        const qsizetype before = pinnedMessages_.size();
        // The size tells whether a pin matched, and only then is it removed through
        // conversations_. That runs as a spawned task, so the rebuild below does not wait for it.
        pinnedMessages_.removeIf(
            [&m](const QVariant& p) { return eventText(p.toMap().value(QStringLiteral("messageId"))) == m; });
        if (pinnedMessages_.size() != before) {
            spawn(conversations_->removePinnedMessage(*conversationId_, m), QStringLiteral("unpin recalled"));
        }
    }
    rebuild();
}

void ChatMessageController::onMessageDeleted(const QVariantMap& event) {
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    if (!belongsHere(data)) {
        return;
    }
    const QString m = eventText(data.value(QStringLiteral("messageId")));
    list_.remove(m);
    rebuild();
}

// The outbox row is settled before the conversation is checked, as it may belong to a chat other
// than this page's.
void ChatMessageController::onSendFailed(const QVariantMap& event) {
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    const QString c = eventText(data.value(QStringLiteral("clientMessageId")));
    if (!c.isEmpty()) {
        settleOutboxRow(*messages_, c, false);
    }
    const QString conv = eventText(data.value(QStringLiteral("conversationId")));
    int at = list_.indexOfClientMessageId(c);
    // The connection's own time-out names only the message: an entry of
    // this list is this conversation's, with or without the id.
    if (at < 0 && (conv.isEmpty() || (conv != conversationIdText() && !belongsHere(data)))) {
        // Reached when the list does not hold the message and the event names no conversation or
        // another one.
        return;
    }
    QString reason = eventText(data.value(QStringLiteral("reason")));
    // The server's reason reaches the user only when it is written for users.
    const QString text = userFacingErrorText(friendlySendFailureText(reason), QStringLiteral("发送失败"));
    if (c.isEmpty() && at < 0) {
        at = list_.firstPendingIndex(false);
    }
    // The index can still be -1, as when the event names this conversation but a client id the
    // list does not hold; the toast below appears then too, unless it is a time-out.
    updateOutgoingEntryAt(
        at, [this](ChatMessage& m) { markFailed(m); }, true);
    // A time-out fails the entry silently: the row shows it as failed.
    if (eventText(data.value(QStringLiteral("code"))) != QLatin1String("timeout")) {
        toast(text, QStringLiteral("info"));
    }
}

// Unlike onSendFailed, reads the message and client id from the event itself, not from its data.
// The entry to fail is found by client id or, when none is given, by conversation and request
// type.
void ChatMessageController::onError(const QVariantMap& event) {
    const QString msg = eventText(event.value(QStringLiteral("message")));
    const QString text = userFacingErrorText(friendlySendFailureText(msg), QStringLiteral("发送失败"));
    const QString c = eventText(event.value(QStringLiteral("clientMessageId")));
    int at = list_.indexOfClientMessageId(c);
    if (c.isEmpty()) {
        // The error names no message: it fails this page's oldest waiting
        // send only when it is about a message of this conversation, never
        // one of another conversation or of another command.
        const QString requestType = eventText(event.value(QStringLiteral("requestType")));
        // Wrapped in a map because belongsHere takes one. The event's own conversationId wins; the
        // one inside data is used only when the event has none.
        QVariantMap named{{QStringLiteral("conversationId"), event.value(QStringLiteral("conversationId"))}};
        if (!named.value(QStringLiteral("conversationId")).isValid()) {
            named.insert(QStringLiteral("conversationId"),
                         event.value(QStringLiteral("data")).toMap().value(QStringLiteral("conversationId")));
        }
        const bool aboutThisChat =
            belongsHere(named) && (requestType.isEmpty() || requestType == QLatin1String("chat_message"));
        if (aboutThisChat && at < 0) {
            at = list_.firstPendingIndex(true);
        }
    }
    if (at >= 0) {
        // Taken from the entry, since the error may have named no message. The outbox row is
        // settled by this id even then.
        const QString cid = list_.entries().at(at).clientMessageId;
        debugConsolePrint(QStringLiteral("[GHOST] _onError \"") + msg + QStringLiteral("\" → mark failed id=") +
                          list_.entries().at(at).id + QStringLiteral(", clientMsgId=") + cid);
        if (!cid.isEmpty()) {
            settleOutboxRow(*messages_, cid, false);
        }
        updateOutgoingEntryAt(
            at, [this](ChatMessage& m) { markFailed(m); }, true);
    }
    // A rate limit still marks the entry as failed but shows no toast; other errors show one even
    // when no entry was found.
    if (msg != QLatin1String("rate_limited")) {
        toast(text, QStringLiteral("info"));
    }
}

}  // namespace qv
