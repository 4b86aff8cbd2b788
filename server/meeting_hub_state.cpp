// The meetings' state in the server's SQLite file: each meeting as one JSON
// row in creation order, and the counters of meeting ids, numbers and rooms,
// so that a restart on the same state neither forgets the history nor hands
// out a number again (whose old invitation cards would then show the new
// meeting). A database in memory is not written.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "local_server.h"
#include "meeting_hub.h"
#include "server_database.h"

namespace qv::server {

void MeetingHub::loadState() {
    ServerDatabase& db = server_.database();
    if (!db.isFile()) {
        return;
    }
    Statement rows = db.prepare("SELECT body FROM meetings ORDER BY seq");
    while (rows.step()) {
        const QJsonObject o = QJsonDocument::fromJson(rows.columnText(0).toUtf8()).object();
        Meeting m;
        m.id = o.value("id").toString();
        m.code = o.value("code").toString();
        m.title = o.value("title").toString();
        m.type = o.value("type").toInt();
        m.creatorId = o.value("creatorId").toInteger();
        m.password = o.value("password").toString();
        m.locked = o.value("locked").toBool();
        m.status = o.value("status").toInt();
        m.createdAt = o.value("createdAt").toInteger();
        m.roomId = static_cast<quint32>(o.value("roomId").toInteger());
        for (const QJsonValue& v : o.value("everJoined").toArray()) {
            m.everJoined.insert(v.toInteger());
        }
        for (const QJsonValue& v : o.value("sharedTo").toArray()) {
            m.sharedTo.insert(v.toString());
        }
        if (m.id.isEmpty() || meetings_.contains(m.id)) {
            continue;
        }
        meetings_.insert(m.id, m);
        order_.append(m.id);
    }
    nextId_ = static_cast<int>(db.meta("meeting_next_id").value_or(nextId_));
    nextRoom_ = static_cast<quint32>(db.meta("meeting_next_room").value_or(nextRoom_));
}

void MeetingHub::saveMeeting(const Meeting& m) {
    ServerDatabase& db = server_.database();
    if (!db.isFile()) {
        return;
    }
    QJsonArray joined;
    for (const qint64 id : m.everJoined) {
        joined.append(id);
    }
    QJsonArray shared;
    for (const QString& conv : m.sharedTo) {
        shared.append(conv);
    }
    // The password is the server's to compare, kept as the meeting's own
    // field; it is never logged.
    const QJsonObject body{{"id", m.id},
                           {"code", m.code},
                           {"title", m.title},
                           {"type", m.type},
                           {"creatorId", m.creatorId},
                           {"password", m.password},
                           {"locked", m.locked},
                           {"status", m.status},
                           {"createdAt", m.createdAt},
                           {"roomId", qint64(m.roomId)},
                           {"everJoined", joined},
                           {"sharedTo", shared}};
    db.transaction([&] {
        Statement stmt = db.prepare(
            "INSERT INTO meetings (id, seq, body) VALUES (?1, ?2, ?3)"
            " ON CONFLICT(id) DO UPDATE SET body = excluded.body");
        stmt.bind(1, m.id)
            .bind(2, qint64(order_.indexOf(m.id)))
            .bind(3, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        stmt.run();
        db.setMeta("meeting_next_id", nextId_);
        db.setMeta("meeting_next_room", nextRoom_);
    });
}

}  // namespace qv::server
