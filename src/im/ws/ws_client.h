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
#include "im/ws/chat_message_frame.h"
#include "im/ws/connect_lock.h"
#include "im/ws/friend_list_refresher.h"
#include "im/ws/seq_tracker.h"

class QWebSocket;

namespace qv {

class ImDatabase;
class RemovedConversationRegistry;
class ResyncMarkerStore;
class PrivateSyncQueue;
class ReadPointDebouncer;

enum class WsStatus { connected, connecting, disconnected };
enum class WsProtocol { json, protobuf };

// "WsStatus.connected" ...
QString wsStatusText(WsStatus status);
QString wsProtocolText(WsProtocol protocol);

// How one "v3_sync" is sent: through the private queue (one-to-one
// conversations only, when asked) or directly.
struct SyncRequestOptions {
    bool viaPrivateQueue = false;
    std::optional<int> type;
    std::optional<QString> peerUserId;
    int limit = 200;
};

// Operations that the post-authentication sequence and the inbound handlers
// call but that other services own. Every one has a harmless default, so a
// client without them still syncs messages.
struct WsSyncSeams {
    // The friend-list refresh run at once and every 300 s.
    std::function<QCoro::Task<void>()> refreshFriendList;
    // Drops a friend the server reported deleted from the local cache.
    std::function<QCoro::Task<void>(QString friendId, QString conversationId)> removeDeletedFriend;
    // POST of the VoIP push token clear; true on success.
    std::function<QCoro::Task<bool>()> clearVoipPushToken;
};

// The one authenticated WebSocket connection of the messaging core: connect
// with single-flight and generation guards, the authentication frame,
// negotiated framing, heartbeat, reconnect back-off, the inbound dispatch to
// typed streams and the store, and the outbound commands.
//
// All members run on the UI thread. Time goes through Clock::instance().
class WsClient : public QObject {
    Q_OBJECT
public:
    // Inbound frames above this are refused (logged, not decoded); the
    // connection stays. Text frames count UTF-16 units, binary ones bytes.
    static constexpr qsizetype kMaxInboundFrameSize = 16 * 1024 * 1024;
    // The socket itself gives up on a message this large (it closes).
    static constexpr quint64 kTransportMessageLimit = 64ull * 1024 * 1024;
    // Batches inside batches beyond this depth are refused.
    static constexpr int kMaxBatchDepth = 4;

    static constexpr qint64 kConnectTimeoutMs = 10'000;
    static constexpr qint64 kHeartbeatPeriodMs = 1'500;
    static constexpr qint64 kSilenceBeforePingMs = 15'000;
    static constexpr int kMaxMissedPongs = 3;
    static constexpr int kMaxReconnectAttempts = 50;
    static constexpr qint64 kAckDelayMs = 500;
    static constexpr qint64 kSendTimeoutMs = 30'000;
    static constexpr qsizetype kInPlaceDecodeLimit = 10'240;

    static WsClient& instance();

    // db: the store the inbound events are written to (the process-wide one
    // when null).
    explicit WsClient(ImDatabase* db = nullptr, QObject* parent = nullptr);
    ~WsClient() override;

    // Where the signed-in user's id comes from (the preference "userId"
    // unless set; tests with two clients in one process give each its own).
    void setUserIdProvider(std::function<QString()> provider) { userIdProvider_ = std::move(provider); }
    // Runs a "pull_log_cmd" / "debug_log_request" command without being
    // waited for; until one is set such commands are refused.
    using PullLogExecutor = std::function<void(const QVariantMap& command)>;
    void setPullLogExecutor(PullLogExecutor executor) { pullLogExecutor_ = std::move(executor); }
    // The token used when connect() is not given one (the stored token
    // unless set).
    void setTokenProvider(std::function<std::optional<QString>()> provider) { tokenProvider_ = std::move(provider); }

