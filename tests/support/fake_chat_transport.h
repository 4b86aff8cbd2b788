/*
 * Stands between the code under test and another chat transport, and picks who answers call by
 * call. An override that has a std::function of its own asks that first; when it is unset, the
 * call goes on to behind_ with the same arguments, so a test can replace one operation and leave
 * the rest to the transport it wraps. The choice is made at the moment of the call, so functions
 * may be set or swapped between calls. Logging does not depend on it: a logged call is written
 * down the same way whoever answers.
 */
#pragma once

// A chat transport for tests, and the connection's streams for those that
// only listen: each command is written down in calls, then answered by the
// function the test gave it; a call without one goes to the transport
// behind (a real one over a test's client), else answers as no connection
// would. A stream the test gives (messageStream, authSuccessStream) is
// subscribed to in place of the one behind.

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "im/api/chat_transport.h"

namespace qv::test {

// Not every call leaves a trace in calls: the subscriptions, connectionState, hasSendTimeout,
// clearBackgroundPagingClaims, flushReadPoints, the typing and presence sends and both active
// conversation methods are not logged. An empty log therefore does not prove that the transport
// went unused. Only names are kept, so a test that cares about arguments has to capture them in
// its function.
class FakeChatTransport : public ChatTransport {
public:
    // A null behind is replaced by NoChatTransport here, which is why the overrides use behind_
    // without checking it.
    explicit FakeChatTransport(std::shared_ptr<ChatTransport> behind = nullptr)
        : behind_(behind ? std::move(behind) : std::make_shared<NoChatTransport>()) {}

    // The names of the calls made, in order.
    QStringList calls;

    // Independent of authenticated: with only connected set to return true, isAuthenticated()
    // still asks behind_, so a test that wants a fully signed-in connection sets both.
    std::function<bool()> connected;
    std::function<bool()> authenticated;
    std::function<void(QString text)> json;
    // Its result is handed to the caller as it is, and behind_ never hears of the message. A later
    // hasSendTimeout or cancelChatMessage for it still goes to behind_.
    std::function<QString(QString conversationId, QString content, ChatSendOptions options)> sendChat;
    std::function<void(QString conversationId, qint64 afterSeqId, bool viaPrivateQueue, std::optional<int> type,
                       std::optional<QString> peerUserId, int limit)>
        sync;
    // Takes the read point in place of behind_, so flushReadPoints, which has no function here,
    // reaches a transport that was not told of it.
    std::function<void(QString conversationId, qint64 seqId)> readPoint;
    // Replaces only the claiming. clearBackgroundPagingClaims goes to behind_, so any claims this
    // function remembers stay until the test resets them itself.
    std::function<ChatPagingClaimResult(QString conversationId, qint64 afterSeqId, QString source, int limit)> claim;
    // Consulted once per subscription: set it before the code under test subscribes, since a
    // listener already passed to behind_ is not moved over.
    std::function<QMetaObject::Connection(QObject* ctx, std::function<void(QVariantMap)> listener)> messageStream;
    std::function<QMetaObject::Connection(QObject* ctx, std::function<void()> listener)> authSuccessStream;
    // Not tied to setActive. If active returns "c1" and setActive is empty, setting "c2" reaches
    // behind_ while getActiveConversationId() goes on returning "c1".
    std::function<std::optional<QString>()> active;
    std::function<void(std::optional<QString> conversationId)> setActive;

