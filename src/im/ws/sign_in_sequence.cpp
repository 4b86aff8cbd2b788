/*
 * Turns the server's answer to an authentication into a running session. A success starts run() as
 * a detached coroutine tied to the connection generation of that moment; it settles the user and
 * the store, marks the connection authenticated, then sends held work and sync requests in order.
 * Between its waits it checks alive_ and, from the marking onwards, the generation, so it ends
 * when this object is gone or a newer connection has taken over. requestConversationChanges() arms
 * the ready signal, which is then released by an answer, released or dropped by the fallback
 * timer, or cancelled.
 */
#include "im/ws/sign_in_sequence.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "im/ws/history_pager.h"
#include "im/ws/private_sync_queue.h"
#include "im/ws/sync_repair.h"
#include "im/ws/ws_connection.h"
#include "im/ws/ws_outbox.h"
#include "im/ws/ws_session.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::kCat;
using ws_detail::kSync;
using ws_detail::textOf;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

SignInSequence::SignInSequence(SignInOwner& owner, WsSession& session, WsConnection& connection,
                               SessionCredentials& credentials, SyncRepair& repair, HistoryPager& pager,
                               WsOutbox& outbox, ImDatabase* db)
    : owner_(owner),
      session_(session),
      connection_(connection),
      credentials_(credentials),
      repair_(repair),
      pager_(pager),
      outbox_(outbox),
      db_(db) {}

// Suspended coroutines hold their own copy of the shared flag and read false when they resume, so
// they leave before touching this object.
SignInSequence::~SignInSequence() { *alive_ = false; }

ImDatabase& SignInSequence::db() { return db_ ? *db_ : ImDatabase::instance(); }

void SignInSequence::attachPushTokenCleanup(std::shared_ptr<PushTokenCleanup> cleanup) {
    pushTokens_ = cleanup ? std::move(cleanup) : std::make_shared<NoPushTokenCleanup>();
}

void SignInSequence::onAuthSuccess(const QVariantMap& event) {
    connection_.adoptAuthSuccess(event.value("nodeId"), event.value("negotiatedProtocol"));
    pager_.clearAllBackgroundPagingClaims();
    // The generation is read now, as the reply arrives, so that run() can tell later whether a
    // reconnect happened while it waited.
    spawn(run(connection_.generation()), QStringLiteral("ws onAuthSuccess"));
    connection_.flushQueuedSends();
}

void SignInSequence::onAuthFailed(const QVariantMap& event) {
    QString reason = textOf(event.value("message"));
    if (reason.isEmpty()) {
        reason = QStringLiteral("登录已过期，请重新登录");
    }
    ImLogger::instance().error(kCat, QStringLiteral("auth failed"), {{"message", reason}});
    owner_.endSession(reason);
}

QCoro::Task<void> SignInSequence::run(quint64 connection) {
    // This copy lives in the coroutine's frame and outlasts the object, so it can still be read
    // after a wait, when the members may be gone.
    auto alive = alive_;
    ChatSdk::instance();  // the sequence needs an initialised SDK
    const std::optional<QString> active = session_.activeConversationId();
    ImLogger::instance().info(kSync, QStringLiteral("authSuccess"),
                              {{"activeConvId", active ? QVariant(*active) : QVariant()}, {"offsetMs", 0}});
    connection_.resetReconnectAttempts();

    // Named, not a temporary of the co_await: this compiler leaks the frame
    // of a temporary task whose await ends in an exception.
    auto who = credentials_.signInUserId();
    const QString userId = co_await std::move(who);
    if (!*alive) {
        co_return;
    }
    // Without a user there is no store to switch to: the connection stays unmarked and this run
    // arms no ready signal.
    if (userId.isEmpty()) {
        ImLogger::instance().warn(kSync, QStringLiteral("authSuccess but no local userId, abort flow"));
        co_return;
    }
    // The store must belong to this user before the reads and writes below; a reconnect of the
    // same account skips the switch.
    if (db().currentUserId() != userId) {
        co_await db().switchUser(userId);
        if (!*alive) {
            co_return;
        }
    }
    // A sequence of an earlier socket must not mark a later one usable.
    if (connection != connection_.generation() || !connection_.hasSocket()) {
        co_return;
    }
    connection_.markAuthenticated();
    // Written only now, after the flag, so that what was collected during
    // authentication goes out at once.
    connection_.flushQueuedSends();
    // Asked first because privateSyncQueue() would create a queue. The start comes after the mark,
    // since the queue's canSend asks whether the session is authenticated.
    if (repair_.hasPrivateSyncQueue()) {
        repair_.privateSyncQueue().start();
    }
    owner_.flushHeldReceipts();

    // Tests the flag first, because connection_ is reached through this object.
    auto stillCurrent = [this, alive, connection] { return *alive && connection == connection_.generation(); };
    co_await prefsSetInt(QStringLiteral("last_auth_success_at"), Clock::instance().nowMs());
    if (!stillCurrent()) {
        co_return;
    }
    session_.sendMap({{"type", "getUserInfo"}});
    debugConsolePrint(QStringLiteral("[Push] WS 连接建立，发送清除 PushKit token 指令"));
    // Spawned rather than awaited, so a slow request does not hold up the sync.
    spawn(clearVoipPushToken(), QStringLiteral("clear voip token"));

    auto readPoints = owner_.reportStoredReadPoints();
    co_await std::move(readPoints);
    if (!stillCurrent()) {
        co_return;
    }
    auto list = requestConversationChanges(connection);
    co_await std::move(list);
    if (!stillCurrent()) {
        co_return;
    }

    co_await repair_.initGapDetectorFromDb();
    if (!stillCurrent()) {
        co_return;
    }
    // Both start now and interleave at their store waits.
    auto outbox = outbox_.flushPendingOutbox();
    auto warm = repair_.warmCache();
    co_await std::move(outbox);
    co_await std::move(warm);
    if (!stillCurrent()) {
        co_return;
    }
    // Detached because it sleeps between its requests; it stops by itself once the connection
    // changes.
    spawn(repair_.resyncDirtyConversations(), QStringLiteral("resync dirty conversations"));
    owner_.startFriendListRefresh();
}

