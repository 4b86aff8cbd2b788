// The list controller's conversation, profile and group events merged into
// the list's rows.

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

void ChatListController::mergeConversationUpdate(ConversationItem& item, const QVariantMap& p, const QString& cid) {
    auto has = [&](const char* k) { return p.contains(QLatin1String(k)); };
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    if (has("type")) item.insert("type", toIntOr(val("type"), 0));
    if (has("lastMessageContent")) item.insert("lastMessageContent", val("lastMessageContent"));
    if (has("lastMessageContentType")) item.insert("lastMessageContentType", toIntOr(val("lastMessageContentType"), 0));
    if (has("lastMessageTime")) {
        const qint64 t = toIntOr(val("lastMessageTime"), 0);
        if (t > toIntOr(item.value("lastMessageTime"), 0)) item.insert("lastMessageTime", t);
    }
    if (has("lastMessageSenderName") && !isNullValue(val("lastMessageSenderName"))) {
        item.insert("lastMessageSenderName", toStringOrEmpty(val("lastMessageSenderName")).trimmed());
    }
    if (has("unreadCount")) {
        const auto active = activeConversationId();
        item.insert("unreadCount", (active && *active == cid) ? QVariant(0) : QVariant(toIntOr(val("unreadCount"), 0)));
    }
    if (has("pinned")) item.insert("pinned", isTruthy(val("pinned")));
    if (has("muted")) item.insert("muted", isTruthy(val("muted")));
    if (has("groupName")) item.insert("groupName", val("groupName"));
    if (has("groupAvatar")) item.insert("groupAvatar", val("groupAvatar"));
    for (const char* k : {"peerUserName", "peerUserAvatar"}) {
        if (has(k) && val(k).typeId() == QMetaType::QString && !val(k).toString().isEmpty()) {
            item.insert(QLatin1String(k), val(k));
        }
    }
    if (has("peerRemark")) {
        item.insert("peer_remark", val("peerRemark"));
    } else if (has("peer_remark")) {
        item.insert("peer_remark", val("peer_remark"));
    }
    mergeGroupFields(item, p, cid);
}

void ChatListController::mergeGroupFields(ConversationItem& item, const QVariantMap& p, const QString& cid) {
    auto has = [&](const char* k) { return p.contains(QLatin1String(k)); };
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    // Kept under the update's name and the store's, as given.
    for (const auto& [name, column] : {std::pair{"groupRemark", "group_remark"},
                                       {"ownerId", "owner_id"},
                                       {"memberCount", "member_count"},
                                       {"myNickname", "my_nickname"}}) {
        if (has(name)) {
            item.insert(QLatin1String(name), val(name));
            item.insert(QLatin1String(column), val(name));
        }
    }
    // Flags: true only for a boolean true; the store's spelling holds 0 or 1.
    for (const auto& [name, column] :
         {std::pair{"muteAll", "mute_all"}, {"blockLinks", "block_links"}, {"savedToContacts", "saved_to_contacts"}}) {
        if (has(name)) {
            const bool on = val(name).typeId() == QMetaType::Bool && val(name).toBool();
            item.insert(QLatin1String(name), on);
            item.insert(QLatin1String(column), on ? 1 : 0);
        }
    }
    if (has("announcement")) {
        const QString next = toStringOrEmpty(val("announcement"));
        const QString previous = toStringOrEmpty(item.value("announcement"));
        item.insert("announcement", next);
        if (next != previous && !next.isEmpty()) {
            item.insert("announcementRead", false);
            writeConversation(cid, {{"announcement_read", 0}});
        }
    }
    if (has("joinMode")) {
        const qint64 mode = toIntOr(val("joinMode"), 0);
        item.insert("joinMode", mode);
        item.insert("join_mode", mode);
        writeConversation(cid, {{"join_mode", mode}});
    }
    if (has("adminIds")) {
        QStringList ids;
        for (const QVariant& v : val("adminIds").toList()) ids.append(toStringOrEmpty(v));
        item.insert("adminIds", ids);
    }
}

