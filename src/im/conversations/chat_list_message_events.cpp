// The list controller's message events: the socket's events routed, new
// messages, history pages, recalls, failed sends and deletions applied to
// their conversation rows.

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

void ChatListController::onWsEvent(const QVariantMap& event) {
    if (disposed_) return;
    const QString type = toStringOrEmpty(event.value("type"));
    const QVariant data = event.value("data");
    if (type == QLatin1String("v3_conversation_list_response") ||
        type == QLatin1String("v3_conversation_sync_response")) {
        spawnTracked(onConversationListResponse(event), QStringLiteral("chat list response"));
    } else if (type == QLatin1String("conversation_updated")) {
        if (chat_list::isMap(data)) onConversationUpdated(data.toMap());
    } else if (type == QLatin1String("new_message") || type == QLatin1String("message_sent_ack")) {
        if (chat_list::isMap(data)) applyMessageToConversation(data.toMap(), type == QLatin1String("new_message"));
    } else if (type == QLatin1String("v3_query_messages_response") || type == QLatin1String("sync_response")) {
        if (chat_list::isList(data) && !data.toList().isEmpty()) {
            applyHistoryPageToConversation(data.toList(), conversationIdOf(event));
            scheduleUnreadReconcile();
        }
    } else if (type == QLatin1String("message_recalled")) {
        if (chat_list::isMap(data)) spawnTracked(onMessageRecalled(data.toMap()), QStringLiteral("chat list recall"));
    } else if (type == QLatin1String("message_deleted") || type == QLatin1String("message_deleted_local")) {
        if (chat_list::isMap(data)) onMessageDeleted(data.toMap());
    } else if (type == QLatin1String("message_send_failed")) {
        if (chat_list::isMap(data))
            spawnTracked(onMessageSendFailed(data.toMap()), QStringLiteral("chat list send failure"));
    } else if (type == QLatin1String("profile_updated")) {
        if (chat_list::isMap(data)) onProfileUpdated(data.toMap());
    } else if (type == QLatin1String("error")) {
        // A refused pin or mute names its command.
        const QString refused = toStringOrEmpty(event.value("requestType"));
        if (refused == QLatin1String("set_conversation_pin")) {
            onToggleAnswer(event, QStringLiteral("pinned"));
        } else if (refused == QLatin1String("set_conversation_mute")) {
            onToggleAnswer(event, QStringLiteral("muted"));
        }
        consoleLog(QStringLiteral("[ChatList] server error received → ending sync state"));
        endSyncState(std::nullopt);
    }
}

void ChatListController::addMentionIfMe(Conversation& item, const QVariant& mentions, const QVariant& seqId) const {
    if (!chat_list::isList(mentions) && mentions.typeId() != QMetaType::QStringList) return;
    if (myUserId_.isEmpty() || isNullValue(seqId)) return;
    const qint64 seq = toIntOr(seqId, 0);
    if (seq <= 0) return;
    bool mine = false;
    for (const QVariant& m : mentions.toList()) {
        const QString who = toStringOrEmpty(m);
        if (who == myUserId_ || who == QLatin1String("all")) {
            mine = true;
            break;
        }
    }
    if (!mine) return;
    QVariantList list = item.mentionedSeqIds.value_or(QVariantList());
    for (const QVariant& v : list) {
        if (toIntOr(v, -1) == seq) {
            item.mentionedSeqIds = list;
            return;
        }
    }
    list.append(seq);
    item.mentionedSeqIds = list;
}

