#include "im/conversations/chat_list_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <algorithm>

#include "core/base/heap_trim.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/conversations/conversation_api.h"

namespace qv {

namespace {

// Lists from this size on release the freed heap after a reload.
constexpr qsizetype kListSizeWorthATrim = 1000;

QString compactJson(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

QString listJson(const QVariantList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
}

QString idOf(const ConversationItem& item) { return toStringOrEmpty(item.value(ConversationItem::Id)); }

QString trimmedText(const QVariant& v) { return toStringOrEmpty(v).trimmed(); }

QString friendName(const QVariantMap& f) {
    if (f.contains(QStringLiteral("displayName"))) {
        return toStringOrEmpty(f.value(QStringLiteral("displayName")));
    }
    return toStringOrEmpty(f.value(QStringLiteral("username")));
}

bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

QString describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

ChatListDeps ChatListDeps::fromStore(WsClient* ws, ImDatabase* db) {
    ChatListDeps deps;
    deps.im = ImApi::fromHooks();
    deps.conversations = ConversationStoreApi::fromHooks();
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
        deps.loadListItems = [db]() -> QCoro::Task<QList<ConversationItem>> {
            // Filled on the database thread, read here once the read ended;
            // in table order, as the load sorts the items itself.
            auto items = std::make_shared<QList<ConversationItem>>();
            auto read = db->conversations().visitConversationList(
                conversationItemColumns(),
                [items](const db::SqliteStatement& row) { items->append(conversationItemOfRow(row)); },
                ConversationDao::RowOrder::Table);
            co_await std::move(read);
            QList<ConversationItem> out = std::move(*items);
            co_return out;
        };
    }
    return deps;
}

ChatListController::ChatListController(ChatListDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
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
    spawn([](QCoro::Task<void> t, std::shared_ptr<int> c) -> QCoro::Task<void> {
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

bool ChatListController::socketConnected() const {
    return deps_.ws ? deps_.ws->isConnected() : deps_.im.transport.isConnected();
}

std::optional<QString> ChatListController::activeConversationId() const {
    return deps_.im.transport.getActiveConversationId();
}

void ChatListController::setSyncing(bool syncing) {
    if (isSyncing_ == syncing) {
        return;
    }
    isSyncing_ = syncing;
    Q_EMIT isSyncingChanged();
}

void ChatListController::sendJson(const QVariantMap& command) {
    const QString text = compactJson(command);
    if (deps_.ws) {
        deps_.ws->send(text);
    } else {
        deps_.im.transport.sendJson(text);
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
    QMetaObject::invokeMethod(this, [this] { startMergedRowWrites(); }, Qt::QueuedConnection);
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
        }(this, alive_, deps_.conversations.store.updateConversation(id, values), id),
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
    spawnTracked(deps_.conversations.store.mergeConversationList(items), QStringLiteral("conversation list merge"));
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
                   .arg(deps_.im.transport.isConnected() ? "true" : "false",
                        deps_.im.transport.isAuthenticated() ? "true" : "false"));
    if (!deps_.im.transport.isAuthenticated()) {
        setSyncing(true);
    }
    spawnTracked(resolveMyUserId(), QStringLiteral("chat list user id"));
    spawnTracked(coldStart(), QStringLiteral("chat list cold start"));

    subscriptions_.append(deps_.im.transport.authSuccessSignals(this, [this] {
        if (disposed_) return;
        consoleLog(QStringLiteral("[ChatList] authSuccessStream fired → reloading local conversations"));
        spawnTracked(onAuthSuccess(), QStringLiteral("chat list auth success"));
    }));
    if (deps_.ws) {
        lastWsStatus_ = deps_.ws->status();
        subscriptions_.append(connect(deps_.ws, &WsClient::statusChanged, this,
                                      [this](WsStatus s) { onWsStatusChanged(s); }));
        subscriptions_.append(
            connect(deps_.ws, &WsClient::groupEvent, this, [this](const QVariantMap& e) { onGroupEvent(e); }));
    }
    subscriptions_.append(deps_.im.transport.conversationsChanged(this, [this] {
        if (disposed_) return;
        consoleLog(QStringLiteral("[ChatList] friendListChangedStream fired → loadConversations()"));
        loadConversations();
    }));
    subscriptions_.append(deps_.im.transport.messageEvents(this, [this](QVariantMap e) { onWsEvent(e); }));
    subscriptions_.append(deps_.conversations.store.mentionsCleared(this, [this](QString id) { onMentionsCleared(id); }));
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
    if (deps_.im.transport.isAuthenticated() && !conversationListReceived_) {
        consoleLog(QStringLiteral("[ChatList] cold-start already-authed → requesting fresh snapshot"));
        loadConversations();
    }
}

void ChatListController::keepChangedDuringReload(QList<ConversationItem>& read, quint64 changesBefore) const {
    // A live event changed these items after the reload began: its row
    // write may have come after the read, so the item in memory is newer.
    auto changedSince = [&](const QString& id) { return changedAt_.value(id, 0) > changesBefore; };
    QSet<QString> listed;
    for (ConversationItem& item : read) {
        const QString id = idOf(item);
        listed.insert(id);
        if (!changedSince(id)) continue;
        const int at = indexOfConversation(chats_, id);
        if (at >= 0) item = chats_.at(at);
    }
    for (const ConversationItem& item : chats_) {
        const QString id = idOf(item);
        if (!listed.contains(id) && changedSince(id)) read.append(item);
    }
}

QCoro::Task<void> ChatListController::loadLocalConversations() {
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
        QList<ConversationItem> rows;
        if (deps_.loadListItems) {
            auto read = deps_.loadListItems();
            rows = co_await std::move(read);
        } else {
            auto read = deps_.conversations.store.getConversationList();
            const QVariantList maps = co_await std::move(read);
            rows.reserve(maps.size());
            for (const QVariant& r : maps) rows.append(toConversationItem(r.toMap()));
        }
        if (alive.expired()) co_return;
        consoleLog(QStringLiteral("[ChatList] loadLocalConversations | count=%1").arg(rows.size()));
        if (disposed_) co_return;
        if (!rows.isEmpty()) {
            QList<ConversationItem> items;
            items.reserve(rows.size());
            for (ConversationItem& item : rows) {
                // A row read before the user removed it is not shown again.
                const QString id = idOf(item);
                if (removedAt_.value(id, 0) > startedAt || removalsInFlight_.contains(id)) continue;
                // A pin or mute not yet confirmed stays as the user set it,
                // even when the read came before its row write.
                if (const auto it = optimisticFlags_.constFind(id); it != optimisticFlags_.cend()) {
                    for (auto f = it->cbegin(); f != it->cend(); ++f) item.insert(f.key(), f.value());
                }
                items.append(std::move(item));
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
        const QString error = describe(std::current_exception());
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
    consoleLog(QStringLiteral("[ChatList] loadConversations → sending conversation_list request (paginated, limit=20)"));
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
    for (const ConversationItem& item : chats_) {
        const QVariant t = item.value(QStringLiteral("lastMessageTime"));
        if (isNullValue(t)) continue;
        const qint64 v = toIntOr(t, 0);
        if (!cursor || v < *cursor) cursor = v;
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
    consoleLog(QStringLiteral("[ChatList] WS status changed: %1 → %2").arg(wsStatusText(lastWsStatus_), wsStatusText(status)));
    if (lastWsStatus_ != WsStatus::connected && status == WsStatus::connected) {
        consoleLog(QStringLiteral("[ChatList] WS just connected → marking isSyncing, resetting conversation request state"));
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
        consoleLog(QStringLiteral("[ChatList] %1 fallback → max retries (%2) reached, skipping conversation_list request")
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
    QVariantList rows = isList(event.value("data")) ? event.value("data").toList() : QVariantList();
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
        auto merge = deps_.conversations.store.mergeConversationList(rows);
        co_await std::move(merge);
        merged = true;
    } catch (...) {
        error = describe(std::current_exception());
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
                    ConversationItem copy = chats_[at];
                    mergeConversationUpdate(copy, payload, cid);
                    chats_[at] = copy;
                } else {
                    chats_.append(conversationItemFromUpdate(payload, cid));
                }
            }
            sortConversations(chats_);
        }
    }
    if (!disposed_) {
        endSyncState(more);
    }
}

// ---------------------------------------------------------------- events

void ChatListController::onWsEvent(const QVariantMap& event) {
    if (disposed_) return;
    const QString type = toStringOrEmpty(event.value("type"));
    const QVariant data = event.value("data");
    if (type == QLatin1String("v3_conversation_list_response") || type == QLatin1String("v3_conversation_sync_response")) {
        spawnTracked(onConversationListResponse(event), QStringLiteral("chat list response"));
    } else if (type == QLatin1String("conversation_updated")) {
        if (isMap(data)) onConversationUpdated(data.toMap());
    } else if (type == QLatin1String("new_message") || type == QLatin1String("message_sent_ack")) {
        if (isMap(data)) applyMessageToConversation(data.toMap(), type == QLatin1String("new_message"));
    } else if (type == QLatin1String("v3_query_messages_response") || type == QLatin1String("sync_response")) {
        if (isList(data) && !data.toList().isEmpty()) {
            applyHistoryPageToConversation(data.toList(), conversationIdOf(event));
            scheduleUnreadReconcile();
        }
    } else if (type == QLatin1String("message_recalled")) {
        if (isMap(data)) spawnTracked(onMessageRecalled(data.toMap()), QStringLiteral("chat list recall"));
    } else if (type == QLatin1String("message_deleted") || type == QLatin1String("message_deleted_local")) {
        if (isMap(data)) onMessageDeleted(data.toMap());
    } else if (type == QLatin1String("message_send_failed")) {
        if (isMap(data)) spawnTracked(onMessageSendFailed(data.toMap()), QStringLiteral("chat list send failure"));
    } else if (type == QLatin1String("profile_updated")) {
        if (isMap(data)) onProfileUpdated(data.toMap());
    } else if (type == QLatin1String("error")) {
        // A refused pin or mute names its command.
        const QString refused = toStringOrEmpty(event.value("requestType"));
        if (refused == QLatin1String("set_conversation_pin")) {
            onToggleAnswer(event, QStringLiteral("pinned"));
        } else if (refused == QLatin1String("set_conversation_mute")) {
            onToggleAnswer(event, QStringLiteral("muted"));
        }
        consoleLog(QStringLiteral("[ChatList] server error received → ending sync state"));
        endSyncState(std::nullopt);
    }
}

void ChatListController::addMentionIfMe(ConversationItem& item, const QVariant& mentions, const QVariant& seqId) const {
    if (!isList(mentions) && mentions.typeId() != QMetaType::QStringList) return;
    if (myUserId_.isEmpty() || isNullValue(seqId)) return;
    const qint64 seq = toIntOr(seqId, 0);
    if (seq <= 0) return;
    bool mine = false;
    for (const QVariant& m : mentions.toList()) {
        const QString who = toStringOrEmpty(m);
        if (who == myUserId_ || who == QLatin1String("all")) {
            mine = true;
            break;
        }
    }
    if (!mine) return;
    QVariantList list = mentionListOf(item.value("mentionedSeqIds"));
    for (const QVariant& v : list) {
        if (toIntOr(v, -1) == seq) {
            item.insert("mentionedSeqIds", list);
            return;
        }
    }
    list.append(seq);
    item.insert("mentionedSeqIds", list);
}

void ChatListController::applyMessageToConversation(const QVariantMap& message, bool newMessage) {
    const QString cid = conversationIdOf(message);
    if (cid.isEmpty()) return;
    const QString content = toStringOrEmpty(message.value("content"));
    const qint64 time = isNullValue(message.value("createdAt")) ? Clock::instance().nowMs()
                                                                : toIntOr(message.value("createdAt"), 0);
    const int at = indexOfConversation(chats_, cid, true);
    if (at < 0) {
        spawnTracked(insert(message, newMessage), QStringLiteral("chat list insert"));
        return;
    }
    ConversationItem copy = chats_[at];
    const qint64 contentType = toIntOr(message.value("contentType"), 0);
    copy.insert("lastMessageContent", content);
    copy.insert("lastMessageContentType", contentType);
    copy.insert("lastMessageTime", time);
    bool groupChanged = false;
    if (isGroupItem(copy)) {
        copy.insert("lastMessageSenderName", trimmedText(message.value("senderName")));
        const QString name = trimmedText(message.value("groupName"));
        if (!name.isEmpty() && name != trimmedText(copy.value("groupName"))) {
            copy.insert("groupName", name);
            groupChanged = true;
        }
        const QString avatar = trimmedText(message.value("groupAvatar"));
        if (!avatar.isEmpty() && avatar != trimmedText(copy.value("groupAvatar"))) {
            copy.insert("groupAvatar", avatar);
            groupChanged = true;
        }
    }
    const auto active = activeConversationId();
    const bool countsUnread = newMessage && !(active && *active == cid);
    if (countsUnread) {
        copy.insert("unreadCount", toIntOr(copy.value("unreadCount"), 0) + 1);
        addMentionIfMe(copy, message.value("mentions"), message.value("seqId"));
    }
    chats_[at] = copy;
    repositionConversation(chats_, at);
    notify();
    QVariantMap values{{"last_message_time", time},
                       {"last_message_content", content},
                       {"last_message_content_type", contentType}};
    if (countsUnread) {
        values.insert("unread_count", copy.value("unreadCount"));
        const QVariant mentions = copy.value("mentionedSeqIds");
        if (isList(mentions)) values.insert("mentioned_seq_ids", listJson(mentions.toList()));
    }
    if (groupChanged) {
        const QString name = trimmedText(copy.value("groupName"));
        const QString avatar = trimmedText(copy.value("groupAvatar"));
        if (!name.isEmpty()) values.insert("group_name", name);
        if (!avatar.isEmpty()) values.insert("group_avatar", avatar);
    }
    writeConversation(idOf(copy).isEmpty() ? cid : idOf(copy), values);
}

void ChatListController::applyHistoryPageToConversation(const QVariantList& messages, QString conversationId) {
    if (messages.isEmpty()) return;
    std::optional<QVariantMap> pick;
    for (const QVariant& v : messages) {
        if (!isMap(v)) continue;
        QVariantMap m = v.toMap();
        const QString cid = conversationIdOf(m, conversationId);
        if (cid.isEmpty()) continue;
        if (conversationId.isEmpty()) conversationId = cid;
        if (cid != conversationId) continue;
        if (!m.contains("conversationId")) m.insert("conversationId", cid);
        if (!pick) {
            pick = m;
            continue;
        }
        const qint64 t = toIntOr(m.value("createdAt"), 0);
        const qint64 pt = toIntOr(pick->value("createdAt"), 0);
        if (t > pt || (t == pt && toIntOr(m.value("seqId"), 0) > toIntOr(pick->value("seqId"), 0))) {
            pick = m;
        }
    }
    if (conversationId.isEmpty() || !pick) return;
    const int at = indexOfConversation(chats_, conversationId, true);
    if (at < 0) {
        const QString sender = toStringOrEmpty(pick->value("senderId"));
        const bool incoming = !myUserId_.isEmpty() && !sender.isEmpty() && sender != myUserId_;
        spawnTracked(insert(*pick, incoming), QStringLiteral("chat list insert"));
        return;
    }
    const qint64 t = toIntOr(pick->value("createdAt"), 0);
    if (t >= 1 && t < toIntOr(chats_[at].value("lastMessageTime"), 0)) {
        return;  // an older page does not change the preview
    }
    const bool recalled = isTruthy(pick->value("isRecalled")) || isTruthy(pick->value("is_recalled"));
    const QString content = recalled ? QStringLiteral("[消息已撤回]") : toStringOrEmpty(pick->value("content"));
    const qint64 type = recalled ? 0 : toIntOr(pick->value("contentType"), 0);
    ConversationItem copy = chats_[at];
    copy.insert("lastMessageContent", content);
    copy.insert("lastMessageContentType", type);
    if (t > 0) copy.insert("lastMessageTime", t);
    if (isGroupItem(copy) && pick->contains("senderName")) {
        copy.insert("lastMessageSenderName", trimmedText(pick->value("senderName")));
    }
    const auto active = activeConversationId();
    if (active && *active == conversationId) copy.insert("unreadCount", 0);
    chats_[at] = copy;
    repositionConversation(chats_, at);
    notify();
    QVariantMap values{{"last_message_content", content}, {"last_message_content_type", type}};
    if (t > 0) values.insert("last_message_time", t);
    writeConversation(conversationId, values);
}

void ChatListController::scheduleUnreadReconcile() {
    if (disposed_) return;
    reconcileDebounceTimer_ = Clock::instance().singleShot(kReconcileDebounceMs, [this] {
        if (disposed_) return;
        spawnTracked([](ChatListController* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
            auto reconcile = self->reconcileUnreadFromMessages();
            const int raised = co_await std::move(reconcile);
            // The pages' previews are in the list already; only raised
            // counts need the table read again. Opening a chat brings pages,
            // and a full read on every switch between chats costs a table
            // scan and a diff of every row.
            if (alive.expired() || self->disposed_ || raised == 0) co_return;
            auto load = self->loadLocalConversations();
            co_await std::move(load);
        }(this, alive_),
              QStringLiteral("chat list reconcile"));
    });
}

QCoro::Task<std::optional<QVariantMap>> ChatListController::friendForConversation(QString conversationId,
                                                                                 QString logPrefix) {
    try {
        auto load = deps_.loadLocalFriends();
        const QVariantList friends = co_await std::move(load);
        for (const QVariant& f : friends) {
            const QVariantMap map = f.toMap();
            if (toStringOrEmpty(map.value("conversationId")) == conversationId) {
                co_return map;
            }
        }
    } catch (...) {
        consoleLog(logPrefix + describe(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<void> ChatListController::insert(QVariantMap message, bool incoming) {
    std::weak_ptr<bool> alive = alive_;
    const QString cid = conversationIdOf(message);
    if (cid.isEmpty()) co_return;
    flushPendingWrites();
    auto read = deps_.conversations.store.getConversation(cid);
    const std::optional<QVariantMap> row = co_await std::move(read);
    if (alive.expired()) co_return;
    ConversationItem item;
    const qint64 now = Clock::instance().nowMs();
    if (row) {
        item = toConversationItem(*row);
    } else {
        auto pickText = [&](const char* a, const char* b) {
            const QVariant va = message.value(QLatin1String(a));
            return !isNullValue(va) ? toStringOrEmpty(va) : toStringOrEmpty(message.value(QLatin1String(b)));
        };
        QString peerId = incoming ? pickText("senderId", "peerUserId") : pickText("receiverId", "peerUserId");
        QString peerName = incoming ? pickText("senderName", "peerUserName") : pickText("receiverName", "peerUserName");
        QString peerAvatar =
            incoming ? pickText("senderAvatar", "peerUserAvatar") : pickText("receiverAvatar", "peerUserAvatar");
        if (!incoming && (peerId.isEmpty() || (!myUserId_.isEmpty() && peerId == myUserId_))) {
            consoleLog(QStringLiteral("[ChatList] _insert: peerId empty or self, looking up friend cache for conv=") + cid);
            auto lookup = friendForConversation(cid, QStringLiteral("[ChatList] _insert: friend lookup failed: "));
            const auto found = co_await std::move(lookup);
            if (alive.expired()) co_return;
            if (found) {
                peerId = toStringOrEmpty(found->value("userId"));
                peerName = friendName(*found);
                peerAvatar = toStringOrEmpty(found->value("avatarUrl"));
                consoleLog(QStringLiteral("[ChatList] _insert: found friend → peerId=%1 name=%2").arg(peerId, peerName));
            }
        }
        qint64 type = 0;
        if (!isNullValue(message.value("type"))) {
            type = toIntOr(message.value("type"), 0);
        } else if (message.contains("groupName") || message.contains("groupAvatar")) {
            type = 1;
        }
        item = ConversationItem{{"id", cid},
                                {"type", type},
                                {"peerUserId", peerId},
                                {"peerUserName", peerName},
                                {"peerUserAvatar", peerAvatar},
                                {"unreadCount", 0},
                                {"pinned", false},
                                {"muted", false}};
    }
    if (!myUserId_.isEmpty() && toStringOrEmpty(item.value("peerUserId")) == myUserId_) {
        consoleLog(QStringLiteral("[ChatList] _insert: DB had self as peer, correcting for conv=") + cid);
        auto lookup = friendForConversation(cid, QStringLiteral("[ChatList] _insert: self-peer correction failed: "));
        const auto found = co_await std::move(lookup);
        if (alive.expired()) co_return;
        if (found) {
            item.insert("peerUserId", toStringOrEmpty(found->value("userId")));
            item.insert("peerUserName", friendName(*found));
            item.insert("peerUserAvatar", toStringOrEmpty(found->value("avatarUrl")));
            flushPendingWrites();
            try {
                auto write = deps_.conversations.store.updateConversation(
                    cid, {{"peer_user_id", item.value("peerUserId")},
                          {"peer_user_name", item.value("peerUserName")},
                          {"peer_user_avatar", item.value("peerUserAvatar")}});
                co_await std::move(write);
            } catch (...) {
                consoleLog(QStringLiteral("[ChatList] _insert: self-peer correction failed: ") +
                           describe(std::current_exception()));
            }
            if (alive.expired()) co_return;
        }
    }
    const QVariant content = message.value("content");
    item.insert("lastMessageContent", !isNullValue(content) ? toStringOrEmpty(content)
                                                            : toStringOrEmpty(item.value("lastMessageContent")));
    item.insert("lastMessageContentType", toIntOr(message.value("contentType"), 0));
    item.insert("lastMessageTime",
                isNullValue(message.value("createdAt")) ? now : toIntOr(message.value("createdAt"), 0));
    const auto active = activeConversationId();
    if (incoming && !(active && *active == cid)) {
        item.insert("unreadCount", toIntOr(item.value("unreadCount"), 0) + 1);
        addMentionIfMe(item, message.value("mentions"), message.value("seqId"));
    }
    if (isGroupItem(item)) {
        const QString name = trimmedText(message.value("groupName"));
        if (trimmedText(item.value("groupName")).isEmpty() && !name.isEmpty()) item.insert("groupName", name);
        const QString avatar = trimmedText(message.value("groupAvatar"));
        if (trimmedText(item.value("groupAvatar")).isEmpty() && !avatar.isEmpty()) item.insert("groupAvatar", avatar);
    }
    if (disposed_) co_return;
    if (indexOfConversation(chats_, cid, true) >= 0) {
        // Listed meanwhile (a reload from the store finished first): the
        // message still moves and counts on the listed item.
        applyMessageToConversation(message, incoming);
        co_return;
    }
    chats_.append(item);
    sortConversations(chats_);
    notify();
    QVariantMap stored = item;
    if (isList(stored.value("mentionedSeqIds"))) {
        stored.insert("mentionedSeqIds", listJson(stored.value("mentionedSeqIds").toList()));
    }
    mergeItemsIntoStore({stored});
}

QCoro::Task<void> ChatListController::onMessageRecalled(QVariantMap data) {
    std::weak_ptr<bool> alive = alive_;
    QString cid = conversationIdOf(data);
    const QString messageId = toStringOrEmpty(data.value("messageId"));
    if (cid.isEmpty() && !messageId.isEmpty()) {
        auto find = deps_.conversations.store.getConversationIdOfMessage(messageId);
        cid = (co_await std::move(find)).value_or(QString());
        if (alive.expired()) co_return;
    }
    if (cid.isEmpty() || indexOfConversation(chats_, cid, true) < 0) co_return;
    auto read = deps_.conversations.store.getLatestMessagePreview(cid);
    const std::optional<QVariantMap> preview = co_await std::move(read);
    if (alive.expired() || disposed_) co_return;
    QString content = preview ? toStringOrEmpty(preview->value("display_content")) : QString();
    if (content.isEmpty()) content = QStringLiteral("[消息已撤回]");
    const qint64 type = preview ? toIntOr(preview->value("display_content_type"), 0) : 0;
    const int at = indexOfConversation(chats_, cid, true);
    if (at < 0) co_return;
    ConversationItem copy = chats_[at];
    copy.insert("lastMessageContent", content);
    copy.insert("lastMessageContentType", type);
    chats_[at] = copy;
    notify();
    writeConversation(cid, {{"last_message_content", content}, {"last_message_content_type", type}});
}

QCoro::Task<void> ChatListController::onMessageSendFailed(QVariantMap data) {
    std::weak_ptr<bool> alive = alive_;
    const QString cid = conversationIdOf(data);
    if (cid.isEmpty()) co_return;
    consoleLog(QStringLiteral("[ChatList] message_send_failed | convId=") + cid);
    if (indexOfConversation(chats_, cid, true) < 0) co_return;
    auto read = deps_.conversations.store.getLatestMessagePreview(cid);
    const std::optional<QVariantMap> preview = co_await std::move(read);
    if (alive.expired() || disposed_) co_return;
    const QString content = preview ? toStringOrEmpty(preview->value("display_content")) : QString();
    const qint64 type = preview ? toIntOr(preview->value("display_content_type"), 0) : 0;
    const int at = indexOfConversation(chats_, cid, true);
    if (at < 0) co_return;
    ConversationItem copy = chats_[at];
    copy.insert("lastMessageContent", content);
    copy.insert("lastMessageContentType", type);
    chats_[at] = copy;
    notify();
    writeConversation(cid, {{"last_message_content", content}, {"last_message_content_type", type}});
}

void ChatListController::onMessageDeleted(const QVariantMap& data) {
    const QString cid = conversationIdOf(data);
    const int at = indexOfConversation(chats_, cid, true);
    if (at < 0) return;
    ConversationItem copy = chats_[at];
    copy.insert("lastMessageContent", QString());
    copy.insert("lastMessageContentType", 0);
    chats_[at] = copy;
    notify();
    writeConversation(cid, {{"last_message_content", QString()}, {"last_message_content_type", 0}});
}

// ---------------------------------------------------- conversation events

void ChatListController::mergeConversationUpdate(ConversationItem& item, const QVariantMap& p, const QString& cid) {
    auto has = [&](const char* k) { return p.contains(QLatin1String(k)); };
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    auto strictTrue = [&](const char* k) { return val(k).typeId() == QMetaType::Bool && val(k).toBool(); };
    if (has("type")) item.insert("type", toIntOr(val("type"), 0));
    if (has("lastMessageContent")) item.insert("lastMessageContent", val("lastMessageContent"));
    if (has("lastMessageContentType")) item.insert("lastMessageContentType", toIntOr(val("lastMessageContentType"), 0));
    if (has("lastMessageTime")) {
        const qint64 t = toIntOr(val("lastMessageTime"), 0);
        if (t > toIntOr(item.value("lastMessageTime"), 0)) item.insert("lastMessageTime", t);
    }
    if (has("lastMessageSenderName") && !isNullValue(val("lastMessageSenderName"))) {
        item.insert("lastMessageSenderName", toStringOrEmpty(val("lastMessageSenderName")).trimmed());
    }
    if (has("unreadCount")) {
        const auto active = activeConversationId();
        item.insert("unreadCount", (active && *active == cid) ? QVariant(0) : QVariant(toIntOr(val("unreadCount"), 0)));
    }
    if (has("pinned")) item.insert("pinned", isTruthy(val("pinned")));
    if (has("muted")) item.insert("muted", isTruthy(val("muted")));
    if (has("groupName")) item.insert("groupName", val("groupName"));
    if (has("groupAvatar")) item.insert("groupAvatar", val("groupAvatar"));
    if (has("groupRemark")) {
        item.insert("groupRemark", val("groupRemark"));
        item.insert("group_remark", val("groupRemark"));
    }
    for (const char* k : {"peerUserName", "peerUserAvatar"}) {
        if (has(k) && val(k).typeId() == QMetaType::QString && !val(k).toString().isEmpty()) {
            item.insert(QLatin1String(k), val(k));
        }
    }
    if (has("peerRemark")) {
        item.insert("peer_remark", val("peerRemark"));
    } else if (has("peer_remark")) {
        item.insert("peer_remark", val("peer_remark"));
    }
    if (has("muteAll")) {
        item.insert("muteAll", strictTrue("muteAll"));
        item.insert("mute_all", strictTrue("muteAll") ? 1 : 0);
    }
    if (has("blockLinks")) {
        item.insert("blockLinks", strictTrue("blockLinks"));
        item.insert("block_links", strictTrue("blockLinks") ? 1 : 0);
    }
    if (has("announcement")) {
        const QString next = toStringOrEmpty(val("announcement"));
        const QString previous = toStringOrEmpty(item.value("announcement"));
        item.insert("announcement", next);
        if (next != previous && !next.isEmpty()) {
            item.insert("announcementRead", false);
            writeConversation(cid, {{"announcement_read", 0}});
        }
    }
    if (has("ownerId")) {
        item.insert("ownerId", val("ownerId"));
        item.insert("owner_id", val("ownerId"));
    }
    if (has("memberCount")) {
        item.insert("memberCount", val("memberCount"));
        item.insert("member_count", val("memberCount"));
    }
    if (has("myNickname")) {
        item.insert("myNickname", val("myNickname"));
        item.insert("my_nickname", val("myNickname"));
    }
    if (has("savedToContacts")) {
        item.insert("savedToContacts", strictTrue("savedToContacts"));
        item.insert("saved_to_contacts", strictTrue("savedToContacts") ? 1 : 0);
    }
    if (has("joinMode")) {
        const qint64 mode = toIntOr(val("joinMode"), 0);
        item.insert("joinMode", mode);
        item.insert("join_mode", mode);
        writeConversation(cid, {{"join_mode", mode}});
    }
    if (has("adminIds")) {
        QStringList ids;
        for (const QVariant& v : val("adminIds").toList()) ids.append(toStringOrEmpty(v));
        item.insert("adminIds", ids);
    }
}

ConversationItem ChatListController::conversationItemFromUpdate(const QVariantMap& p, const QString& cid) const {
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    auto text = [&](const char* k) { return toStringOrEmpty(val(k)); };
    auto strictTrue = [&](const char* k) { return val(k).typeId() == QMetaType::Bool && val(k).toBool(); };
    QString id = text("id");
    if (id.isEmpty()) id = cid;
    qint64 time = toIntOr(val("lastMessageTime"), 0);
    if (time == 0) {
        if (!isNullValue(val("createdAt"))) time = toIntOr(val("createdAt"), 0);
        else if (!isNullValue(val("created_at"))) time = toIntOr(val("created_at"), 0);
        else time = Clock::instance().nowMs();
    }
    const QVariant remark = p.contains("peerRemark") ? val("peerRemark") : val("peer_remark");
    return ConversationItem{{"id", id},
                            {"type", toIntOr(val("type"), 0)},
                            {"peerUserId", val("peerUserId")},
                            {"peerUserName", text("peerUserName")},
                            {"peerUserAvatar", text("peerUserAvatar")},
                            {"lastMessageTime", time},
                            {"lastMessageContent", text("lastMessageContent")},
                            {"lastMessageSenderName", text("lastMessageSenderName")},
                            {"lastMessageContentType", toIntOr(val("lastMessageContentType"), 0)},
                            {"unreadCount", toIntOr(val("unreadCount"), 0)},
                            {"groupName", val("groupName")},
                            {"groupAvatar", val("groupAvatar")},
                            {"groupRemark", val("groupRemark")},
                            {"group_remark", val("groupRemark")},
                            {"pinned", isTruthy(val("pinned"))},
                            {"muted", isTruthy(val("muted"))},
                            {"peer_remark", remark},
                            {"savedToContacts", strictTrue("savedToContacts")},
                            {"saved_to_contacts", strictTrue("savedToContacts") ? 1 : 0},
                            {"ownerId", val("ownerId")},
                            {"owner_id", val("ownerId")},
                            {"memberCount", toIntOr(val("memberCount"), 0)},
                            {"member_count", toIntOr(val("memberCount"), 0)},
                            {"muteAll", strictTrue("muteAll")},
                            {"mute_all", strictTrue("muteAll") ? 1 : 0},
                            {"blockLinks", strictTrue("blockLinks")},
                            {"block_links", strictTrue("blockLinks") ? 1 : 0},
                            {"announcement", text("announcement")},
                            {"announcementRead", true},
                            {"myNickname", val("myNickname")},
                            {"my_nickname", val("myNickname")}};
}

void ChatListController::onConversationUpdated(const QVariantMap& payload) {
    if (disposed_) return;
    QString cid = toStringOrEmpty(payload.value("id"));
    if (cid.isEmpty()) cid = conversationIdOf(payload);
    if (cid.isEmpty()) return;
    const int at = indexOfConversation(chats_, cid);
    if (at < 0) {
        spawnTracked(insertConvUpdate(cid, payload), QStringLiteral("chat list conversation insert"));
        return;
    }
    // The server's word on pin or mute: nothing left to roll back.
    for (const QString& key : {QStringLiteral("pinned"), QStringLiteral("muted")}) {
        if (payload.contains(key)) forgetToggle(cid, key);
    }
    ConversationItem copy = chats_[at];
    mergeConversationUpdate(copy, payload, cid);
    chats_[at] = copy;
    repositionConversation(chats_, at);
    notify();
    QVariantMap stored = payload;
    stored.remove("mentionedSeqIds");
    if (toStringOrEmpty(stored.value("id")).isEmpty()) stored.insert("id", cid);
    if (toStringOrEmpty(stored.value("conversationId")).isEmpty()) stored.insert("conversationId", cid);
    mergeItemsIntoStore({stored});
}

QCoro::Task<void> ChatListController::insertConvUpdate(QString cid, QVariantMap payload) {
    std::weak_ptr<bool> alive = alive_;
    flushPendingWrites();
    auto read = deps_.conversations.store.getConversation(cid);
    const std::optional<QVariantMap> row = co_await std::move(read);
    if (alive.expired()) co_return;
    ConversationItem item;
    if (row) {
        item = toConversationItem(*row);
        mergeConversationUpdate(item, payload, cid);
    } else {
        item = conversationItemFromUpdate(payload, cid);
        if (toIntOr(item.value("type"), 0) == 0 && toStringOrEmpty(item.value("peerUserName")).isEmpty() &&
            !myUserId_.isEmpty()) {
            auto lookup =
                friendForConversation(cid, QStringLiteral("[ChatList] _insertConvUpdate: friend lookup failed: "));
            const auto found = co_await std::move(lookup);
            if (alive.expired()) co_return;
            if (found) {
                item.insert("peerUserId", toStringOrEmpty(found->value("userId")));
                item.insert("peerUserName", friendName(*found));
                item.insert("peerUserAvatar", toStringOrEmpty(found->value("avatarUrl")));
            }
        }
    }
    if (disposed_) co_return;
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        ConversationItem copy = chats_[at];
        mergeConversationUpdate(copy, payload, cid);
        chats_[at] = copy;
        repositionConversation(chats_, at);
        notify();
        co_return;
    }
    chats_.append(item);
    sortConversations(chats_);
    notify();
    mergeItemsIntoStore({item.toMap()});
}

void ChatListController::onProfileUpdated(const QVariantMap& data) {
    if (disposed_) return;
    const QString userId = toStringOrEmpty(data.value("userId"));
    if (userId.isEmpty()) return;
    const QVariant name = data.value("displayName");
    const QVariant avatar = data.value("avatarUrl");
    consoleLog(QStringLiteral("[ChatList] profile_updated | userId=%1 displayName=%2 avatarUrl=%3")
                   .arg(userId, isNullValue(name) ? QStringLiteral("null") : name.toString(),
                        isNullValue(avatar) ? QStringLiteral("null") : avatar.toString()));
    bool matched = false;
    for (int i = 0; i < chats_.size(); ++i) {
        const ConversationItem& item = chats_[i];
        const QVariant type = item.value("type");
        if (!isNullValue(type) && toIntOr(type, -1) != 0) continue;
        QString peer = toStringOrEmpty(item.value("peerUserId"));
        if (peer.isEmpty()) peer = toStringOrEmpty(item.value("peer_user_id"));
        if (peer != userId) continue;
        matched = true;
        ConversationItem copy = item;
        QVariantMap values;
        if (!isNullValue(name)) {
            copy.insert("peerUserName", name);
            copy.insert("peer_user_name", name);
            values.insert("peer_user_name", name);
        }
        if (!isNullValue(avatar)) {
            copy.insert("peerUserAvatar", avatar);
            copy.insert("peer_user_avatar", avatar);
            values.insert("peer_user_avatar", avatar);
        }
        chats_[i] = copy;
        if (copy.value("id").typeId() == QMetaType::QString) writeConversation(idOf(copy), values);
    }
    if (matched) notify();
}

void ChatListController::onGroupEvent(const QVariantMap& event) {
    if (disposed_) return;
    const QString type = toStringOrEmpty(event.value("type"));
    const QVariant dataValue = event.value("data");
    const bool hasData = isMap(dataValue);
    const QVariantMap data = hasData ? dataValue.toMap() : QVariantMap();
    const QString cid = conversationIdOf(data);
    if (type == QLatin1String("group_quit_success") || type == QLatin1String("group_disband_success") ||
        type == QLatin1String("group_disbanded")) {
        // The server names the group at the top level of these events;
        // older servers put it in the data.
        QString left = conversationIdOf(event);
        if (left.isEmpty()) left = cid;
        if (!left.isEmpty()) dropLeftConversation(left);
        return;
    }
    if (!hasData || cid.isEmpty()) return;
    if (type == QLatin1String("group_member_left")) {
        const QString who = toStringOrEmpty(data.value("userId"));
        if (!who.isEmpty() && !myUserId_.isEmpty() && who == myUserId_) {
            consoleLog(QStringLiteral("[ChatList] group_member_left(self) → deleting conversation ") + cid);
            dropLeftConversation(cid);
        }
        return;
    }
    if (type == QLatin1String("group_member_joined")) {
        spawnTracked([](ChatListController* self, std::weak_ptr<bool> alive, QString cid,
                 QVariantMap data) -> QCoro::Task<void> {
            auto applyAnnouncement = [self, &cid, &data](ConversationItem& item) {
                if (!data.contains("announcement")) return;
                const QString a = toStringOrEmpty(data.value("announcement"));
                if (a.isEmpty()) return;
                item.insert("announcement", a);
                item.insert("announcementRead", false);
                self->writeConversation(cid, {{"announcement", a}, {"announcement_read", 0}});
            };
            const int at = indexOfConversation(self->chats_, cid);
            if (at >= 0) {
                ConversationItem copy = self->chats_[at];
                if (data.contains("memberCount")) {
                    copy.insert("memberCount", data.value("memberCount"));
                    copy.insert("member_count", data.value("memberCount"));
                }
                applyAnnouncement(copy);
                self->chats_[at] = copy;
                self->notify();
                co_return;
            }
            self->flushPendingWrites();
            auto read = self->deps_.conversations.store.getConversation(cid);
            const auto row = co_await std::move(read);
            if (alive.expired() || self->disposed_) co_return;
            if (!row) {
                auto load = self->loadLocalConversations();
                co_await std::move(load);
                co_return;
            }
            ConversationItem item = toConversationItem(*row);
            applyAnnouncement(item);
            if (indexOfConversation(self->chats_, cid) < 0) {
                self->chats_.prepend(item);
                sortConversations(self->chats_);
                self->notify();
            }
        }(this, alive_, cid, data),
              QStringLiteral("chat list member joined"));
        return;
    }
    const int at = indexOfConversation(chats_, cid);
    if (at < 0) return;
    ConversationItem copy = chats_[at];
    if (type == QLatin1String("group_info_updated")) {
        if (data.contains("name")) copy.insert("groupName", data.value("name"));
        if (data.contains("avatarUrl")) copy.insert("groupAvatar", data.value("avatarUrl"));
    } else if (type == QLatin1String("group_announcement_updated")) {
        const QString next = toStringOrEmpty(data.value("announcement"));
        const QString previous = toStringOrEmpty(copy.value("announcement"));
        copy.insert("announcement", next);
        if (next != previous && !next.isEmpty()) {
            copy.insert("announcementRead", false);
            writeConversation(cid, {{"announcement_read", 0}});
        }
    } else if (type == QLatin1String("group_settings_updated")) {
        static const QList<QPair<const char*, const char*>> keys{{"muteAll", "mute_all"},
                                                                 {"blockLinks", "block_links"},
                                                                 {"addFriendMode", "add_friend_mode"},
                                                                 {"joinMode", "join_mode"},
                                                                 {"searchable", "searchable"},
                                                                 {"historyVisible", "history_visible"}};
        bool any = false;
        for (const auto& [camel, snake] : keys) {
            if (data.contains(QLatin1String(camel))) {
                copy.insert(QLatin1String(camel), data.value(QLatin1String(camel)));
                copy.insert(QLatin1String(snake), data.value(QLatin1String(camel)));
                any = true;
            }
        }
        if (!any) return;
    } else {
        return;
    }
    chats_[at] = copy;
    notify();
}

void ChatListController::onMentionsCleared(const QString& conversationId) {
    if (disposed_) return;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0 || !hasMentions(chats_[at])) return;
    ConversationItem copy = chats_[at];
    copy.insert("mentionedSeqIds", QVariantList());
    chats_[at] = copy;
    notify();
}

// ------------------------------------------------------------ operations

void ChatListController::noteRemoved(const QString& conversationId) {
    removedAt_.insert(conversationId, ++removalSeq_);
    removalsInFlight_.insert(conversationId);
}

void ChatListController::dropLeftConversation(const QString& conversationId) {
    leftConversations_.insert(conversationId);
    noteRemoved(conversationId);
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        chats_.removeAt(at);
        notify();
    }
    const auto active = activeConversationId();
    if (active && *active == conversationId) {
        deps_.im.transport.setActiveConversationId(std::nullopt);
    }
    spawnTracked(dropLeftConversationTask(conversationId), QStringLiteral("chat list left group"));
}

namespace {

// The conversation's messages and row out of the store; false (logged)
// when the store failed.
QCoro::Task<bool> deleteStoredConversation(ConversationStoreApi api, QString conversationId) {
    try {
        auto messages = api.store.deleteConversationMessages(conversationId);
        co_await std::move(messages);
        auto row = api.store.deleteConversation(conversationId);
        co_await std::move(row);
    } catch (...) {
        consoleLog(QStringLiteral("[ChatList] deleteConversation local cleanup ERROR: ") +
                   describe(std::current_exception()));
        co_return false;
    }
    co_return true;
}

}  // namespace

QCoro::Task<void> ChatListController::dropLeftConversationTask(QString conversationId) {
    // The server has already ended the membership: only local state is left.
    // The page may close while the store works, so the steps after the
    // first wait use copies of what they need and touch the controller
    // only while it lives.
    std::weak_ptr<bool> alive = alive_;
    flushPendingWrites();
    ConversationStoreApi api = deps_.conversations;
    auto mark = deps_.markRemoved(conversationId);
    co_await std::move(mark);
    co_await deleteStoredConversation(std::move(api), conversationId);
    if (!alive.expired()) removalsInFlight_.remove(conversationId);
}

QCoro::Task<bool> ChatListController::deleteConversation(QString conversationId) {
    std::weak_ptr<bool> alive = alive_;
    // Kept here: the controller may be gone once the server has answered.
    ConversationStoreApi api = deps_.conversations;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) co_return false;
    const ConversationItem kept = chats_[at];
    chats_.removeAt(at);
    noteRemoved(conversationId);
    notify();
    const auto active = activeConversationId();
    if (active && *active == conversationId) {
        deps_.im.transport.setActiveConversationId(std::nullopt);
    }
    QVariantMap result;
    try {
        auto call = deps_.deleteOnServer(conversationId);
        result = co_await std::move(call);
    } catch (...) {
        result = QVariantMap{{"success", false}, {"message", describe(std::current_exception())}};
    }
    const QVariant success = result.value("success");
    const bool deleted = success.typeId() == QMetaType::Bool && success.toBool();
    if (alive.expired()) {
        // The page is gone, but the server has deleted the conversation:
        // the stored rows go too, or the next start would list it again.
        if (deleted) co_await deleteStoredConversation(api, conversationId);
        co_return false;
    }
    if (deleted) {
        flushPendingWrites();
        const bool cleaned = co_await deleteStoredConversation(api, conversationId);
        if (!alive.expired()) removalsInFlight_.remove(conversationId);
        co_return cleaned;
    }
    consoleLog(QStringLiteral("[ChatList] deleteConversation API failed: ") + compactJson(result));
    if (!leftConversations_.contains(conversationId)) removalsInFlight_.remove(conversationId);
    // A group the user has left meanwhile stays gone, whatever the server
    // said about the deletion.
    if (!disposed_ && !leftConversations_.contains(conversationId) &&
        indexOfConversation(chats_, conversationId) < 0) {
        chats_.insert(std::min<qsizetype>(at, chats_.size()), kept);
        sortConversations(chats_);
        notify();
    }
    co_return false;
}

void ChatListController::clearUnread(const QString& conversationId) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        ConversationItem copy = chats_[at];
        copy.insert("unreadCount", 0);
        chats_[at] = copy;
        notify();
    }
    flushPendingWrites();  // a merged unread count must not land after the clear
    spawnTracked(
        [](ConversationStoreApi api, QString id) -> QCoro::Task<void> {
            auto t = api.clearUnread(id);
            co_await std::move(t);
        }(deps_.conversations, conversationId),
        QStringLiteral("chat list clear unread"));
    spawnTracked(deps_.advanceMyDeviceReadSeqId(conversationId), QStringLiteral("chat list read point"));
}

void ChatListController::clearMentions(const QString& conversationId) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        if (!hasMentions(chats_[at])) return;
        ConversationItem copy = chats_[at];
        copy.insert("mentionedSeqIds", QVariantList());
        chats_[at] = copy;
        notify();
    }
    writeConversation(conversationId, {{"mentioned_seq_ids", QStringLiteral("[]")}});
}

void ChatListController::markAnnouncementRead(const QString& conversationId) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        if (isTruthy(chats_[at].value("announcementRead"))) return;
        ConversationItem copy = chats_[at];
        copy.insert("announcementRead", true);
        chats_[at] = copy;
        notify();
    }
    writeConversation(conversationId, {{"announcement_read", 1}});
}

