/*
 * Keeps a sorted list of conversations in memory in step with a local store and a live connection.
 * Server pages are merged into the store and then read back into chats_; when that merge fails
 * they are put into the list directly. Changes to single rows are gathered per conversation and
 * written in the background, and a reload starts those writes first, then keeps what changed while
 * it was reading. init() loads and subscribes once, and dispose() flushes, unsubscribes and stops
 * the timers. Coroutines may outlive the controller, so they check alive_ after an await before
 * they touch it.
 */
#include "im/conversations/chat_list_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

#include "core/base/heap_trim.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/conversations/conversation_api.h"
#include "im/conversations/chat_list_values.h"

namespace qv {

namespace {

// Lists from this size on release the freed heap after a reload.
constexpr qsizetype kListSizeWorthATrim = 1000;

}  // namespace

// Coroutines waiting for a local read to end. The destructor resumes those still parked, so none
// is left suspended for good.
struct ChatListController::ReadWaiters {
    std::vector<std::coroutine_handle<>> handles;
    ~ReadWaiters() { resumeAll(); }
    void resumeAll() {
        // The list is taken out first: a resumed coroutine may wait again at once, and its handle
        // then goes into the emptied vector for the next round instead of into the one being
        // walked.
        for (std::coroutine_handle<> h : std::exchange(handles, {})) h.resume();
    }
};

// A null dependency is replaced by its No... object, so the methods below call through these
// pointers without testing them.
ChatListController::ChatListController(std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                                       ConversationAccess conversations, std::shared_ptr<GroupChannel> groups,
                                       std::shared_ptr<ChatListStore> store,
                                       std::shared_ptr<ConversationDeletion> deletion,
                                       std::shared_ptr<SignedInUserId> userId, QObject* parent)
    : QObject(parent),
      readWaiters_(std::make_shared<ReadWaiters>()),
      transport_(transport ? std::move(transport) : std::make_shared<NoChatTransport>()),
      messages_(messages ? std::move(messages) : std::make_shared<NoMessageStore>()),
      conversations_(std::move(conversations)),
      groups_(groups ? std::move(groups) : std::make_shared<NoGroupChannel>()),
      deletion_(deletion ? std::move(deletion) : std::make_shared<NoConversationDeletion>()),
      userId_(userId ? std::move(userId) : std::make_shared<NoSignedInUserId>()) {
    if (!conversations_.store) conversations_.store = std::make_shared<NoConversationStore>();
    if (!conversations_.commands) conversations_.commands = std::make_shared<NoConversationCommands>();
    // The default list store is built on conversations_.store, so that pointer must have its own
    // default by now.
    store_ = store ? std::move(store) : std::make_shared<RowsOnlyChatListStore>(conversations_.store);
}

ChatListController::~ChatListController() {
    *alive_ = false;
    dispose();
}

void ChatListController::spawnTracked(QCoro::Task<void> task, const QString& what) {
    // The counter outlives the controller: a write still running after the
    // controller died ends on its own.
    auto counter = inFlight_;
    ++*counter;
    // Task and counter are parameters, so they live in the coroutine's frame; lambda captures
    // would be gone with the temporary lambda after the first suspension.
    spawn(
        [](QCoro::Task<void> t, std::shared_ptr<int> c) -> QCoro::Task<void> {
            // Its destructor lowers the count on a normal end and on an exception alike.
            struct Done {
                std::shared_ptr<int> c;
                ~Done() { --*c; }
            } done{std::move(c)};
            co_await std::move(t);
        }(std::move(task), std::move(counter)),
        what);
}

void ChatListController::notify() {
    if (!disposed_) {
        Q_EMIT changed();
    }
}

WsStatus ChatListController::connectionStatus() const {
    const QString state = transport_->connectionState();
    if (state == wsStatusName(WsStatus::connected)) return WsStatus::connected;
    if (state == wsStatusName(WsStatus::connecting)) return WsStatus::connecting;
    return WsStatus::disconnected;
}

void ChatListController::reconnect() {
    if (!disposed_) transport_->forceReconnectNow();
}

bool ChatListController::socketConnected() const { return transport_->isConnected(); }

std::optional<QString> ChatListController::activeConversationId() const {
    return transport_->getActiveConversationId();
}

void ChatListController::setSyncing(bool syncing) {
    if (isSyncing_ == syncing) {
        return;
    }
    isSyncing_ = syncing;
    Q_EMIT isSyncingChanged();
}

void ChatListController::sendJson(const QVariantMap& command) { transport_->sendJson(chat_list::compactJson(command)); }

// Numbers a change made while a reload runs, so that the reload can tell it from older ones. With
// no reload running, no older read can replace the item, and nothing is recorded.
void ChatListController::noteChanged(const QString& id) {
    if (reloadsRunning_ > 0 && !id.isEmpty()) {
        changedAt_.insert(id, ++changeSeq_);
    }
}

void ChatListController::writeConversation(const QString& id, const QVariantMap& values) {
    if (id.isEmpty() || values.isEmpty()) {
        return;
    }
    noteChanged(id);
    // A later value replaces an earlier one of the same key: {a: 1} and then {a: 2, b: 3} in one
    // turn go out as one write of {a: 2, b: 3}.
    QVariantMap& pending = pendingWrites_[id];
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        pending.insert(it.key(), it.value());
    }
    if (disposed_) {
        flushPendingWrites();  // nothing is merged any more after dispose
        return;
    }
    if (rowWritesRunning_.contains(id) || mergedWritesQueued_) {
        return;  // started when the running write ends, or at the end of this turn
    }
    mergedWritesQueued_ = true;
    // Queued, so the writes start once control is back in the event loop. With this as the context
    // Qt drops the call if the controller is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { startMergedRowWrites(); }, Qt::QueuedConnection);
}