    // ---- connection ----
    void setBaseUrl(const QString& url);
    QString wsUrl() const { return wsUrl_; }
    // Completes when the attempt has ended (socket open and auth frame sent,
    // or failed); does not wait for "auth_success".
    QCoro::Task<void> connect(std::optional<QString> forceToken = std::nullopt);
    void forceReconnectNow();
    void userInitiatedReconnect();
    // Logout: closes the socket and refuses connects until reset().
    void disconnect();
    // Back to the state of a new client (the next login).
    void reset();
    // Closes the connection for good (until reset) and reports the reason.
    // With a teardown installed, the reason is reported once it has run.
    void forceLogout(const QString& reason);
    // The session teardown a server-ordered logout runs (the account code's).
    using ForcedLogoutTeardown = std::function<QCoro::Task<void>(QString reason)>;
    void setForcedLogoutTeardown(ForcedLogoutTeardown teardown) { forcedLogoutTeardown_ = std::move(teardown); }

    bool isConnected() const;
    bool isAuthenticated() const { return isConnected() && authenticated_; }
    WsStatus status() const { return status_; }
    std::optional<qint64> rttMs() const { return rttMs_; }
    std::optional<QString> nodeId() const { return nodeId_; }
    WsProtocol protocol() const { return protocol_; }
    bool manuallyDisconnected() const { return manuallyDisconnected_; }
    int reconnectAttempts() const { return reconnectAttempts_; }
    // The delay of the last reconnect that was scheduled, in ms.
    std::optional<qint64> lastReconnectDelayMs() const { return lastReconnectDelayMs_; }
    bool reconnectPending() const { return reconnectTimer_.active(); }
    std::optional<QVariantMap> currentUserInfo() const { return currentUserInfo_; }
    // Moves on with every change of currentUserInfo (a server copy, a
    // published one, a logout).
    quint64 currentUserInfoRevision() const { return currentUserInfoRevision_; }
    // A changed copy of the user info made by this client (a setting the
    // server took), shown to every listener. Refused when there is no user
    // info or it changed since `basedOnRevision`, so a copy of an older
    // state never overwrites a newer one.
    bool publishCurrentUserInfo(const QVariantMap& info, quint64 basedOnRevision);
    std::optional<QString> activeConversationId() const { return activeConversationId_; }
    void setActiveConversationId(std::optional<QString> id) { activeConversationId_ = std::move(id); }
    QHash<QString, QVariantMap> inFlightChatMessages() const { return inFlight_; }
    bool hasSendTimeout(const QString& clientMessageId) const { return sendTimeouts_.count(clientMessageId) > 0; }
    // How long a chat message waits for its acknowledgement before it is
    // failed (kSendTimeoutMs unless set, for tests of the whole client).
    void setSendTimeoutMs(qint64 ms) { sendTimeoutMs_ = ms; }
    // The user took an unanswered chat message back: it leaves the in-flight
    // set (so no replay, held frame or queue sends it), its time-out stops
    // and its outbox row is deleted. True when it had been written to a
    // socket already (the server may still store it).
    bool cancelChatMessage(const QString& clientMessageId);
    QStringList queuedSends() const;

    // The connectivity verdict of the platform's network monitor.
    void onConnectivityChanged(const QList<int>& kinds);
    // "paused", "resumed", "inactive", "hidden", "detached".
    void onAppLifecycleChanged(const QString& state);

    void releaseAuthSuccessSignal(const QString& reason = QStringLiteral("server_error"));
    void cancelAuthSuccessSignal(const QString& reason);
    void armAuthSuccessSignal(qint64 afterTimestamp = 0, const QString& requestType = {});
    bool authSuccessSignalPending() const { return authSignalPending_; }