ConversationItem ChatListController::conversationItemFromUpdate(const QVariantMap& p, const QString& cid) const {
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    auto text = [&](const char* k) { return toStringOrEmpty(val(k)); };
    auto strictTrue = [&](const char* k) { return val(k).typeId() == QMetaType::Bool && val(k).toBool(); };
    QString id = text("id");
    if (id.isEmpty()) id = cid;
    qint64 time = toIntOr(val("lastMessageTime"), 0);
    if (time == 0) {
        if (!isNullValue(val("createdAt")))
            time = toIntOr(val("createdAt"), 0);
        else if (!isNullValue(val("created_at")))
            time = toIntOr(val("created_at"), 0);
        else
            time = Clock::instance().nowMs();
    }
    const QVariant remark = p.contains("peerRemark") ? val("peerRemark") : val("peer_remark");
    return ConversationItem{{"id", id},
                            {"type", toIntOr(val("type"), 0)},
                            {"peerUserId", val("peerUserId")},
                            {"peerUserName", text("peerUserName")},
                            {"peerUserAvatar", text("peerUserAvatar")},
                            {"lastMessageTime", time},
                            {"lastMessageContent", text("lastMessageContent")},
                            {"lastMessageSenderName", text("lastMessageSenderName")},
                            {"lastMessageContentType", toIntOr(val("lastMessageContentType"), 0)},
                            {"unreadCount", toIntOr(val("unreadCount"), 0)},
                            {"groupName", val("groupName")},
                            {"groupAvatar", val("groupAvatar")},
                            {"groupRemark", val("groupRemark")},
                            {"group_remark", val("groupRemark")},
                            {"pinned", isTruthy(val("pinned"))},
                            {"muted", isTruthy(val("muted"))},
                            {"peer_remark", remark},
                            {"savedToContacts", strictTrue("savedToContacts")},
                            {"saved_to_contacts", strictTrue("savedToContacts") ? 1 : 0},
                            {"ownerId", val("ownerId")},
                            {"owner_id", val("ownerId")},
                            {"memberCount", toIntOr(val("memberCount"), 0)},
                            {"member_count", toIntOr(val("memberCount"), 0)},
                            {"muteAll", strictTrue("muteAll")},
                            {"mute_all", strictTrue("muteAll") ? 1 : 0},
                            {"blockLinks", strictTrue("blockLinks")},
                            {"block_links", strictTrue("blockLinks") ? 1 : 0},
                            {"announcement", text("announcement")},
                            {"announcementRead", true},
                            {"myNickname", val("myNickname")},
                            {"my_nickname", val("myNickname")}};
}

void ChatListController::onConversationUpdated(const QVariantMap& payload) {
    if (disposed_) return;
    QString cid = toStringOrEmpty(payload.value("id"));
    if (cid.isEmpty()) cid = conversationIdOf(payload);
    if (cid.isEmpty()) return;
    const int at = indexOfConversation(chats_, cid);
    if (at < 0) {
        spawnTracked(insertConvUpdate(cid, payload), QStringLiteral("chat list conversation insert"));
        return;
    }
    // The server's word on pin or mute: nothing left to roll back.
    for (const QString& key : {QStringLiteral("pinned"), QStringLiteral("muted")}) {
        if (payload.contains(key)) forgetToggle(cid, key);
    }
    ConversationItem copy = chats_[at];
    mergeConversationUpdate(copy, payload, cid);
    chats_[at] = copy;
    repositionConversation(chats_, at);
    notify();
    QVariantMap stored = payload;
    stored.remove("mentionedSeqIds");
    if (toStringOrEmpty(stored.value("id")).isEmpty()) stored.insert("id", cid);
    if (toStringOrEmpty(stored.value("conversationId")).isEmpty()) stored.insert("conversationId", cid);
    mergeItemsIntoStore({stored});
}

