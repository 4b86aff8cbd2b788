#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/ws/chat_commands.h"
#include "im/ws/chat_message_frame.h"
#include "im/ws/forced_logout_teardown.h"
#include "im/ws/friend_list_refresher.h"
#include "im/ws/group_commands.h"
#include "im/ws/group_setting_commands.h"
#include "im/ws/history_pager.h"
#include "im/ws/inbound_event.h"
#include "im/ws/inbound_persistence.h"
#include "im/ws/pull_log_commands.h"
#include "im/ws/session_credentials.h"
#include "im/ws/session_sync_steps.h"
#include "im/ws/sign_in_sequence.h"
#include "im/ws/sync_repair.h"
#include "im/ws/ws_connection.h"
#include "im/ws/ws_outbox.h"
#include "im/ws/ws_session.h"

namespace qv {

class ImDatabase;
class RemovedConversationRegistry;
class ReadPointDebouncer;

// The one authenticated WebSocket connection of the messaging core, as its
// callers use it: the inbound dispatch to typed streams, and the outbound
// commands. It builds and owns the parts that do the rest: the connection
// itself, the sign-in, the outbox, the inbound persistence, the history
// pager and the sync repair, each reachable for the callers that need only
// that part.
//
// All members run on the UI thread. Time goes through Clock::instance().
class WsClient : public QObject, public WsSession, private WsConnectionListener, private SignInOwner {
    Q_OBJECT
public:
    // Inbound frames above this are refused (logged, not decoded); the
    // connection stays. Text frames count UTF-16 units, binary ones bytes.
    static constexpr qsizetype kMaxInboundFrameSize = WsConnection::kMaxInboundFrameSize;
    // The socket itself gives up on a message this large (it closes).
    static constexpr quint64 kTransportMessageLimit = WsConnection::kTransportMessageLimit;
    // Batches inside batches beyond this depth are refused.
    static constexpr int kMaxBatchDepth = 4;

    static constexpr qint64 kConnectTimeoutMs = WsConnection::kConnectTimeoutMs;
    static constexpr qint64 kHeartbeatPeriodMs = WsConnection::kHeartbeatPeriodMs;
    static constexpr qint64 kSilenceBeforePingMs = WsConnection::kSilenceBeforePingMs;
    static constexpr int kMaxMissedPongs = WsConnection::kMaxMissedPongs;
    static constexpr int kMaxReconnectAttempts = WsConnection::kMaxReconnectAttempts;
    static constexpr qint64 kAckDelayMs = 500;
    static constexpr qsizetype kInPlaceDecodeLimit = WsConnection::kInPlaceDecodeLimit;

    static WsClient& instance();

    // db: the store the inbound events are written to (the process-wide one
    // when null). credentials: the account it signs in as (the one this
    // process keeps; tests with two clients in one process give each its
    // own).
    explicit WsClient(ImDatabase* db = nullptr,
                      std::shared_ptr<SessionCredentials> credentials = std::make_shared<StoredSessionCredentials>(),
                      QObject* parent = nullptr);
    ~WsClient() override;

    // The parts, for callers that need only one of them.
    WsConnection& connection() { return connection_; }
    WsOutbox& outbox() { return outbox_; }
    SyncRepair& repair() { return repair_; }
    HistoryPager& paging() { return pager_; }
    InboundPersistence& persistence() { return persistence_; }
    SignInSequence& signIn() { return signIn_; }

    // What runs the "pull_log_cmd" / "debug_log_request" commands, handed
    // once by the loggers' wiring; until then (and for a null one) such
    // commands are refused.
    void attachPullLogCommands(std::shared_ptr<PullLogCommands> commands);

    // ---- connection ----
    void setBaseUrl(const QString& url) { connection_.setBaseUrl(url); }
    QString wsUrl() const { return connection_.wsUrl(); }
    // Completes when the attempt has ended (socket open and auth frame sent,
    // or failed); does not wait for "auth_success".
    QCoro::Task<void> connect(std::optional<QString> forceToken = std::nullopt) {
        return connection_.connect(std::move(forceToken));
    }
    void forceReconnectNow() { connection_.forceReconnectNow(); }
    void userInitiatedReconnect();
    // Logout: closes the socket and refuses connects until reset().
    void disconnect();
    // Back to the state of a new client (the next login).
    void reset();
    // Closes the connection for good (until reset) and reports the reason.
    // With a teardown installed, the reason is reported once it has run.
    void forceLogout(const QString& reason);
    // The session teardown a server-ordered logout runs, handed once by the
    // account wiring; none: the reason is reported at once.
    void attachForcedLogoutTeardown(std::shared_ptr<ForcedLogoutTeardown> teardown) {
        forcedLogoutTeardown_ = std::move(teardown);
    }

