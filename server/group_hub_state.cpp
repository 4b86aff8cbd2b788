// The groups' state in the server's SQLite file: each group (members,
// roles, settings, announcements) and each join request as one JSON row,
// the invite codes, and the counters of new ids. The hub's tables stay the
// ones every command reads; each change is written at once, and a hub made
// on a kept file reads them back. A database in memory is not written.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "account_store.h"
#include "group_hub.h"
#include "server_database.h"
#include "server_values.h"

namespace qv::server {

namespace {

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject parsed(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject groupJson(const GroupHub::Group& g) {
    QJsonArray members;
    for (const GroupHub::Member& m : g.members) {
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

GroupHub::Group groupFromJson(const QJsonObject& o) {
    GroupHub::Group g;
    g.id = o.value("id").toString();
    g.name = o.value("name").toString();
    g.avatarUrl = o.value("avatarUrl").toString();
    for (const QJsonValue& v : o.value("members").toArray()) {
        const QJsonObject mo = v.toObject();
        GroupHub::Member m;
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

ServerDatabase& GroupHub::db() const {
    return accounts_.database();
}

void GroupHub::loadState() {
    if (!db().isFile()) {
        return;
    }
    Statement groups = db().prepare("SELECT body FROM hub_groups");
    while (groups.step()) {
        const Group g = groupFromJson(parsed(groups.columnText(0)));
        groups_.insert(g.id, g);
    }
    Statement requests = db().prepare("SELECT body FROM hub_join_requests");
    while (requests.step()) {
        const QJsonObject o = parsed(requests.columnText(0));
        JoinRequest r{o.value("id").toString(),         o.value("conversationId").toString(),
                      o.value("applicantId").toInteger(), o.value("message").toString(),
                      o.value("status").toString(),     o.value("createdAt").toInteger()};
        requests_.insert(r.id, r);
    }
    Statement codes = db().prepare("SELECT code, conversation_id FROM hub_invite_codes");
    while (codes.step()) {
        inviteCodes_.insert(codes.columnText(0), codes.columnText(1));
    }
    nextGroup_ = static_cast<int>(db().meta("hub_next_group").value_or(nextGroup_));
    nextRequest_ = static_cast<int>(db().meta("hub_next_request").value_or(nextRequest_));
    nextAnnouncement_ = static_cast<int>(db().meta("hub_next_announcement").value_or(nextAnnouncement_));
}

void GroupHub::saveGroup(const QString& conversationId) {
    if (!db().isFile()) {
        return;
    }
    db().transaction([&] {
        if (const Group* g = group(conversationId)) {
            Statement stmt = db().prepare("INSERT OR REPLACE INTO hub_groups (id, body) VALUES (?1, ?2)");
            stmt.bind(1, conversationId).bind(2, compact(groupJson(*g)));
            stmt.run();
        } else {
            // A dissolved group takes its requests and invite codes along.
            for (const char* sql : {"DELETE FROM hub_groups WHERE id = ?1",
                                    "DELETE FROM hub_join_requests WHERE conversation_id = ?1",
                                    "DELETE FROM hub_invite_codes WHERE conversation_id = ?1"}) {
                Statement stmt = db().prepare(sql);
                stmt.bind(1, conversationId);
                stmt.run();
            }
        }
        saveCounters();
    });
}

void GroupHub::saveRequest(const JoinRequest& r) {
    if (!db().isFile()) {
        return;
    }
    Statement stmt =
        db().prepare("INSERT OR REPLACE INTO hub_join_requests (id, conversation_id, body) VALUES (?1, ?2, ?3)");
    stmt.bind(1, r.id)
        .bind(2, r.conversationId)
        .bind(3, compact({{"id", r.id},
                          {"conversationId", r.conversationId},
                          {"applicantId", r.applicantId},
                          {"message", r.message},
                          {"status", r.status},
                          {"createdAt", r.createdAt}}));
    stmt.run();
    saveCounters();
}

void GroupHub::saveInviteCode(const QString& code, const QString& conversationId) {
    if (!db().isFile()) {
        return;
    }
    Statement stmt = db().prepare("INSERT OR REPLACE INTO hub_invite_codes (code, conversation_id) VALUES (?1, ?2)");
    stmt.bind(1, code).bind(2, conversationId);
    stmt.run();
}

void GroupHub::saveCounters() {
    db().setMeta("hub_next_group", nextGroup_);
    db().setMeta("hub_next_request", nextRequest_);
    db().setMeta("hub_next_announcement", nextAnnouncement_);
}

void GroupHub::seedDemoGroup(qint64 demo1, qint64 demo2, qint64 demo3) {
    if (db().isFile() && !db().firstTime("seeded_demo_group")) {
        return;
    }
    createGroup(QStringLiteral("演示管理群"), {demo1, demo2, demo3});
}

}  // namespace qv::server