void ChatListController::toggleFlag(const QString& conversationId, const QString& key) {
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) return;
    const bool before = isTruthy(chats_[at].value(key));
    const bool after = !before;
    // Only the value before the first unconfirmed change is worth keeping.
    auto& pending = pendingToggles_[conversationId];
    if (!pending.contains(key)) pending.insert(key, before);
    optimisticFlags_[conversationId].insert(key, after);
    flushPendingWrites();
    spawnTracked(
        [](ConversationStoreApi api, QString id, bool pin, bool value) -> QCoro::Task<void> {
            if (pin) {
                auto t = api.setPinned(id, value);
                co_await std::move(t);
            } else {
                auto t = api.setMuted(id, value);
                co_await std::move(t);
            }
        }(deps_.conversations, conversationId, key == QLatin1String("pinned"), after),
        QStringLiteral("chat list pin or mute"));
    ConversationItem copy = chats_[at];
    copy.insert(key, after);
    chats_[at] = copy;
    if (key == QLatin1String("pinned")) sortConversations(chats_);
    notify();
}

void ChatListController::forgetToggle(const QString& conversationId, const QString& key) {
    if (auto it = pendingToggles_.find(conversationId); it != pendingToggles_.end()) {
        it->remove(key);
        if (it->isEmpty()) pendingToggles_.erase(it);
    }
    if (auto it = optimisticFlags_.find(conversationId); it != optimisticFlags_.end()) {
        it->remove(key);
        if (it->isEmpty()) optimisticFlags_.erase(it);
    }
}

