#include "im/conversations/chat_list_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

#include "core/base/heap_trim.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/api/database_conversation_store.h"
#include "im/api/ws_conversation_commands.h"
#include "im/conversations/conversation_api.h"
#include "im/conversations/chat_list_values.h"

namespace qv {

namespace {

// Lists from this size on release the freed heap after a reload.
constexpr qsizetype kListSizeWorthATrim = 1000;

}  // namespace

ChatListDeps ChatListDeps::fromStore(WsClient* ws, ImDatabase* db) {
    ChatListDeps deps;
    if (ws) deps.transport = std::make_shared<WsChatTransport>(*ws);
    if (db) deps.messages = std::make_shared<DatabaseMessageStore>(*db);
    if (db) {
        deps.conversations.store = std::make_shared<DatabaseConversationStore>(*db);
    } else {
        deps.conversations.store = std::make_shared<NoConversationStore>();
    }
    if (ws) {
        deps.conversations.commands = std::make_shared<WsConversationCommands>(*ws);
    } else {
        deps.conversations.commands = std::make_shared<NoConversationCommands>();
    }
    deps.ws = ws;
    deps.deleteOnServer = [](QString id) { return deleteConversationOnServer(std::move(id)); };
    deps.loadLocalFriends = [db]() -> QCoro::Task<QVariantList> {
        if (!db) {
            co_return QVariantList();
        }
        auto t = db->groupFriends().getFriends();
        co_return co_await std::move(t);
    };
    deps.reconcileUnread = [db](std::optional<QString> excluded, QString userId) -> QCoro::Task<int> {
        if (!db) {
            co_return 0;
        }
        auto t = db->conversations().recountUnread(std::move(excluded), std::move(userId));
        co_return co_await std::move(t);
    };
    // The registry of the store's own user (not the process-wide store's).
    auto registry = std::make_shared<RemovedConversationRegistry>(
        [db] { return db ? db->currentUserId() : ImDatabase::instance().currentUserId(); });
    deps.filterRemoved = [registry](QVariantList rows) -> QCoro::Task<QVariantList> {
        auto t = registry->filterRemoved(std::move(rows));
        co_return co_await std::move(t);
    };
    deps.markRemoved = [registry](QString id) -> QCoro::Task<void> {
        auto t = registry->markRemoved(std::move(id));
        co_await std::move(t);
    };
    deps.advanceMyDeviceReadSeqId = [db](QString id) -> QCoro::Task<void> {
        if (db) {
            auto t = db->conversations().markConversationReadToLatest(std::move(id));
            co_await std::move(t);
        }
    };
    deps.resolveUserId = []() -> QCoro::Task<QString> {
        QString id;
        try {
            id = SecureStorage::instance().readUserId().value_or(QString());
            if (id.isEmpty()) {
                id = PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString());
            }
        } catch (...) {
            id.clear();
        }
        co_return id;
    };
    if (db) {
        deps.loadListItems = [db]() -> QCoro::Task<ConversationList> {
            // Filled on the database thread, read here once the read ended;
            // in table order, as the load sorts the items itself.
            auto items = std::make_shared<ConversationList>();
            auto read = db->conversations().visitConversationList(
                conversationListColumns(),
                [items](const db::SqliteStatement& row) { items->append(readConversationListRow(row)); },
                ConversationDao::RowOrder::Table);
            co_await std::move(read);
            ConversationList out = std::move(*items);
            co_return out;
        };
    }
    return deps;
}

struct ChatListController::ReadWaiters {
    std::vector<std::coroutine_handle<>> handles;
    ~ReadWaiters() { resumeAll(); }
    void resumeAll() {
        for (std::coroutine_handle<> h : std::exchange(handles, {})) h.resume();
    }
};

