/*
 * Joins the parts of one messaging client and handles what concerns the whole session: the user
 * info, logout, app pause and resume, and the end of a connection. The constructor hands the
 * client itself to its parts as session, owner or listener, and passes their signals on as its
 * own. In the other direction the connection calls the listener methods near the end, which stop
 * timers, requeue or drop waiting work and cancel the ready signal. A forced logout shuts the
 * connection first and emits its event last, after the teardown when one is attached.
 */
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/ws/private_sync_queue.h"
#include "im/ws/read_point_debouncer.h"

namespace qv {

namespace {

using ws_detail::kCat;

}  // namespace

WsClient& WsClient::instance() {
    // Allocated on the first call and not deleted here, so the destructor does not run for it
    // during static destruction at exit.
    static WsClient* client = new WsClient();
    return *client;
}

namespace {

// A store of its own has a registry of its own: the removed conversations
// follow its user.
std::unique_ptr<RemovedConversationRegistry> registryFor(ImDatabase* db) {
    // Null means the process-wide store; registry() then falls back to the process-wide registry
    // as well.
    if (!db) {
        return nullptr;
    }
    // The user id is read at each call, so the registry follows a user switch. The lambda holds a
    // plain pointer: the store must outlive this client.
    return std::make_unique<RemovedConversationRegistry>([db] { return db->currentUserId(); });
}

}  // namespace

// credentials must not be null, because signIn_ receives it dereferenced. Members are built in the
// order the header declares them, whatever the order of this list.
WsClient::WsClient(ImDatabase* db, std::shared_ptr<SessionCredentials> credentials, QObject* parent)
    : QObject(parent),
      db_(db),
      ownRegistry_(registryFor(db)),
      credentials_(std::move(credentials)),
      repair_(*this, db),
      pager_(*this, db),
      outbox_(*this, db),
      persistence_(*this, repair_, pager_, db, ownRegistry_.get()),
      signIn_(static_cast<SignInOwner&>(*this), *this, connection_, *credentials_, repair_, pager_, outbox_, db),
      connection_(static_cast<WsConnectionListener&>(*this), credentials_) {
    // First of the signal's connections: every listener sees the new revision.
    QObject::connect(this, &WsClient::currentUserInfoChanged, this, [this] { ++currentUserInfoRevision_; });
    // What the parts report reaches the client's streams.
    QObject::connect(&connection_, &WsConnection::statusChanged, this, &WsClient::statusChanged);
    QObject::connect(&connection_, &WsConnection::rttMsChanged, this, &WsClient::rttMsChanged);
    QObject::connect(&connection_, &WsConnection::nodeIdChanged, this, &WsClient::nodeIdChanged);
    QObject::connect(&connection_, &WsConnection::authenticatedChanged, this, &WsClient::authenticatedChanged);
    // A failed send reaches listeners through the same stream as message events, so they need no
    // second connection.
    QObject::connect(&outbox_, &WsOutbox::sendFailed, this, &WsClient::messageEvent);
    QObject::connect(&persistence_, &InboundPersistence::groupReadEvent, this, &WsClient::groupReadEvent);
    QObject::connect(&persistence_, &InboundPersistence::groupSettingsEvent, this, &WsClient::groupSettingsEvent);
    QObject::connect(&persistence_, &InboundPersistence::pinResultEvent, this, &WsClient::pinResultEvent);
    QObject::connect(&persistence_, &InboundPersistence::conversationsChanged, this, &WsClient::conversationsChanged);
    QObject::connect(&signIn_, &SignInSequence::ready, this, &WsClient::authSuccessSignal);
}

// The emit below runs the constructor's lambda, which moves the revision on. Two callers that both
// read revision 5 cannot both succeed: the first publishes and makes it 6, the second still passes
// 5 and gets false.
bool WsClient::publishCurrentUserInfo(const QVariantMap& info, quint64 basedOnRevision) {
    if (!currentUserInfo_ || basedOnRevision != currentUserInfoRevision_) {
        return false;
    }
    currentUserInfo_ = info;
    Q_EMIT currentUserInfoChanged();
    return true;
}

void WsClient::attachFriendList(std::shared_ptr<FriendListSync> friends) {
    // A null argument becomes the do-nothing object, so friends_ can be called without a null
    // check.
    friends_ = friends ? std::move(friends) : std::make_shared<NoFriendListSync>();
}

void WsClient::attachPullLogCommands(std::shared_ptr<PullLogCommands> commands) {
    pullLogCommands_ = commands ? std::move(commands) : std::make_shared<NoPullLogCommands>();
}

RemovedConversationRegistry& WsClient::registry() {
    return ownRegistry_ ? *ownRegistry_ : RemovedConversationRegistry::instance();
}

WsClient::~WsClient() {
    *alive_ = false;
    // While the parts that hear of it are still there.
    connection_.clearConnectionState();
}

ImDatabase& WsClient::db() { return db_ ? *db_ : ImDatabase::instance(); }

QString WsClient::signedInUserId() const { return credentials_->userId(); }

void WsClient::userInitiatedReconnect() { forceReconnectNow(); }

void WsClient::disconnect() { connection_.shutDown(WsDrop::logout); }

void WsClient::reset() {
    disconnect();
    cancelAuthSuccessSignal(QStringLiteral("reset"));
    connection_.reset();
    outbox_.reset();
    // Acks collected for the ended session must not go out on the next login's connection.
    pendingAcks_.clear();
}

void WsClient::forceLogout(const QString& reason) {
    ImLogger::instance().warn(QStringLiteral("IM_AUTH"), QStringLiteral("force logout"), {{"reason", reason}});
    consoleLog(QStringLiteral("Force logout: ") + reason);
    connection_.shutDown(WsDrop::forcedLogout);
    if (forcedLogoutTeardown_) {
        // The coroutine takes its own copy of the reason, since the caller's reference may be gone
        // before the teardown finishes.
        spawn(finishForceLogout(reason), QStringLiteral("ws force logout"));
        return;
    }
    // Cleared before the event, so a listener of forceLogoutEvent already finds no user info.
    if (currentUserInfo_) {
        currentUserInfo_.reset();
        Q_EMIT currentUserInfoChanged();
    }
    Q_EMIT forceLogoutEvent(reason);
}

QCoro::Task<void> WsClient::finishForceLogout(QString reason) {
    // A copy of the shared flag outlives the client, so it can still be read after the await if
    // the client was destroyed meanwhile.
    auto alive = alive_;
    // Held for the teardown's run: a wiring may hand another meanwhile.
    const std::shared_ptr<ForcedLogoutTeardown> teardown = forcedLogoutTeardown_;
    try {
        auto tearingDown = teardown->tearDown(reason);
        co_await std::move(tearingDown);
    } catch (...) {
        // A failed teardown is only logged; the steps below still run, so listeners hear of the
        // logout either way.
        consoleLog(QStringLiteral("[WS] force logout teardown failed: ") + describeException(std::current_exception()));
    }
    if (!*alive) {
        co_return;
    }
    connection_.clearConnectionState();
    if (currentUserInfo_) {
        currentUserInfo_.reset();
        Q_EMIT currentUserInfoChanged();
    }
    Q_EMIT forceLogoutEvent(reason);
}

void WsClient::onAppLifecycleChanged(const QString& state) {
    ImLogger::instance().info(QStringLiteral("IM_LIFECYCLE"), QStringLiteral("AppLifecycleState.") + state);
    const qint64 now = Clock::instance().nowMs();
    if (state == QLatin1String("paused")) {
        pausedAt_ = now;
    } else if (state == QLatin1String("resumed")) {
        if (isAuthenticated()) {
            sendCheckPendingCall();
            // Paused at 100000 and resumed at 108000 gives 8000, so the list is not requested;
            // resumed at 111000 gives 11000 and it is. Exactly 10000 does not count.
            if (now - pausedAt_ > 10'000) {
                requestConversationList();
            }
        } else {
            consoleLog(QStringLiteral("[Lifecycle] resumed → ws not authenticated, forcing reconnect"));
            forceReconnectNow();
        }
    }
}

void WsClient::startFriendListRefresh() {
    // The lambda keeps the list attached at this moment; one attached later is used from the next
    // start.
    friendRefresher_.start([friends = friends_] { return friends->refreshFriendList(); });
}

// ---- frames ----

// ---- what the connection tells ----

QCoro::Task<void> WsClient::handleInboundEvent(QVariantMap event) { return dispatchEvent(std::move(event)); }

void WsClient::connectionLost(bool wasAuthenticated) {
    ImLogger::instance().warn(kCat, QStringLiteral("disconnected"),
                              {{"wasAuthenticated", wasAuthenticated}, {"pendingMessages", outbox_.inFlightCount()}});
    // Only the timer stops. pendingAcks_ keeps its entries for a flush on a later connection.
    ackTimer_.cancel();
    if (readPoints_) {
        readPoints_->cancelTimers();
    }
    if (repair_.hasPrivateSyncQueue()) {
        repair_.privateSyncQueue().requeueInFlight();
    }
    cancelAuthSuccessSignal(QStringLiteral("disconnected"));
    // Reported last, so a listener that calls back into the client finds the timers stopped and
    // the sync requests requeued. Nothing is emitted when no send was left unconfirmed.
    if (const QStringList ids = outbox_.takeUnconfirmed(connection_.generation()); !ids.isEmpty()) {
        Q_EMIT unconfirmedOnDisconnect(ids);
    }
}

// A reconnect keeps what waits for the next connection; a logout ends the
// session's queues and its friend-list refresh too.
void WsClient::connectionDropped(WsDrop why) {
    switch (why) {
        case WsDrop::reconnect:
            cancelAuthSuccessSignal(QStringLiteral("force_reconnect"));
            if (repair_.hasPrivateSyncQueue()) {
                repair_.privateSyncQueue().requeueInFlight();
            }
            if (readPoints_) {
                readPoints_->cancelTimers();
            }
            // Returns instead of breaking, to skip the clean-up below that both kinds of logout
            // share.
            return;
        case WsDrop::logout:
            cancelAuthSuccessSignal(QStringLiteral("disconnect"));
            ackTimer_.cancel();
            break;
        case WsDrop::forcedLogout:
            cancelAuthSuccessSignal(QStringLiteral("force_logout"));
            break;
    }
    if (readPoints_) {
        // Unlike cancelTimers() in the reconnect case, this is for the end of the session, so
        // nothing is held back for a next connection.
        readPoints_->clear();
    }
    repair_.clearSyncQueue();
    friendRefresher_.stop();
}

// Their rows bring the held chat frames back with the next connection's
// replay.
void WsClient::connectionCleared() { outbox_.dropHeldChats(); }

}  // namespace qv
