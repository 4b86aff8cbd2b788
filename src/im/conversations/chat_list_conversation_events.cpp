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

// Only keys present in the payload touch the item, so a partial update leaves the other fields as
// they are. It neither sorts nor notifies: the callers do that, since the item may be a listed one
// or a row just read and not yet in the list.
void ChatListController::mergeConversationUpdate(Conversation& item, const QVariantMap& p, const QString& cid) {
    auto has = [&](const char* k) { return p.contains(QLatin1String(k)); };
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    if (has("type")) item.type = toIntOr(val("type"), 0);
    if (has("lastMessageContent")) {
        // A missing key keeps the old content, while a null value clears it to none.
        const QVariant content = val("lastMessageContent");
        item.lastMessageContent = isNullValue(content) ? std::nullopt : std::optional(toStringOrEmpty(content));
    }
    if (has("lastMessageContentType")) {
        item.lastMessageContentType =
            static_cast<int>(toIntOr(val("lastMessageContentType"), MessageContentType::text));
    }
    if (has("lastMessageTime")) {
        const qint64 t = toIntOr(val("lastMessageTime"), 0);
        // The time only moves forward, measured against the item's sort time: with a sort time of
        // 1000, an update carrying 900 or 1000 is ignored and 1001 is taken.
        if (t > item.sortTime()) item.lastMessageTime = t;
    }
    if (has("lastMessageSenderName") && !isNullValue(val("lastMessageSenderName"))) {
        item.lastMessageSenderName = toStringOrEmpty(val("lastMessageSenderName")).trimmed();
    }
    if (has("unreadCount")) {
        // The open conversation shows no unread messages, whatever count the update brings: a
        // payload with 3 gives 0 there and 3 on any other conversation.
        const auto active = activeConversationId();
        item.unreadCount = (active && *active == cid) ? 0 : toIntOr(val("unreadCount"), 0);
    }
    if (has("pinned")) item.pinned = isTruthy(val("pinned"));
    if (has("muted")) item.muted = isTruthy(val("muted"));
    if (has("groupName")) item.groupName = toStringOrEmpty(val("groupName"));
    if (has("groupAvatar")) item.groupAvatar = toStringOrEmpty(val("groupAvatar"));
    // A blank name or avatar in an update is no news about the peer.
    for (auto [key, field] : {std::pair{"peerUserName", &Conversation::peerUserName},
                              std::pair{"peerUserAvatar", &Conversation::peerUserAvatar}}) {
        if (has(key) && val(key).typeId() == QMetaType::QString && !val(key).toString().isEmpty()) {
            item.*field = val(key).toString();
        }
    }
    // Either spelling of the key is accepted, and the first wins when both are there. Unlike the
    // peer's name above, a blank remark is applied, which is how a removed remark reaches the
    // item.
    if (has("peerRemark")) {
        item.peerRemark = toStringOrEmpty(val("peerRemark"));
    } else if (has("peer_remark")) {
        item.peerRemark = toStringOrEmpty(val("peer_remark"));
    }
    mergeGroupFields(item, p, cid);
}

// Changes the given item in memory and queues row writes for the announcement's read mark and the
// join mode under cid. It therefore affects the store even when the item is not in the list yet.
void ChatListController::mergeGroupFields(Conversation& item, const QVariantMap& p, const QString& cid) {
    auto has = [&](const char* k) { return p.contains(QLatin1String(k)); };
    auto val = [&](const char* k) { return p.value(QLatin1String(k)); };
    if (has("groupRemark")) item.groupRemark = toStringOrEmpty(val("groupRemark"));
    if (has("ownerId")) item.ownerId = toStringOrEmpty(val("ownerId"));
    if (has("memberCount")) item.memberCount = toIntOr(val("memberCount"), 0);
    if (has("myNickname")) item.myNickname = toStringOrEmpty(val("myNickname"));
    // Flags: true only for a boolean true.
    for (auto [key, field] :
         {std::pair{"muteAll", &Conversation::muteAll}, std::pair{"blockLinks", &Conversation::blockLinks},
          std::pair{"savedToContacts", &Conversation::savedToContacts}}) {
        // The type check makes this stricter than the pinned and muted flags: a number 1 or the
        // text "true" sets the flag to false, and only a missing key leaves it alone.
        if (has(key)) item.*field = val(key).typeId() == QMetaType::Bool && val(key).toBool();
    }
    if (has("announcement")) {
        const QString next = toStringOrEmpty(val("announcement"));
        // The old text must be taken before it is overwritten, because the read mark falls only
        // when the text really changes to something. "A" to "B" becomes unread, "A" sent again
        // keeps its mark, and "A" to an empty text keeps it too.
        const QString previous = item.announcement;
        item.announcement = next;
        if (next != previous && !next.isEmpty()) {
            item.announcementRead = false;
            writeConversation(cid, {{"announcement_read", 0}});
        }
    }
    if (has("joinMode")) {
        const qint64 mode = toIntOr(val("joinMode"), 0);
        item.joinMode = mode;
        writeConversation(cid, {{"join_mode", mode}});
    }
    if (has("adminIds")) {
        // The received list replaces the old one whole, so an id missing from it is no longer an
        // admin.
        QStringList ids;
        for (const QVariant& v : val("adminIds").toList()) ids.append(toStringOrEmpty(v));
        item.adminIds = ids;
    }
}