QCoro::Task<void> ChatListController::insertConvUpdate(QString cid, QVariantMap payload) {
    std::weak_ptr<bool> alive = alive_;
    flushPendingWrites();
    auto read = deps_.conversations.store.getConversation(cid);
    const std::optional<QVariantMap> row = co_await std::move(read);
    if (alive.expired()) co_return;
    ConversationItem item;
    if (row) {
        item = toConversationItem(*row);
        mergeConversationUpdate(item, payload, cid);
    } else {
        item = conversationItemFromUpdate(payload, cid);
        if (toIntOr(item.value("type"), 0) == 0 && toStringOrEmpty(item.value("peerUserName")).isEmpty() &&
            !myUserId_.isEmpty()) {
            auto lookup =
                friendForConversation(cid, QStringLiteral("[ChatList] _insertConvUpdate: friend lookup failed: "));
            const auto found = co_await std::move(lookup);
            if (alive.expired()) co_return;
            if (found) {
                item.insert("peerUserId", toStringOrEmpty(found->value("userId")));
                item.insert("peerUserName", chat_list::friendName(*found));
                item.insert("peerUserAvatar", toStringOrEmpty(found->value("avatarUrl")));
            }
        }
    }
    if (disposed_) co_return;
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        ConversationItem copy = chats_[at];
        mergeConversationUpdate(copy, payload, cid);
        chats_[at] = copy;
        repositionConversation(chats_, at);
        notify();
        co_return;
    }
    chats_.append(item);
    sortConversations(chats_);
    notify();
    mergeItemsIntoStore({item.toMap()});
}

void ChatListController::onProfileUpdated(const QVariantMap& data) {
    if (disposed_) return;
    const QString userId = toStringOrEmpty(data.value("userId"));
    if (userId.isEmpty()) return;
    const QVariant name = data.value("displayName");
    const QVariant avatar = data.value("avatarUrl");
    consoleLog(QStringLiteral("[ChatList] profile_updated | userId=%1 displayName=%2 avatarUrl=%3")
                   .arg(userId, isNullValue(name) ? QStringLiteral("null") : name.toString(),
                        isNullValue(avatar) ? QStringLiteral("null") : avatar.toString()));
    bool matched = false;
    for (int i = 0; i < chats_.size(); ++i) {
        const ConversationItem& item = chats_[i];
        const QVariant type = item.value("type");
        if (!isNullValue(type) && toIntOr(type, -1) != 0) continue;
        QString peer = toStringOrEmpty(item.value("peerUserId"));
        if (peer.isEmpty()) peer = toStringOrEmpty(item.value("peer_user_id"));
        if (peer != userId) continue;
        matched = true;
        ConversationItem copy = item;
        QVariantMap values;
        if (!isNullValue(name)) {
            copy.insert("peerUserName", name);
            copy.insert("peer_user_name", name);
            values.insert("peer_user_name", name);
        }
        if (!isNullValue(avatar)) {
            copy.insert("peerUserAvatar", avatar);
            copy.insert("peer_user_avatar", avatar);
            values.insert("peer_user_avatar", avatar);
        }
        chats_[i] = copy;
        if (copy.value("id").typeId() == QMetaType::QString) writeConversation(chat_list::idOf(copy), values);
    }
    if (matched) notify();
}

QCoro::Task<void> ChatListController::applyMemberJoined(QString cid, QVariantMap data) {
    std::weak_ptr<bool> alive = alive_;
    auto applyAnnouncement = [this, &cid, &data](ConversationItem& item) {
        if (!data.contains("announcement")) return;
        const QString a = toStringOrEmpty(data.value("announcement"));
        if (a.isEmpty()) return;
        item.insert("announcement", a);
        item.insert("announcementRead", false);
        writeConversation(cid, {{"announcement", a}, {"announcement_read", 0}});
    };
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        ConversationItem copy = chats_[at];
        if (data.contains("memberCount")) {
            copy.insert("memberCount", data.value("memberCount"));
            copy.insert("member_count", data.value("memberCount"));
        }
        applyAnnouncement(copy);
        chats_[at] = copy;
        notify();
        co_return;
    }
    flushPendingWrites();
    auto read = deps_.conversations.store.getConversation(cid);
    const auto row = co_await std::move(read);
    if (alive.expired() || disposed_) co_return;
    if (!row) {
        auto load = loadLocalConversations();
        co_await std::move(load);
        co_return;
    }
    ConversationItem item = toConversationItem(*row);
    applyAnnouncement(item);
    if (indexOfConversation(chats_, cid) < 0) {
        chats_.prepend(item);
        sortConversations(chats_);
        notify();
    }
}