void ChatListController::applyMessageToConversation(const QVariantMap& message, bool newMessage) {
    const QString cid = conversationIdOf(message);
    if (cid.isEmpty()) return;
    const QString content = toStringOrEmpty(message.value("content"));
    const qint64 time =
        isNullValue(message.value("createdAt")) ? Clock::instance().nowMs() : toIntOr(message.value("createdAt"), 0);
    const int at = indexOfConversation(chats_, cid);
    if (at < 0) {
        spawnTracked(insert(message, newMessage), QStringLiteral("chat list insert"));
        return;
    }
    Conversation& item = chats_[at];
    const qint64 contentType = toIntOr(message.value("contentType"), MessageContentType::text);
    item.lastMessageContent = content;
    item.lastMessageContentType = static_cast<int>(contentType);
    item.lastMessageTime = time;
    bool groupChanged = false;
    if (item.isGroup()) {
        item.lastMessageSenderName = chat_list::trimmedText(message.value("senderName"));
        const QString name = chat_list::trimmedText(message.value("groupName"));
        if (!name.isEmpty() && name != item.groupName.trimmed()) {
            item.groupName = name;
            groupChanged = true;
        }
        const QString avatar = chat_list::trimmedText(message.value("groupAvatar"));
        if (!avatar.isEmpty() && avatar != item.groupAvatar.trimmed()) {
            item.groupAvatar = avatar;
            groupChanged = true;
        }
    }
    const auto active = activeConversationId();
    const bool countsUnread = newMessage && !(active && *active == cid);
    if (countsUnread) {
        ++item.unreadCount;
        addMentionIfMe(item, message.value("mentions"), message.value("seqId"));
    }
    QVariantMap values{
        {"last_message_time", time}, {"last_message_content", content}, {"last_message_content_type", contentType}};
    if (countsUnread) {
        values.insert("unread_count", item.unreadCount);
        if (item.mentionedSeqIds) values.insert("mentioned_seq_ids", chat_list::listJson(*item.mentionedSeqIds));
    }
    if (groupChanged) {
        if (!item.groupName.trimmed().isEmpty()) values.insert("group_name", item.groupName.trimmed());
        if (!item.groupAvatar.trimmed().isEmpty()) values.insert("group_avatar", item.groupAvatar.trimmed());
    }
    const QString id = item.id.isEmpty() ? cid : item.id;
    const bool group = item.isGroup();
    repositionConversation(chats_, at);
    notify();
    writeConversation(id, values);
    if (group) {
        spawnTracked(showGroupSenderName(cid, chat_list::trimmedText(message.value("senderId")), time),
                     QStringLiteral("chat list sender name"));
    }
}

QCoro::Task<void> ChatListController::showGroupSenderName(QString conversationId, QString senderId, qint64 time) {
    // The message names its sender as the server knows them; the stored
    // rows name them by the rule of the store (friend, group nickname,
    // member). The tile takes the store's, so a reload shows the same.
    std::weak_ptr<bool> alive = alive_;
    if (senderId.isEmpty()) co_return;
    std::optional<QString> known;
    try {
        auto lookup = conversations_.store->groupSenderName(conversationId, senderId);
        known = co_await std::move(lookup);
    } catch (...) {
        co_return;
    }
    // A store that has no name for the sender keeps the message's own.
    if (alive.expired() || disposed_ || !known || known->trimmed().isEmpty()) co_return;
    const QString name = *known;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0 || chats_.at(at).sortTime() != time) co_return;  // a newer one came
    if (chats_.at(at).lastMessageSenderName.trimmed() == name.trimmed()) co_return;
    chats_[at].lastMessageSenderName = name.trimmed();
    noteChanged(conversationId);
    notify();
}

void ChatListController::applyHistoryPageToConversation(const QVariantList& messages, QString conversationId) {
    if (messages.isEmpty()) return;
    std::optional<QVariantMap> pick;
    for (const QVariant& v : messages) {
        if (!chat_list::isMap(v)) continue;
        QVariantMap m = v.toMap();
        const QString cid = conversationIdOf(m, conversationId);
        if (cid.isEmpty()) continue;
        if (conversationId.isEmpty()) conversationId = cid;
        if (cid != conversationId) continue;
        if (!m.contains("conversationId")) m.insert("conversationId", cid);
        if (!pick) {
            pick = m;
            continue;
        }
        const qint64 t = toIntOr(m.value("createdAt"), 0);
        const qint64 pt = toIntOr(pick->value("createdAt"), 0);
        if (t > pt || (t == pt && toIntOr(m.value("seqId"), 0) > toIntOr(pick->value("seqId"), 0))) {
            pick = m;
        }
    }
    if (conversationId.isEmpty() || !pick) return;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) {
        const QString sender = toStringOrEmpty(pick->value("senderId"));
        const bool incoming = !myUserId_.isEmpty() && !sender.isEmpty() && sender != myUserId_;
        spawnTracked(insert(*pick, incoming), QStringLiteral("chat list insert"));
        return;
    }
    const qint64 t = toIntOr(pick->value("createdAt"), 0);
    if (t >= 1 && t < chats_.at(at).sortTime()) {
        return;  // an older page does not change the preview
    }
    const bool recalled = isTruthy(pick->value("isRecalled")) || isTruthy(pick->value("is_recalled"));
    const QString content = recalled ? QStringLiteral("[消息已撤回]") : toStringOrEmpty(pick->value("content"));
    const qint64 type =
        recalled ? MessageContentType::text : toIntOr(pick->value("contentType"), MessageContentType::text);
    Conversation& item = chats_[at];
    item.lastMessageContent = content;
    item.lastMessageContentType = static_cast<int>(type);
    if (t > 0) item.lastMessageTime = t;
    const bool followSender = item.isGroup() && pick->contains("senderName");
    if (followSender) item.lastMessageSenderName = chat_list::trimmedText(pick->value("senderName"));
    const auto active = activeConversationId();
    if (active && *active == conversationId) item.unreadCount = 0;
    const qint64 shownTime = item.sortTime();
    repositionConversation(chats_, at);
    notify();
    QVariantMap values{{"last_message_content", content}, {"last_message_content_type", type}};
    if (t > 0) values.insert("last_message_time", t);
    writeConversation(conversationId, values);
    if (followSender) {
        spawnTracked(showGroupSenderName(conversationId, chat_list::trimmedText(pick->value("senderId")), shownTime),
                     QStringLiteral("chat list sender name"));
    }
}