    // ---- sync engine ----
    void setSyncSeams(WsSyncSeams seams) { seams_ = std::move(seams); }
    const WsSyncSeams& syncSeams() const { return seams_; }
    // The single entry point of "v3_sync" requests; false when the private
    // queue refused the conversation (full).
    bool sendV3SyncRequest(const QString& conversationId, qint64 afterSeqId, SyncRequestOptions options = {});
    PrivateSyncQueue& privateSyncQueue();
    bool hasPrivateSyncQueue() const { return syncQueue_ != nullptr; }
    bool completePrivateSync(const QString& conversationId, bool retry, const QString& requestId,
                             std::optional<qint64> retryAfterMs, bool advance, std::optional<qint64> targetAfterSeqId);
    bool retryThrottledSync(const QString& requestId, const QString& requestType, std::optional<qint64> retryAfterMs);
    void clearSyncQueue();
    SeqTracker& seqTracker() { return seqTracker_; }
    void requestGapSync(const QString& conversationId, qint64 fromSeq, qint64 toSeq);
    QCoro::Task<void> initGapDetectorFromDb();
    ReadPointDebouncer& readPointDebouncer();
    QCoro::Task<void> batchUpdateReadPoints();
    QCoro::Task<void> flushPendingOutbox();
    // The replay's steps: take one stored row in flight (or give it up),
    // the order in which those in flight go out again, and their sending.
    void adoptOutboxRow(const QVariantMap& row, qint64 now);
    QStringList replayOrder(const QVariantList& rows) const;
    void resendInFlight(const QStringList& ids, quint64 connection);
    QCoro::Task<void> resyncDirtyConversations();
    QCoro::Task<void> warmCache();
    // Asks for the missing messages of the conversations whose newest
    // message the store does not have yet; run before the list is merged.
    QCoro::Task<void> syncStaleConversations(QVariantList serverList);
    ResyncMarkerStore& resyncMarkers();
    FriendListRefresher& friendListRefresher() { return friendRefresher_; }

    // ---- frames ----
    void send(const QString& text);
    void sendMap(const QVariantMap& command);
    void sendRaw(const QString& text);
    void flushQueuedSends();
    // Puts a chat message's frame on the current connection and remembers
    // that connection, so that the outbox replay never sends it a second
    // time there. Until the connection's outbox replay has gone out the
    // frame is held, so that nothing written later overtakes the messages
    // the replay sends.
    void transmitChat(const QString& clientMessageId, const QString& text);
    // Sends, in call order, the chat messages at the head of the outbound
    // queue whose outbox rows have been written.
    void releaseOutbound();
    void forgetChat(const QString& clientMessageId);
    // Own messages that come back from the server (a push, a sync or a
    // history page) are delivered, whatever happened to their ack: their
    // time-out stops and their outbox rows go, failed ones included.
    void settleDeliveredCopies(const QString& type, const QVariantMap& event);
    // Ends a chat message's life in the outbox: the row is deleted
    // (answered) or marked failed (timed out). Until that write is done the
    // replay, whose rows may have been read before it, leaves the message
    // alone.
    QCoro::Task<void> settleOutboxRow(QString clientMessageId, bool answered);
    QCoro::Task<void> removeOutboxRow(QString clientMessageId);
    QCoro::Task<void> onTextFrame(QString text);
    QCoro::Task<void> onBinaryFrame(QByteArray bytes);

    // ---- dispatch ----
    QCoro::Task<void> dispatchEvent(QVariantMap event, int batchDepth = 0);
    bool routeToStream(const QString& type, const QVariantMap& event);
    void requestConversationList();
    void sendCheckPendingCall();
    void notifyConversationsChanged() { Q_EMIT conversationsChanged(); }

    // ---- persistence and acknowledgements ----
    QCoro::Task<void> persistInboundEvent(QString type, QVariantMap event);
    void persistInboundInBackground(const QString& type, const QVariantMap& event);
    void queueAck(qint64 seqId, const QString& conversationId);
    void flushAcks();
    // The store writes started in the background and not finished yet.
    int pendingPersistence() const { return pendingPersistence_; }

