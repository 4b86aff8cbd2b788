#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "im/api/message_store.h"
#include "im/sync/chat_message_record.h"
#include "im/sync/chat_page_records.h"
#include "im/sync/chat_paging.h"

namespace qv {

// How a chat page was opened.
struct ChatOpenRequest {
    // The conversation map the page was opened with ("id", "conversationId",
    // "type", "peerId" ...).
    QVariantMap conversation;
    std::optional<qint64> jumpTargetSeqId;
    bool openedFromNotification = false;
};

// A hole between two shown messages: the seqs from..to are missing.
struct ChatGap {
    qint64 from = 0;
    qint64 to = 0;
    bool operator==(const ChatGap&) const = default;
};

// The sync side of one open chat page: the first local page with the outbox
// rows, the choice of how to reconcile with the server on open, filling
// holes between shown messages (store first, then server; spaced, capped and
// eventually given up), and loading older messages in bounded windows.
// It reaches the engine only through the SDK facades, and the screen it
// serves through its protected virtuals, which the chat's controller (its
// derived class) overrides; on its own it tells no screen anything. UI
// thread only; lives as long as its page.
class ChatPageSync : public QObject {
    Q_OBJECT
public:
    // The seqId of a message that has not been confirmed by the server.
    static constexpr qint64 kPendingSeqId = 9007199254740991LL;
    static constexpr int kInitialPageSize = 30;
    static constexpr int kRecentHistoryLimit = 100;
    static constexpr qint64 kLongOfflineGap = 500;
    static constexpr int kJumpRadius = 20;
    static constexpr int kJumpHistoryCount = 60;
    static constexpr int kSyncLimit = 200;
    static constexpr int kJumpToUnreadLimit = 100;
    static constexpr int kPageSize = 30;
    static constexpr qint64 kLoadMoreWindow = 90;
    static constexpr qint64 kGapRetrySpacingMs = 30'000;
    static constexpr qint64 kGapRateWindowMs = 60'000;
    static constexpr int kGapRateCap = 10;
    static constexpr int kGapMaxAttempts = 6;
    static constexpr int kGapFetchMax = 30;
    static constexpr double kAtNewestPx = 150;
    static constexpr double kNearOldestPx = 300;

    // With records of the plain kind (chat_page_records.h), over the
    // conversations table (none: the no-op one, the page reads no row), the
    // connection and the store it reads and asks through.
    ChatPageSync(ChatOpenRequest request, std::shared_ptr<ConversationStore> conversations,
                 std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                 QObject* parent = nullptr);
    ~ChatPageSync() override;

    // Runs once when the page opens: reads the conversation row, subscribes
    // to the streams the page needs, shows the first local page and chooses
    // how to catch up with the server.
    QCoro::Task<void> syncOnOpen();
    QCoro::Task<void> loadInitialPage();
    // The holes of the shown list above the cleared boundary, newest first.
    QList<ChatGap> findGaps(qint64 clearedBeforeSeqId) const;
    QCoro::Task<void> fillGap(QString conversationId, qint64 fromSeq, qint64 toSeq, QString trigger,
                              bool bypassRateCap);
    // Older messages before beforeSeqId: the store first, the server when
    // the store has less than a page.
    QCoro::Task<void> loadMore(qint64 beforeSeqId);
    // Everything after afterSeqId from the server (one-to-one chats through
    // the private queue), at most limit messages.
    void requestSyncAfter(qint64 afterSeqId, int limit = kSyncLimit);
    // The list's scroll position, as distances to its two ends.
    void onScrolled(double fromNewestPx, double fromOldestPx);

    // A copy of the group's read marks (user id to read seq); empty when
    // no group facade is bound (or no screen asks).
    virtual QCoro::Task<QMap<QString, qint64>> loadGroupReadMap(QString conversationId);

    // A local message row as the page's message.
    ChatMessage toViewMessage(const QVariantMap& row) const;
    // "刚刚", "HH:mm", "M月d日 HH:mm" or "yyyy年M月d日 HH:mm" in local time.
    static QString timeLabel(std::optional<qint64> createdAtMs, qint64 nowMs);

    // Incoming maps replace shown ones with the same id
    // or clientMessageId, the list is kept newest first and localMaxSeqId
    // follows the highest confirmed seqId.
    void mergeMessages(const ChatMessages& incoming);

    // Shared gap-fill state (one per process).
    static QString gapKey(const QString& conversationId, qint64 fromSeq, qint64 toSeq);
    static bool isTombstoned(const QString& gapKey);
    // Forgets every gap-fill entry of the conversation, tombstones included.
    static void clearStaticStateFor(const QString& conversationId);
    static void resetSharedStateForTests();

    // The page's group member records by user id (names, avatars, roles).
    void setMemberMap(QHash<QString, QVariantMap> members) { members_ = std::move(members); }

