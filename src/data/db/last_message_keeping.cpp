#include "data/db/last_message_keeping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVariant>
#include <vector>
#include <array>

#include "core/base/message_content_type.h"
#include "data/db/sqlite_connection.h"

namespace qv::db {

namespace {

// The row's shown message, in the order the statements below assign them.
const char* const kShown =
    "(last_message_id, last_message_time, last_message_content, last_message_content_type, "
    "last_message_sender_id, last_message_sender_name)";

// Rowid of the newest message of the conversation that is not deleted.
QString newestRowid(const QString& conversation) {
    return QStringLiteral(
               "(SELECT rowid FROM messages WHERE conversation_id = %1 AND is_deleted = 0 "
               "ORDER BY seq_id DESC LIMIT 1)")
        .arg(conversation);
}

// A group sender's name: friend name, else group nickname, else member name.
QString senderName(const QString& conversation, const QString& sender) {
    return QStringLiteral(
               "COALESCE((SELECT display_name FROM friends WHERE user_id = %2), "
               "(SELECT my_nickname FROM group_members WHERE conv_id = %1 AND user_id = %2), "
               "(SELECT display_name FROM group_members WHERE conv_id = %1 AND user_id = %2), '')")
        .arg(conversation, sender);
}

// The shown values of message m for the updated conversations row.
QString shownValuesOf(const QString& time) {
    return QStringLiteral(
               "SELECT m.id, %1, "
               "CASE WHEN m.is_recalled = 1 THEN '[消息已撤回]' ELSE m.content END, "
               "CASE WHEN m.is_recalled = 1 THEN %3 ELSE m.content_type END, m.sender_id, "
               "CASE WHEN conversations.type = 1 THEN %2 END")
        .arg(time, senderName(QStringLiteral("conversations.id"), QStringLiteral("m.sender_id")),
             QString::number(MessageContentType::text));
}

QString newestTime() {
    return QStringLiteral("COALESCE((SELECT created_at FROM messages WHERE rowid = %1), 0)")
        .arg(newestRowid(QStringLiteral("conversations.id")));
}

// The rule for the rows matching filter: the newest message when it is at
// least as new as the row's own time (nothing shown when there is none),
// else the row's own values, no longer naming a message.
QStringList takeNewestWhenAsNew(const QString& filter) {
    const QString newest = newestRowid(QStringLiteral("conversations.id"));
    return {
        QStringLiteral("UPDATE conversations SET %1 = (%2 FROM (SELECT 1) LEFT JOIN messages m ON m.rowid = %3) "
                       "WHERE %4 AND %5 >= COALESCE(last_message_time, 0)")
            .arg(QLatin1String(kShown), shownValuesOf(QStringLiteral("COALESCE(m.created_at, 0)")), newest, filter,
                 newestTime()),
        QStringLiteral("UPDATE conversations SET last_message_id = NULL, last_message_sender_id = NULL, "
                       "last_message_sender_name = NULL WHERE %1 AND %2 < COALESCE(last_message_time, 0) AND "
                       "(last_message_id IS NOT NULL OR last_message_sender_id IS NOT NULL OR "
                       "last_message_sender_name IS NOT NULL)")
            .arg(filter, newestTime()),
    };
}

// For the rows matching filter whose shown message went away or changed:
// the newest remaining message with its own time, or, when none is left,
// an empty preview at the row's time.
QStringList followShownMessage(const QString& filter) {
    const QString newest = newestRowid(QStringLiteral("conversations.id"));
    return {
        QStringLiteral("UPDATE conversations SET %1 = (%2 FROM messages m WHERE m.rowid = %3) "
                       "WHERE %4 AND %3 IS NOT NULL")
            .arg(QLatin1String(kShown), shownValuesOf(QStringLiteral("m.created_at")), newest, filter),
        QStringLiteral("UPDATE conversations SET last_message_id = NULL, last_message_content = '', "
                       "last_message_content_type = %3, last_message_sender_id = NULL, "
                       "last_message_sender_name = NULL WHERE %1 AND %2 IS NULL")
            .arg(filter, newest, QString::number(MessageContentType::text)),
    };
}

// The sender names of the group rows that show a message of user.
QString refreshSenderName(const QString& filter, const QString& user) {
    return QStringLiteral(
               "UPDATE conversations SET last_message_sender_name = %1 WHERE %2 AND type = 1 AND "
               "last_message_sender_id = %3 AND last_message_id IS NOT NULL")
        .arg(senderName(QStringLiteral("conversations.id"), QStringLiteral("conversations.last_message_sender_id")),
             filter, user);
}

struct Trigger {
    const char* name;
    const char* event;  // "AFTER ... ON table"
    QString when;       // empty: always
    QStringList body;
};

// Names of message triggers that files of earlier clients may still have;
// dropped at open. The last two kept the row after every written message,
// one or two updates of conversations per row of a history page: the
// writes of messages now keep it themselves, once per conversation (see
// LastMessageBatch).
const std::array<const char*, 4> kRetiredTriggers = {"keep_last_message_insert", "keep_last_message_update",
                                                     "keep_last_message_added", "keep_last_message_changed"};

const std::vector<Trigger>& triggers() {
    static const std::vector<Trigger> list = [] {
        const QString shownOld = QStringLiteral("id = OLD.conversation_id AND last_message_id = OLD.id");
        std::vector<Trigger> t;
        // Deletes stay with a trigger: the clean-up of old messages and the
        // clearing of a history remove rows by condition, and only the
        // removal of a shown message (one per conversation) does anything.
        t.push_back({"keep_last_message_delete", "AFTER DELETE ON messages",
                     QStringLiteral("OLD.id = (SELECT last_message_id FROM conversations WHERE id = "
                                    "OLD.conversation_id)"),
                     followShownMessage(shownOld)});
        // A writer of the row's own values (the server's list, an event):
        // the stored messages still win when they are at least as new. The
        // message writes change last_message_id whenever they move the row
        // to another message, and need no second pass.
        // The time the writer gave is kept apart: the merge of the server's
        // list compares it with the server's (what the user has read here).
        const QString written = QStringLiteral(
            "UPDATE conversations SET last_message_written_time = NEW.last_message_time WHERE id = NEW.id");
        t.push_back({"keep_last_conversation_insert", "AFTER INSERT ON conversations", QString(),
                     QStringList{written} + takeNewestWhenAsNew(QStringLiteral("id = NEW.id"))});
        t.push_back({"keep_last_conversation_update",
                     "AFTER UPDATE OF last_message_time, last_message_content, last_message_content_type, type "
                     "ON conversations",
                     QStringLiteral("NEW.last_message_id IS OLD.last_message_id"),
                     QStringList{written} + takeNewestWhenAsNew(QStringLiteral("id = NEW.id"))});
        // Sender names.
        t.push_back({"keep_last_friend_insert",
                     "AFTER INSERT ON friends",
                     QString(),
                     {refreshSenderName(QStringLiteral("1"), QStringLiteral("NEW.user_id"))}});
        t.push_back({"keep_last_friend_update",
                     "AFTER UPDATE OF user_id, display_name ON friends",
                     QString(),
                     {refreshSenderName(QStringLiteral("1"), QStringLiteral("OLD.user_id")),
                      refreshSenderName(QStringLiteral("1"), QStringLiteral("NEW.user_id"))}});
        t.push_back({"keep_last_friend_delete",
                     "AFTER DELETE ON friends",
                     QString(),
                     {refreshSenderName(QStringLiteral("1"), QStringLiteral("OLD.user_id"))}});
        t.push_back({"keep_last_member_insert",
                     "AFTER INSERT ON group_members",
                     QString(),
                     {refreshSenderName(QStringLiteral("id = NEW.conv_id"), QStringLiteral("NEW.user_id"))}});
        t.push_back({"keep_last_member_update",
                     "AFTER UPDATE OF conv_id, user_id, display_name, my_nickname ON group_members",
                     QString(),
                     {refreshSenderName(QStringLiteral("id = OLD.conv_id"), QStringLiteral("OLD.user_id")),
                      refreshSenderName(QStringLiteral("id = NEW.conv_id"), QStringLiteral("NEW.user_id"))}});
        t.push_back({"keep_last_member_delete",
                     "AFTER DELETE ON group_members",
                     QString(),
                     {refreshSenderName(QStringLiteral("id = OLD.conv_id"), QStringLiteral("OLD.user_id"))}});
        return t;
    }();
    return list;
}

QString createTrigger(const Trigger& t) {
    QString sql = QStringLiteral("CREATE TRIGGER %1 %2").arg(QLatin1String(t.name), QLatin1String(t.event));
    if (!t.when.isEmpty()) sql += QStringLiteral(" WHEN ") + t.when;
    sql += QStringLiteral(" BEGIN ");
    for (const QString& statement : t.body) sql += statement + QStringLiteral("; ");
    sql += QStringLiteral("END");
    return sql;
}

const std::array<const char*, 4> kColumnDefinitions = {
    "last_message_id TEXT",
    "last_message_sender_id TEXT",
    "last_message_sender_name TEXT",
    "last_message_written_time INTEGER",
};

// The rows of groups by the sender they show, for the name triggers.
const char* const kSenderIndex =
    "CREATE INDEX IF NOT EXISTS idx_conv_last_sender ON conversations(last_message_sender_id) "
    "WHERE type = 1";

bool installed(SqliteConnection& c) {
    QVariantList names;
    QStringList marks;
    for (const Trigger& t : triggers()) {
        names.append(QString::fromLatin1(t.name));
        marks.append(QStringLiteral("?"));
    }
    const QVariant n = c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                               "name IN (%1)")
                                    .arg(marks.join(QLatin1Char(','))),
                                names);
    if (n.toInt() != static_cast<int>(triggers().size())) return false;
    QVariantList retired;
    QStringList retiredMarks;
    for (const char* name : kRetiredTriggers) {
        retired.append(QString::fromLatin1(name));
        retiredMarks.append(QStringLiteral("?"));
    }
    return c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%1)")
                        .arg(retiredMarks.join(QLatin1Char(','))),
                    retired)
               .toInt() == 0;
}

}  // namespace

