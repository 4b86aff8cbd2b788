#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"
#include "data/db/group_friend_dao.h"
#include "data/db/outbox_dao.h"

namespace qv {

// Subscribes a listener to a broadcast stream for the life of ctx; answers
// the connection (invalid when there is no stream: nothing will arrive).
template <typename... Args>
using StreamSubscribe = std::function<QMetaObject::Connection(QObject* ctx, std::function<void(Args...)> listener)>;

enum class ChatPagingClaimResult { ok, duplicated, invalid };

struct ChatSendOptions {
    int contentType = MessageContentType::text;
    QStringList mentions;
    std::optional<QString> replyToMessageId;
    std::optional<QString> clientMessageId;
    std::optional<QString> senderId;
    std::optional<QString> replyToJson;
};

// The WebSocket side of ImApi. Members left empty take the facade's
// harmless default.
struct ImTransportHooks {
    StreamSubscribe<QVariantMap> messageEvents;
    StreamSubscribe<QVariantMap> pinResultEvents;
    StreamSubscribe<QStringList> unconfirmedOnDisconnect;
    StreamSubscribe<QVariantMap> typingEvents;
    StreamSubscribe<QVariantMap> presenceEvents;
    StreamSubscribe<> authSuccessSignals;
    StreamSubscribe<> conversationsChanged;
    std::function<bool()> isConnected;
    std::function<bool()> isAuthenticated;
    // The connection as the user is shown it: "connected", "connecting" or
    // "disconnected"; the stream fires at every change.
    std::function<QString()> connectionState;
    StreamSubscribe<> connectionStateChanges;
    std::function<void(QString)> sendJson;
    // Answers the clientMessageId.
    std::function<QString(QString conversationId, QString content, ChatSendOptions options)> sendChatMessage;
    // Whether the message's 30 s send time-out is running (sent, not yet
    // answered).
    std::function<bool(QString clientMessageId)> hasSendTimeout;
    // Takes an unanswered chat message back: it is never sent (again), its
    // time-out stops and its outbox row goes. Answers whether it had been
    // written to a socket already.
    std::function<bool(QString clientMessageId)> cancelChatMessage;
    std::function<void(QString conversationId, int limit)> queryRecentMessages;
    std::function<void(QString conversationId, std::optional<qint64> beforeSeqId, int limit)> queryMessagesBefore;
    std::function<void(QString conversationId, qint64 afterSeqId, bool viaPrivateQueue, std::optional<int> type,
                       std::optional<QString> peerUserId, int limit)>
        requestSync;
    std::function<void(QString conversationId, qint64 seqId)> reportReadPoint;
    std::function<void()> flushReadPoints;
    std::function<void(QString conversationId)> sendTypingStatus;
    std::function<void(QString targetUserId)> sendPresenceQuery;
    std::function<ChatPagingClaimResult(QString conversationId, qint64 afterSeqId, QString source, int limit)>
        claimBackgroundPage;
    std::function<void(QString conversationId)> clearBackgroundPagingClaims;
    std::function<void(QString conversationId, QString messageId)> pinMessage;
    std::function<void(QString conversationId, QString messageId)> unpinMessage;
    std::function<void(QString messageId, bool forAll)> deleteMessage;
    std::function<void(QString messageId)> recallMessage;
    std::function<void(QString messageId, QString toConversationId)> forwardMessage;
    std::function<std::optional<QString>()> getActiveConversationId;
    std::function<void(std::optional<QString>)> setActiveConversationId;

    static std::optional<ImTransportHooks>& slot();
};

// The store side of ImApi; every operation waits for the store.
struct MessageStoreHooks {
    std::function<QCoro::Task<void>(QString conversationId, QString draft)> saveDraft;
    std::function<QCoro::Task<std::optional<QString>>(QString conversationId)> getDraft;
    std::function<QCoro::Task<std::optional<qint64>>(QString conversationId, QString messageId)> getSeqIdOfMessage;
    std::function<QCoro::Task<QVariantList>(QString conversationId, std::optional<qint64> beforeSeqId,
                                            QList<int> contentTypes, int limit)>
        getMessagesByContentTypes;
    std::function<QCoro::Task<QVariantList>(QString conversationId, std::optional<qint64> beforeSeqId,
                                            qint64 afterSeqId, std::optional<qint64> minSeqId, int limit)>
        queryMessagesBySeq;
    std::function<QCoro::Task<QVariantList>(QString conversationId, qint64 centerSeqId, qint64 floorSeqId, int range)>
        getMessagesAroundSeq;
    std::function<QCoro::Task<QVariantList>(QString conversationId, QString keyword, int limit)>
        searchMessagesInConversation;
    std::function<QCoro::Task<void>(QString clientMessageId, QString conversationId, QString content, int contentType,
                                    QString payload, PendingMessageOptions options)>
        savePendingMessage;
    std::function<QCoro::Task<void>(QString clientMessageId)> deletePendingMessage;
    std::function<QCoro::Task<QVariantList>(std::optional<QString> conversationId)> getPendingMessages;
    std::function<QCoro::Task<void>(QString clientMessageId, int sendStatus)> updatePendingSendStatus;
    std::function<QCoro::Task<QMap<QString, qint64>>()> getMaxSeqIds;

    static std::optional<MessageStoreHooks>& slot();
};

struct ConnectionControlHooks {
    std::function<void()> reset;
    std::function<QCoro::Task<void>(std::optional<QString> token)> connect;
    std::function<void()> disconnect;

    static std::optional<ConnectionControlHooks>& slot();
};

struct StoreLifecycleHooks {
    std::function<QCoro::Task<void>()> purgeLegacySharedDb;
    std::function<QCoro::Task<void>(QString userId)> switchUser;
    std::function<QCoro::Task<void>()> closeForLogout;

    static std::optional<StoreLifecycleHooks>& slot();
};

struct FriendStoreHooks {
    std::function<QCoro::Task<QVariantList>()> getFriends;
    std::function<void()> onFriendsCached;
    std::function<QCoro::Task<void>(QStringList userIds)> deleteFriends;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString peerUserId)> getConversationByPeer;
    std::function<QCoro::Task<void>(QString conversationId)> deleteConversationMessages;
    std::function<QCoro::Task<void>(QString conversationId)> deleteConversation;
    std::function<QCoro::Task<bool>(QVariantList friends, GroupFriendDao::StillCurrentCheck stillCurrent)>
        replaceFriends;

    static std::optional<FriendStoreHooks>& slot();
};

// Empties every slot (tests).
void clearHookRecordsForTests();

}  // namespace qv
