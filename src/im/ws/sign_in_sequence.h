#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/ws/session_sync_steps.h"

namespace qv {

class HistoryPager;
class ImDatabase;
class SyncRepair;
class WsConnection;
class SessionCredentials;
class WsOutbox;
class WsSession;

// What a sign-in asks of the client that owns it: the receipts the client
// holds, the friend-list refresh and the end of a session the server
// refused. The client implements it.
class SignInOwner {
public:
    virtual ~SignInOwner() = default;
    // The acknowledgements and read points held while signed out go out.
    virtual void flushHeldReceipts() = 0;
    // The store's read points, reported in batches.
    virtual QCoro::Task<void> reportStoredReadPoints() = 0;
    // The friend list, refreshed now and then periodically.
    virtual void startFriendListRefresh() = 0;
    // The server refused the sign-in: the session ends with this reason.
    virtual void endSession(const QString& reason) = 0;
};

// The sign-in of each socket: what the replies to the authentication frame
// do, the user it learns, and the sequence after each "auth_success" (the
// connection marked usable, the store brought up to date with the server,
// the repair jobs started). Its ready signal waits for the answer to the
// conversation list request, or 8 s.
//
// All members run on the UI thread. Time goes through Clock::instance().
class SignInSequence : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReadyFallbackMs = 8'000;

    // db: the store switched to the signed-in user (the process-wide one
    // when null). The parts are the client's; none is used before the first
    // reply, so they may still be under construction.
    // credentials: the account it signs in as.
    SignInSequence(SignInOwner& owner, WsSession& session, WsConnection& connection, SessionCredentials& credentials,
                   SyncRepair& repair, HistoryPager& pager, WsOutbox& outbox, ImDatabase* db);
    ~SignInSequence() override;

    // "auth_success": the node and framing the server chose are taken and
    // the sequence starts for this socket.
    void onAuthSuccess(const QVariantMap& event);
    // "auth_failed": the session ends with the server's reason.
    void onAuthFailed(const QVariantMap& event);

    // The clean-up of the push registration made after each sign-in; a
    // null one (and, until then, the default) makes no request.
    void attachPushTokenCleanup(std::shared_ptr<PushTokenCleanup> cleanup);

    bool readySignalPending() const { return readyPending_; }
    // Emits ready() when it is pending.
    void releaseReadySignal(const QString& reason);
    // Drops a pending ready signal without emitting it.
    void cancelReadySignal(const QString& reason);

Q_SIGNALS:
    // The sign-in is through and the conversation list answered (or its
    // wait ran out).
    void ready();

private:
    QCoro::Task<void> run(quint64 connection);
    QCoro::Task<void> requestConversationChanges(quint64 connection);
    QCoro::Task<void> clearVoipPushToken();
    void armReadySignal(qint64 afterTimestamp, const QString& requestType);
    ImDatabase& db();

    SignInOwner& owner_;
    WsSession& session_;
    WsConnection& connection_;
    SessionCredentials& credentials_;
    SyncRepair& repair_;
    HistoryPager& pager_;
    WsOutbox& outbox_;
    ImDatabase* db_;
    std::shared_ptr<PushTokenCleanup> pushTokens_ = std::make_shared<NoPushTokenCleanup>();
    bool readyPending_ = false;
    Timer readyTimer_;
    quint64 readyGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