    bool isConnected() const override { return connection_.isConnected(); }
    bool isAuthenticated() const override { return connection_.isAuthenticated(); }
    WsStatus status() const { return connection_.status(); }
    std::optional<qint64> rttMs() const { return connection_.rttMs(); }
    std::optional<QString> nodeId() const { return connection_.nodeId(); }
    WsProtocol protocol() const { return connection_.protocol(); }
    bool manuallyDisconnected() const { return connection_.manuallyDisconnected(); }
    int reconnectAttempts() const { return connection_.reconnectAttempts(); }
    // The delay of the last reconnect that was scheduled, in ms.
    std::optional<qint64> lastReconnectDelayMs() const { return connection_.lastReconnectDelayMs(); }
    bool reconnectPending() const { return connection_.reconnectPending(); }
    std::optional<QVariantMap> currentUserInfo() const { return currentUserInfo_; }
    // Moves on with every change of currentUserInfo (a server copy, a
    // published one, a logout).
    quint64 currentUserInfoRevision() const { return currentUserInfoRevision_; }
    // A changed copy of the user info made by this client (a setting the
    // server took), shown to every listener. Refused when there is no user
    // info or it changed since `basedOnRevision`, so a copy of an older
    // state never overwrites a newer one.
    bool publishCurrentUserInfo(const QVariantMap& info, quint64 basedOnRevision);
    std::optional<QString> activeConversationId() const override { return activeConversationId_; }
    void setActiveConversationId(std::optional<QString> id) { activeConversationId_ = std::move(id); }
    // The frames written while authentication was pending, in order.
    QStringList queuedSends() const { return connection_.queuedSends(); }

    // "paused", "resumed", "inactive", "hidden", "detached".
    void onAppLifecycleChanged(const QString& state);

    void releaseAuthSuccessSignal(const QString& reason = QStringLiteral("server_error")) override {
        signIn_.releaseReadySignal(reason);
    }
    bool authSuccessSignalPending() const override { return signIn_.readySignalPending(); }

    // ---- sync engine ----
    // What the sync asks of the services that own the friend list and the
    // push registration, handed by the wiring that sets the client up; a
    // null one (and, until then, the client's own) does nothing, so a
    // client without them still syncs messages.
    void attachFriendList(std::shared_ptr<FriendListSync> friends);
    void attachPushTokenCleanup(std::shared_ptr<PushTokenCleanup> cleanup) {
        signIn_.attachPushTokenCleanup(std::move(cleanup));
    }
    ReadPointDebouncer& readPointDebouncer();
    FriendListRefresher& friendListRefresher() { return friendRefresher_; }

    // ---- frames ----
    void send(const QString& text) override { connection_.send(text); }
    void sendMap(const QVariantMap& command) override { connection_.sendMap(command); }
    QCoro::Task<void> onTextFrame(QString text) { return connection_.onTextFrame(std::move(text)); }
    QCoro::Task<void> onBinaryFrame(QByteArray bytes) { return connection_.onBinaryFrame(std::move(bytes)); }
    // The store writes started in the background and not finished yet.
    int pendingPersistence() const { return persistence_.pendingPersistence(); }

    // ---- outbound commands, by audience ----
    ChatCommands& chat() { return chat_; }
    GroupCommands& groups() { return groups_; }
    GroupSettingCommands& groupSettings() { return groupSettings_; }
    // What the client itself asks for when the app comes back to the front.
    void requestConversationList();
    void sendCheckPendingCall();
    void notifyConversationsChanged() { Q_EMIT conversationsChanged(); }

    // A map as a log text: secrets masked at every depth, at most 1000
    // characters.
    static QString formatForLog(const QVariantMap& map);

Q_SIGNALS:
    void statusChanged(qv::WsStatus status);
    void rttMsChanged();
    void nodeIdChanged();
    void currentUserInfoChanged();
    void authenticatedChanged(bool authenticated);

    void messageEvent(const QVariantMap& event);
    void groupEvent(const QVariantMap& event);
    void groupReadEvent(const QVariantMap& data);
    void groupSettingsEvent(const QVariantMap& data);
    void walletEvent(const QVariantMap& event);
    void sessionEvent(const QVariantMap& event);
    void pinResultEvent(const QVariantMap& eventOrData);
    void userInfoEvent(const QVariantMap& event);
    void friendEvent(const QVariantMap& data);
    // The key set of a "media_keys_push" event (key material: never logged).
    void mediaKeysPush(const QVariantMap& data);
    void callEvent(const QVariantMap& event);
    void typingEvent(const QVariantMap& data);
    void presenceEvent(const QVariantMap& data);
    void momentEvent(const QString& momentId);
    void newDeviceLoginEvent(const QVariantMap& data);
    void otherEvent(const QVariantMap& event);
    void conversationsChanged();
    void unconfirmedOnDisconnect(const QStringList& clientMessageIds);
    void authSuccessSignal();
    void forceLogoutEvent(const QString& reason);

private:
    // The session as the parts see it.
    void sendRaw(const QString& text) override { connection_.sendRaw(text); }
    quint64 connectionGeneration() const override { return connection_.generation(); }
    QString signedInUserId() const override;