const QStringList& lastMessageKeptColumns() {
    static const QStringList columns = {QStringLiteral("last_message_id"), QStringLiteral("last_message_sender_id"),
                                        QStringLiteral("last_message_sender_name"),
                                        QStringLiteral("last_message_written_time")};
    return columns;
}

void ensureLastMessageKeeping(SqliteConnection& c, DeferredLogs& logs) {
    if (installed(c)) return;
    SqliteTransaction tx(c, SqliteTransaction::Mode::exclusive);
    QSet<QString> present;
    for (const QVariant& r : c.query(QStringLiteral("SELECT name FROM pragma_table_info('conversations')"))) {
        present.insert(r.toMap().value(QStringLiteral("name")).toString());
    }
    for (const char* definition : kColumnDefinitions) {
        const QString d = QString::fromLatin1(definition);
        if (!present.contains(d.section(QLatin1Char(' '), 0, 0))) {
            c.execute(QStringLiteral("ALTER TABLE conversations ADD COLUMN ") + d);
        }
    }
    c.execute(QString::fromLatin1(kSenderIndex));
    for (const Trigger& t : triggers()) {
        c.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(t.name));
    }
    for (const char* retired : kRetiredTriggers) {
        c.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(retired));
    }
    // Rows written before: a row whose time comes from a message deleted
    // since shows what remains; then every row is set from its messages.
    const QString stale = QStringLiteral(
        "(SELECT is_deleted = 1 AND created_at >= COALESCE(conversations.last_message_time, 0) FROM messages "
        "WHERE conversation_id = conversations.id ORDER BY seq_id DESC LIMIT 1)");
    c.execute(QStringLiteral("UPDATE conversations SET last_message_written_time = last_message_time"));
    int repaired = 0;
    for (const QString& statement : followShownMessage(stale) + takeNewestWhenAsNew(QStringLiteral("1"))) {
        repaired += c.execute(statement);
    }
    for (const Trigger& t : triggers()) c.execute(createTrigger(t));
    tx.commit();
    logs.push_back(
        {LogLevel::info, QStringLiteral("last message columns installed"), {{QStringLiteral("rowsSet"), repaired}}});
}