ChatListController::ChatListController(ChatListDeps deps, QObject* parent)
    : QObject(parent), readWaiters_(std::make_shared<ReadWaiters>()), deps_(std::move(deps)) {
    // A list without a store or a connection (tests of other parts) keeps
    // its items in memory only and tells no server.
    if (!deps_.conversations.store) deps_.conversations.store = std::make_shared<NoConversationStore>();
    if (!deps_.conversations.commands) deps_.conversations.commands = std::make_shared<NoConversationCommands>();
    if (!deps_.deleteOnServer) {
        deps_.deleteOnServer = [](QString id) { return deleteConversationOnServer(std::move(id)); };
    }
    if (!deps_.loadLocalFriends) {
        deps_.loadLocalFriends = []() -> QCoro::Task<QVariantList> { co_return QVariantList(); };
    }
    if (!deps_.reconcileUnread) {
        deps_.reconcileUnread = [](std::optional<QString>, QString) -> QCoro::Task<int> { co_return 0; };
    }
    if (!deps_.filterRemoved) {
        deps_.filterRemoved = [](QVariantList rows) -> QCoro::Task<QVariantList> { co_return rows; };
    }
    if (!deps_.markRemoved) {
        deps_.markRemoved = [](QString) -> QCoro::Task<void> { co_return; };
    }
    if (!deps_.advanceMyDeviceReadSeqId) {
        deps_.advanceMyDeviceReadSeqId = [](QString) -> QCoro::Task<void> { co_return; };
    }
    if (!deps_.resolveUserId) {
        deps_.resolveUserId = []() -> QCoro::Task<QString> { co_return QString(); };
    }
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
    spawn(
        [](QCoro::Task<void> t, std::shared_ptr<int> c) -> QCoro::Task<void> {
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

WsStatus ChatListController::connectionStatus() const { return deps_.ws ? deps_.ws->status() : WsStatus::disconnected; }

void ChatListController::reconnect() {
    if (!disposed_ && deps_.ws) deps_.ws->userInitiatedReconnect();
}

bool ChatListController::socketConnected() const {
    return deps_.ws ? deps_.ws->isConnected() : deps_.transport->isConnected();
}

std::optional<QString> ChatListController::activeConversationId() const {
    return deps_.transport->getActiveConversationId();
}

void ChatListController::setSyncing(bool syncing) {
    if (isSyncing_ == syncing) {
        return;
    }
    isSyncing_ = syncing;
    Q_EMIT isSyncingChanged();
}

void ChatListController::sendJson(const QVariantMap& command) {
    const QString text = chat_list::compactJson(command);
    if (deps_.ws) {
        deps_.ws->send(text);
    } else {
        deps_.transport->sendJson(text);
    }
}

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
    QMetaObject::invokeMethod(
        this, [this] { startMergedRowWrites(); }, Qt::QueuedConnection);
}

void ChatListController::startMergedRowWrites() {
    mergedWritesQueued_ = false;
    const QStringList ids = pendingWrites_.keys();
    for (const QString& id : ids) {
        if (!rowWritesRunning_.contains(id)) startRowWrite(id, pendingWrites_.take(id));
    }
}

void ChatListController::flushPendingWrites() {
    const QStringList ids = pendingWrites_.keys();
    for (const QString& id : ids) startRowWrite(id, pendingWrites_.take(id));
}

void ChatListController::startRowWrite(const QString& id, const QVariantMap& values) {
    ++rowWritesRunning_[id];
    spawnTracked(
        [](ChatListController* self, std::weak_ptr<bool> alive, QCoro::Task<void> write,
           QString id) -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                co_await std::move(write);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive.expired()) self->rowWriteEnded(id);
            if (failure) std::rethrow_exception(failure);
        }(this, alive_, deps_.conversations.store->updateConversation(id, values), id),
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
    flushPendingWrites();
    spawnTracked(deps_.conversations.store->mergeConversationList(items), QStringLiteral("conversation list merge"));
}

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
    consoleLog(QStringLiteral("[ChatList] init | wsConnected=%1 | wsAuth=%2")
                   .arg(deps_.transport->isConnected() ? "true" : "false",
                        deps_.transport->isAuthenticated() ? "true" : "false"));
    if (!deps_.transport->isAuthenticated()) {
        setSyncing(true);
    }
    spawnTracked(resolveMyUserId(), QStringLiteral("chat list user id"));
    spawnTracked(coldStart(), QStringLiteral("chat list cold start"));

    subscriptions_.append(deps_.transport->authSuccessSignals(this, [this] {
        if (disposed_) return;
        consoleLog(QStringLiteral("[ChatList] authSuccessStream fired → reloading local conversations"));
        spawnTracked(onAuthSuccess(), QStringLiteral("chat list auth success"));
    }));
    if (deps_.ws) {
        lastWsStatus_ = deps_.ws->status();
        subscriptions_.append(
            connect(deps_.ws, &WsClient::statusChanged, this, [this](WsStatus s) { onWsStatusChanged(s); }));
        subscriptions_.append(
            connect(deps_.ws, &WsClient::groupEvent, this, [this](const QVariantMap& e) { onGroupEvent(e); }));
    }
    subscriptions_.append(deps_.transport->conversationsChanged(this, [this] {
        if (disposed_) return;
        consoleLog(QStringLiteral("[ChatList] friendListChangedStream fired → loadConversations()"));
        loadConversations();
    }));
    subscriptions_.append(deps_.transport->messageEvents(this, [this](QVariantMap e) { onWsEvent(e); }));
    subscriptions_.append(
        deps_.conversations.store->subscribeMentionsCleared(this, [this](QString id) { onMentionsCleared(id); }));
    subscriptions_.append(deps_.conversations.store->subscribeDraftSaved(
        this, [this](QString id, QString draft) { onDraftSaved(id, draft); }));
}