void ChatListController::startMergedRowWrites() {
    mergedWritesQueued_ = false;
    const QStringList ids = pendingWrites_.keys();
    for (const QString& id : ids) {
        // An id whose write is still running stays in pendingWrites_; rowWriteEnded() sends it on.
        if (!rowWritesRunning_.contains(id)) startRowWrite(id, pendingWrites_.take(id));
    }
}

// Does not wait for a running write of the same row, unlike startMergedRowWrites(), so two writes
// of one row can be under way. That is why rowWritesRunning_ holds counts.
void ChatListController::flushPendingWrites() {
    const QStringList ids = pendingWrites_.keys();
    for (const QString& id : ids) startRowWrite(id, pendingWrites_.take(id));
}

void ChatListController::startRowWrite(const QString& id, const QVariantMap& values) {
    ++rowWritesRunning_[id];
    spawnTracked(
        [](ChatListController* self, std::weak_ptr<bool> alive, QCoro::Task<void> write,
           QString id) -> QCoro::Task<void> {
            // A failure is held back until rowWriteEnded() has run, or the row would count as
            // being written for good and its later changes would stay pending; then it is thrown
            // on.
            std::exception_ptr failure;
            try {
                co_await std::move(write);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive.expired()) self->rowWriteEnded(id);
            if (failure) std::rethrow_exception(failure);
        }(this, alive_, conversations_.store->updateConversation(id, values), id),
        QStringLiteral("conversation list write"));
}

void ChatListController::rowWriteEnded(const QString& id) {
    const auto it = rowWritesRunning_.find(id);
    if (it != rowWritesRunning_.end() && --*it <= 0) rowWritesRunning_.erase(it);
    // What merged while this write ran goes next, in one write.
    if (!rowWritesRunning_.contains(id) && pendingWrites_.contains(id)) startRowWrite(id, pendingWrites_.take(id));
}

void ChatListController::mergeItemsIntoStore(const QVariantList& items) {
    for (const QVariant& item : items) {
        noteChanged(toStringOrEmpty(item.toMap().value(QStringLiteral("id"))));
    }
    // Row changes gathered so far are started before the merge, not after it.
    flushPendingWrites();
    spawnTracked(conversations_.store->mergeConversationList(items), QStringLiteral("conversation list merge"));
}