    std::optional<QString> conversationId() const { return conversationId_; }
    std::optional<QString> myUserId() const { return myUserId_; }
    const ChatMessages& messages() const { return records_->entries(); }
    qint64 localMaxSeqId() const { return records_->newestSeqId(); }
    qint64 serverMaxSeqId() const { return serverMaxSeqId_; }
    qint64 unreadCount() const { return unreadCount_; }
    qint64 peerReadSeqId() const { return peerReadSeqId_; }
    std::optional<qint64> firstUnreadSeqId() const { return firstUnreadSeqId_; }
    qint64 clearedBeforeSeqId() const { return clearedBeforeSeqId_; }
    const QVariantList& pinnedMessages() const { return pinnedMessages_; }
    std::optional<QString> pendingHistoryConversationId() const { return paging_.pendingHistoryConversationId; }
    bool recentHistorySession() const { return recentHistorySession_; }
    bool hasMoreBefore() const { return paging_.hasMoreBefore; }
    void setHasMoreBefore(bool value) { paging_.hasMoreBefore = value; }
    bool loadingMore() const { return paging_.loadingMore; }
    void setLoadingMore(bool value) { paging_.loadingMore = value; }
    std::optional<qint64> lastLoadMoreAt() const { return paging_.lastLoadMoreAt; }
    bool initialLoading() const { return initialLoading_; }
    const QSet<QString>& knownMessageIds() const { return records_->knownIds(); }
    int revision() const { return revision_; }

Q_SIGNALS:
    void revisionChanged(int revision);

    // The state below is the page's: the chat screen's controller derives
    // from this class and works on the same list and fields.
protected:
    // A page whose list is a kind of its own: it is handed here and held
    // for the page's life.
    ChatPageSync(ChatOpenRequest request, std::shared_ptr<ConversationStore> conversations,
                 std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                 std::unique_ptr<ChatPageRecords> records, QObject* parent);
    ChatPageRecords& records() { return *records_; }
    const ChatPageRecords& records() const { return *records_; }

    // Ends every stream subscription made so far (the page goes away while
    // the object may still live for a moment).
    void cancelSubscriptions();

    // What the sync side asks of its screen; each does nothing here.
    // The list or a flag changed: the page rebuilds.
    virtual void notify();
    // Starts the 30 s timer after which a still-pending outbox entry fails.
    virtual void startSendTimeout(const QString& clientMessageId);
    virtual QCoro::Task<void> checkFriendship(QString peerUserId);
    virtual void loadGroupSettings();
    // The conversation's stored row, read at open before anything reads the
    // conversation's settings: the page takes what its opener did not hand.
    virtual void adoptStoredConversation(const QVariantMap& row);
    virtual void requestLoadMore();
    // The page's handler of inbound message events.
    virtual void onEvent(const QVariantMap& event);

    virtual void bumpRevision();
    void resetToRecentHistory(const QString& strategy, QVariantMap fields);
    QCoro::Task<void> chooseStrategy();
    void checkInitialGap();
    virtual void markUnconfirmed(const QStringList& clientMessageIds);
    void applyPinResult(const QVariantMap& event);
    QCoro::Task<void> refreshFriendship(QString peer);
    // The steps of syncOnOpen, in its order.
    void holdEventsUntilFirstPage();
    QCoro::Task<void> readCurrentUser();
    void adoptStoredRow(const QVariantMap& row);
    QCoro::Task<void> loadPeerOrGroupState(int type);
    QCoro::Task<void> loadPinsAndClearedBoundary();
    void followLiveUpdates();
    void reportOpened(const QString& conv);
    QCoro::Task<void> fillGapBody(QString conversationId, qint64 fromSeq, qint64 toSeq, QString trigger);
    // Hands the message events that came while the first page was read to
    // the page's handler, in arrival order, and lets later ones through.
    void applyEventsHeldForFirstPage();
    // Every producer's way into the list.
    virtual void merge(const ChatMessages& incoming);
    int conversationType() const;

    ChatOpenRequest request_;
    // Shared: a store read or a send the page started may finish after it
    // closed.
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<MessageStore> messages_;
    std::shared_ptr<ConversationStore> conversations_;
    QHash<QString, QVariantMap> members_;

    std::optional<QString> conversationId_;
    std::optional<QString> myUserId_;
    qint64 serverMaxSeqId_ = 0;
    qint64 unreadCount_ = 0;
    qint64 peerReadSeqId_ = 0;
    std::optional<qint64> firstUnreadSeqId_;
    qint64 clearedBeforeSeqId_ = 0;
    QVariantList pinnedMessages_;
    bool recentHistorySession_ = false;
    ChatPaging paging_;
    bool initialLoading_ = true;
    int revision_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The message events that came after the page began to open and before
    // its first page was in the list; none once it is.
    std::optional<QList<QVariantMap>> eventsBeforeFirstPage_;
    // The context of the stream subscriptions.
    QObject* streams_ = nullptr;

private:
    // The list's one owner; a derived page reaches it through records().
    std::unique_ptr<ChatPageRecords> records_;
};

}  // namespace qv