// The id comes from "id" first and then from conversationIdOf; an update that names no
// conversation is dropped. A listed conversation is merged in place at once, an unlisted one needs
// its stored row first and goes through insertConvUpdate.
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
    mergeConversationUpdate(chats_[at], payload, cid);
    // The merge can change the pin or the time and so the place in the order. The index may point
    // at another conversation afterwards and must not be used again.
    repositionConversation(chats_, at);
    notify();
    // The store gets the event's own fields rather than the whole merged item. Mentions are taken
    // out first; the merge above does not read them either, so this update changes them in neither
    // place.
    QVariantMap stored = payload;
    stored.remove("mentionedSeqIds");
    // Both id keys are filled for the store: a payload with only "conversationId" set to "c1" also
    // gets "id" set to "c1", and the other way round.
    if (toStringOrEmpty(stored.value("id")).isEmpty()) stored.insert("id", cid);
    if (toStringOrEmpty(stored.value("conversationId")).isEmpty()) stored.insert("conversationId", cid);
    mergeItemsIntoStore({stored});
}

// Builds the item from its stored row plus the payload, or from the payload alone when there is no
// row. The parameters are copies because the task outlives the event that started it.
QCoro::Task<void> ChatListController::insertConvUpdate(QString cid, QVariantMap payload) {
    // The controller may be destroyed while the task is suspended. This flag expires with it, so
    // it has to be checked after each wait before a member is touched.
    std::weak_ptr<bool> alive = alive_;
    flushPendingWrites();
    auto read = conversations_.store->getConversation(cid);
    const std::optional<QVariantMap> row = co_await std::move(read);
    if (alive.expired()) co_return;
    Conversation item;
    if (row) {
        item = readConversationRow(*row);
        mergeConversationUpdate(item, payload, cid);
    } else {
        item = conversationFromWire(payload, cid, Clock::instance().nowMs());
        // The friend lookup runs only for a direct chat that came without a peer name, and only
        // once the signed-in user's id is known. When no friend is found the item is still listed,
        // just without those peer fields.
        if (item.type == Conversation::kDirect && item.peerUserName.isEmpty() && !myUserId_.isEmpty()) {
            auto lookup =
                friendForConversation(cid, QStringLiteral("[ChatList] _insertConvUpdate: friend lookup failed: "));
            const auto found = co_await std::move(lookup);
            if (alive.expired()) co_return;
            if (found) {
                item.peerUserId = toStringOrEmpty(found->value("userId"));
                item.peerUserName = chat_list::friendName(*found);
                item.peerUserAvatar = toStringOrEmpty(found->value("avatarUrl"));
            }
        }
    }
    if (disposed_) co_return;
    // The list may have changed during the waits, so the index is looked up again. If another
    // event or a reload has listed the conversation meanwhile, the payload is merged into that
    // item and the one built here is discarded; appending it would show the conversation twice.
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        mergeConversationUpdate(chats_[at], payload, cid);
        repositionConversation(chats_, at);
        notify();
        co_return;
    }
    chats_.append(item);
    sortConversations(chats_);
    notify();
    // A new item is stored whole, including what the friend lookup filled in, and not just the
    // event's fields.
    mergeItemsIntoStore({item.toMap()});
}

// Updates the peer's name and avatar on every direct conversation with that user, in the list and
// in the stored rows. A null name or avatar means no news and keeps the old value.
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
    for (qsizetype i = 0; i < chats_.size(); ++i) {
        // The test reads through at(), which does not detach a shared list; the writable access is
        // taken only for a match.
        if (chats_.at(i).type != Conversation::kDirect || chats_.at(i).peerUserId != userId) continue;
        Conversation& item = chats_[i];
        matched = true;
        QVariantMap values;
        if (!isNullValue(name)) {
            item.peerUserName = toStringOrEmpty(name);
            values.insert("peer_user_name", name);
        }
        if (!isNullValue(avatar)) {
            item.peerUserAvatar = toStringOrEmpty(avatar);
            values.insert("peer_user_avatar", avatar);
        }
        if (!item.id.isNull()) writeConversation(item.id, values);
    }
    if (matched) notify();
}