    // What the connection tells.
    QCoro::Task<void> handleInboundEvent(QVariantMap event) override;
    void connectionLost(bool wasAuthenticated) override;
    void connectionDropped(WsDrop why) override;
    void connectionCleared() override;

    // What the sign-in asks of the client.
    void flushHeldReceipts() override;
    QCoro::Task<void> reportStoredReadPoints() override;
    void startFriendListRefresh() override;
    void endSession(const QString& reason) override { forceLogout(reason); }

    void cancelAuthSuccessSignal(const QString& reason) { signIn_.cancelReadySignal(reason); }
    void sendReadPoint(const QString& conversationId, qint64 seqId);
    void onNewMessageSeq(const QString& conversationId, qint64 seqId);
    void queueAck(qint64 seqId, const QString& conversationId);
    void flushAcks();
    QCoro::Task<void> finishForceLogout(QString reason);
    QCoro::Task<void> markRemovedOnGroupExit(QString type, QVariantMap event);
    QCoro::Task<void> handleFriendDeleted(QVariantMap data);
    // The friend list refreshed (when a refresh is wired), then the
    // conversations-changed signal.
    QCoro::Task<void> refreshFriendsThenNotify();
    ImDatabase& db();
    RemovedConversationRegistry& registry();

    // ---- inbound events: one handler per type, found in a table by type ----
    using Inbound = InboundEvent;
    QCoro::Task<void> dispatchEvent(QVariantMap event, int batchDepth = 0);
    bool routeToStream(const QString& type, const QVariantMap& event);
    // What one event does once it passed the checks common to all
    // (ws_dispatch.cpp); a type without a handler is stored and routed.
    using DispatchHandler = void (WsClient::*)(const Inbound& in);
    static const QHash<QString, DispatchHandler>& dispatchHandlers();
    QCoro::Task<void> dispatchBatch(QVariantMap event, int batchDepth);
    void handleMediaKeysPush(const Inbound& in);
    void handlePong(const Inbound& in);
    void handlePullLogCommand(const Inbound& in);
    void handleAuthSuccess(const Inbound& in);
    void handleForceOffline(const Inbound& in);
    void handleAuthFailed(const Inbound& in);
    void handleForceUpdate(const Inbound& in);
    void handleServerError(const Inbound& in);
    void handleNewDeviceLogin(const Inbound& in);
    void handleFriendAccepted(const Inbound& in);
    void handleFriendDeletedNotice(const Inbound& in);
    void handleFriendRequest(const Inbound& in);
    void handleMomentDeleted(const Inbound& in);
    void handleCall(const Inbound& in);
    void handleTyping(const Inbound& in);
    void handlePresence(const Inbound& in);
    void handleMeetingEvent(const Inbound& in);
    void handleOwnDeletionDone(const Inbound& in);
    void handleUserInfo(const Inbound& in);
    void handleNewMessage(const Inbound& in);
    void handleMessagePage(const Inbound& in);
    void handleSentAck(const Inbound& in);
    void handleSendFailed(const Inbound& in);
    void storeAndRoute(const Inbound& in);
    void route(const Inbound& in);

    ImDatabase* db_;
    std::unique_ptr<RemovedConversationRegistry> ownRegistry_;
    std::shared_ptr<SessionCredentials> credentials_;
    std::shared_ptr<ForcedLogoutTeardown> forcedLogoutTeardown_;
    std::shared_ptr<PullLogCommands> pullLogCommands_ = std::make_shared<NoPullLogCommands>();
    qint64 pausedAt_ = 0;
    std::optional<QVariantMap> currentUserInfo_;
    quint64 currentUserInfoRevision_ = 0;
    std::optional<QString> activeConversationId_;
    QVariantList pendingAcks_;
    Timer ackTimer_;
    Timer friendRefreshTimer_;
    std::shared_ptr<FriendListSync> friends_ = std::make_shared<NoFriendListSync>();
    std::unique_ptr<ReadPointDebouncer> readPoints_;
    FriendListRefresher friendRefresher_;
    // The parts, built in this order: each takes only those before it, but
    // the sign-in, which is handed the connection before it is built and
    // uses it only on its replies. The connection comes last, so that it
    // goes first: what it tells on its way out still finds the others.
    SyncRepair repair_;
    HistoryPager pager_;
    WsOutbox outbox_;
    InboundPersistence persistence_;
    ChatCommands chat_{*this, outbox_};
    GroupCommands groups_{*this};
    GroupSettingCommands groupSettings_{*this};
    SignInSequence signIn_;
    WsConnection connection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