// An expiry that finds the sync already over does nothing, so code that ends a sync need not
// cancel the timer.
void ChatListController::armSyncTimeout(qint64 ms, std::function<void()> onExpiry) {
    syncTimeoutTimer_ = Clock::instance().singleShot(ms, [this, onExpiry = std::move(onExpiry)] {
        if (!disposed_ && isSyncing_) {
            onExpiry();
        }
    });
}

void ChatListController::init() {
    if (initialised_ || disposed_) {
        return;
    }
    initialised_ = true;
    consoleLog(
        QStringLiteral("[ChatList] init | wsConnected=%1 | wsAuth=%2")
            .arg(transport_->isConnected() ? "true" : "false", transport_->isAuthenticated() ? "true" : "false"));
    if (!transport_->isAuthenticated()) {
        setSyncing(true);
    }
    spawnTracked(resolveMyUserId(), QStringLiteral("chat list user id"));
    spawnTracked(coldStart(), QStringLiteral("chat list cold start"));

    subscriptions_.append(transport_->authSuccessSignals(this, [this] {
        if (disposed_) return;
        consoleLog(QStringLiteral("[ChatList] authSuccessStream fired → reloading local conversations"));
        spawnTracked(onAuthSuccess(), QStringLiteral("chat list auth success"));
    }));
    // Taken before subscribing, so that the first status change is compared with the state the
    // connection is in now.
    lastWsStatus_ = connectionStatus();
    subscriptions_.append(transport_->connectionStateChanges(this, [this] { onWsStatusChanged(connectionStatus()); }));
    subscriptions_.append(groups_->onGroupEvent(this, [this](QVariantMap e) { onGroupEvent(e); }));
    subscriptions_.append(transport_->conversationsChanged(this, [this] {
        if (disposed_) return;
        consoleLog(QStringLiteral("[ChatList] friendListChangedStream fired → loadConversations()"));
        loadConversations();
    }));
    subscriptions_.append(transport_->messageEvents(this, [this](QVariantMap e) { onWsEvent(e); }));
    subscriptions_.append(
        conversations_.store->subscribeMentionsCleared(this, [this](QString id) { onMentionsCleared(id); }));
    subscriptions_.append(conversations_.store->subscribeDraftSaved(
        this, [this](QString id, QString draft) { onDraftSaved(id, draft); }));
}

void ChatListController::dispose() {
    if (disposed_) {
        return;
    }
    // Set before the flush, so that anything reaching back into the controller from here on finds
    // it closed and emits no changed().
    disposed_ = true;
    flushPendingWrites();  // merged changes are written even when the page closes
    for (const auto& c : subscriptions_) {
        disconnect(c);
    }
    subscriptions_.clear();
    syncTimeoutTimer_.cancel();
    reconcileDebounceTimer_.cancel();
}

QCoro::Task<void> ChatListController::resolveMyUserId() {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<SignedInUserId> userId = userId_;  // outlives the controller while it reads
    auto t = userId->read();
    const std::optional<QString> read = co_await std::move(t);
    const QString id = read.value_or(QString());
    if (alive.expired()) co_return;
    myUserId_ = id;
    consoleLog(QStringLiteral("[ChatList] _myUserId=") + id);
}

QCoro::Task<void> ChatListController::coldStart() {
    std::weak_ptr<bool> alive = alive_;
    auto load = loadLocalConversations();
    co_await std::move(load);
    if (alive.expired() || disposed_) co_return;
    requestFallbackIfEmpty(QStringLiteral("bootstrap"));
    // A connection that was authenticated before init() subscribed has no auth signal to wait for,
    // so the list is asked for here, unless an answer arrived during the local read.
    if (transport_->isAuthenticated() && !conversationListReceived_) {
        consoleLog(QStringLiteral("[ChatList] cold-start already-authed → requesting fresh snapshot"));
        loadConversations();
    }
}

