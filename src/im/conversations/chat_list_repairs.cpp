// The list controller's repairs: unread counts from the stored messages, the
// batch sync of local conversations, missing peer names and conversations
// with oneself.

#include "im/conversations/chat_list_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <algorithm>

#include "core/base/heap_trim.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/conversations/conversation_api.h"
#include "im/conversations/chat_list_values.h"

namespace qv {

QCoro::Task<int> ChatListController::reconcileUnreadFromMessages() {
    if (disposed_ || myUserId_.isEmpty()) co_return 0;
    flushPendingWrites();  // the recount starts from the counts written so far
    try {
        auto t = store_->reconcileUnread(activeConversationId(), myUserId_);
        co_return co_await std::move(t);
    } catch (...) {
        consoleLog(QStringLiteral("[ChatList] reconcileUnreadFromMessages ERROR: ") +
                   chat_list::describe(std::current_exception()));
    }
    co_return -1;  // unknown: the caller reads the table again
}

QCoro::Task<void> ChatListController::batchSyncLocalConversations() {
    std::weak_ptr<bool> alive = alive_;
    if (disposed_) co_return;
    try {
        auto read = messages_->getMaxSeqIds();
        const QMap<QString, qint64> maxSeqs = co_await std::move(read);
        if (alive.expired() || disposed_ || maxSeqs.isEmpty()) co_return;
        if (!transport_->isConnected() || !transport_->isAuthenticated()) co_return;
        QHash<QString, Conversation> byId;
        for (const Conversation& item : chats_) {
            if (!item.id.isEmpty()) byId.insert(item.id, item);
        }
        const int n = std::min<int>(static_cast<int>(maxSeqs.size()), kMaxBatchSync);
        consoleLog(QStringLiteral("[ChatList] _batchSyncLocalConversations | count=%1").arg(n));
        int i = 0;
        for (auto it = maxSeqs.cbegin(); it != maxSeqs.cend() && i < n; ++it, ++i) {
            const QString cid = it.key();
            const qint64 localMax = it.value();
            const auto found = byId.constFind(cid);
            bool direct = false;
            QString peer;
            if (found != byId.cend()) {
                peer = found->peerUserId;
                direct = isDirectConversation(peer, found->type) && found->serverMaxSeqId &&
                         *found->serverMaxSeqId > localMax;
            }
            if (direct) {
                transport_->requestSync(cid, localMax, true, 0, peer, 200);
                if (i + 1 < n) {
                    auto pause = Clock::instance().sleep(kBatchSyncSpacingMs);
                    co_await std::move(pause);
                    if (alive.expired() || disposed_) co_return;
                }
            } else {
                transport_->requestSync(cid, localMax, false, std::nullopt, std::nullopt, 200);
            }
        }
    } catch (...) {
        consoleLog(QStringLiteral("[ChatList] _batchSyncLocalConversations ERROR: ") +
                   chat_list::describe(std::current_exception()));
    }
}

QCoro::Task<std::optional<QVariantList>> ChatListController::friendsForRepair(QString tag) {
    std::weak_ptr<bool> alive = alive_;
    try {
        auto load = store_->loadLocalFriends();
        QVariantList friends = co_await std::move(load);
        if (alive.expired()) co_return std::nullopt;
        co_return friends;
    } catch (...) {
        if (!alive.expired()) {
            consoleLog(QStringLiteral("[ChatList] ") + tag + QStringLiteral(": failed to load friends: ") +
                       chat_list::describe(std::current_exception()));
        }
    }
    co_return std::nullopt;
}

bool ChatListController::applyPeerColumns(const QString& conversationId, const QVariantMap& columns) {
    bool changed = false;
    const int at = indexOfConversation(chats_, conversationId);
    if (at >= 0) {
        Conversation& item = chats_[at];
        for (auto [column, field] : {std::pair{"peer_user_id", &Conversation::peerUserId},
                                     std::pair{"peer_user_name", &Conversation::peerUserName},
                                     std::pair{"peer_user_avatar", &Conversation::peerUserAvatar}}) {
            if (columns.contains(QLatin1String(column)))
                item.*field = toStringOrEmpty(columns.value(QLatin1String(column)));
        }
        changed = true;
    }
    writeConversation(conversationId, columns);
    return changed;
}

QCoro::Task<void> ChatListController::correctMissingPeerNames() {
    if (myUserId_.isEmpty() || disposed_) co_return;
    QStringList candidates;
    for (const Conversation& item : chats_) {
        if ((item.type == Conversation::kDirect || item.type == Conversation::kChannel) &&
            (item.peerUserName.isEmpty() || item.peerUserAvatar.isEmpty())) {
            candidates.append(item.id);
        }
    }
    if (candidates.isEmpty()) co_return;
    consoleLog(QStringLiteral("[ChatList] _correctMissingPeerNames: found %1 conversations without peerUserName")
                   .arg(candidates.size()));
    auto load = friendsForRepair(QStringLiteral("_correctMissingPeerNames"));
    const std::optional<QVariantList> friends = co_await std::move(load);
    if (!friends) co_return;
    bool changed = false;
    for (const QString& id : candidates) {
        if (id.isEmpty()) continue;
        const std::optional<QVariantMap> f = chat_list::friendOfConversation(*friends, id);
        if (!f) continue;
        const QString name = chat_list::friendName(*f);
        const QString avatar = toStringOrEmpty(f->value("avatarUrl"));
        const QString userId = toStringOrEmpty(f->value("userId"));
        if (name.isEmpty() && avatar.isEmpty()) continue;
        consoleLog(QStringLiteral("[ChatList] _correctMissingPeerNames: fixing conv=%1 → name=%2 avatar=%3")
                       .arg(id, name, avatar.isEmpty() ? "false" : "true"));
        QVariantMap columns;
        if (!name.isEmpty()) columns.insert("peer_user_name", name);
        if (!avatar.isEmpty()) columns.insert("peer_user_avatar", avatar);
        if (!userId.isEmpty()) columns.insert("peer_user_id", userId);
        changed = applyPeerColumns(id, columns) || changed;
    }
    if (changed && !disposed_) notify();
}

QCoro::Task<void> ChatListController::correctSelfPeerConversations() {
    if (myUserId_.isEmpty() || disposed_) co_return;
    QStringList bad;
    for (const Conversation& item : chats_) {
        if (item.type == Conversation::kDirect && (item.peerUserId.isEmpty() || item.peerUserId == myUserId_)) {
            bad.append(item.id);
        }
    }
    if (bad.isEmpty()) co_return;
    consoleLog(QStringLiteral("[ChatList] _correctSelfPeerConversations: found %1 bad conversations").arg(bad.size()));
    auto load = friendsForRepair(QStringLiteral("_correctSelfPeer"));
    const std::optional<QVariantList> friends = co_await std::move(load);
    if (!friends) co_return;
    bool changed = false;
    for (const QString& id : bad) {
        if (id.isEmpty()) continue;
        const std::optional<QVariantMap> f = chat_list::friendOfConversation(*friends, id);
        if (!f) {
            consoleLog(QStringLiteral("[ChatList] _correctSelfPeer: no friend found for conv=") + id);
            continue;
        }
        const QString userId = toStringOrEmpty(f->value("userId"));
        const QString name = chat_list::friendName(*f);
        const QString avatar = toStringOrEmpty(f->value("avatarUrl"));
        if (userId.isEmpty() || userId == myUserId_) continue;
        consoleLog(
            QStringLiteral("[ChatList] _correctSelfPeer: fixing conv=%1 → peerId=%2 name=%3").arg(id, userId, name));
        changed =
            applyPeerColumns(id, {{"peer_user_id", userId}, {"peer_user_name", name}, {"peer_user_avatar", avatar}}) ||
            changed;
    }
    if (changed && !disposed_) notify();
}

}  // namespace qv