void ChatListController::togglePinned(const QString& conversationId) { toggleFlag(conversationId, "pinned"); }
void ChatListController::toggleMuted(const QString& conversationId) { toggleFlag(conversationId, "muted"); }

void ChatListController::onToggleAnswer(const QVariantMap& answer, const QString& key) {
    const QString cid = conversationIdOf(answer);
    auto it = pendingToggles_.find(cid);
    if (it == pendingToggles_.end() || !it->contains(key)) return;
    const bool before = it->value(key);
    forgetToggle(cid, key);
    // Until the row is written back, a reload could read the refused value.
    optimisticFlags_[cid].insert(key, before);
    // Refused: the item and the row go back to what they were.
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        ConversationItem copy = chats_[at];
        copy.insert(key, before);
        chats_[at] = copy;
        if (key == QLatin1String("pinned")) sortConversations(chats_);
        notify();
    }
    writeConversation(cid, {{key, before ? 1 : 0}});
    Q_EMIT toastRequested(key == QLatin1String("pinned") ? QStringLiteral("置顶失败，请重试")
                                                         : QStringLiteral("设置免打扰失败，请重试"),
                          QStringLiteral("error"));
}

// ---------------------------------------------------------------- repairs

QCoro::Task<int> ChatListController::reconcileUnreadFromMessages() {
    if (disposed_ || myUserId_.isEmpty()) co_return 0;
    flushPendingWrites();  // the recount starts from the counts written so far
    try {
        auto t = deps_.reconcileUnread(activeConversationId(), myUserId_);
        co_return co_await std::move(t);
    } catch (...) {
        consoleLog(QStringLiteral("[ChatList] reconcileUnreadFromMessages ERROR: ") + describe(std::current_exception()));
    }
    co_return -1;  // unknown: the caller reads the table again
}