QCoro::Task<void> ChatListController::applyMemberJoined(QString cid, QVariantMap data) {
    std::weak_ptr<bool> alive = alive_;
    // The captured cid and data live in the task's own frame, so the references stay valid across
    // the waits below. An event without an announcement, or with an empty one, keeps the current
    // text and its read mark.
    auto applyAnnouncement = [this, &cid, &data](Conversation& item) {
        if (!data.contains("announcement")) return;
        const QString a = toStringOrEmpty(data.value("announcement"));
        if (a.isEmpty()) return;
        item.announcement = a;
        item.announcementRead = false;
        writeConversation(cid, {{"announcement", a}, {"announcement_read", 0}});
    };
    const int at = indexOfConversation(chats_, cid);
    if (at >= 0) {
        Conversation& item = chats_[at];
        if (data.contains("memberCount")) item.memberCount = toIntOr(data.value("memberCount"), 0);
        applyAnnouncement(item);
        notify();
        co_return;
    }
    flushPendingWrites();
    auto read = conversations_.store->getConversation(cid);
    const auto row = co_await std::move(read);
    // The order matters: disposed_ is a member and may be read only once the flag shows that the
    // controller still exists.
    if (alive.expired() || disposed_) co_return;
    // With neither a listed item nor a stored row there is nothing to apply the event to, so the
    // whole list is read from the store again.
    if (!row) {
        auto load = loadLocalConversations();
        co_await std::move(load);
        co_return;
    }
    Conversation item = readConversationRow(*row);
    applyAnnouncement(item);
    // Another task may have listed the conversation during the read; the listed item then stays
    // and no second one is added.
    if (indexOfConversation(chats_, cid) < 0) {
        chats_.prepend(item);
        sortConversations(chats_);
        notify();
    }
}

// false: the event changes nothing the list shows.
bool ChatListController::applyGroupUpdate(Conversation& copy, const QString& type, const QVariantMap& data,
                                          const QString& cid) {
    // Works on the caller's copy, so the list itself changes only when true is returned. Types not
    // handled here fall through to false.
    if (type == QLatin1String("group_info_updated")) {
        if (data.contains("name")) copy.groupName = toStringOrEmpty(data.value("name"));
        if (data.contains("avatarUrl")) copy.groupAvatar = toStringOrEmpty(data.value("avatarUrl"));
        return true;
    } else if (type == QLatin1String("group_announcement_updated")) {
        const QString next = toStringOrEmpty(data.value("announcement"));
        const QString previous = copy.announcement;
        copy.announcement = next;
        if (next != previous && !next.isEmpty()) {
            copy.announcementRead = false;
            writeConversation(cid, {{"announcement_read", 0}});
        }
        return true;
    } else if (type == QLatin1String("group_settings_updated")) {
        bool any = false;
        // The settings are handled in two loops because the member pointers in one list must share
        // a type: flags here, numeric modes below. An event with none of these keys leaves any
        // false, and the list is not redrawn for it.
        for (auto [key, field] :
             {std::pair{"muteAll", &Conversation::muteAll}, std::pair{"blockLinks", &Conversation::blockLinks},
              std::pair{"searchable", &Conversation::searchable},
              std::pair{"historyVisible", &Conversation::historyVisible}}) {
            if (data.contains(QLatin1String(key))) {
                copy.*field = isTruthy(data.value(QLatin1String(key)));
                any = true;
            }
        }
        for (auto [key, field] : {std::pair{"addFriendMode", &Conversation::addFriendMode},
                                  std::pair{"joinMode", &Conversation::joinMode}}) {
            if (data.contains(QLatin1String(key))) {
                copy.*field = toIntOr(data.value(QLatin1String(key)), 0);
                any = true;
            }
        }
        return any;
    }
    return false;
}

// The order of the branches matters. Events that end the membership come first because they may
// carry no data map, which the check after them requires. Joins come before the lookup in the list
// because they may concern a group not listed yet; other updates to an unlisted group are ignored.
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
        // Only the signed-in user's own departure removes the group. Another member leaving
        // changes nothing here, and while the own id is unknown no group is dropped.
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
    Conversation copy = chats_.at(at);
    if (!applyGroupUpdate(copy, type, data, cid)) return;
    chats_[at] = copy;
    notify();
}

void ChatListController::onDraftSaved(const QString& conversationId, const QString& draft) {
    if (disposed_) return;
    const int at = indexOfConversation(chats_, conversationId);
    if (at < 0) return;
    // An empty draft is none.
    const QString value = draft.isEmpty() ? QString() : draft;
    const QString& shown = chats_.at(at).draft;
    // Qt treats a null and an empty string as equal, so nullness is compared too: an item holding
    // an empty but non-null draft still changes to none. The reference points into the list and is
    // not used after the write below.
    if (shown == value && shown.isNull() == value.isNull()) return;
    chats_[at].draft = value;
    // A full reload running now may have read the row before this draft; the mark makes it keep
    // the item in memory over that older row.
    noteChanged(conversationId);
    notify();
}

void ChatListController::onMentionsCleared(const QString& conversationId) {
    if (disposed_) return;
    const int at = indexOfConversation(chats_, conversationId);
    // Without mentions there is nothing to clear, and returning here spares the page a needless
    // change signal.
    if (at < 0 || !chats_.at(at).hasMentions()) return;
    chats_[at].mentionedSeqIds = QVariantList();
    notify();
}

}  // namespace qv
