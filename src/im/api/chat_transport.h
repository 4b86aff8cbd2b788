#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/base/message_content_type.h"
#include "im/api/connection_events.h"

namespace qv {

enum class ChatPagingClaimResult { ok, duplicated, invalid };

struct ChatSendOptions {
    int contentType = MessageContentType::text;
    QStringList mentions;
    std::optional<QString> replyToMessageId;
    std::optional<QString> clientMessageId;
    std::optional<QString> senderId;
    std::optional<QString> replyToJson;
};

// The messaging connection as the chat and its neighbours use it: its
// state and streams, sending, paging, read points and the commands on
// single messages.
class ChatTransport : public ConnectionEvents {
public:
    // Drops the connection and opens it again at once: the user's reconnect
    // and a pull to refresh.
    virtual void forceReconnectNow() = 0;

    virtual void sendJson(QString text) = 0;
    // Answers the clientMessageId.
    virtual QString sendChatMessage(QString conversationId, QString content, ChatSendOptions options) = 0;
    // Whether the message's 30 s send time-out is running (sent, not yet
    // answered).
    virtual bool hasSendTimeout(QString clientMessageId) = 0;
    // Takes an unanswered chat message back: it is never sent (again), its
    // time-out stops and its outbox row goes. Answers whether it had been
    // written to a socket already.
    virtual bool cancelChatMessage(QString clientMessageId) = 0;

    virtual void queryRecentMessages(QString conversationId, int limit) = 0;
    virtual void queryMessagesBefore(QString conversationId, std::optional<qint64> beforeSeqId, int limit) = 0;
    virtual void requestSync(QString conversationId, qint64 afterSeqId, bool viaPrivateQueue, std::optional<int> type,
                             std::optional<QString> peerUserId, int limit) = 0;
    virtual ChatPagingClaimResult claimBackgroundPage(QString conversationId, qint64 afterSeqId, QString source,
                                                      int limit) = 0;
    virtual void clearBackgroundPagingClaims(QString conversationId) = 0;

    virtual void reportReadPoint(QString conversationId, qint64 seqId) = 0;
    virtual void flushReadPoints() = 0;
    virtual void sendTypingStatus(QString conversationId) = 0;
    virtual void sendPresenceQuery(QString targetUserId) = 0;

    virtual void pinMessage(QString conversationId, QString messageId) = 0;
    virtual void unpinMessage(QString conversationId, QString messageId) = 0;
    virtual void deleteMessage(QString messageId, bool forAll) = 0;
    virtual void recallMessage(QString messageId) = 0;
    virtual void forwardMessage(QString messageId, QString toConversationId) = 0;

    // The conversation the user has open, whose messages are read as they
    // arrive.
    virtual std::optional<QString> getActiveConversationId() = 0;
    virtual void setActiveConversationId(std::optional<QString> conversationId) = 0;
};

// No connection at all: for a state made where the application installs
// no transport (a page under test that does not need one, a listener
// before its page has its engine's). Nothing arrives, nothing is sent,
// and the connection reads as down.
class NoChatTransport final : public ChatTransport {
public:
    QMetaObject::Connection messageEvents(QObject*, std::function<void(QVariantMap)>) override { return {}; }
    QMetaObject::Connection pinResultEvents(QObject*, std::function<void(QVariantMap)>) override { return {}; }
    QMetaObject::Connection unconfirmedOnDisconnect(QObject*, std::function<void(QStringList)>) override { return {}; }
    QMetaObject::Connection typingEvents(QObject*, std::function<void(QVariantMap)>) override { return {}; }
    QMetaObject::Connection presenceEvents(QObject*, std::function<void(QVariantMap)>) override { return {}; }
    QMetaObject::Connection authSuccessSignals(QObject*, std::function<void()>) override { return {}; }
    QMetaObject::Connection conversationsChanged(QObject*, std::function<void()>) override { return {}; }
    QMetaObject::Connection connectionStateChanges(QObject*, std::function<void()>) override { return {}; }
    bool isConnected() override { return false; }
    bool isAuthenticated() override { return false; }
    QString connectionState() override { return QStringLiteral("disconnected"); }
    void forceReconnectNow() override {}
    void sendJson(QString) override {}
    QString sendChatMessage(QString, QString, ChatSendOptions options) override {
        return options.clientMessageId.value_or(QString());
    }
    bool hasSendTimeout(QString) override { return false; }
    bool cancelChatMessage(QString) override { return false; }
    void queryRecentMessages(QString, int) override {}
    void queryMessagesBefore(QString, std::optional<qint64>, int) override {}
    void requestSync(QString, qint64, bool, std::optional<int>, std::optional<QString>, int) override {}
    ChatPagingClaimResult claimBackgroundPage(QString, qint64, QString, int) override {
        return ChatPagingClaimResult::invalid;
    }
    void clearBackgroundPagingClaims(QString) override {}
    void reportReadPoint(QString, qint64) override {}
    void flushReadPoints() override {}
    void sendTypingStatus(QString) override {}
    void sendPresenceQuery(QString) override {}
    void pinMessage(QString, QString) override {}
    void unpinMessage(QString, QString) override {}
    void deleteMessage(QString, bool) override {}
    void recallMessage(QString) override {}
    void forwardMessage(QString, QString) override {}
    std::optional<QString> getActiveConversationId() override { return std::nullopt; }
    void setActiveConversationId(std::optional<QString>) override {}
};

}  // namespace qv