// The conversations changed since the last list answer, or the whole list
// the first time; the answer releases the ready signal.
QCoro::Task<void> SignInSequence::requestConversationChanges(quint64 connection) {
    auto alive = alive_;
    const qint64 afterTs = co_await db().conversations().getConversationSyncTimestamp();
    // The read may outlast the socket. Without this check an old sequence would send its request
    // on the new connection and restart that connection's ready wait.
    if (!*alive || connection != connection_.generation()) {
        co_return;
    }
    ImLogger::instance().info(kSync, QStringLiteral("boot afterTs"),
                              {{"afterTimestamp", afterTs}, {"source", "conversations_table"}});
    const bool full = afterTs < 1;
    const QString requestType = full ? QStringLiteral("v3_conversation_list") : QStringLiteral("v3_conversation_sync");
    ImLogger::instance().event(kSync, QStringLiteral("boot conv list req"),
                               {{"afterTimestamp", afterTs}, {"mode", full ? "full" : "incremental"}});
    if (full) {
        session_.sendMap({{"type", requestType}, {"limit", 100}});
    } else {
        session_.sendMap({{"type", requestType}, {"afterTimestamp", afterTs}});
    }
    armReadySignal(afterTs, requestType);
}

// A failure ends in a console line and does not disturb the sign-in.
QCoro::Task<void> SignInSequence::clearVoipPushToken() {
    try {
        // Held for the request: a later wiring may replace the clean-up.
        const std::shared_ptr<PushTokenCleanup> cleanup = pushTokens_;
        const bool cleared = co_await cleanup->clearVoipPushToken();
        if (cleared) {
            debugConsolePrint(QStringLiteral("[Push] VoIP token cleared on server"));
        }
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[Push] VoIP token clear error: ") + errorText(e));
    }
}

// Starts a fresh wait in place of an earlier one. Raising readyGeneration_ disarms a replaced
// callback: one armed as 3 finds 4 and returns.
void SignInSequence::armReadySignal(qint64 afterTimestamp, const QString& requestType) {
    readyTimer_.cancel();
    readyPending_ = true;
    const quint64 generation = ++readyGeneration_;
    readyTimer_ = Clock::instance().singleShot(kReadyFallbackMs, [this, generation, afterTimestamp, requestType] {
        if (readyGeneration_ != generation || !readyPending_) {
            return;
        }
        // When no answer came, a client that is still authenticated goes on without it; otherwise
        // the signal is dropped and the next sign-in arms its own.
        if (connection_.isAuthenticated()) {
            ImLogger::instance().event(
                kSync, QStringLiteral("authSuccess fallback timeout"),
                {{"timeoutMs", kReadyFallbackMs}, {"requestType", requestType}, {"afterTimestamp", afterTimestamp}});
            releaseReadySignal(QStringLiteral("conversation_response_timeout"));
        } else {
            cancelReadySignal(QStringLiteral("connection_lost"));
        }
    });
}

void SignInSequence::releaseReadySignal(const QString& reason) {
    if (!readyPending_) {
        return;
    }
    // The state is settled before the emit, so ready() goes out at most once per arming, and a
    // slot that calls back into this method finds nothing pending.
    readyPending_ = false;
    readyGeneration_ += 1;
    readyTimer_.cancel();
    Q_EMIT ready();
    debugConsolePrint(QStringLiteral("[WS] Released pending authSuccess signal: ") + reason);
}

void SignInSequence::cancelReadySignal(const QString& reason) {
    // The timer is tested as well, so one still running without a pending signal is stopped too.
    if (!readyPending_ && !readyTimer_.active()) {
        return;
    }
    readyPending_ = false;
    readyGeneration_ += 1;
    readyTimer_.cancel();
    debugConsolePrint(QStringLiteral("[WS] Cancelled pending authSuccess signal: ") + reason);
}

}  // namespace qv