QCoro::Task<void> ChatListController::batchSyncLocalConversations() {
    std::weak_ptr<bool> alive = alive_;
    if (disposed_) co_return;
    try {
        auto read = deps_.im.store.getMaxSeqIds();
        const QMap<QString, qint64> maxSeqs = co_await std::move(read);
        if (alive.expired() || disposed_ || maxSeqs.isEmpty()) co_return;
        if (!deps_.im.transport.isConnected() || !deps_.im.transport.isAuthenticated()) co_return;
        QHash<QString, ConversationItem> byId;
        for (const ConversationItem& item : chats_) {
            const QString id = idOf(item);
            if (!id.isEmpty()) byId.insert(id, item);
        }
        const int n = std::min<int>(static_cast<int>(maxSeqs.size()), kMaxBatchSync);
        consoleLog(QStringLiteral("[ChatList] _batchSyncLocalConversations | count=%1").arg(n));
        int i = 0;
        for (auto it = maxSeqs.cbegin(); it != maxSeqs.cend() && i < n; ++it, ++i) {
            const QString cid = it.key();
            const qint64 localMax = it.value();
            const auto found = byId.constFind(cid);
            bool direct = false;
            QString peer;
            if (found != byId.cend()) {
                const QVariant type = found->value("type");
                peer = toStringOrEmpty(found->value("peerUserId"));
                if (peer.isEmpty()) peer = toStringOrEmpty(found->value("peer_user_id"));
                QVariant serverMax = found->value("serverMaxSeqId");
                if (isNullValue(serverMax)) serverMax = found->value("server_max_seq_id");
                direct = isDirectConversation(peer, type) && !isNullValue(serverMax) &&
                         toIntOr(serverMax, 0) > localMax;
            }
            if (direct) {
                deps_.im.transport.requestSync(cid, localMax, true, 0, peer, 200);
                if (i + 1 < n) {
                    auto pause = Clock::instance().sleep(kBatchSyncSpacingMs);
                    co_await std::move(pause);
                    if (alive.expired() || disposed_) co_return;
                }
            } else {
                deps_.im.transport.requestSync(cid, localMax, false, std::nullopt, std::nullopt, 200);
            }
        }
    } catch (...) {
        consoleLog(QStringLiteral("[ChatList] _batchSyncLocalConversations ERROR: ") + describe(std::current_exception()));
    }
}

