/*
 * Turns group setting changes into frames for the session, one frame per call. A method builds a
 * JSON object whose "type" names the change, adds the conversation id and the new value, and
 * passes the finished text to session_.send. Nothing is kept between calls and no method waits for
 * an answer, so a call returning says nothing about whether the change was accepted. The session
 * is held by reference and must outlive this object.
 */
#include "im/ws/group_setting_commands.h"

#include "im/ws/ws_frame_text.h"
#include "im/ws/ws_session.h"

namespace qv {

namespace {

// Keeps the field in the frame when there is no value: an empty optional becomes JSON null, while
// an optional holding an empty string stays a string.
QJsonValue textOrNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

void GroupSettingCommands::update(const QString& conversationId, std::optional<QString> name,
                                  std::optional<QString> avatarUrl) {
    OrderedJson json;
    json.add("type", "group_update").add("conversationId", conversationId);
    // A field without a value is left out altogether, not sent as null as textOrNull would do.
    // With only avatarUrl given, the frame holds type, conversationId and avatarUrl.
    if (name) {
        json.add("name", *name);
    }
    if (avatarUrl) {
        json.add("avatarUrl", *avatarUrl);
    }
    session_.send(json.text());
}

// The nickname key is present in the frame in both cases, since its null is what asks for
// clearing; leaving the key out would lose that request.
void GroupSettingCommands::updateMyNickname(const QString& conversationId, std::optional<QString> nickname) {
    session_.send(OrderedJson()
                      .add("type", "group_update_my_nickname")
                      .add("conversationId", conversationId)
                      .add("nickname", textOrNull(nickname))
                      .text());
}

void GroupSettingCommands::updateRemark(const QString& conversationId, std::optional<QString> remark) {
    session_.send(OrderedJson()
                      .add("type", "group_update_remark")
                      .add("conversationId", conversationId)
                      .add("remark", textOrNull(remark))
                      .text());
}

// The content goes out as given, with no check for empty text; removing an announcement has its
// own command, which needs the announcement's id.
void GroupSettingCommands::setAnnouncement(const QString& conversationId, const QString& content) {
    session_.send(OrderedJson()
                      .add("type", "group_set_announcement")
                      .add("conversationId", conversationId)
                      .add("content", content)
                      .text());
}

void GroupSettingCommands::deleteAnnouncement(const QString& conversationId, const QString& announcementId) {
    session_.send(OrderedJson()
                      .add("type", "group_delete_announcement")
                      .add("conversationId", conversationId)
                      .add("announcementId", announcementId)
                      .text());
}

// The frame carries the wanted state and not a toggle, so sending the same call twice asks for the
// same result.
void GroupSettingCommands::setSavedToContacts(const QString& conversationId, bool save) {
    session_.send(OrderedJson()
                      .add("type", "group_save_to_contacts")
                      .add("conversationId", conversationId)
                      .add("save", save)
                      .text());
}

void GroupSettingCommands::setHistoryVisible(const QString& conversationId, bool value) {
    session_.send(OrderedJson()
                      .add("type", "group_set_history_visible")
                      .add("conversationId", conversationId)
                      .add("value", value)
                      .text());
}

void GroupSettingCommands::setMuteAll(const QString& conversationId, bool mute) {
    session_.send(
        OrderedJson().add("type", "group_set_mute_all").add("conversationId", conversationId).add("mute", mute).text());
}

void GroupSettingCommands::setBlockLinks(const QString& conversationId, bool block) {
    session_.send(OrderedJson()
                      .add("type", "group_set_block_links")
                      .add("conversationId", conversationId)
                      .add("block", block)
                      .text());
}

// The mode is passed on as a plain number with no range check here, so the caller must supply a
// value the server knows.
void GroupSettingCommands::setJoinMode(const QString& conversationId, int mode) {
    session_.send(OrderedJson()
                      .add("type", "group_set_join_mode")
                      .add("conversationId", conversationId)
                      .add("mode", mode)
                      .text());
}

void GroupSettingCommands::setAddFriendMode(const QString& conversationId, int mode) {
    session_.send(OrderedJson()
                      .add("type", "group_set_add_friend_mode")
                      .add("conversationId", conversationId)
                      .add("mode", mode)
                      .text());
}

}  // namespace qv
