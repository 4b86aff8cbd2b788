#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "im/api/group_channel.h"
#include "im/api/message_store.h"
#include "im/conversations/chat_list_store.h"
#include "im/conversations/conversation.h"
#include "im/conversations/conversation_api.h"
#include "im/conversations/signed_in_user_id.h"
#include "im/ws/ws_connection.h"

namespace qv {

// The state behind the message tab's conversation list: the conversations
// in their order, kept from the local table, the server's list and the
// live events, each a typed record.
class ChatListController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
public:
    static constexpr int kPageSize = 20;
    static constexpr int kMaxFallbackAttempts = 3;
    static constexpr int kMaxBatchSync = 50;
    static constexpr qint64 kLoadTimeoutMs = 15'000;
    static constexpr qint64 kRefreshTimeoutMs = 20'000;
    static constexpr qint64 kConnectTimeoutMs = 15'000;
    static constexpr qint64 kReconcileDebounceMs = 600;
    static constexpr qint64 kBatchSyncSpacingMs = 250;

    // The connection (its state, its reconnects and the message streams),
    // the stored messages, the conversations table and its commands, the
    // group events, the list's own store operations, the server's deletion
    // and the signed-in user's id. One left null is the no-op one: a list
    // without a store or a connection (tests of other parts) keeps its
    // items in memory only and tells no server.
    ChatListController(std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                       ConversationAccess conversations, std::shared_ptr<GroupChannel> groups,
                       std::shared_ptr<ChatListStore> store, std::shared_ptr<ConversationDeletion> deletion,
                       std::shared_ptr<SignedInUserId> userId, QObject* parent = nullptr);
    ~ChatListController() override;

    // Subscribes and starts the cold start. Call once, after onSyncFinished.
    void init();
    void dispose();