QCoro::Task<void> ChatListController::correctMissingPeerNames() {
    std::weak_ptr<bool> alive = alive_;
    if (myUserId_.isEmpty() || disposed_) co_return;
    QStringList candidates;
    for (const ConversationItem& item : chats_) {
        const qint64 type = toIntOr(item.value("type"), 0);
        if ((type == 0 || type == 2) && (toStringOrEmpty(item.value("peerUserName")).isEmpty() ||
                                         toStringOrEmpty(item.value("peerUserAvatar")).isEmpty())) {
            candidates.append(idOf(item));
        }
    }
    if (candidates.isEmpty()) co_return;
    consoleLog(QStringLiteral("[ChatList] _correctMissingPeerNames: found %1 conversations without peerUserName")
                   .arg(candidates.size()));
    QVariantList friends;
    try {
        auto load = deps_.loadLocalFriends();
        friends = co_await std::move(load);
    } catch (...) {
        if (alive.expired()) co_return;
        consoleLog(QStringLiteral("[ChatList] _correctMissingPeerNames: failed to load friends: ") +
                   describe(std::current_exception()));
        co_return;
    }
    if (alive.expired()) co_return;
    bool changed = false;
    for (const QString& id : candidates) {
        if (id.isEmpty()) continue;
        std::optional<QVariantMap> f;
        for (const QVariant& v : friends) {
            if (toStringOrEmpty(v.toMap().value("conversationId")) == id) {
                f = v.toMap();
                break;
            }
        }
        if (!f) continue;
        const QString name = friendName(*f);
        const QString avatar = toStringOrEmpty(f->value("avatarUrl"));
        const QString userId = toStringOrEmpty(f->value("userId"));
        if (name.isEmpty() && avatar.isEmpty()) continue;
        consoleLog(QStringLiteral("[ChatList] _correctMissingPeerNames: fixing conv=%1 → name=%2 avatar=%3")
                       .arg(id, name, avatar.isEmpty() ? "false" : "true"));
        const int at = indexOfConversation(chats_, id);
        if (at >= 0) {
            ConversationItem copy = chats_[at];
            if (!name.isEmpty()) copy.insert("peerUserName", name);
            if (!avatar.isEmpty()) copy.insert("peerUserAvatar", avatar);
            if (!userId.isEmpty()) copy.insert("peerUserId", userId);
            chats_[at] = copy;
            changed = true;
        }
        QVariantMap values;
        if (!name.isEmpty()) values.insert("peer_user_name", name);
        if (!avatar.isEmpty()) values.insert("peer_user_avatar", avatar);
        if (!userId.isEmpty()) values.insert("peer_user_id", userId);
        writeConversation(id, values);
    }
    if (changed && !disposed_) notify();
}