// Puts newer in-memory items over a fresh read. The first pass replaces changed rows that are in
// both; the second adds changed ones the read lacks. An unchanged item that is only in memory
// drops out. With changesBefore 7 an item marked 8 is kept, while one marked 7 or not at all (0)
// is taken as read. Rows are added at the end, so the caller must sort afterwards.
void ChatListController::keepChangedDuringReload(ConversationList& read, quint64 changesBefore) const {
    // A live event changed these items after the reload began: its row
    // write may have come after the read, so the item in memory is newer.
    auto changedSince = [&](const QString& id) { return changedAt_.value(id, 0) > changesBefore; };
    QSet<QString> listed;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QString id = read.at(i).id;
        listed.insert(id);
        if (!changedSince(id)) continue;
        const int at = indexOfConversation(chats_, id);
        if (at >= 0) read.shareAt(i, chats_, at);
    }
    for (qsizetype at = 0; at < chats_.size(); ++at) {
        const QString& id = chats_.at(at).id;
        if (!listed.contains(id) && changedSince(id)) read.insertShared(read.size(), chats_, at);
    }
}

namespace {

// Trivially destructible (see the note on awaiters in with_timeout.h).
template <typename Waiters>
struct ReadTurn {
    Waiters* waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { waiters->handles.push_back(h); }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> ChatListController::loadLocalConversations() {
    std::weak_ptr<bool> alive = alive_;
    if (localReadRunning_) {
        readAgain_ = true;
        // A read already under way may have fetched its rows before this call, so the caller waits
        // for the one after it. With readsStarted_ 1 and readsDone_ 0, serving is 2: the end of
        // read 1 wakes the caller, 1 < 2 sends it back to wait, and read 2 lets it go. Callers
        // that come in during read 1 share read 2.
        const quint64 serving = readsStarted_ + 1;
        while (readsDone_ < serving) {
            co_await ReadTurn<ReadWaiters>{readWaiters_.get()};
            if (alive.expired() || disposed_) co_return;
        }
        co_return;
    }
    struct Running {
        ChatListController* self;
        std::weak_ptr<bool> alive;
        ~Running() {
            if (alive.expired()) return;
            self->localReadRunning_ = false;
            // Callers still waiting (the controller was disposed, or a read
            // failed) are not left waiting: their read counts as done.
            if (!self->readWaiters_->handles.empty()) {
                // The highest number a caller can be waiting for is readsStarted_ + 1, so raising
                // both counters to it releases them all.
                self->readsDone_ = self->readsStarted_ = self->readsStarted_ + 1;
                self->readWaiters_->resumeAll();
            }
        }
    } running{this, alive};
    localReadRunning_ = true;
    do {
        // Cleared before the read, so a request that comes in during it, or from a waiter resumed
        // below, brings another round.
        readAgain_ = false;
        ++readsStarted_;
        auto read = readLocalConversations();
        co_await std::move(read);
        if (alive.expired()) co_return;
        readsDone_ = readsStarted_;
        readWaiters_->resumeAll();
    } while (readAgain_ && !disposed_);
}

QCoro::Task<void> ChatListController::readLocalConversations() {
    std::weak_ptr<bool> alive = alive_;
    // Both marks are taken before the read starts, so a removal or change that comes in while it
    // runs has a higher number.
    const quint64 startedAt = removalSeq_;
    const quint64 changesBefore = changeSeq_;
    flushPendingWrites();  // the read sees every change made in memory
    ++localReads_;
    ++reloadsRunning_;
    // The marks in changedAt_ serve running reloads only, so the last reload to end clears them,
    // on an error too.
    struct ReloadEnd {
        ChatListController* self;
        std::weak_ptr<bool> alive;
        ~ReloadEnd() {
            if (!alive.expired() && --self->reloadsRunning_ == 0) self->changedAt_.clear();
        }
    } reloadEnd{this, alive};
    try {
        auto read = store_->loadListItems();
        ConversationList rows = co_await std::move(read);
        if (alive.expired()) co_return;
        consoleLog(QStringLiteral("[ChatList] loadLocalConversations | count=%1").arg(rows.size()));
        if (disposed_) co_return;
        // An empty read leaves the shown rows as they are and only ends the loading state.
        if (!rows.isEmpty()) {
            ConversationList items;
            if (removedAt_.isEmpty() && removalsInFlight_.isEmpty() && optimisticFlags_.isEmpty()) {
                items = std::move(rows);  // nothing the user did is waiting to be kept over the read
            } else {
                items.reserve(rows.size());
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    // A row read before the user removed it is not shown again.
                    const QString id = rows.at(i).id;
                    // With startedAt 4 a removal numbered 5 hides the row, since the read may be
                    // older than it; one numbered 4 came before the read and, once no longer in
                    // flight, lets the row back in.
                    if (removedAt_.value(id, 0) > startedAt || removalsInFlight_.contains(id)) continue;
                    // A pin or mute not yet confirmed stays as the user set it,
                    // even when the read came before its row write.
                    if (const auto it = optimisticFlags_.constFind(id); it != optimisticFlags_.cend()) {
                        Conversation& item = rows[i];
                        // Any key other than "pinned" sets muted, so a new kind of flag needs its
                        // own branch here.
                        for (auto f = it->cbegin(); f != it->cend(); ++f) {
                            (f.key() == QLatin1String("pinned") ? item.pinned : item.muted) = f.value();
                        }
                    }
                    items.insertShared(items.size(), rows, i);
                }
            }
            if (changeSeq_ != changesBefore) keepChangedDuringReload(items, changesBefore);
            // Must come after keepChangedDuringReload(), which adds rows at the end.
            sortConversations(items);
            chats_ = std::move(items);
            // A large list read again leaves the previous one's blocks free
            // in the heap, several megabytes that only a release gives back.
            if (chats_.size() >= kListSizeWorthATrim) trimFreedHeapSoon();
        }
        isLoading_ = false;
        loadedOnce_ = true;
        notify();
    } catch (...) {
        const QString error = chat_list::describe(std::current_exception());
        if (alive.expired()) co_return;
        consoleLog(QStringLiteral("[DB] Error loading local conversations: ") + error);
        if (!disposed_ && isLoading_) {
            isLoading_ = false;
            notify();
        }
    }
}

void ChatListController::loadConversations() {
    if (disposed_) return;
    if (!socketConnected()) {
        consoleLog(QStringLiteral("[ChatList] loadConversations SKIPPED: WS not connected"));
        return;
    }
    consoleLog(
        QStringLiteral("[ChatList] loadConversations → sending conversation_list request (paginated, limit=20)"));
    setSyncing(true);
    // A first-page request starts paging afresh: without these resets loadMoreConversations()
    // could still hold the end reached before.
    hasMore_ = true;
    lastBeforeTimestamp_.reset();
    sendJson({{"type", "v3_conversation_list"}, {"limit", kPageSize}});
    armSyncTimeout(kLoadTimeoutMs, [this] {
        consoleLog(QStringLiteral("[ChatList] loadConversations TIMEOUT (15s) → isSyncing=false | chats.length=%1")
                       .arg(chats_.size()));
        setSyncing(false);
    });
}

void ChatListController::loadMoreConversations() {
    if (disposed_ || isLoadingMore_ || !hasMore_ || !socketConnected()) {
        return;
    }
    std::optional<qint64> cursor;
    // Finds the oldest message time over the whole list, whatever its order, skipping items
    // without one. Times 500, 300 and none give 300. If the next page brings 120, the following
    // request asks before 120; if the oldest is still 300, the test below sees 300 >= 300 and ends
    // paging.
    for (const Conversation& item : chats_) {
        if (item.lastMessageTime && (!cursor || *item.lastMessageTime < *cursor)) cursor = item.lastMessageTime;
    }
    if (!cursor) {
        return;
    }
    if (lastBeforeTimestamp_ && *cursor >= *lastBeforeTimestamp_) {
        // The oldest item did not get older since the last page: the end.
        hasMore_ = false;
        notify();
        return;
    }
    lastBeforeTimestamp_ = cursor;
    consoleLog(QStringLiteral("[ChatList] loadMoreConversations → beforeTimestamp=%1").arg(*cursor));
    isLoadingMore_ = true;
    notify();
    sendJson({{"type", "v3_conversation_list"}, {"limit", kPageSize}, {"beforeTimestamp", *cursor}});
}

void ChatListController::refresh() {
    if (disposed_) return;
    conversationListReceived_ = false;
    fallbackAttempts_ = 0;
    consoleLog(QStringLiteral("[ChatList] refresh → 断开连接并重连"));
    setSyncing(true);
    hasMore_ = true;
    lastBeforeTimestamp_.reset();
    // The rest runs through onWsStatusChanged(): losing the connection ends the syncing state and
    // its timer, and the new connection starts both again.
    transport_->forceReconnectNow();
    armSyncTimeout(kRefreshTimeoutMs, [this] {
        consoleLog(QStringLiteral("[ChatList] refresh TIMEOUT (20s) → isSyncing=false"));
        setSyncing(false);
        if (onSyncFinished) onSyncFinished();
    });
}

void ChatListController::onWsStatusChanged(WsStatus status) {
    if (disposed_) return;
    consoleLog(
        QStringLiteral("[ChatList] WS status changed: %1 → %2").arg(wsStatusText(lastWsStatus_), wsStatusText(status)));
    // Only the step into connected counts; a repeated connected report must not restart the sync
    // or allow a second batch sync.
    if (lastWsStatus_ != WsStatus::connected && status == WsStatus::connected) {
        consoleLog(
            QStringLiteral("[ChatList] WS just connected → marking isSyncing, resetting conversation request state"));
        conversationListReceived_ = false;
        fallbackAttempts_ = 0;
        batchSyncStarted_ = false;
        setSyncing(true);
        armSyncTimeout(kConnectTimeoutMs, [this] {
            consoleLog(QStringLiteral("[ChatList] _onWsStatusChanged sync TIMEOUT (15s)"));
            setSyncing(false);
            requestFallbackIfEmpty(QStringLiteral("sync_timeout"));
        });
    } else if (status == WsStatus::disconnected && isSyncing_) {
        consoleLog(QStringLiteral("[ChatList] WS disconnected → clearing isSyncing"));
        syncTimeoutTimer_.cancel();
        setSyncing(false);
    }
    lastWsStatus_ = status;
    Q_EMIT connectionStatusChanged();
}

// Asks the server for the list when there is nothing to show and no answer has come. The attempts
// count from the last connect or refresh, which set the counter back to 0, so a list that stays
// empty does not cause requests without end.
void ChatListController::requestFallbackIfEmpty(const QString& reason) {
    if (disposed_ || conversationListReceived_ || !chats_.isEmpty() || !socketConnected()) {
        return;
    }
    if (fallbackAttempts_ < kMaxFallbackAttempts) {
        ++fallbackAttempts_;
        consoleLog(QStringLiteral("[ChatList] %1 fallback → local empty, requesting conversation_list (attempt %2/%3)")
                       .arg(reason)
                       .arg(fallbackAttempts_)
                       .arg(kMaxFallbackAttempts));
        loadConversations();
    } else {
        consoleLog(
            QStringLiteral("[ChatList] %1 fallback → max retries (%2) reached, skipping conversation_list request")
                .arg(reason)
                .arg(kMaxFallbackAttempts));
    }
}

QCoro::Task<void> ChatListController::onAuthSuccess() {
    std::weak_ptr<bool> alive = alive_;
    // Unread counts are put right before the load, so that the rows read next already carry them.
    auto reconcile = reconcileUnreadFromMessages();
    co_await std::move(reconcile);
    if (alive.expired() || disposed_) co_return;
    auto load = loadLocalConversations();
    co_await std::move(load);
    if (alive.expired() || disposed_) co_return;
    spawnTracked(correctMissingPeerNames(), QStringLiteral("chat list peer names"));
    requestFallbackIfEmpty(QStringLiteral("auth_success"));
    startBatchSyncOnce();
}

// Both the auth signal and a list answer lead here; the first one wins, and the flag is reset when
// a connection comes up.
void ChatListController::startBatchSyncOnce() {
    if (disposed_ || batchSyncStarted_) return;
    batchSyncStarted_ = true;
    spawnTracked(batchSyncLocalConversations(), QStringLiteral("chat list batch sync"));
}

void ChatListController::endSyncState(std::optional<bool> more) {
    setSyncing(false);
    isLoadingMore_ = false;
    if (more) {
        hasMore_ = *more;
    }
    notify();
    if (onSyncFinished) onSyncFinished();
}

QCoro::Task<void> ChatListController::onConversationListResponse(QVariantMap event) {
    std::weak_ptr<bool> alive = alive_;
    // Set before the first await, so that a cold start or fallback running meanwhile does not ask
    // for the list again.
    conversationListReceived_ = true;
    QVariantList rows = chat_list::isList(event.value("data")) ? event.value("data").toList() : QVariantList();
    {
        auto filter = store_->filterRemoved(rows);
        rows = co_await std::move(filter);
        if (alive.expired()) co_return;
    }
    const QVariant moreValue = event.value(QStringLiteral("hasMore"));
    // Only a real boolean true means more pages; a missing value, a number or the text "true"
    // counts as the end.
    const bool more = moreValue.typeId() == QMetaType::Bool && moreValue.toBool();
    consoleLog(QStringLiteral("[ChatList] v3_conversation_list_response received | count=%1 | hasMore=%2")
                   .arg(rows.size())
                   .arg(more ? "true" : "false"));
    bool merged = false;
    QString error;
    flushPendingWrites();
    try {
        auto merge = conversations_.store->mergeConversationList(rows);
        co_await std::move(merge);
        merged = true;
    } catch (...) {
        error = chat_list::describe(std::current_exception());
    }
    if (alive.expired()) co_return;
    if (merged) {
        consoleLog(QStringLiteral("[ChatList] upsertConversations done → reloading local"));
        auto load = loadLocalConversations();
        co_await std::move(load);
        if (alive.expired()) co_return;
        ImLogger::instance().info("IM_SYNC", "chat list reloaded",
                                  {{"count", chats_.size()},
                                   {"received", rows.size()},
                                   {"hasMore", more},
                                   {"source", isSyncing_ ? "syncing" : "ws_reload"}});
        // Spawned and not awaited, so these corrections do not hold up the end of the sync state.
        spawnTracked(correctSelfPeerConversations(), QStringLiteral("chat list self peers"));
        spawnTracked(correctMissingPeerNames(), QStringLiteral("chat list peer names"));
        startBatchSyncOnce();
    } else {
        consoleLog(QStringLiteral("[ChatList] upsertConversations ERROR: ") + error);
        if (!disposed_ && !rows.isEmpty()) {
            // The table lacks this page: show it from the answer itself so
            // that a failed write does not hide conversations.
            consoleLog(QStringLiteral("[ChatList] fallback: using server data directly"));
            for (const QVariant& r : rows) {
                const QVariantMap payload = r.toMap();
                // The id field wins; conversationIdOf() is asked only without it, and a row with
                // neither is skipped, as it could not be matched to a list item.
                QString cid = toStringOrEmpty(payload.value("id"));
                if (cid.isEmpty()) cid = conversationIdOf(payload);
                if (cid.isEmpty()) continue;
                const int at = indexOfConversation(chats_, cid);
                if (at >= 0) {
                    mergeConversationUpdate(chats_[at], payload, cid);
                } else {
                    chats_.append(conversationFromWire(payload, cid, Clock::instance().nowMs()));
                }
            }
            sortConversations(chats_);
        }
    }
    // Reached after a failed merge too, so the syncing and loading-more states end and
    // onSyncFinished is called either way.
    if (!disposed_) {
        endSyncState(more);
    }
}

}  // namespace qv
