// The group service's own state in the server's SQLite file: each join
// request as one JSON row, the invite codes, and the counters of new ids
// (the groups themselves are the directory's, group_directory.cpp). Each
// change is written at once, and a hub made on a kept file reads them back.
// A database in memory is not written.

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

QJsonObject parsed(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

}  // namespace

ServerDatabase& GroupHub::db() const { return accounts_.database(); }

void GroupHub::loadState() {
    if (!db().isFile()) {
        return;
    }
    Statement requests = db().prepare("SELECT body FROM hub_join_requests");
    while (requests.step()) {
        const QJsonObject o = parsed(requests.columnText(0));
        JoinRequest r{o.value("id").toString(),           o.value("conversationId").toString(),
                      o.value("applicantId").toInteger(), o.value("message").toString(),
                      o.value("status").toString(),       o.value("createdAt").toInteger()};
        requests_.insert(r.id, r);
    }
    Statement codes = db().prepare("SELECT code, conversation_id FROM hub_invite_codes");
    while (codes.step()) {
        inviteCodes_.insert(codes.columnText(0), codes.columnText(1));
    }
    nextRequest_ = static_cast<int>(db().meta("hub_next_request").value_or(nextRequest_));
    nextAnnouncement_ = static_cast<int>(db().meta("hub_next_announcement").value_or(nextAnnouncement_));
}

void GroupHub::saveGroup(const QString& conversationId) {
    if (!db().isFile()) {
        return;
    }
    db().transaction([&] {
        groups().save(conversationId);
        if (!group(conversationId)) {
            // A dissolved group takes its requests and invite codes along.
            for (const char* sql : {"DELETE FROM hub_join_requests WHERE conversation_id = ?1",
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