void ChatListController::dispose() {
    if (disposed_) {
        return;
    }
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
    auto t = deps_.resolveUserId();
    const QString id = co_await std::move(t);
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
    if (deps_.transport->isAuthenticated() && !conversationListReceived_) {
        consoleLog(QStringLiteral("[ChatList] cold-start already-authed → requesting fresh snapshot"));
        loadConversations();
    }
}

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
                self->readsDone_ = self->readsStarted_ = self->readsStarted_ + 1;
                self->readWaiters_->resumeAll();
            }
        }
    } running{this, alive};
    localReadRunning_ = true;
    do {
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
    const quint64 startedAt = removalSeq_;
    const quint64 changesBefore = changeSeq_;
    flushPendingWrites();  // the read sees every change made in memory
    ++localReads_;
    ++reloadsRunning_;
    struct ReloadEnd {
        ChatListController* self;
        std::weak_ptr<bool> alive;
        ~ReloadEnd() {
            if (!alive.expired() && --self->reloadsRunning_ == 0) self->changedAt_.clear();
        }
    } reloadEnd{this, alive};
    try {
        ConversationList rows;
        if (deps_.loadListItems) {
            auto read = deps_.loadListItems();
            rows = co_await std::move(read);
        } else {
            auto read = deps_.conversations.store->getConversationList();
            const QVariantList maps = co_await std::move(read);
            rows.reserve(maps.size());
            for (const QVariant& r : maps) rows.append(readConversationRow(r.toMap(), RowDepth::List));
        }
        if (alive.expired()) co_return;
        consoleLog(QStringLiteral("[ChatList] loadLocalConversations | count=%1").arg(rows.size()));
        if (disposed_) co_return;
        if (!rows.isEmpty()) {
            ConversationList items;
            if (removedAt_.isEmpty() && removalsInFlight_.isEmpty() && optimisticFlags_.isEmpty()) {
                items = std::move(rows);  // nothing the user did is waiting to be kept over the read
            } else {
                items.reserve(rows.size());
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    // A row read before the user removed it is not shown again.
                    const QString id = rows.at(i).id;
                    if (removedAt_.value(id, 0) > startedAt || removalsInFlight_.contains(id)) continue;
                    // A pin or mute not yet confirmed stays as the user set it,
                    // even when the read came before its row write.
                    if (const auto it = optimisticFlags_.constFind(id); it != optimisticFlags_.cend()) {
                        Conversation& item = rows[i];
                        for (auto f = it->cbegin(); f != it->cend(); ++f) {
                            (f.key() == QLatin1String("pinned") ? item.pinned : item.muted) = f.value();
                        }
                    }
                    items.insertShared(items.size(), rows, i);
                }
            }
            if (changeSeq_ != changesBefore) keepChangedDuringReload(items, changesBefore);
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
    if (deps_.ws) {
        deps_.ws->forceReconnectNow();
    }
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
    conversationListReceived_ = true;
    QVariantList rows = chat_list::isList(event.value("data")) ? event.value("data").toList() : QVariantList();
    {
        auto filter = deps_.filterRemoved(rows);
        rows = co_await std::move(filter);
        if (alive.expired()) co_return;
    }
    const QVariant moreValue = event.value(QStringLiteral("hasMore"));
    const bool more = moreValue.typeId() == QMetaType::Bool && moreValue.toBool();
    consoleLog(QStringLiteral("[ChatList] v3_conversation_list_response received | count=%1 | hasMore=%2")
                   .arg(rows.size())
                   .arg(more ? "true" : "false"));
    bool merged = false;
    QString error;
    flushPendingWrites();
    try {
        auto merge = deps_.conversations.store->mergeConversationList(rows);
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
    if (!disposed_) {
        endSyncState(more);
    }
}

}  // namespace qv
