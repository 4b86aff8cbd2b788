/*
 * Turns group actions into JSON commands, one per call, and hands their text to the session.
 * Nothing is stored or changed locally and no result is returned, so a caller must not take a
 * returned call as proof that the group changed. Arguments go out as given: an empty list, keyword
 * or message is sent as an empty value, not skipped.
 */
#include "im/ws/group_commands.h"

#include <QJsonArray>

#include "im/ws/ws_frame_text.h"
#include "im/ws/ws_session.h"

namespace qv {

void GroupCommands::create(const QString& name, const QStringList& memberIds, std::optional<QString> avatarUrl,
                           int joinMode, int maxMembers) {
    OrderedJson json;
    json.add("type", "create_group").add("name", name).add("memberIds", QJsonArray::fromStringList(memberIds));
    // Only an absent avatarUrl drops the key; an empty string is still sent. It is added between
    // memberIds and joinMode because the text lists keys in the order of the add calls.
    if (avatarUrl) {
        json.add("avatarUrl", *avatarUrl);
    }
    json.add("joinMode", joinMode).add("maxMembers", maxMembers);
    session_.send(json.text());
}

void GroupCommands::search(const QString& keyword) {
    session_.send(OrderedJson().add("type", "search_groups").add("keyword", keyword).text());
}

void GroupCommands::applyJoin(const QString& conversationId, const QString& message) {
    session_.send(OrderedJson()
                      .add("type", "group_apply_join")
                      .add("conversationId", conversationId)
                      .add("message", message)
                      .text());
}

void GroupCommands::requestMembers(const QString& conversationId) {
    session_.send(OrderedJson().add("type", "get_group_members").add("conversationId", conversationId).text());
}

void GroupCommands::requestJoinRequests(const QString& conversationId) {
    session_.send(OrderedJson().add("type", "get_join_requests").add("conversationId", conversationId).text());
}

// Uses the same memberIds key and array form as create(); one invited user still travels as an
// array of one.
void GroupCommands::invite(const QString& conversationId, const QStringList& memberIds) {
    session_.send(OrderedJson()
                      .add("type", "group_invite")
                      .add("conversationId", conversationId)
                      .add("memberIds", QJsonArray::fromStringList(memberIds))
                      .text());
}

void GroupCommands::transferOwner(const QString& conversationId, const QString& newOwnerId) {
    session_.send(OrderedJson()
                      .add("type", "group_transfer_owner")
                      .add("conversationId", conversationId)
                      .add("newOwnerId", newOwnerId)
                      .text());
}

// isAdmin is the wanted state, not a toggle: true and false go out under the same command type, so
// repeating a call asks for the same state again.
void GroupCommands::setAdmin(const QString& conversationId, const QString& targetId, bool isAdmin) {
    session_.send(OrderedJson()
                      .add("type", "group_set_admin")
                      .add("conversationId", conversationId)
                      .add("targetId", targetId)
                      .add("isAdmin", isAdmin)
                      .text());
}

// As with setAdmin(), one command covers both directions, and mute false asks for the mute to be
// lifted.
void GroupCommands::muteMember(const QString& conversationId, const QString& targetId, bool mute) {
    session_.send(OrderedJson()
                      .add("type", "group_mute_member")
                      .add("conversationId", conversationId)
                      .add("targetId", targetId)
                      .add("mute", mute)
                      .text());
}

void GroupCommands::kick(const QString& conversationId, const QString& targetId) {
    session_.send(
        OrderedJson().add("type", "group_kick").add("conversationId", conversationId).add("targetId", targetId).text());
}

// Takes many users in one command under userIds, while kick() names a single one under targetId;
// the two keys are not interchangeable.
void GroupCommands::kickInactive(const QString& conversationId, const QStringList& userIds) {
    session_.send(OrderedJson()
                      .add("type", "group_kick_inactive")
                      .add("conversationId", conversationId)
                      .add("userIds", QJsonArray::fromStringList(userIds))
                      .text());
}

// Carries only the request's id, neither group nor applicant, so the caller must pass the id of
// the join request and not a user or conversation id. The same holds for rejectJoin().
void GroupCommands::approveJoin(const QString& requestId) {
    session_.send(OrderedJson().add("type", "group_approve_join").add("requestId", requestId).text());
}

void GroupCommands::rejectJoin(const QString& requestId) {
    session_.send(OrderedJson().add("type", "group_reject_join").add("requestId", requestId).text());
}

void GroupCommands::quit(const QString& conversationId) {
    session_.send(OrderedJson().add("type", "group_quit").add("conversationId", conversationId).text());
}

// Differs from quit() only in its type; both carry just the conversation, so any confirmation by
// the user has to come before the call.
void GroupCommands::disband(const QString& conversationId) {
    session_.send(OrderedJson().add("type", "group_disband").add("conversationId", conversationId).text());
}

}  // namespace qv