// false: the event changes nothing the list shows.
bool ChatListController::applyGroupUpdate(ConversationItem& copy, const QString& type, const QVariantMap& data,
                                          const QString& cid) {
    if (type == QLatin1String("group_info_updated")) {
        if (data.contains("name")) copy.insert("groupName", data.value("name"));
        if (data.contains("avatarUrl")) copy.insert("groupAvatar", data.value("avatarUrl"));
        return true;
    } else if (type == QLatin1String("group_announcement_updated")) {
        const QString next = toStringOrEmpty(data.value("announcement"));
        const QString previous = toStringOrEmpty(copy.value("announcement"));
        copy.insert("announcement", next);
        if (next != previous && !next.isEmpty()) {
            copy.insert("announcementRead", false);
            writeConversation(cid, {{"announcement_read", 0}});
        }
        return true;
    } else if (type == QLatin1String("group_settings_updated")) {
        static const QList<QPair<const char*, const char*>> keys{
            {"muteAll", "mute_all"},   {"blockLinks", "block_links"}, {"addFriendMode", "add_friend_mode"},
            {"joinMode", "join_mode"}, {"searchable", "searchable"},  {"historyVisible", "history_visible"}};
        bool any = false;
        for (const auto& [camel, snake] : keys) {
            if (data.contains(QLatin1String(camel))) {
                copy.insert(QLatin1String(camel), data.value(QLatin1String(camel)));
                copy.insert(QLatin1String(snake), data.value(QLatin1String(camel)));
                any = true;
            }
        }
        return any;
    }
    return false;
}

void ChatListController::onGroupEvent(const QVariantMap& event) {
    if (disposed_) return;
    const QString type = toStringOrEmpty(event.value("type"));
    const QVariant dataValue = event.value("data");
    const bool hasData = chat_list::isMap(dataValue);
    const QVariantMap data = hasData ? dataValue.toMap() : QVariantMap();
    const QString cid = conversationIdOf(data);
    if (type == QLatin1String("group_quit_success") || type == QLatin1String("group_disband_success") ||
        type == QLatin1String("group_disbanded")) {
        // The server names the group at the top level of these events;
        // older servers put it in the data.
        QString left = conversationIdOf(event);
        if (left.isEmpty()) left = cid;
        if (!left.isEmpty()) dropLeftConversation(left);
        return;
    }
    if (!hasData || cid.isEmpty()) return;
    if (type == QLatin1String("group_member_left")) {
        const QString who = toStringOrEmpty(data.value("userId"));
        if (!who.isEmpty() && !myUserId_.isEmpty() && who == myUserId_) {
            consoleLog(QStringLiteral("[ChatList] group_member_left(self) → deleting conversation ") + cid);
            dropLeftConversation(cid);
        }
        return;
    }
    if (type == QLatin1String("group_member_joined")) {
        spawnTracked(applyMemberJoined(cid, data), QStringLiteral("chat list member joined"));
        return;
    }
    const int at = indexOfConversation(chats_, cid);
    if (at < 0) return;
    ConversationItem copy = chats_[at];
    if (!applyGroupUpdate(copy, type, data, cid)) return;
    chats_[at] = copy;
    notify();
}

void ChatListController::onDraftSaved(const QString& conversationId, const QString& draft) {
    if (disposed_) return;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) return;
    const QVariant value = draft.isEmpty() ? QVariant() : QVariant(draft);
    if (chats_[at].value(QStringLiteral("draft")) == value) return;
    ConversationItem copy = chats_[at];
    copy.insert(QStringLiteral("draft"), value);
    chats_[at] = copy;
    noteChanged(conversationId);
    notify();
}

void ChatListController::onMentionsCleared(const QString& conversationId) {
    if (disposed_) return;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0 || !hasMentions(chats_[at])) return;
    ConversationItem copy = chats_[at];
    copy.insert("mentionedSeqIds", QVariantList());
    chats_[at] = copy;
    notify();
}

}  // namespace qv