    // ---- outbound commands ----
    // Returns the clientMessageId.
    QString sendChatMessage(ChatMessageArgs args);
    void sendMessageForward(const QString& messageId, const QString& toConversationId);
    void sendMessageRecall(const QString& messageId);
    void sendMessageDelete(const QString& messageId, bool forAll = false);
    void sendPinMessage(const QString& conversationId, const QString& messageId);
    void sendUnpinMessage(const QString& conversationId, const QString& messageId);
    void sendTypingStatus(const QString& conversationId);
    void sendPresenceQuery(const QString& targetUserId);
    void sendQueryMessages(const QString& conversationId, std::optional<qint64> beforeSeqId = std::nullopt,
                           int maxCount = 30);
    void sendQueryRecentMessages(const QString& conversationId, int maxCount = 100);
    void sendCreateGroup(const QString& name, const QStringList& memberIds,
                         std::optional<QString> avatarUrl = std::nullopt, int joinMode = 0, int maxMembers = 5000);
    void sendSearchGroups(const QString& keyword);
    void sendGroupApplyJoin(const QString& conversationId, const QString& message = {});
    void sendGetGroupMembers(const QString& conversationId);
    void sendGetJoinRequests(const QString& conversationId);
    void sendGroupUpdate(const QString& conversationId, std::optional<QString> name = std::nullopt,
                         std::optional<QString> avatarUrl = std::nullopt);
    void sendGroupUpdateMyNickname(const QString& conversationId, std::optional<QString> nickname);
    void sendGroupUpdateRemark(const QString& conversationId, std::optional<QString> remark);
    void sendGroupSetAnnouncement(const QString& conversationId, const QString& content);
    void sendGroupDeleteAnnouncement(const QString& conversationId, const QString& announcementId);
    void sendGroupSaveToContacts(const QString& conversationId, bool save);
    void sendGroupSetHistoryVisible(const QString& conversationId, bool value);
    void sendGroupSetMuteAll(const QString& conversationId, bool mute);
    void sendGroupSetBlockLinks(const QString& conversationId, bool block);
    void sendGroupSetJoinMode(const QString& conversationId, int mode);
    void sendGroupSetAddFriendMode(const QString& conversationId, int mode);
    void sendGroupInvite(const QString& conversationId, const QStringList& memberIds);
    void sendGroupTransferOwner(const QString& conversationId, const QString& newOwnerId);
    void sendGroupSetAdmin(const QString& conversationId, const QString& targetId, bool isAdmin);
    void sendGroupMuteMember(const QString& conversationId, const QString& targetId, bool mute);
    void sendGroupKick(const QString& conversationId, const QString& targetId);
    void sendGroupKickInactive(const QString& conversationId, const QStringList& userIds);
    void sendGroupApproveJoin(const QString& requestId);
    void sendGroupRejectJoin(const QString& requestId);
    void sendGroupQuit(const QString& conversationId);
    void sendGroupDisband(const QString& conversationId);

    // ---- background history paging ----
    static constexpr int kMaxPagingHops = 100;
    static constexpr int kPrefetchBatchSize = 10;
    static constexpr qint64 kPrefetchSpacingMs = 200;
    // Claims the conversation for paging forward from afterSeqId and sends
    // the page request; false when refused (empty id, cursor not above 0, an
    // equal or later cursor already claimed, or the hop cap reached).
    bool requestBackgroundPage(const QString& conversationId, qint64 afterSeqId, const QString& source,
                               int limit = 200);
    bool hasBackgroundPagingClaim(const QString& conversationId) const;
    void clearBackgroundPagingClaims(const QString& conversationId);
    void clearAllBackgroundPagingClaims();
    // Asks for the next page of a claimed conversation when a sync answer
    // says there is more; otherwise ends the claim.
    void continueBackgroundPaging(const QVariantMap& syncResponse);
    // Fetches the latest messages of the listed conversations that have
    // unread messages and nothing stored, in spaced batches.
    QCoro::Task<void> prefetchConversationsBatch(QVariantList conversations);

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
    QCoro::Task<void> connectBody(std::optional<QString> forceToken, quint64 generation);
    void watchConnectivityOnce();
    std::optional<QString> authToken(const std::optional<QString>& forceToken) const;
    void sendAuthentication(const std::optional<QString>& forceToken, const QString& url, quint64 g, quint64 e);
    void adoptSocket(QWebSocket* socket);
    void closeChannel();
    void onDisconnected();
    void scheduleReconnect();
    void startHeartbeat();
    void heartbeatTick();
    void setStatus(WsStatus status);
    void setRtt(std::optional<qint64> rtt);
    void setNode(std::optional<QString> node);
    void clearConnectionState();
    QCoro::Task<void> onAuthSuccess(quint64 connection);
    QCoro::Task<QString> sessionUserId();
    QCoro::Task<void> requestConversationChanges(quint64 connection);
    QCoro::Task<void> clearVoipPushTokenOnConnect();
    void sendReadPoint(const QString& conversationId, qint64 seqId);
    void onNewMessageSeq(const QString& conversationId, qint64 seqId);
    void finishSyncResponse(const QVariantMap& event);
    QCoro::Task<void> finishForceLogout(QString reason);
    void adoptNegotiatedProtocol(const QVariant& negotiated);
    void handleSendTimeout(const QString& clientMessageId);
    // Puts the messages that timed out on a lost connection back to waiting;
    // answers their ids.
    QStringList reviveTimedOutOn(quint64 connection);
    void writeChat(const QString& clientMessageId, const QString& text);
    QCoro::Task<void> settleDeliveredRows(QStringList clientMessageIds);
    // The replay of this connection is out: held chat frames follow, in
    // the order they were written.
    void openChatGate(quint64 connection);
    QCoro::Task<void> writeOutboxRow(QString clientMessageId, QVariantMap command, QString text, qint64 sentAt,
                                     QString senderId, std::optional<QString> replyToJson);
    QCoro::Task<void> runPersistence(QString type, QVariantMap event);
    QCoro::Task<void> dispatchFromFrame(QVariantMap event);
    // Frames are handled one after the other in arrival order, even when a
    // long text is decoded on a worker thread.
    void enqueueFrame(QString text, QByteArray bytes, bool binary);
    QCoro::Task<void> drainInbound();
    QCoro::Task<void> markRemovedOnGroupExit(QString type, QVariantMap event);
    QCoro::Task<bool> shouldSuppress(QString type, QVariantMap event);
    QCoro::Task<void> handleFriendDeleted(QVariantMap data);
    // The friend list refreshed (when a refresh is wired), then the
    // conversations-changed signal.
    QCoro::Task<void> refreshFriendsThenNotify();
    QString signedInUserId() const;
    ImDatabase& db();
    RemovedConversationRegistry& registry();

