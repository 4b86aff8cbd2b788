// Older-history paging, the in-memory gap check and jumps to a message.
#include <QHash>
#include <algorithm>

#include "core/base/message_content_type.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/chat_outbox.h"

namespace qv {

namespace {

// When each conversation and trigger last checked its list for holes; shared
// by every page of the process so that two pages of one conversation share
// the spacing.
QHash<QString, qint64>& pagingGapCheckTimes() {
    static QHash<QString, qint64> times;
    return times;
}

}  // namespace

void ChatMessageController::resetGapCheckTimesForTests() { pagingGapCheckTimes().clear(); }

void ChatMessageController::onScroll(double pixels, double extent) {
    if (disposed_) {
        return;
    }
    const bool near = pixels < kAtNewestPx;
    if (near != nearBottom_) {
        nearBottom_ = near;
        notify();
    }
    if (nearBottom_ && firstUnreadSeqId_) {
        clearFirstUnreadMarker();
    }
    if (pixels >= extent - kNearOldestPx) {
        requestLoadMore();
    }
}

void ChatMessageController::clearFirstUnreadMarker() {
    if (!firstUnreadSeqId_) {
        return;
    }
    firstUnreadSeqId_.reset();
    rebuild();
}

void ChatMessageController::requestLoadMore() {
    if (disposed_) {
        return;
    }
    const qint64 now = Clock::instance().nowMs();
    if (paging_.loadingMore && paging_.olderRequest && !paging_.olderRequest->atOpen &&
        now - paging_.olderRequest->sentAtMs >= kOlderPageAnswerMs) {
        // The answer is not coming; the user may ask again.
        paging_.olderRequest.reset();
        paging_.loadingMore = false;
    }
    if (paging_.loadingMore || !paging_.hasMoreBefore || list_.entries().isEmpty() || !conversationId_) {
        return;
    }
    const QString conv = *conversationId_;
    if (paging_.lastLoadMoreAt && now - *paging_.lastLoadMoreAt < kLoadMoreSpacingMs) {
        ImLogger::instance().debug(QStringLiteral("IM_MSG"), QStringLiteral("load more throttled"),
                                   {{"convId", conv}, {"sinceLastMs", now - *paging_.lastLoadMoreAt}});
        return;
    }
    const qint64 oldest = list_.entries().last().seqId;
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("load more start"),
                              {{"convId", conv}, {"oldestSeqId", oldest}, {"clearedBeforeSeqId", clearedBeforeSeqId_}});
    if (clearedBeforeSeqId_ < 1 || clearedBeforeSeqId_ + 1 < oldest) {
        paging_.loadingMore = true;
        rebuild();
        spawn(loadOlder(oldest), QStringLiteral("load more"));
        return;
    }
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("load more exhausted"),
                              {{"convId", conv}, {"reason", "cleared_boundary"}});
    paging_.hasMoreBefore = false;
    rebuild();
}

QCoro::Task<void> ChatMessageController::loadOlder(qint64 beforeSeqId) {
    auto alive = alive_;
    auto loading = loadMore(beforeSeqId);
    co_await std::move(loading);
    if (!*alive || disposed_) {
        co_return;
    }
    // Still loading: the store had less than a page and the server was
    // asked for one before the same seq.
    if (paging_.loadingMore) {
        paging_.olderRequest = ChatPaging::OlderPageRequest{beforeSeqId, kPageSize, false, Clock::instance().nowMs()};
    }
}

void ChatMessageController::checkGaps(const QString& trigger, qint64 clearedBeforeSeqId) {
    const QString k = conversationKey();
    if (k.isEmpty() || disposed_) {
        return;
    }
    const QString key = k + QLatin1Char('|') + trigger;
    const qint64 now = Clock::instance().nowMs();
    auto& times = pagingGapCheckTimes();
    if (const auto it = times.constFind(key);
        it != times.constEnd() && (now - *it) / 1000 < kGapCheckSpacingMs / 1000) {
        return;
    }
    times.insert(key, now);
    QList<ChatGap> gaps = findGaps(clearedBeforeSeqId);
    std::stable_sort(gaps.begin(), gaps.end(), [](const ChatGap& a, const ChatGap& b) { return a.to > b.to; });
    gaps.removeIf([&k](const ChatGap& g) { return isTombstoned(gapKey(k, g.from, g.to)); });
    if (gaps.isEmpty()) {
        return;
    }
    for (qsizetype i = 0; i < gaps.size() && i < kLoggedGaps; ++i) {
        const ChatGap& g = gaps.at(i);
        ImLogger::instance().warn(QStringLiteral("IM_SYNC"), QStringLiteral("in-memory gap detected"),
                                  {{"convId", k},
                                   {"triggeredBy", trigger},
                                   {"gapFrom", g.from},
                                   {"gapTo", g.to},
                                   {"size", g.to - g.from + 1},
                                   {"totalGaps", gaps.size()},
                                   {"rank", i + 1}});
    }
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const ChatGap& g = gaps.at(i);
        const qint64 size = g.to - g.from + 1;
        if (i == 0 || size <= kDeepGapSize) {
            spawn(fillGap(k, g.from, g.to, trigger, i == 0), QStringLiteral("gap fill"));
        } else {
            debugConsolePrint(QStringLiteral("[IM_SYNC] skip auto-fill deep history chasm convId=") + k +
                              QStringLiteral(" gapFrom=") + QString::number(g.from) + QStringLiteral(" gapTo=") +
                              QString::number(g.to) + QStringLiteral(" size=") + QString::number(size) +
                              QStringLiteral(" (left to upward pagination)"));
        }
    }
}

