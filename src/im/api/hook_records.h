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

struct PushTokenHooks {
    std::function<bool()> isPushAvailable;
    std::function<QCoro::Task<void>()> registerPushToken;
    std::function<QCoro::Task<void>()> clearPushToken;

    static std::optional<PushTokenHooks>& slot();
};

struct FriendEventHooks {
    // The friend requests received and accepted (not the deletions).
    StreamSubscribe<QVariantMap> friendEvents;
    std::function<void()> notifyConversationsChanged;
    std::function<void(QString)> sendJson;

    static std::optional<FriendEventHooks>& slot();
};

// The key sets of "media_keys_push" events, for the media key service only
// (key material: never logged).
struct MediaKeyPushHooks {
    StreamSubscribe<QVariantMap> keyPushes;

    static std::optional<MediaKeyPushHooks>& slot();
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

struct ConversationCommandHooks {
    std::function<void(QString)> sendJson;
    std::function<void()> afterPeerRemarkChanged;

    static std::optional<ConversationCommandHooks>& slot();
};

struct ConversationStoreHooks {
    std::function<QCoro::Task<QVariantList>()> getConversationList;
    StreamSubscribe<QString> mentionsCleared;
    StreamSubscribe<QString, QString> draftSaved;  // conversation id, draft ("" when cleared)
    std::function<QCoro::Task<QVariantList>()> getChannelConversations;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)> getConversation;
    std::function<QCoro::Task<std::optional<QString>>(QString conversationId)> getPeerRemark;
    // The stored rows' name of a group sender; nothing when no store knows.
    std::function<QCoro::Task<std::optional<QString>>(QString conversationId, QString senderId)> groupSenderName;
    std::function<QCoro::Task<QMap<QString, QString>>(QStringList peerUserIds)> getPeerRemarks;
    std::function<QCoro::Task<void>(QString conversationId, QVariantMap values)> updateConversation;
    std::function<QCoro::Task<void>(QString conversationId, qint64 count)> setUnreadCount;
    std::function<QCoro::Task<void>(QVariantList conversations)> mergeConversationList;
    std::function<QCoro::Task<void>(QString conversationId)> deleteConversationMessages;
    std::function<QCoro::Task<void>(QString conversationId)> deleteConversation;
    std::function<QCoro::Task<void>(QString conversationId)> clearMentions;
    std::function<QCoro::Task<std::optional<QString>>(QString messageId)> getConversationIdOfMessage;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)> getLatestMessagePreview;
    std::function<QCoro::Task<QVariantList>(QString conversationId)> getPinnedMessages;
    std::function<QCoro::Task<qint64>(QString conversationId)> getClearedBeforeSeqId;
    std::function<QCoro::Task<void>(QString conversationId, QString messageId)> removePinnedMessage;
    std::function<QCoro::Task<void>(QString conversationId, qint64 seqId)> updatePeerReadSeqId;

    static std::optional<ConversationStoreHooks>& slot();
};

// Empties every slot (tests).
void clearHookRecordsForTests();

}  // namespace qv