    QMetaObject::Connection messageEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        if (messageStream) return messageStream(ctx, std::move(listener));
        return behind_->messageEvents(ctx, std::move(listener));
    }
    QMetaObject::Connection pinResultEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        return behind_->pinResultEvents(ctx, std::move(listener));
    }
    QMetaObject::Connection unconfirmedOnDisconnect(QObject* ctx, std::function<void(QStringList)> listener) override {
        return behind_->unconfirmedOnDisconnect(ctx, std::move(listener));
    }
    QMetaObject::Connection typingEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        return behind_->typingEvents(ctx, std::move(listener));
    }
    QMetaObject::Connection presenceEvents(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        return behind_->presenceEvents(ctx, std::move(listener));
    }
    QMetaObject::Connection authSuccessSignals(QObject* ctx, std::function<void()> listener) override {
        if (authSuccessStream) return authSuccessStream(ctx, std::move(listener));
        return behind_->authSuccessSignals(ctx, std::move(listener));
    }
    QMetaObject::Connection conversationsChanged(QObject* ctx, std::function<void()> listener) override {
        return behind_->conversationsChanged(ctx, std::move(listener));
    }
    QMetaObject::Connection connectionStateChanges(QObject* ctx, std::function<void()> listener) override {
        return behind_->connectionStateChanges(ctx, std::move(listener));
    }
    // Each poll adds an entry, so code that checks the connection and then sends leaves
    // "isConnected", "sendJson"; a test comparing the whole log has to count the checks too.
    bool isConnected() override {
        calls << "isConnected";
        return connected ? connected() : behind_->isConnected();
    }
    bool isAuthenticated() override {
        calls << "isAuthenticated";
        return authenticated ? authenticated() : behind_->isAuthenticated();
    }
    QString connectionState() override { return behind_->connectionState(); }
    void forceReconnectNow() override {
        calls << "forceReconnectNow";
        behind_->forceReconnectNow();
    }
    // The name is logged before anyone answers, so a json function that looks at calls finds
    // "sendJson" already there, and the entry stays even if the function throws.
    void sendJson(QString text) override {
        calls << "sendJson";
        // Returning here keeps the text from being sent twice, once by the test and once by
        // behind_. It also means text is moved from on one path only.
        if (json) return json(std::move(text));
        behind_->sendJson(std::move(text));
    }
    QString sendChatMessage(QString conversationId, QString content, ChatSendOptions options) override {
        calls << "sendChatMessage";
        if (sendChat) return sendChat(std::move(conversationId), std::move(content), std::move(options));
        return behind_->sendChatMessage(std::move(conversationId), std::move(content), std::move(options));
    }
    bool hasSendTimeout(QString clientMessageId) override { return behind_->hasSendTimeout(clientMessageId); }
    bool cancelChatMessage(QString clientMessageId) override {
        calls << "cancelChatMessage";
        return behind_->cancelChatMessage(clientMessageId);
    }
    void queryRecentMessages(QString conversationId, int limit) override {
        calls << "queryRecentMessages";
        behind_->queryRecentMessages(std::move(conversationId), limit);
    }
    void queryMessagesBefore(QString conversationId, std::optional<qint64> beforeSeqId, int limit) override {
        calls << "queryMessagesBefore";
        behind_->queryMessagesBefore(std::move(conversationId), beforeSeqId, limit);
    }
    // Only this query can be answered by the test; queryRecentMessages and queryMessagesBefore are
    // logged and then go to behind_ in every case.
    void requestSync(QString conversationId, qint64 afterSeqId, bool viaPrivateQueue, std::optional<int> type,
                     std::optional<QString> peerUserId, int limit) override {
        calls << "requestSync";
        if (sync)
            return sync(std::move(conversationId), afterSeqId, viaPrivateQueue, type, std::move(peerUserId), limit);
        behind_->requestSync(std::move(conversationId), afterSeqId, viaPrivateQueue, type, std::move(peerUserId),
                             limit);
    }
    ChatPagingClaimResult claimBackgroundPage(QString conversationId, qint64 afterSeqId, QString source,
                                              int limit) override {
        calls << "claimBackgroundPage";
        if (claim) return claim(std::move(conversationId), afterSeqId, std::move(source), limit);
        return behind_->claimBackgroundPage(std::move(conversationId), afterSeqId, std::move(source), limit);
    }
    void clearBackgroundPagingClaims(QString conversationId) override {
        behind_->clearBackgroundPagingClaims(std::move(conversationId));
    }
    void reportReadPoint(QString conversationId, qint64 seqId) override {
        calls << "reportReadPoint";
        if (readPoint) return readPoint(std::move(conversationId), seqId);
        behind_->reportReadPoint(std::move(conversationId), seqId);
    }
    void flushReadPoints() override { behind_->flushReadPoints(); }
    void sendTypingStatus(QString conversationId) override { behind_->sendTypingStatus(std::move(conversationId)); }
    void sendPresenceQuery(QString targetUserId) override { behind_->sendPresenceQuery(std::move(targetUserId)); }
    void pinMessage(QString conversationId, QString messageId) override {
        calls << "pinMessage";
        behind_->pinMessage(std::move(conversationId), std::move(messageId));
    }
    void unpinMessage(QString conversationId, QString messageId) override {
        calls << "unpinMessage";
        behind_->unpinMessage(std::move(conversationId), std::move(messageId));
    }
    void deleteMessage(QString messageId, bool forAll) override {
        calls << "deleteMessage";
        behind_->deleteMessage(std::move(messageId), forAll);
    }
    void recallMessage(QString messageId) override {
        calls << "recallMessage";
        behind_->recallMessage(std::move(messageId));
    }
    void forwardMessage(QString messageId, QString toConversationId) override {
        calls << "forwardMessage";
        behind_->forwardMessage(std::move(messageId), std::move(toConversationId));
    }
    std::optional<QString> getActiveConversationId() override {
        return active ? active() : behind_->getActiveConversationId();
    }
    void setActiveConversationId(std::optional<QString> conversationId) override {
        if (setActive) return setActive(std::move(conversationId));
        behind_->setActiveConversationId(std::move(conversationId));
    }

private:
    // Never null after construction. It is shared, so the test can keep its own pointer to the
    // transport and look at what was passed through.
    std::shared_ptr<ChatTransport> behind_;
};

}  // namespace qv::test
