#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

class WsSession;

// What is sent on the session about a group's existence and its members:
// making, finding, joining and leaving groups, and what owners and admins
// do to members. Each answer comes back as a group event.
class GroupCommands {
public:
    explicit GroupCommands(WsSession& session) : session_(session) {}

    void create(const QString& name, const QStringList& memberIds, std::optional<QString> avatarUrl = std::nullopt,
                int joinMode = 0, int maxMembers = 5000);
    void search(const QString& keyword);
    void applyJoin(const QString& conversationId, const QString& message = {});
    void requestMembers(const QString& conversationId);
    void requestJoinRequests(const QString& conversationId);
    void invite(const QString& conversationId, const QStringList& memberIds);
    void transferOwner(const QString& conversationId, const QString& newOwnerId);
    void setAdmin(const QString& conversationId, const QString& targetId, bool isAdmin);
    void muteMember(const QString& conversationId, const QString& targetId, bool mute);
    void kick(const QString& conversationId, const QString& targetId);
    void kickInactive(const QString& conversationId, const QStringList& userIds);
    void approveJoin(const QString& requestId);
    void rejectJoin(const QString& requestId);
    void quit(const QString& conversationId);
    void disband(const QString& conversationId);

private:
    WsSession& session_;
};

}  // namespace qv
