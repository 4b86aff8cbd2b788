#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "group_directory.h"

namespace qv::server {

class AccountStore;
class LocalServer;
class RealtimeServer;
class ServerDatabase;

// The group service of the local server over the groups' records (members
// with roles: 0 member, 1 admin, 2 owner; settings, announcements), with
// invite codes and join requests. Every group command of the real-time
// protocol is taken here; answers go to the sender, broadcasts to every
// member's sockets. The server judges every right: a command the sender
// may not give is refused with an "error" event and changes nothing.
// Mute-all and muted members are enforced on chat messages. The join
// requests and invite codes are kept in the server's database
// (group_hub_state.cpp), the groups by the directory (group_directory.h):
// a hub made on a kept file has them back.
class GroupHub {
public:
    // The group records live in the real-time server's directory, which
    // every view of a group reads.
    using Member = GroupMember;
    using Group = GroupRecord;
    struct JoinRequest {
        QString id;
        QString conversationId;
        qint64 applicantId = 0;
        QString message;
        QString status;  // "pending", "approved", "rejected"
        qint64 createdAt = 0;
    };
    GroupHub(AccountStore& accounts, RealtimeServer& realtime);

    // The demo trio's managed group, made into a new state only.
    void seedDemoGroup(qint64 demo1, qint64 demo2, qint64 demo3);
    // A group made directly (tests, seeds), as create_group makes one: the
    // first id is the owner.
    QString createGroup(const QString& name, const QList<qint64>& memberIds, int maxMembers = 5000);
    const Group* group(const QString& conversationId) const;
    Group* mutableGroup(const QString& conversationId);
    QList<JoinRequest> joinRequests() const { return requests_.values(); }
    // Files a join request as if the user had applied (tests).
    QString addJoinRequest(const QString& conversationId, qint64 applicantId, const QString& message);

    // The enciphered id a QR invite carries, and back; nothing for a code
    // this server never issued.
    QString inviteCodeFor(const QString& conversationId);
    std::optional<QString> groupOfInviteCode(const QString& code) const;
    // Issues this code for the group (tests of codes with awkward characters).
    void setInviteCode(const QString& code, const QString& conversationId) {
        inviteCodes_.insert(code, conversationId);
        saveInviteCode(code, conversationId);
    }
    // {conversationId, groupName, groupAvatarUrl, memberCount, announcement}.
    QVariantMap previewOf(const QString& conversationId) const;
    // An application of a user (REST apply-via-qr): a direct join under
    // join mode 0, else a pending request; the message of a refusal.
    std::optional<QString> applyToJoin(qint64 userId, const QString& conversationId, const QString& message);

    bool handle(qint64 userId, const QVariantMap& command);

private:
    bool dispatch(qint64 userId, const QVariantMap& command);
    // The kept state (group_hub_state.cpp).
    ServerDatabase& db() const;
    void loadState();
    // Writes the group as it is now, or removes it with its requests and
    // codes when it is gone.
    void saveGroup(const QString& conversationId);
    void saveRequest(const JoinRequest& request);
    void saveInviteCode(const QString& code, const QString& conversationId);
    void saveCounters();
    void refuse(qint64 userId, const QString& type, const QString& message);
    void broadcast(const Group& g, const QVariantMap& event);
    void toManagers(const Group& g, const QVariantMap& event);
    QVariantMap memberRecord(const Group& g, const Member& m) const;
    QVariantList memberRecords(const Group& g) const;
    QVariantMap settingsEvent(const Group& g) const;
    QVariantMap requestRecord(const JoinRequest& r) const;
    QString announcementText(const Group& g) const;
    int pendingCount(const QString& conversationId) const;
    // The real-time side's views of the group follow its record.
    void syncMembership(const Group& g);
    GroupDirectory& groups() const;
    // Adds members (over the limit: refused, nothing added) and announces
    // them; the new member's ids.
    bool addMembers(Group& g, const QList<qint64>& ids, qint64 actor, const QString& type);
    void removeMember(Group& g, qint64 userId);
    void dissolve(const QString& conversationId);
    std::optional<QVariantMap> chatRefusal(qint64 sender, const QString& conversationId) const;

    void onCreate(qint64 me, const QVariantMap& c);
    void onSettings(qint64 me, Group& g, const QString& type, const QVariantMap& c);
    void onMemberCommand(qint64 me, Group& g, const QString& type, const QVariantMap& c);
    void onJoinDecision(qint64 me, const QString& type, const QVariantMap& c);

    AccountStore& accounts_;
    RealtimeServer& realtime_;
    QMap<QString, JoinRequest> requests_;
    QHash<QString, QString> inviteCodes_;  // code -> conversation id
    int nextRequest_ = 1;
    int nextAnnouncement_ = 1;
};

// The REST side of invitations under "/api/invite/" (generate a QR code's
// id, look up a group's preview, apply), over the hub.
void registerGroupInviteRoutes(LocalServer& server, GroupHub& hub);

}  // namespace qv::server
