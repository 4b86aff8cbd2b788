#pragma once

#include <QString>
#include <optional>

namespace qv {

class WsSession;

// What is sent on the session to change a group's settings: its name and
// avatar, the signed-in member's own nickname and remark, the announcement
// and the rules the owner sets. Each answer comes back as a group event.
class GroupSettingCommands {
public:
    explicit GroupSettingCommands(WsSession& session) : session_(session) {}

    // Only the given fields change.
    void update(const QString& conversationId, std::optional<QString> name = std::nullopt,
                std::optional<QString> avatarUrl = std::nullopt);
    // Without a value the field is cleared (null on the wire).
    void updateMyNickname(const QString& conversationId, std::optional<QString> nickname);
    void updateRemark(const QString& conversationId, std::optional<QString> remark);
    void setAnnouncement(const QString& conversationId, const QString& content);
    void deleteAnnouncement(const QString& conversationId, const QString& announcementId);
    void setSavedToContacts(const QString& conversationId, bool save);
    void setHistoryVisible(const QString& conversationId, bool value);
    void setMuteAll(const QString& conversationId, bool mute);
    void setBlockLinks(const QString& conversationId, bool block);
    void setJoinMode(const QString& conversationId, int mode);
    void setAddFriendMode(const QString& conversationId, int mode);

private:
    WsSession& session_;
};

}  // namespace qv