    // ---- inbound events: one handler per type, found in a table by type ----
    // An inbound event as its handlers read it.
    struct Inbound {
        QString type;
        QVariantMap event;
        QVariant dataValue;  // "data" as sent
        QVariantMap data;    // "data" as a map; empty when it is none
        static Inbound of(QString type, QVariantMap event);
    };
    // The store's writes of one event (ws_persistence.cpp), run in the
    // background; a type without one writes nothing.
    using PersistHandler = QCoro::Task<void> (WsClient::*)(Inbound in);
    static const QHash<QString, PersistHandler>& persistHandlers();
    QCoro::Task<void> persistMessage(Inbound in);
    QCoro::Task<void> persistQueriedPage(Inbound in);
    QCoro::Task<void> persistSyncPage(Inbound in);
    QCoro::Task<void> persistBatchSync(Inbound in);
    QCoro::Task<void> persistConversationList(Inbound in);
    QCoro::Task<void> persistConversationUpdate(Inbound in);
    QCoro::Task<void> persistRecall(Inbound in);
    QCoro::Task<void> persistDeletion(Inbound in);
    QCoro::Task<void> persistGroupReadMap(Inbound in);
    QCoro::Task<void> persistPeerReadPoint(Inbound in);
    QCoro::Task<void> persistGroupSettings(Inbound in);
    QCoro::Task<void> persistAnnouncement(Inbound in);
    QCoro::Task<void> persistMembersJoined(Inbound in);
    QCoro::Task<void> persistMemberLeft(Inbound in);
    QCoro::Task<void> persistMemberNickname(Inbound in);
    QCoro::Task<void> persistGroupInfo(Inbound in);
    QCoro::Task<void> persistGroupGone(Inbound in);
    QCoro::Task<void> persistJoinRequest(Inbound in);
    QCoro::Task<void> persistGroupCreated(Inbound in);
    QCoro::Task<void> persistJoinApproved(Inbound in);
    QCoro::Task<void> persistPinnedList(Inbound in);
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
    void endAnsweredSend(const QString& clientMessageId);
    void storeAndRoute(const Inbound& in);
    void route(const Inbound& in);