void ChatListController::scheduleUnreadReconcile() {
    if (disposed_) return;
    reconcileDebounceTimer_ = Clock::instance().singleShot(kReconcileDebounceMs, [this] {
        if (disposed_) return;
        spawnTracked(
            [](ChatListController* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
                auto reconcile = self->reconcileUnreadFromMessages();
                const int raised = co_await std::move(reconcile);
                // The pages' previews are in the list already; only raised
                // counts need the table read again. Opening a chat brings pages,
                // and a full read on every switch between chats costs a table
                // scan and a diff of every row.
                if (alive.expired() || self->disposed_ || raised == 0) co_return;
                auto load = self->loadLocalConversations();
                co_await std::move(load);
            }(this, alive_),
            QStringLiteral("chat list reconcile"));
    });
}

QCoro::Task<std::optional<QVariantMap>> ChatListController::friendForConversation(QString conversationId,
                                                                                  QString logPrefix) {
    try {
        auto load = store_->loadLocalFriends();
        const QVariantList friends = co_await std::move(load);
        for (const QVariant& f : friends) {
            const QVariantMap map = f.toMap();
            if (toStringOrEmpty(map.value("conversationId")) == conversationId) {
                co_return map;
            }
        }
    } catch (...) {
        consoleLog(logPrefix + chat_list::describe(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<Conversation> ChatListController::newItemFromMessage(QVariantMap message, bool incoming, QString cid) {
    std::weak_ptr<bool> alive = alive_;
    auto pickText = [&](const char* a, const char* b) {
        const QVariant va = message.value(QLatin1String(a));
        return !isNullValue(va) ? toStringOrEmpty(va) : toStringOrEmpty(message.value(QLatin1String(b)));
    };
    QString peerId = incoming ? pickText("senderId", "peerUserId") : pickText("receiverId", "peerUserId");
    QString peerName = incoming ? pickText("senderName", "peerUserName") : pickText("receiverName", "peerUserName");
    QString peerAvatar =
        incoming ? pickText("senderAvatar", "peerUserAvatar") : pickText("receiverAvatar", "peerUserAvatar");
    if (!incoming && (peerId.isEmpty() || (!myUserId_.isEmpty() && peerId == myUserId_))) {
        consoleLog(QStringLiteral("[ChatList] _insert: peerId empty or self, looking up friend cache for conv=") + cid);
        auto lookup = friendForConversation(cid, QStringLiteral("[ChatList] _insert: friend lookup failed: "));
        const auto found = co_await std::move(lookup);
        if (alive.expired()) co_return {};
        if (found) {
            peerId = toStringOrEmpty(found->value("userId"));
            peerName = chat_list::friendName(*found);
            peerAvatar = toStringOrEmpty(found->value("avatarUrl"));
            consoleLog(QStringLiteral("[ChatList] _insert: found friend → peerId=%1 name=%2").arg(peerId, peerName));
        }
    }
    qint64 type = 0;
    if (!isNullValue(message.value("type"))) {
        type = toIntOr(message.value("type"), 0);
    } else if (message.contains("groupName") || message.contains("groupAvatar")) {
        type = Conversation::kGroup;
    }
    Conversation item;
    item.id = cid;
    item.type = type;
    item.peerUserId = peerId;
    item.peerUserName = peerName;
    item.peerUserAvatar = peerAvatar;
    co_return item;
}

// A row that names the user as the peer of a one-to-one chat is corrected
// from the friend cache, in the list and in the store.
QCoro::Task<Conversation> ChatListController::correctSelfPeer(Conversation item, QString cid) {
    std::weak_ptr<bool> alive = alive_;
    if (!myUserId_.isEmpty() && item.peerUserId == myUserId_) {
        consoleLog(QStringLiteral("[ChatList] _insert: DB had self as peer, correcting for conv=") + cid);
        auto lookup = friendForConversation(cid, QStringLiteral("[ChatList] _insert: self-peer correction failed: "));
        const auto found = co_await std::move(lookup);
        if (alive.expired()) co_return item;
        if (found) {
            item.peerUserId = toStringOrEmpty(found->value("userId"));
            item.peerUserName = chat_list::friendName(*found);
            item.peerUserAvatar = toStringOrEmpty(found->value("avatarUrl"));
            flushPendingWrites();
            try {
                auto write = conversations_.store->updateConversation(cid, {{"peer_user_id", item.peerUserId},
                                                                            {"peer_user_name", item.peerUserName},
                                                                            {"peer_user_avatar", item.peerUserAvatar}});
                co_await std::move(write);
            } catch (...) {
                consoleLog(QStringLiteral("[ChatList] _insert: self-peer correction failed: ") +
                           chat_list::describe(std::current_exception()));
            }
            if (alive.expired()) co_return item;
        }
    }
    co_return item;
}

void ChatListController::applyMessageToItem(Conversation& item, const QVariantMap& message, bool incoming,
                                            const QString& cid, qint64 now) {
    const QVariant content = message.value("content");
    item.lastMessageContent =
        !isNullValue(content) ? toStringOrEmpty(content) : item.lastMessageContent.value_or(QString());
    item.lastMessageContentType = static_cast<int>(toIntOr(message.value("contentType"), MessageContentType::text));
    item.lastMessageTime = isNullValue(message.value("createdAt")) ? now : toIntOr(message.value("createdAt"), 0);
    const auto active = activeConversationId();
    if (incoming && !(active && *active == cid)) {
        ++item.unreadCount;
        addMentionIfMe(item, message.value("mentions"), message.value("seqId"));
    }
    if (item.isGroup()) {
        const QString name = chat_list::trimmedText(message.value("groupName"));
        if (item.groupName.trimmed().isEmpty() && !name.isEmpty()) item.groupName = name;
        const QString avatar = chat_list::trimmedText(message.value("groupAvatar"));
        if (item.groupAvatar.trimmed().isEmpty() && !avatar.isEmpty()) item.groupAvatar = avatar;
    }
}

QCoro::Task<void> ChatListController::insert(QVariantMap message, bool incoming) {
    std::weak_ptr<bool> alive = alive_;
    const QString cid = conversationIdOf(message);
    if (cid.isEmpty()) co_return;
    flushPendingWrites();
    auto read = conversations_.store->getConversation(cid);
    const std::optional<QVariantMap> row = co_await std::move(read);
    if (alive.expired()) co_return;
    Conversation item;
    const qint64 now = Clock::instance().nowMs();
    if (row) {
        item = readConversationRow(*row);
    } else {
        auto build = newItemFromMessage(message, incoming, cid);
        item = co_await std::move(build);
        if (alive.expired()) co_return;
    }
    {
        auto correct = correctSelfPeer(std::move(item), cid);
        item = co_await std::move(correct);
        if (alive.expired()) co_return;
    }
    applyMessageToItem(item, message, incoming, cid, now);
    if (disposed_) co_return;
    if (indexOfConversation(chats_, cid) >= 0) {
        // Listed meanwhile (a reload from the store finished first): the
        // message still moves and counts on the listed item.
        applyMessageToConversation(message, incoming);
        co_return;
    }
    chats_.append(item);
    sortConversations(chats_);
    notify();
    mergeItemsIntoStore({item.toMap()});
}

QCoro::Task<void> ChatListController::onMessageRecalled(QVariantMap data) {
    std::weak_ptr<bool> alive = alive_;
    QString cid = conversationIdOf(data);
    const QString messageId = toStringOrEmpty(data.value("messageId"));
    if (cid.isEmpty() && !messageId.isEmpty()) {
        auto find = conversations_.store->getConversationIdOfMessage(messageId);
        cid = (co_await std::move(find)).value_or(QString());
        if (alive.expired()) co_return;
    }
    if (cid.isEmpty() || indexOfConversation(chats_, cid) < 0) co_return;
    co_await showStoredLastMessage(cid);
}

QCoro::Task<void> ChatListController::onMessageSendFailed(QVariantMap data) {
    const QString cid = conversationIdOf(data);
    if (cid.isEmpty()) co_return;
    consoleLog(QStringLiteral("[ChatList] message_send_failed | convId=") + cid);
    if (indexOfConversation(chats_, cid) < 0) co_return;
    co_await showLatestStoredMessage(cid, QString());
}

QCoro::Task<void> ChatListController::showLatestStoredMessage(QString cid, QString emptyText) {
    std::weak_ptr<bool> alive = alive_;
    auto read = conversations_.store->getLatestMessagePreview(cid);
    const std::optional<QVariantMap> preview = co_await std::move(read);
    if (alive.expired() || disposed_) co_return;
    QString content = preview ? toStringOrEmpty(preview->value("display_content")) : QString();
    if (content.isEmpty()) content = emptyText;
    const qint64 type =
        preview ? toIntOr(preview->value("display_content_type"), MessageContentType::text) : MessageContentType::text;
    const int at = indexOfConversation(chats_, cid);
    if (at < 0) co_return;
    chats_[at].lastMessageContent = content;
    chats_[at].lastMessageContentType = static_cast<int>(type);
    notify();
    writeConversation(cid, {{"last_message_content", content}, {"last_message_content_type", type}});
}

void ChatListController::onMessageDeleted(const QVariantMap& data) {
    const QString cid = conversationIdOf(data);
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        chats_[at].lastMessageContent = QString();
        chats_[at].lastMessageContentType = MessageContentType::text;
        notify();
        writeConversation(
            cid, {{"last_message_content", QString()}, {"last_message_content_type", MessageContentType::text}});
        // The store shows the newest message left, when there is one.
        spawnTracked(showStoredLastMessage(cid), QStringLiteral("chat list deletion"));
        return;
    }
    const QString messageId = toStringOrEmpty(data.value("messageId"));
    if (!cid.isEmpty() || messageId.isEmpty()) return;
    // A deletion of the user's own: only the message is named.
    spawnTracked(
        [](ChatListController* self, std::weak_ptr<bool> alive, QString id) -> QCoro::Task<void> {
            auto find = self->conversations_.store->getConversationIdOfMessage(id);
            const QString conversation = (co_await std::move(find)).value_or(QString());
            if (alive.expired() || conversation.isEmpty() || indexOfConversation(self->chats_, conversation) < 0) {
                co_return;
            }
            auto show = self->showStoredLastMessage(conversation);
            co_await std::move(show);
        }(this, alive_, messageId),
        QStringLiteral("chat list deletion"));
}

QCoro::Task<void> ChatListController::showStoredLastMessage(QString cid) {
    std::weak_ptr<bool> alive = alive_;
    flushPendingWrites();  // read after this list's own writes of the row
    int at = indexOfConversation(chats_, cid);
    if (at < 0) co_return;
    const Conversation before = chats_.at(at);
    auto read = conversations_.store->getConversation(cid);
    const std::optional<QVariantMap> row = co_await std::move(read);
    if (alive.expired() || disposed_ || !row) co_return;
    at = indexOfConversation(chats_, cid);
    // Changed meanwhile (a newer message): that change shows, and its own
    // write brings the row up to date.
    if (at < 0 || chats_.at(at) != before) co_return;
    const Conversation stored = readConversationRow(*row, RowDepth::List);
    Conversation copy = before;
    copy.lastMessageContent = stored.lastMessageContent;
    copy.lastMessageContentType = stored.lastMessageContentType;
    copy.lastMessageTime = stored.lastMessageTime;
    copy.lastMessageSenderName = stored.lastMessageSenderName;
    if (copy == before) co_return;
    chats_[at] = copy;
    repositionConversation(chats_, at);
    notify();
}

}  // namespace qv
