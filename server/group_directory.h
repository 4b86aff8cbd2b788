#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

namespace qv::server {

class ServerDatabase;

struct GroupMember {
    qint64 userId = 0;
    int role = 0;  // 0 member, 1 admin, 2 owner
    QString nickname;
    QString remark;
    bool muted = false;
    bool savedToContacts = false;
    qint64 lastActiveAt = 0;
};

struct GroupRecord {
    QString id;
    QString name;
    QString avatarUrl;
    QMap<qint64, GroupMember> members;  // ordered by user id
    bool muteAll = false;
    bool blockLinks = false;
    int joinMode = 0;
    int addFriendMode = 1;
    bool searchable = true;
    bool historyVisible = true;
    int maxMembers = 5000;
    QVariantList announcements;
    qint64 ownerId() const;
};

// The one record of each group of the local server: its name, members with
// their roles, owner and settings. The real-time side's views of a group
// (its list row, who receives its messages) and the group service both read
// these records, and a group is made only by create(), so no group exists
// in one and not the other. Kept in the server's database when it is a
// file (the "hub_groups" rows); a database in memory is not written.
class GroupDirectory {
public:
    explicit GroupDirectory(ServerDatabase& db) : db_(db) {}

    // A new group: the first id is its owner, the others plain members. An
    // empty id takes the next "grp_<n>"; a taken id is not made again and
    // answers the group as it is.
    GroupRecord& create(const QString& id, const QString& name, const QList<qint64>& memberIds, int maxMembers = 5000);
    const GroupRecord* find(const QString& id) const;
    GroupRecord* find(const QString& id);
    bool contains(const QString& id) const { return groups_.contains(id); }
    const QHash<QString, GroupRecord>& all() const { return groups_; }
    void remove(const QString& id) { groups_.remove(id); }

    // Reads the kept records; writes one as it is now (or its removal).
    void load();
    void save(const QString& id);

private:
    ServerDatabase& db_;
    QHash<QString, GroupRecord> groups_;
    int nextGroup_ = 1;
};

}  // namespace qv::server
