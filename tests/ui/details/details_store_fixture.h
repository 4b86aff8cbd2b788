/*
 * Gives tests an open database with one seeded conversation. Messages go in through the database's
 * own upsert, while the conversation row and the read-backs use plain SQL, so a check doesn't lean
 * on the store's own readers.
 */
#pragma once

#include "data/db/db_test_support.h"

namespace qv::test {

// A real store of user "me" with one one-to-one conversation "c1" and
// helpers to fill it with messages.
class DetailsStoreTest : public DbTest {
protected:
    void SetUp() override {
        openAs(QStringLiteral("me"));
        raw(QStringLiteral("me"))
            .execute(QStringLiteral(
                "INSERT INTO conversations (id, type, peer_user_id, peer_user_name, unread_count, "
                "last_message_content, last_message_time) VALUES ('c1', 0, 'p1', 'Peer', 3, 'last', 5000)"));
    }
    void store(QVariantList messages) { run(db->messages().upsertMessages(std::move(messages))); }
    // The column name is pasted into the statement, because SQL binds values and not identifiers;
    // the conversation id is bound.
    QVariant column(const QString& name, const QString& conversationId = QStringLiteral("c1")) {
        return raw(QStringLiteral("me"))
            .scalar(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM conversations WHERE id = ?"),
                    {conversationId});
    }
    qint64 messageCount(const QString& conversationId = QStringLiteral("c1")) {
        return raw(QStringLiteral("me"))
            .scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = ?"), {conversationId})
            .toLongLong();
    }
};

}  // namespace qv::test
