/*
 * Lets chat code work against ChatTransport while a WsClient does the work. Subscriptions hand
 * back the Qt connection, so a caller can end one early; otherwise it ends with ctx. Sends,
 * queries and read points are plain calls forwarded to the client. The methods all reach the same
 * referenced client, so the active conversation and the paging claims are shared with whatever
 * else uses that client.
 */
#pragma once

#include "im/api/chat_transport.h"

namespace qv {

// A forward declaration is enough for a reference member; the methods that need the full type are
// defined in the source file.
class WsClient;

// The chat's transport over the WebSocket client.
class WsChatTransport : public ChatTransport {
public:
    explicit WsChatTransport(WsClient& ws) : ws_(ws) {}

    QMetaObject::Connection messageEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override;
    QMetaObject::Connection pinResultEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override;
    QMetaObject::Connection unconfirmedOnDisconnect(QObject* ctx, std::function<void(QStringList)> listener) override;
    QMetaObject::Connection typingEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override;
    QMetaObject::Connection presenceEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override;
    QMetaObject::Connection authSuccessSignals(QObject* ctx, std::function<void()> listener) override;
    QMetaObject::Connection conversationsChanged(QObject* ctx, std::function<void()> listener) override;
    QMetaObject::Connection connectionStateChanges(QObject* ctx, std::function<void()> listener) override;
    bool isConnected() override;
    bool isAuthenticated() override;
    QString connectionState() override;
    void forceReconnectNow() override;
    void sendJson(QString text) override;
    QString sendChatMessage(QString conversationId, QString content, ChatSendOptions options) override;
    bool hasSendTimeout(QString clientMessageId) override;
    bool cancelChatMessage(QString clientMessageId) override;
    void queryRecentMessages(QString conversationId, int limit) override;
    void queryMessagesBefore(QString conversationId, std::optional<qint64> beforeSeqId, int limit) override;
    void requestSync(QString conversationId, qint64 afterSeqId, bool viaPrivateQueue, std::optional<int> type,
                     std::optional<QString> peerUserId, int limit) override;
    // Anything but ok means the page was not claimed, and the caller has to end its own chain of
    // pages.
    ChatPagingClaimResult claimBackgroundPage(QString conversationId, qint64 afterSeqId, QString source,
                                              int limit) override;
    void clearBackgroundPagingClaims(QString conversationId) override;
    void reportReadPoint(QString conversationId, qint64 seqId) override;
    void flushReadPoints() override;
    void sendTypingStatus(QString conversationId) override;
    void sendPresenceQuery(QString targetUserId) override;
    void pinMessage(QString conversationId, QString messageId) override;
    void unpinMessage(QString conversationId, QString messageId) override;
    void deleteMessage(QString messageId, bool forAll) override;
    void recallMessage(QString messageId) override;
    void forwardMessage(QString messageId, QString toConversationId) override;
    std::optional<QString> getActiveConversationId() override;
    void setActiveConversationId(std::optional<QString> conversationId) override;

private:
    // Not owned: the client must outlive this object, and the reference cannot be pointed at
    // another client later.
    WsClient& ws_;
};

}  // namespace qv