    ImDatabase* db_;
    std::unique_ptr<RemovedConversationRegistry> ownRegistry_;
    std::function<QString()> userIdProvider_;
    std::function<std::optional<QString>()> tokenProvider_;
    ForcedLogoutTeardown forcedLogoutTeardown_;
    PullLogExecutor pullLogExecutor_;
    QString baseUrl_;
    QString wsUrl_;
    QWebSocket* channel_ = nullptr;
    WsStatus status_ = WsStatus::disconnected;
    std::optional<qint64> rttMs_;
    std::optional<QString> nodeId_;
    WsProtocol protocol_ = WsProtocol::json;
    bool authenticated_ = false;
    bool manuallyDisconnected_ = false;
    ConnectLock lock_;
    quint64 connectionGeneration_ = 0;
    int reconnectAttempts_ = 0;
    std::optional<qint64> lastReconnectDelayMs_;
    Timer reconnectTimer_;
    Timer heartbeatTimer_;
    int missedPongs_ = 0;
    qint64 lastActivityMs_ = 0;
    std::optional<qint64> lastPingSentAt_;
    bool wasOnline_ = true;
    bool monitorStarted_ = false;
    qint64 pausedAt_ = 0;
    struct QueuedFrame {
        QString text;
        QString chatClientId;  // empty for frames other than chat messages
    };
    QList<QueuedFrame> queuedSends_;
    QHash<QString, QVariantMap> inFlight_;
    // The connection generation each in-flight chat message was last put on.
    QHash<QString, quint64> sentOnConnection_;
    // Inbound events so far, and their count when each in-flight chat
    // message was last put on a connection.
    quint64 inboundEvents_ = 0;
    QHash<QString, quint64> inboundAtWrite_;
    // Chat messages whose time-out ran out unanswered, with the connection
    // they were last put on. When that connection is lost without a frame
    // having come back after them, what was sent on it may still reach the
    // server while its acknowledgements go nowhere: such a message is
    // waiting, not refused, and the next connection's replay sends it again
    // (the server knows a resend by its clientMessageId and answers with the
    // stored message).
    struct TimedOut {
        quint64 connection = 0;
        quint64 inboundAtWrite = 0;
    };
    QHash<QString, TimedOut> timedOutOn_;
    qint64 sendTimeoutMs_ = kSendTimeoutMs;
    // Chat messages whose outbox row is still being written: they are sent
    // once it is, never before (an ack must find the row to delete).
    QSet<QString> awaitingOutboxWrite_;
    // Of those, the ones taken back meanwhile: the row goes once written.
    QSet<QString> cancelledBeforeOutboxWrite_;
    // Chat messages in the order sendChatMessage was called. Outbox writes
    // may finish in any order; frames leave in this one.
    struct OutboundChat {
        QString clientMessageId;
        QString text;
        bool ready = false;
    };
    std::deque<OutboundChat> outbound_;
    // Chat frames wait here (in call order) until the outbox replay of the
    // connection has been sent; chatGateOpenOn_ is the connection whose
    // replay is out.
    QList<QueuedFrame> heldChats_;
    quint64 chatGateOpenOn_ = 0;
    QSet<QString> settling_;
    // sent_at of the newest outbox row written by this client: rows get
    // strictly increasing times, so the replay's order is the call order.
    qint64 lastOutboxSentAt_ = 0;
    std::map<QString, Timer> sendTimeouts_;
    int textFrames_ = 0;
    int binaryFrames_ = 0;
    std::optional<QVariantMap> currentUserInfo_;
    quint64 currentUserInfoRevision_ = 0;
    std::optional<QString> activeConversationId_;
    QHash<QString, qint64> pagingCursor_;
    QHash<QString, int> pagingHops_;
    bool authSignalPending_ = false;
    Timer authSignalTimer_;
    quint64 authSignalGeneration_ = 0;
    QVariantList pendingAcks_;
    Timer ackTimer_;
    Timer friendRefreshTimer_;
    int pendingPersistence_ = 0;
    WsSyncSeams seams_;
    std::unique_ptr<PrivateSyncQueue> syncQueue_;
    std::unique_ptr<ReadPointDebouncer> readPoints_;
    std::unique_ptr<ResyncMarkerStore> ownMarkers_;
    SeqTracker seqTracker_;
    FriendListRefresher friendRefresher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct InboundFrame {
        QString text;
        QByteArray bytes;
        bool binary = false;
    };
    std::deque<InboundFrame> inbound_;
    bool draining_ = false;
};

}  // namespace qv
