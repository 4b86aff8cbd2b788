// The real-time server's state in the server's SQLite file: conversations
// (members, group names, last change), messages with their ids and seqs,
// read points and each member's own settings. The in-memory tables stay the
// ones every answer reads; each change is written through at once, and a
// server started on a kept file reads them back before it listens, so ids
// and seqs go on where they stopped. Without a file (the database in
// memory) the writes land in memory too and nothing is read back.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "group_directory.h"
#include "realtime_server.h"
#include "server_database.h"
#include "server_values.h"

namespace qv::server {

namespace {

QString jsonText(const QJsonDocument& doc) { return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)); }

QJsonDocument parsedJson(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()); }

}  // namespace

void RealtimeServer::loadState() {
    if (stateLoaded_ || !db_.isFile()) {
        return;
    }
    stateLoaded_ = true;
    groups_->load();
    QList<QString> unrecordedGroups;
    Statement conversations =
        db_.prepare("SELECT id, members, fixed_members, group_name, updated_at FROM rt_conversations");
    while (conversations.step()) {
        const QString id = conversations.columnText(0);
        QList<qint64>& members = members_[id];
        for (const QJsonValue& v : parsedJson(conversations.columnText(1)).array()) {
            members.append(v.toInteger());
        }
        if (conversations.columnInt(2) != 0) {
            fixedMembers_.insert(id);
        }
        if (!conversations.columnIsNull(3) && !groups_->contains(id) && !members.isEmpty()) {
            // A group an earlier version kept on this side only (the demo
            // group was): it gets its record, the first member its owner.
            groups_->create(id, conversations.columnText(3), members);
            unrecordedGroups.append(id);
        }
        if (const qint64 at = conversations.columnInt(4); at > 0) {
            updatedAt_.insert(id, at);
        }
    }
    for (const QString& id : unrecordedGroups) {
        groups_->save(id);
    }
    // Who receives a group's messages is its record's members.
    for (const GroupRecord& g : groups_->all()) {
        members_[g.id] = g.members.keys();
        fixedMembers_.insert(g.id);
    }
    Statement messages =
        db_.prepare("SELECT conversation_id, seq, body FROM rt_messages ORDER BY conversation_id, seq");
    while (messages.step()) {
        const QString conv = messages.columnText(0);
        messages_[conv].append(parsedJson(messages.columnText(2)).object().toVariantMap());
        seqs_[conv] = std::max(seqs_.value(conv), messages.columnInt(1));
    }
    // Ids are "srv-<n>"; the next one follows the highest ever handed out.
    Statement lastId = db_.prepare("SELECT MAX(CAST(SUBSTR(id, 5) AS INTEGER)) FROM rt_messages WHERE id LIKE 'srv-%'");
    if (lastId.step() && !lastId.columnIsNull(0)) {
        nextMessageId_ = std::max(nextMessageId_, lastId.columnInt(0) + 1);
    }
    Statement points = db_.prepare("SELECT user_id, conversation_id, seq FROM rt_read_points");
    while (points.step()) {
        readPoints_[points.columnInt(0)][points.columnText(1)] = points.columnInt(2);
    }
    Statement settings = db_.prepare(
        "SELECT user_id, conversation_id, pinned, muted, remark_set, remark, hidden_before_seq, deleted FROM "
        "rt_settings");
    while (settings.step()) {
        ConversationSettings& s = settings_[settings.columnInt(0)][settings.columnText(1)];
        s.pinned = settings.columnInt(2) != 0;
        s.muted = settings.columnInt(3) != 0;
        if (settings.columnInt(4) != 0) {
            // A remark set to nothing is a null value, not an absent one.
            s.peerRemark = settings.columnIsNull(5) ? QVariant::fromValue(nullptr) : QVariant(settings.columnText(5));
        }
        s.hiddenBeforeSeq = settings.columnInt(6);
        s.deleted = settings.columnInt(7) != 0;
    }
}