int keepLastMessagesOfAll(SqliteConnection& c) {
    int changed = 0;
    for (const QString& statement : takeNewestWhenAsNew(QStringLiteral("1"))) changed += c.execute(statement);
    return changed;
}

LastMessageBatch::LastMessageBatch(SqliteConnection& connection) : connection_(connection) {}

void LastMessageBatch::wrote(const QString& conversationId, const QString& messageId, Write write) {
    QStringList& changed = written_[conversationId];
    if (write == Write::changed) changed.append(messageId);
}

void LastMessageBatch::finish() {
    // Once per conversation: a row showing one of the written messages
    // follows it, then the newest message is taken when it is at least as
    // new as the row.
    static const QStringList follow =
        followShownMessage(QStringLiteral("id = ?1 AND last_message_id IN (SELECT value FROM json_each(?2))"));
    static const QStringList takeNewest = takeNewestWhenAsNew(QStringLiteral("id = ?1"));
    for (auto it = written_.cbegin(); it != written_.cend(); ++it) {
        // Kept prepared: an update of conversations compiles its triggers.
        if (!it.value().isEmpty()) {
            const QString ids =
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(it.value())).toJson(QJsonDocument::Compact));
            for (const QString& rule : follow) connection_.executeCached(rule, {it.key(), ids});
        }
        for (const QString& rule : takeNewest) connection_.executeCached(rule, {it.key()});
    }
    written_.clear();
}

}  // namespace qv::db
