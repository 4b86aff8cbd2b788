/*
 * Builds the client's group commands as JSON text and hands each one to send(). Every sender
 * follows the same path: it puts the command name under "type", adds its arguments as further keys
 * of an OrderedJson and passes the finished text on. No argument is checked and nothing is
 * returned, so a caller learns nothing here about whether the command took effect. Optional
 * arguments are treated in two ways: some lose their key when absent, others are sent as null.
 */
#include <QJsonArray>
#include <algorithm>
#include <QUuid>
#include <utility>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_frame_text.h"

namespace qv {

namespace {

// An absent value becomes an explicit JSON null, so its key stays in the frame: no remark gives
// "remark": null, while an empty string gives "remark": "".
QJsonValue textOrNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

void WsClient::sendCreateGroup(const QString& name, const QStringList& memberIds, std::optional<QString> avatarUrl,
                               int joinMode, int maxMembers) {
    // Held in a variable because one key is conditional; add() changes the object in place, so the
    // branch below can ignore its result.
    OrderedJson json;
    json.add("type", "create_group").add("name", name).add("memberIds", QJsonArray::fromStringList(memberIds));
    // Without an avatar the key is left out altogether, not sent as null.
    if (avatarUrl) {
        json.add("avatarUrl", *avatarUrl);
    }
    json.add("joinMode", joinMode).add("maxMembers", maxMembers);
    send(json.text());
}

// The keyword goes out as given, with no trimming and no test for an empty one.
void WsClient::sendSearchGroups(const QString& keyword) {
    send(OrderedJson().add("type", "search_groups").add("keyword", keyword).text());
}

void WsClient::sendGroupApplyJoin(const QString& conversationId, const QString& message) {
    send(OrderedJson()
             .add("type", "group_apply_join")
             .add("conversationId", conversationId)
             .add("message", message)
             .text());
}

void WsClient::sendGetGroupMembers(const QString& conversationId) {
    send(OrderedJson().add("type", "get_group_members").add("conversationId", conversationId).text());
}

void WsClient::sendGetJoinRequests(const QString& conversationId) {
    send(OrderedJson().add("type", "get_join_requests").add("conversationId", conversationId).text());
}

// Only the fields that hold a value are sent, so an absent one is not mentioned at all. A call
// with just a name yields type, conversationId and name; a call with neither still sends a frame
// with the first two keys.
void WsClient::sendGroupUpdate(const QString& conversationId, std::optional<QString> name,
                               std::optional<QString> avatarUrl) {
    OrderedJson json;
    json.add("type", "group_update").add("conversationId", conversationId);
    // Tests for presence, not content: an empty string counts as a value and is sent.
    if (name) {
        json.add("name", *name);
    }
    if (avatarUrl) {
        json.add("avatarUrl", *avatarUrl);
    }
    send(json.text());
}

// Unlike sendGroupUpdate(), this keeps the key when the value is absent: textOrNull() writes
// "nickname": null. The frame therefore has the same three keys on every call.
void WsClient::sendGroupUpdateMyNickname(const QString& conversationId, std::optional<QString> nickname) {
    send(OrderedJson()
             .add("type", "group_update_my_nickname")
             .add("conversationId", conversationId)
             .add("nickname", textOrNull(nickname))
             .text());
}

// Follows the nickname rule: an absent remark travels as null, not as a missing key.
void WsClient::sendGroupUpdateRemark(const QString& conversationId, std::optional<QString> remark) {
    send(OrderedJson()
             .add("type", "group_update_remark")
             .add("conversationId", conversationId)
             .add("remark", textOrNull(remark))
             .text());
}

void WsClient::sendGroupSetAnnouncement(const QString& conversationId, const QString& content) {
    send(OrderedJson()
             .add("type", "group_set_announcement")
             .add("conversationId", conversationId)
             .add("content", content)
             .text());
}

void WsClient::sendGroupDeleteAnnouncement(const QString& conversationId, const QString& announcementId) {
    send(OrderedJson()
             .add("type", "group_delete_announcement")
             .add("conversationId", conversationId)
             .add("announcementId", announcementId)
             .text());
}

// One command serves both directions; the flag carries the wanted state, so false is sent as a
// value and not by leaving the key out.
void WsClient::sendGroupSaveToContacts(const QString& conversationId, bool save) {
    send(OrderedJson()
             .add("type", "group_save_to_contacts")
             .add("conversationId", conversationId)
             .add("save", save)
             .text());
}

void WsClient::sendGroupSetHistoryVisible(const QString& conversationId, bool value) {
    send(OrderedJson()
             .add("type", "group_set_history_visible")
             .add("conversationId", conversationId)
             .add("value", value)
             .text());
}

void WsClient::sendGroupSetMuteAll(const QString& conversationId, bool mute) {
    send(
        OrderedJson().add("type", "group_set_mute_all").add("conversationId", conversationId).add("mute", mute).text());
}

void WsClient::sendGroupSetBlockLinks(const QString& conversationId, bool block) {
    send(OrderedJson()
             .add("type", "group_set_block_links")
             .add("conversationId", conversationId)
             .add("block", block)
             .text());
}

// The mode is passed through as a plain number without a range check, so the caller must supply a
// valid one.
void WsClient::sendGroupSetJoinMode(const QString& conversationId, int mode) {
    send(OrderedJson()
             .add("type", "group_set_join_mode")
             .add("conversationId", conversationId)
             .add("mode", mode)
             .text());
}

void WsClient::sendGroupSetAddFriendMode(const QString& conversationId, int mode) {
    send(OrderedJson()
             .add("type", "group_set_add_friend_mode")
             .add("conversationId", conversationId)
             .add("mode", mode)
             .text());
}

// The ids become a JSON array in list order; duplicates are kept and an empty list is sent as an
// empty array.
void WsClient::sendGroupInvite(const QString& conversationId, const QStringList& memberIds) {
    send(OrderedJson()
             .add("type", "group_invite")
             .add("conversationId", conversationId)
             .add("memberIds", QJsonArray::fromStringList(memberIds))
             .text());
}

void WsClient::sendGroupTransferOwner(const QString& conversationId, const QString& newOwnerId) {
    send(OrderedJson()
             .add("type", "group_transfer_owner")
             .add("conversationId", conversationId)
             .add("newOwnerId", newOwnerId)
             .text());
}

// The flag both grants and withdraws the role: true and false use the same command type.
void WsClient::sendGroupSetAdmin(const QString& conversationId, const QString& targetId, bool isAdmin) {
    send(OrderedJson()
             .add("type", "group_set_admin")
             .add("conversationId", conversationId)
             .add("targetId", targetId)
             .add("isAdmin", isAdmin)
             .text());
}

void WsClient::sendGroupMuteMember(const QString& conversationId, const QString& targetId, bool mute) {
    send(OrderedJson()
             .add("type", "group_mute_member")
             .add("conversationId", conversationId)
             .add("targetId", targetId)
             .add("mute", mute)
             .text());
}

void WsClient::sendGroupKick(const QString& conversationId, const QString& targetId) {
    send(
        OrderedJson().add("type", "group_kick").add("conversationId", conversationId).add("targetId", targetId).text());
}

// Does no filtering of its own: the caller decides who counts as inactive and passes those ids.
// Two ids give one frame with a two-element "userIds" array, where sendGroupKick() names a single
// "targetId".
void WsClient::sendGroupKickInactive(const QString& conversationId, const QStringList& userIds) {
    send(OrderedJson()
             .add("type", "group_kick_inactive")
             .add("conversationId", conversationId)
             .add("userIds", QJsonArray::fromStringList(userIds))
             .text());
}

// Takes only the request's id; no conversation id is sent with it, and the same holds for
// sendGroupRejectJoin().
void WsClient::sendGroupApproveJoin(const QString& requestId) {
    send(OrderedJson().add("type", "group_approve_join").add("requestId", requestId).text());
}

void WsClient::sendGroupRejectJoin(const QString& requestId) {
    send(OrderedJson().add("type", "group_reject_join").add("requestId", requestId).text());
}

void WsClient::sendGroupQuit(const QString& conversationId) {
    send(OrderedJson().add("type", "group_quit").add("conversationId", conversationId).text());
}

void WsClient::sendGroupDisband(const QString& conversationId) {
    send(OrderedJson().add("type", "group_disband").add("conversationId", conversationId).text());
}

}  // namespace qv
