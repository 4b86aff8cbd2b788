// What runs after every "auth_success": the connection is marked usable,
// the local store is brought up to date with the server and the repair jobs
// (outbox, dirty conversations, cache warm-up) are started.

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "im/ws/private_sync_queue.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::kSync;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

QCoro::Task<void> WsClient::onAuthSuccess(quint64 connection) {
    auto alive = alive_;
    ChatSdk::instance();  // the sequence needs an initialised SDK
    ImLogger::instance().info(
        kSync, QStringLiteral("authSuccess"),
        {{"activeConvId", activeConversationId_ ? QVariant(*activeConversationId_) : QVariant()}, {"offsetMs", 0}});
    connection_.resetReconnectAttempts();

    // Named, not a temporary of the co_await: this compiler leaks the frame
    // of a temporary task whose await ends in an exception.
    auto who = credentials_->signInUserId();
    const QString userId = co_await std::move(who);
    if (!*alive) {
        co_return;
    }
    if (userId.isEmpty()) {
        ImLogger::instance().warn(kSync, QStringLiteral("authSuccess but no local userId, abort flow"));
        co_return;
    }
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
    if (repair_.hasPrivateSyncQueue()) {
        repair_.privateSyncQueue().start();
    }
    flushAcks();
    readPointDebouncer().flushAll();

    auto stillCurrent = [this, alive, connection] { return *alive && connection == connection_.generation(); };
    co_await prefsSetInt(QStringLiteral("last_auth_success_at"), Clock::instance().nowMs());
    if (!stillCurrent()) {
        co_return;
    }
    sendMap({{"type", "getUserInfo"}});
    debugConsolePrint(QStringLiteral("[Push] WS 连接建立，发送清除 PushKit token 指令"));
    spawn(clearVoipPushTokenOnConnect(), QStringLiteral("clear voip token"));

    co_await batchUpdateReadPoints();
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
    spawn(repair_.resyncDirtyConversations(), QStringLiteral("resync dirty conversations"));
    friendRefresher_.start([friends = friends_] { return friends->refreshFriendList(); });
}

// The conversations changed since the last list answer, or the whole list
// the first time; the answer releases the authentication's ready signal.
QCoro::Task<void> WsClient::requestConversationChanges(quint64 connection) {
    auto alive = alive_;
    const qint64 afterTs = co_await db().conversations().getConversationSyncTimestamp();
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
        sendMap({{"type", requestType}, {"limit", 100}});
    } else {
        sendMap({{"type", requestType}, {"afterTimestamp", afterTs}});
    }
    armAuthSuccessSignal(afterTs, requestType);
}

QCoro::Task<void> WsClient::clearVoipPushTokenOnConnect() {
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

void WsClient::armAuthSuccessSignal(qint64 afterTimestamp, const QString& requestType) {
    authSignalTimer_.cancel();
    authSignalPending_ = true;
    const quint64 generation = ++authSignalGeneration_;
    authSignalTimer_ = Clock::instance().singleShot(8'000, [this, generation, afterTimestamp, requestType] {
        if (authSignalGeneration_ != generation || !authSignalPending_) {
            return;
        }
        if (isAuthenticated()) {
            ImLogger::instance().event(
                kSync, QStringLiteral("authSuccess fallback timeout"),
                {{"timeoutMs", 8000}, {"requestType", requestType}, {"afterTimestamp", afterTimestamp}});
            releaseAuthSuccessSignal(QStringLiteral("conversation_response_timeout"));
        } else {
            cancelAuthSuccessSignal(QStringLiteral("connection_lost"));
        }
    });
}

}  // namespace qv