QCoro::Task<void> ChatListController::correctSelfPeerConversations() {
    std::weak_ptr<bool> alive = alive_;
    if (myUserId_.isEmpty() || disposed_) co_return;
    QStringList bad;
    for (const ConversationItem& item : chats_) {
        const QString peer = toStringOrEmpty(item.value("peerUserId"));
        if (toIntOr(item.value("type"), 0) == 0 && (peer.isEmpty() || peer == myUserId_)) {
            bad.append(idOf(item));
        }
    }
    if (bad.isEmpty()) co_return;
    consoleLog(QStringLiteral("[ChatList] _correctSelfPeerConversations: found %1 bad conversations").arg(bad.size()));
    QVariantList friends;
    try {
        auto load = deps_.loadLocalFriends();
        friends = co_await std::move(load);
    } catch (...) {
        if (alive.expired()) co_return;
        consoleLog(QStringLiteral("[ChatList] _correctSelfPeer: failed to load friends: ") +
                   describe(std::current_exception()));
        co_return;
    }
    if (alive.expired()) co_return;
    bool changed = false;
    for (const QString& id : bad) {
        if (id.isEmpty()) continue;
        std::optional<QVariantMap> f;
        for (const QVariant& v : friends) {
            if (toStringOrEmpty(v.toMap().value("conversationId")) == id) {
                f = v.toMap();
                break;
            }
        }
        if (!f) {
            consoleLog(QStringLiteral("[ChatList] _correctSelfPeer: no friend found for conv=") + id);
            continue;
        }
        const QString userId = toStringOrEmpty(f->value("userId"));
        const QString name = friendName(*f);
        const QString avatar = toStringOrEmpty(f->value("avatarUrl"));
        if (userId.isEmpty() || userId == myUserId_) continue;
        consoleLog(QStringLiteral("[ChatList] _correctSelfPeer: fixing conv=%1 → peerId=%2 name=%3").arg(id, userId, name));
        const int at = indexOfConversation(chats_, id);
        if (at >= 0) {
            ConversationItem copy = chats_[at];
            copy.insert("peerUserId", userId);
            copy.insert("peerUserName", name);
            copy.insert("peerUserAvatar", avatar);
            chats_[at] = copy;
            changed = true;
        }
        writeConversation(id, {{"peer_user_id", userId}, {"peer_user_name", name}, {"peer_user_avatar", avatar}});
    }
    if (changed && !disposed_) notify();
}

}  // namespace qv