    const ConversationList& chats() const { return chats_; }
    bool isSyncing() const { return isSyncing_; }
    bool isLoading() const { return isLoading_; }
    bool loadedOnce() const { return loadedOnce_; }
    // How many times the whole list was read from the store: each is a
    // full table read and diff, so the page keeps them to real changes.
    int localReads() const { return localReads_; }
    bool hasMore() const { return hasMore_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool isDisposed() const { return disposed_; }
    const QString& myUserId() const { return myUserId_; }
    int fallbackAttempts() const { return fallbackAttempts_; }
    std::optional<qint64> lastBeforeTimestamp() const { return lastBeforeTimestamp_; }

    // Called when a sync ends (the page stops its pull-to-refresh).
    std::function<void()> onSyncFinished;

    QCoro::Task<void> loadLocalConversations();
    void loadConversations();
    void loadMoreConversations();
    void refresh();
    void requestFallbackIfEmpty(const QString& reason);
    QCoro::Task<void> resolveMyUserId();
    QCoro::Task<void> coldStart();
    QCoro::Task<void> onAuthSuccess();
    QCoro::Task<void> onConversationListResponse(QVariantMap event);
    void onWsStatusChanged(WsStatus status);
    // The connection's state as the transport reports it, and the user's
    // reconnect.
    WsStatus connectionStatus() const;
    void reconnect();
    void startBatchSyncOnce();
    void setSyncing(bool syncing);

    // Every message-stream event.
    void onWsEvent(const QVariantMap& event);
    void onGroupEvent(const QVariantMap& event);
    void onMentionsCleared(const QString& conversationId);
    // A draft written by a chat page: its tile shows it at once, without a
    // read of the whole list.
    void onDraftSaved(const QString& conversationId, const QString& draft);

    // Message events.
    void applyMessageToConversation(const QVariantMap& message, bool newMessage);
    void applyHistoryPageToConversation(const QVariantList& messages, QString conversationId);
    QCoro::Task<void> insert(QVariantMap message, bool incoming);
    void addMentionIfMe(Conversation& item, const QVariant& mentions, const QVariant& seqId) const;
    void scheduleUnreadReconcile();
    QCoro::Task<void> onMessageRecalled(QVariantMap data);
    void onMessageDeleted(const QVariantMap& data);
    QCoro::Task<void> onMessageSendFailed(QVariantMap data);
    // The conversation's newest stored message as its last message (emptyText
    // when none is left to show), in the list and in its stored row.
    QCoro::Task<void> showLatestStoredMessage(QString conversationId, QString emptyText);
    // The last message the conversation's stored row shows (the store keeps
    // it from the messages), in the list; nothing when the item changed
    // while the row was read.
    QCoro::Task<void> showStoredLastMessage(QString conversationId);
    // The group sender's name as the stored rows name them, on the item
    // whose last message (by its time) is still that sender's.
    QCoro::Task<void> showGroupSenderName(QString conversationId, QString senderId, qint64 time);

    // Conversation and profile events.
    void onConversationUpdated(const QVariantMap& payload);
    void mergeConversationUpdate(Conversation& item, const QVariantMap& payload, const QString& cid);
    QCoro::Task<void> insertConvUpdate(QString cid, QVariantMap payload);
    void onProfileUpdated(const QVariantMap& data);

    // Operations from the list.
    // True when the server and the store both deleted it. A refusal puts the
    // item back, unless the user left that group meanwhile.
    QCoro::Task<bool> deleteConversation(QString conversationId);
    void clearUnread(const QString& conversationId);
    void clearMentions(const QString& conversationId);
    void markAnnouncementRead(const QString& conversationId);
    void togglePinned(const QString& conversationId);
    void toggleMuted(const QString& conversationId);

    // Repairs.
    // How many conversations' unread counts the recount raised; -1 when
    // it failed.
    QCoro::Task<int> reconcileUnreadFromMessages();
    QCoro::Task<void> batchSyncLocalConversations();
    QCoro::Task<void> correctMissingPeerNames();
    QCoro::Task<void> correctSelfPeerConversations();
    // The local friends for a repair of peers; none when they cannot be read
    // (logged under tag) or the controller went meanwhile.
    QCoro::Task<std::optional<QVariantList>> friendsForRepair(QString tag);
    // Sets the peer columns (store names, e.g. "peer_user_name") on the listed
    // item and the stored row; true when an item changed.
    bool applyPeerColumns(const QString& conversationId, const QVariantMap& columns);

    // Started tasks of this controller that have not ended yet, and row
    // writes merged but not started (tests wait for 0 before they close the
    // store).
    int tasksInFlight() const { return *inFlight_ + static_cast<int>(pendingWrites_.size()); }

    // Makes the conversation the open one (none: no conversation open).
    void setActiveConversation(const std::optional<QString>& conversationId) {
        transport_->setActiveConversationId(conversationId);
    }

    // The conversation the user opened (nothing when none).
    std::optional<QString> activeConversationId() const;

Q_SIGNALS:
    // The list or one of the page's flags changed.
    void changed();
    void isSyncingChanged();
    void connectionStatusChanged();
    // An operation failed in a way the user must see (text, type).
    void toastRequested(const QString& text, const QString& type);

private:
    // The steps of insert: the item of a conversation the store does not
    // know, the self-peer correction, and the message's mark on the item.
    QCoro::Task<Conversation> newItemFromMessage(QVariantMap message, bool incoming, QString cid);
    QCoro::Task<Conversation> correctSelfPeer(Conversation item, QString cid);
    void applyMessageToItem(Conversation& item, const QVariantMap& message, bool incoming, const QString& cid,
                            qint64 now);
    // A member joined a group: its count and announcement on the listed row,
    // or the row read from the store when it is not listed yet.
    QCoro::Task<void> applyMemberJoined(QString cid, QVariantMap data);
    bool applyGroupUpdate(Conversation& copy, const QString& type, const QVariantMap& data, const QString& cid);
    // The group settings of an update; some are also written to the store at once.
    void mergeGroupFields(Conversation& item, const QVariantMap& payload, const QString& cid);
    void notify();
    void spawnTracked(QCoro::Task<void> task, const QString& what);
    bool socketConnected() const;
    void armSyncTimeout(qint64 ms, std::function<void()> onExpiry);
    void endSyncState(std::optional<bool> more);
    void sendJson(const QVariantMap& command);
    // Row writes of one conversation are merged (the latest value of each
    // column wins) while one of them is running or until the current turn
    // of the event loop ends, so a burst of events costs one or two writes
    // instead of one per event, and the store's queue stays bounded by the
    // number of conversations.
    void writeConversation(const QString& id, const QVariantMap& values);
    void noteChanged(const QString& id);
    void keepChangedDuringReload(ConversationList& read, quint64 changesBefore) const;
    void startRowWrite(const QString& id, const QVariantMap& values);
    void rowWriteEnded(const QString& id);
    void startMergedRowWrites();
    // Starts every merged write at once; called before any other store
    // access, so a read sees them and no other write overtakes them.
    void flushPendingWrites();
    void mergeItemsIntoStore(const QVariantList& items);
    // A group the server says the user is no longer in: gone from the list
    // and the store at once, with no server call to undo.
    void dropLeftConversation(const QString& conversationId);
    void noteRemoved(const QString& conversationId);
    QCoro::Task<void> dropLeftConversationTask(QString conversationId);
    void onToggleAnswer(const QVariantMap& event, const QString& key);
    void toggleFlag(const QString& conversationId, const QString& key);
    void forgetToggle(const QString& conversationId, const QString& key);
    QCoro::Task<std::optional<QVariantMap>> friendForConversation(QString conversationId, QString logPrefix);

    // The whole list is read one read at a time. A caller who asks while a
    // read runs waits for the next one, which starts once the running one
    // ends and serves every caller who asked meanwhile: the running read may
    // have read the table before the caller's change. Declared before the
    // state below, so that callers still waiting when the controller dies
    // are resumed once its liveness flag is gone, and see that it is.
    struct ReadWaiters;
    QCoro::Task<void> readLocalConversations();
    std::shared_ptr<ReadWaiters> readWaiters_;  // made by the constructor
    bool localReadRunning_ = false;
    bool readAgain_ = false;
    quint64 readsStarted_ = 0;
    quint64 readsDone_ = 0;

    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<MessageStore> messages_;
    ConversationAccess conversations_;
    std::shared_ptr<GroupChannel> groups_;
    std::shared_ptr<ChatListStore> store_;
    std::shared_ptr<ConversationDeletion> deletion_;
    std::shared_ptr<SignedInUserId> userId_;
    ConversationList chats_;
    bool isSyncing_ = false;
    bool isLoading_ = true;
    bool loadedOnce_ = false;
    int localReads_ = 0;
    bool hasMore_ = true;
    bool isLoadingMore_ = false;
    std::optional<qint64> lastBeforeTimestamp_;
    QString myUserId_;
    WsStatus lastWsStatus_ = WsStatus::disconnected;
    Timer syncTimeoutTimer_;
    Timer reconcileDebounceTimer_;
    bool conversationListReceived_ = false;
    int fallbackAttempts_ = 0;
    bool batchSyncStarted_ = false;
    bool disposed_ = false;
    bool initialised_ = false;
    QList<QMetaObject::Connection> subscriptions_;
    // Groups the user left while a deletion of theirs was waiting.
    QSet<QString> leftConversations_;
    // When each conversation was last removed by the user or the server, so
    // a full reload that read the table before that does not revive it.
    QHash<QString, quint64> removedAt_;
    quint64 removalSeq_ = 0;
    // Removed from the list, row not yet deleted from the table.
    QSet<QString> removalsInFlight_;
    // Conversations changed in memory while a full reload from the store
    // runs, and when: the reload may have read their rows before the
    // change, so the list keeps the changed items over the rows read.
    QHash<QString, quint64> changedAt_;
    quint64 changeSeq_ = 0;
    int reloadsRunning_ = 0;
    // Pin and mute changes the server has not confirmed yet: id -> the
    // value before the change, per key ("pinned", "muted").
    QHash<QString, QHash<QString, bool>> pendingToggles_;
    // The values those changes set, kept over reloads until confirmed.
    QHash<QString, QHash<QString, bool>> optimisticFlags_;
    // Merged row writes not started yet, and the writes running per id.
    QHash<QString, QVariantMap> pendingWrites_;
    QHash<QString, int> rowWritesRunning_;
    bool mergedWritesQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace qv