void ChatMessageController::jumpToSeq(qint64 seqId) {
    if (disposed_) {
        return;
    }
    auto findListed = [this, seqId] { return list_.idOfSeq(seqId); };
    QObject::disconnect(jumpWatch_);
    jumpGiveUp_.cancel();
    if (const QString id = findListed(); !id.isEmpty()) {
        highlightAndScroll(id, seqId);
        return;
    }
    jumpWatch_ = connect(this, &ChatPageSync::revisionChanged, this, [this, findListed, seqId] {
        const QString id = findListed();
        if (id.isEmpty()) {
            return;
        }
        QObject::disconnect(jumpWatch_);
        jumpGiveUp_.cancel();
        highlightAndScroll(id, seqId);
    });
    jumpGiveUp_ = Clock::instance().singleShot(kJumpWaitMs, [this] { QObject::disconnect(jumpWatch_); });
}

void ChatMessageController::highlightAndScroll(const QString& messageId, qint64 seqId) {
    highlightedMessageId_ = messageId;
    rebuild();
    if (disposed_) {
        return;
    }
    Q_EMIT scrollToSeqRequested(seqId);
    highlightEnd_ = Clock::instance().singleShot(kHighlightMs, [this] {
        highlightedMessageId_.clear();
        rebuild();
    });
}

}  // namespace qv

namespace qv {

qint64 ChatMessageController::unreadBannerCount() const {
    const qint64 r = firstUnreadSeqId_ ? *firstUnreadSeqId_ : peerReadSeqId_;
    qint64 n = 0;
    if (r >= 1) {
        n = std::clamp<qint64>(serverMaxSeqId_ - r, 0, 99'999);
    }
    if (unreadCount_ > 0) {
        n = unreadCount_;
    }
    return n;
}

QString ChatMessageController::unreadBannerText() const {
    const qint64 n = unreadBannerCount();
    return (n <= 999 ? QString::number(n) : QStringLiteral("999+")) + QStringLiteral(" 条未读 · 跳转");
}

void ChatMessageController::jumpToFirstUnread() {
    if (disposed_ || !conversationId_) {
        return;
    }
    const qint64 r = firstUnreadSeqId_ ? *firstUnreadSeqId_ : peerReadSeqId_;
    if (r <= 0) {
        return;
    }
    pendingJump_ = true;
    pendingJumpTargetSeqId_ = r + 1;
    paging_.syncHops.reset();
    ImLogger::instance().info(QStringLiteral("IM_SYNC"), QStringLiteral("jump_to_unread"),
                              {{"convId", *conversationId_}, {"afterSeqId", r}, {"target", r + 1}});
    paging_.pendingHistoryConversationId = conversationId_;
    requestSyncAfter(r, kJumpToUnreadLimit);
}

bool ChatMessageController::canManagePins() const {
    if (isGroup()) {
        return isAdminOrOwner_;
    }
    return !isOfficialAccount();
}

void ChatMessageController::pinMessage(const QString& messageId) {
    if (!disposed_ && conversationId_) {
        transport_->pinMessage(*conversationId_, messageId);
    }
}

void ChatMessageController::unpinMessage(const QString& messageId) {
    if (!disposed_ && conversationId_) {
        transport_->unpinMessage(*conversationId_, messageId);
    }
}

void ChatMessageController::removeLocalMessage(const QString& id) {
    if (disposed_ || id.isEmpty()) {
        return;
    }
    for (const QString& cid : list_.takeBack(id)) {
        // Gone for good: no replay, time-out or outbox row brings it back.
        // One that had left already may still be stored by the server; its
        // acknowledgement then deletes it for both sides instead of showing
        // it again.
        transport_->cancelChatMessage(cid);
        if (outbox_) {
            outbox_->removeLocal(cid);
        }
        spawn(messages_->deletePendingMessage(cid), QStringLiteral("remove local message"));
        Q_EMIT localMessageRemoved(cid);
    }
    rebuild();
}

void ChatMessageController::clearMessages() {
    if (disposed_) {
        return;
    }
    // Later pages must not bring back what was cleared.
    clearedBeforeSeqId_ = std::max(clearedBeforeSeqId_, list_.newestSeqId());
    list_.clear();
    highlightedMessageId_.clear();
    paging_.hasMoreBefore = false;
    paging_.loadingMore = false;
    paging_.olderRequest.reset();
    initialLoading_ = false;
    paging_.pendingHistoryConversationId.reset();
    firstUnreadSeqId_.reset();
    if (outbox_) {
        outbox_->setReplyTarget(std::nullopt);
    }
    mentionActive_ = false;
    mentionQuery_.clear();
    mentionAt_ = -1;
    rebuild();
}

void ChatMessageController::onHistoryCleared(const QString& conversationId) {
    if (disposed_ || conversationId.isEmpty() || conversationId != conversationIdText()) {
        return;
    }
    clearMessages();
    QVariantMap& c = request_.conversation;
    c.insert(QStringLiteral("lastMessageContent"), QString());
    c.insert(QStringLiteral("lastMessageContentType"), MessageContentType::text);
    c.insert(QStringLiteral("lastMessageTime"), 0);
    c.insert(QStringLiteral("unreadCount"), 0);
    notify();
}

void ChatMessageController::dismissAnnouncement() {
    if (disposed_ || !showAnnouncement_) {
        return;
    }
    showAnnouncement_ = false;
    notify();
}

bool ChatMessageController::isInputBlockedByMute() const {
    if (!isGroup()) {
        return false;
    }
    return selfMuted_ || (muteAll_ && !isAdminOrOwner_);
}

}  // namespace qv
