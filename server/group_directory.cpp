/*
 * Holds the group records in memory and mirrors them as one JSON document per group in the
 * database. load() fills the map and restores the id counter, so it belongs before the first
 * create(). Changes made through create(), remove() or a pointer from find() stay in memory until
 * save() is called with that group's id.
 */
#include "group_directory.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "server_database.h"

namespace qv::server {

namespace {

// The keys must match those read by groupFromJson(), or a setting is lost on the next load. The
// owner is not written separately, since it follows from the member roles.
QJsonObject groupJson(const GroupRecord& g) {
    QJsonArray members;
    for (const GroupMember& m : g.members) {
        members.append(QJsonObject{{"userId", m.userId},
                                   {"role", m.role},
                                   {"nickname", m.nickname},
                                   {"remark", m.remark},
                                   {"muted", m.muted},
                                   {"savedToContacts", m.savedToContacts},
                                   {"lastActiveAt", m.lastActiveAt}});
    }
    return {{"id", g.id},
            {"name", g.name},
            {"avatarUrl", g.avatarUrl},
            {"members", members},
            {"muteAll", g.muteAll},
            {"blockLinks", g.blockLinks},
            {"joinMode", g.joinMode},
            {"addFriendMode", g.addFriendMode},
            {"searchable", g.searchable},
            {"historyVisible", g.historyVisible},
            {"maxMembers", g.maxMembers},
            {"announcements", QJsonArray::fromVariantList(g.announcements)}};
}

// A missing key takes the same default as the struct: addFriendMode 1, searchable and
// historyVisible true, maxMembers 5000. Members are keyed by user id again, so a repeated id keeps
// its last entry.
GroupRecord groupFromJson(const QJsonObject& o) {
    GroupRecord g;
    g.id = o.value("id").toString();
    g.name = o.value("name").toString();
    g.avatarUrl = o.value("avatarUrl").toString();
    for (const QJsonValue& v : o.value("members").toArray()) {
        const QJsonObject mo = v.toObject();
        GroupMember m;
        m.userId = mo.value("userId").toInteger();
        m.role = mo.value("role").toInt();
        m.nickname = mo.value("nickname").toString();
        m.remark = mo.value("remark").toString();
        m.muted = mo.value("muted").toBool();
        m.savedToContacts = mo.value("savedToContacts").toBool();
        m.lastActiveAt = mo.value("lastActiveAt").toInteger();
        g.members.insert(m.userId, m);
    }
    g.muteAll = o.value("muteAll").toBool();
    g.blockLinks = o.value("blockLinks").toBool();
    g.joinMode = o.value("joinMode").toInt();
    g.addFriendMode = o.value("addFriendMode").toInt(1);
    g.searchable = o.value("searchable").toBool(true);
    g.historyVisible = o.value("historyVisible").toBool(true);
    g.maxMembers = o.value("maxMembers").toInt(5000);
    g.announcements = o.value("announcements").toArray().toVariantList();
    return g;
}

}  // namespace

// Derived from the roles, so it follows a change of owner by itself. Members are visited in
// ascending id order, and 0 means nobody has role 2.
qint64 GroupRecord::ownerId() const {
    for (const GroupMember& m : members) {
        if (m.role == 2) return m.userId;
    }
    return 0;
}

// The returned reference points into groups_, and adding or removing a group can invalidate it, so
// it should not be kept. The new group is not written until save().
GroupRecord& GroupDirectory::create(const QString& id, const QString& name, const QList<qint64>& memberIds,
                                    int maxMembers) {
    const QString groupId = id.isEmpty() ? QStringLiteral("grp_%1").arg(nextGroup_++) : id;
    // The name, members and limit passed in are ignored for an existing group.
    if (auto it = groups_.find(groupId); it != groups_.end()) {
        return *it;
    }
    GroupRecord g;
    g.id = groupId;
    g.name = name;
    g.maxMembers = maxMembers;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < memberIds.size(); ++i) {
        // Without this skip, a repeated first id would overwrite the owner with a plain member:
        // for {5, 9, 5}, user 5 keeps role 2 and user 9 gets 0.
        if (g.members.contains(memberIds[i])) continue;
        GroupMember m;
        m.userId = memberIds[i];
        m.role = i == 0 ? 2 : 0;
        m.lastActiveAt = now;
        g.members.insert(m.userId, m);
    }
    return *groups_.insert(groupId, g);
}

const GroupRecord* GroupDirectory::find(const QString& id) const {
    const auto it = groups_.constFind(id);
    return it == groups_.cend() ? nullptr : &*it;
}

// The pointer allows editing in place and is valid only until groups_ gains or loses an entry.
GroupRecord* GroupDirectory::find(const QString& id) {
    const auto it = groups_.find(id);
    return it == groups_.end() ? nullptr : &*it;
}

void GroupDirectory::load() {
    if (!db_.isFile()) {
        return;
    }
    Statement groups = db_.prepare("SELECT body FROM hub_groups");
    while (groups.step()) {
        const GroupRecord g = groupFromJson(QJsonDocument::fromJson(groups.columnText(0).toUtf8()).object());
        groups_.insert(g.id, g);
    }
    // Continues the numbering of "grp_<n>" ids across restarts; with nothing stored, the current
    // counter stays.
    nextGroup_ = static_cast<int>(db_.meta("hub_next_group").value_or(nextGroup_));
}

// The map decides what happens: a group still in it is written whole, and one that is gone has its
// row deleted. Removing a group for good therefore takes remove() first and then save() with the
// same id.
void GroupDirectory::save(const QString& id) {
    if (!db_.isFile()) {
        return;
    }
    if (const GroupRecord* g = find(id)) {
        Statement stmt = db_.prepare("INSERT OR REPLACE INTO hub_groups (id, body) VALUES (?1, ?2)");
        stmt.bind(1, id).bind(2, QString::fromUtf8(QJsonDocument(groupJson(*g)).toJson(QJsonDocument::Compact)));
        stmt.run();
    } else {
        Statement stmt = db_.prepare("DELETE FROM hub_groups WHERE id = ?1");
        stmt.bind(1, id);
        stmt.run();
    }
    // Stored with each save, so a number used by create() is recorded along with the group that
    // took it.
    db_.setMeta("hub_next_group", nextGroup_);
}

}  // namespace qv::server