bool RealtimeServer::persistent() const { return stateLoaded_ && db_.isFile(); }

void RealtimeServer::inStateTransaction(const std::function<void()>& fn) {
    if (persistent()) {
        db_.transaction(fn);
    } else {
        fn();
    }
}

void RealtimeServer::saveConversation(const QString& conversationId) {
    if (!persistent()) {
        return;
    }
    QJsonArray members;
    for (qint64 id : members_.value(conversationId)) {
        members.append(id);
    }
    Statement stmt = db_.prepare(
        "INSERT INTO rt_conversations (id, members, fixed_members, group_name, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(id) DO UPDATE SET members = excluded.members,"
        " fixed_members = excluded.fixed_members, group_name = excluded.group_name,"
        " updated_at = excluded.updated_at");
    const GroupRecord* group = groups_->find(conversationId);
    stmt.bind(1, conversationId)
        .bind(2, jsonText(QJsonDocument(members)))
        .bind(3, fixedMembers_.contains(conversationId))
        .bind(4, group ? QVariant(group->name) : QVariant())
        .bind(5, updatedAt_.value(conversationId, 0));
    stmt.run();
}

void RealtimeServer::saveMessage(const QVariantMap& message) {
    if (!persistent()) {
        return;
    }
    Statement stmt = db_.prepare(
        "INSERT INTO rt_messages (id, conversation_id, seq, body) VALUES (?1, ?2, ?3, ?4)"
        " ON CONFLICT(id) DO UPDATE SET body = excluded.body");
    stmt.bind(1, message.value("id"))
        .bind(2, message.value("conversationId"))
        .bind(3, intOf(message.value("seqId")))
        .bind(4, jsonText(QJsonDocument(QJsonObject::fromVariantMap(message))));
    stmt.run();
}

void RealtimeServer::saveReadPoint(qint64 userId, const QString& conversationId) {
    if (!persistent()) {
        return;
    }
    Statement stmt = db_.prepare(
        "INSERT INTO rt_read_points (user_id, conversation_id, seq) VALUES (?1, ?2, ?3)"
        " ON CONFLICT(user_id, conversation_id) DO UPDATE SET seq = excluded.seq");
    stmt.bind(1, userId).bind(2, conversationId).bind(3, readPoint(userId, conversationId));
    stmt.run();
}

void RealtimeServer::saveSettings(qint64 userId, const QString& conversationId) {
    if (!persistent()) {
        return;
    }
    const ConversationSettings s = settingsOf(userId, conversationId);
    Statement stmt = db_.prepare(
        "INSERT OR REPLACE INTO rt_settings (user_id, conversation_id, pinned, muted, remark_set, remark,"
        " hidden_before_seq, deleted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    stmt.bind(1, userId)
        .bind(2, conversationId)
        .bind(3, s.pinned)
        .bind(4, s.muted)
        .bind(5, s.peerRemark.isValid())
        .bind(6, s.peerRemark.isNull() ? QVariant() : QVariant(s.peerRemark.toString()))
        .bind(7, s.hiddenBeforeSeq)
        .bind(8, s.deleted);
    stmt.run();
}

QVariantMap RealtimeServer::storeNewMessage(const QString& conversationId, qint64 senderId, QVariantMap fields) {
    const qint64 seq = ++seqs_[conversationId];
    fields.insert("id", QStringLiteral("srv-%1").arg(nextMessageId_++));
    fields.insert("conversationId", conversationId);
    fields.insert("senderId", QString::number(senderId));
    fields.insert("seqId", seq);
    if (!fields.contains("contentType")) {
        fields.insert("contentType", 0);
    }
    if (!fields.contains("createdAt")) {
        fields.insert("createdAt", nowMs());
    }
    messages_[conversationId].append(fields);
    QList<qint64>& members = members_[conversationId];
    if (!members.contains(senderId) && !isGroup(conversationId)) {
        members.append(senderId);
    }
    saveMessage(fields);
    return fields;
}

}  // namespace qv::server
