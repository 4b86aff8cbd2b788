/*
 * Tests the store of messages still waiting to be sent, and the journal file that refills it after
 * an unfinished run. Rows are written through the DAO and read back in the order the DAO returns
 * them, with a manual clock where times matter. The journal test closes the store, writes journal
 * lines by hand and opens it again, because the replay happens on opening. Other tests switch
 * accounts to show that each has its own rows.
 */
#include "core/base/clock.h"
#include "data/db/db_test_support.h"
#include "data/db/outbox_journal.h"

namespace qv {
namespace {

using test::DbTest;

class OutboxDaoTest : public DbTest {
protected:
    void SetUp() override { openAs(); }
    // Asks the store for its DAO on each call, so the tests can go on using it after openAs() has
    // switched accounts.
    OutboxDao& dao() { return db->outbox(); }
};

TEST_F(OutboxDaoTest, SavesReadsUpdatesAndDeletesRows) {
    // Rows saved without a sent time take it from the clock, so the test fixes the clock at 1000
    // and moves it by hand.
    ManualClock clock(1'000);
    ScopedClock scoped(&clock);
    run(dao().savePendingMessage("p1", "c", "hello", 0, "{\"type\":\"chat_message\"}"));
    run(dao().incrementPendingRetry("p1"));
    clock.advance(500);
    // Saving p1 again replaces the row: the retry counted above returns to 0, and the sent time
    // becomes 1500 because none is given.
    run(dao().savePendingMessage("p1", "c", "hello", 0, "{}",
                                 {.sendStatus = 0, .senderId = "me", .replyToJson = "{}", .sentAt = std::nullopt}));
    run(dao().savePendingMessage("p0", "d", "x", 1, "{}"));
    clock.advance(500);
    run(dao().savePendingMessage("p2", "c", "later", 0, "{}"));

    const QVariantList all = run(dao().getPendingMessages());
    QStringList order;
    for (const QVariant& r : all) order << r.toMap().value("client_message_id").toString();
    // The oldest sent time comes first. p1 and p0 both hold 1500, and p1 still leads, so the tie
    // is not settled by id.
    EXPECT_EQ(order, (QStringList{"p1", "p0", "p2"}));
    const QVariantMap p1 = all.first().toMap();
    EXPECT_EQ(p1.value("retry_count").toInt(), 0);
    EXPECT_EQ(p1.value("sent_at").toLongLong(), 1500);
    EXPECT_EQ(p1.value("sender_id").toString(), QStringLiteral("me"));
    EXPECT_EQ(run(dao().getPendingMessages(QString("c"))).size(), 2);

    run(dao().updatePendingSendStatus("p2", 1));
    run(dao().incrementPendingRetry("p2"));
    run(dao().incrementPendingRetry("p2"));
    // p2 was saved at 2000, after p1, so it is the last row of conversation c.
    const QVariantMap p2 = run(dao().getPendingMessages(QString("c"))).last().toMap();
    EXPECT_EQ(p2.value("send_status").toInt(), 1);
    EXPECT_EQ(p2.value("retry_count").toInt(), 2);
    run(dao().deletePendingMessage("p2"));
    EXPECT_EQ(run(dao().getPendingMessages()).size(), 2);
}

// The batch forms touch exactly the rows they name, in one go, and an empty
// batch is no statement at all; each user's outbox is their own file's.
TEST_F(OutboxDaoTest, BatchesChangeOnlyTheNamedRowsOfTheCurrentUser) {
    for (const char* id : {"a", "b", "c", "d"}) {
        run(dao().savePendingMessage(id, "conv", id, 0, "{}"));
    }
    // Maps each pending id to its send status for the account open at the time of the call.
    auto statusById = [&] {
        QMap<QString, int> out;
        for (const QVariant& r : run(dao().getPendingMessages())) {
            out.insert(r.toMap().value("client_message_id").toString(), r.toMap().value("send_status").toInt());
        }
        return out;
    };

    // An id with no row is passed over: it neither fails the batch nor creates a row.
    run(dao().updatePendingSendStatuses({"a", "c", "unknown"}, 1));
    run(dao().updatePendingSendStatuses({}, 1));
    EXPECT_EQ(statusById(), (QMap<QString, int>{{"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}}));

    run(dao().deletePendingMessages({"b", "c"}));
    run(dao().deletePendingMessages({}));
    EXPECT_EQ(statusById(), (QMap<QString, int>{{"a", 1}, {"d", 0}}));

    openAs("u2");
    // The second account starts with an empty outbox, although the first still has a and d
    // waiting.
    EXPECT_EQ(statusById(), (QMap<QString, int>{}));
    run(dao().savePendingMessage("e", "conv", "e", 0, "{}"));
    openAs("u1");
    // The default account is u1, so its two rows are back and the message e saved by u2 is not
    // among them.
    EXPECT_EQ(statusById(), (QMap<QString, int>{{"a", 1}, {"d", 0}}));
    EXPECT_EQ(QDir(supportDir()).entryList({QStringLiteral("*-outbox*")}, QDir::Files), QStringList());
}

// What the outbox journal brings into the outbox at the next open: rows the
// store lacks, also from an earlier replay that did not end; never an older
// copy over a stored row, a row taken out since, or a line cut off by the
// kill. Stored rows leave no journal behind.
TEST_F(OutboxDaoTest, TheOutboxJournalFillsOnlyWhatTheStoreLacks) {
    using db::OutboxJournal;
    const QString journal = OutboxJournal::pathFor(dbPath());
    // The pattern matches the journal itself and also the copy set aside by an earlier replay.
    auto journalFiles = [&] { return QDir(supportDir()).entryList({QStringLiteral("*-outbox*")}, QDir::Files); };
    PendingMessageOptions failed;
    failed.sendStatus = 1;
    // Stored with status 1, while the journal line for the same id says 0, so the check at the end
    // can tell which copy survived.
    run(dao().savePendingMessage("kept", "c", "stored", 0, "{}", failed));
    EXPECT_EQ(journalFiles(), QStringList());
    // The store must be closed before the journal is written, since the lines are brought in by
    // the next open.
    run(db->closeForLogout());

    auto row = [](const QString& id, int status = 0) {
        return QVariantMap{{"client_message_id", id},
                           {"conversation_id", "c"},
                           {"content", "text " + id},
                           {"content_type", 0},
                           {"sent_at", 5},
                           {"retry_count", 0},
                           {"payload", "{}"},
                           {"send_status", status},
                           {"sender_id", QVariant()},
                           {"reply_to_json", QVariant()}};
    };
    // Stands for a journal that an earlier replay had taken aside without finishing; its row has
    // to arrive as well.
    OutboxJournal::append(journal + ".taken-earlier", row("earlier"));
    OutboxJournal::append(journal, row("kept", 0));
    OutboxJournal::append(journal, row("new"));
    OutboxJournal::append(journal, row("gone"));
    // Follows the line that added the same id, so the replay must honour the removal and not bring
    // the row back.
    OutboxJournal::append(journal, {{"client_message_id", "gone"}, {"removed", true}});
    {
        // The inner scope closes the file, and so flushes the cut-off line, before the store opens
        // and reads it.
        QFile torn(journal);
        ASSERT_TRUE(torn.open(QIODevice::Append));
        torn.write(R"({"client_message_id":"torn","conversation_id":"c","cont)");
    }

    openAs();
    QMap<QString, int> statusById;
    for (const QVariant& r : run(dao().getPendingMessages())) {
        statusById.insert(r.toMap().value("client_message_id").toString(), r.toMap().value("send_status").toInt());
    }
    // kept still has its stored status 1, earlier and new were filled in, and neither gone nor
    // torn appears.
    EXPECT_EQ(statusById, (QMap<QString, int>{{"earlier", 0}, {"kept", 1}, {"new", 0}}));
    // The sent time is the journal's 5, not the time of the replay. In SQL, joining text with NULL
    // gives NULL, so the missing sender is replaced by a word first.
    EXPECT_EQ(cell("SELECT content || '|' || sent_at || '|' || IFNULL(sender_id, 'null') FROM pending_messages "
                   "WHERE client_message_id = 'new'")
                  .toString(),
              QStringLiteral("text new|5|null"));
    EXPECT_EQ(journalFiles(), QStringList());
}

}  // namespace
}  // namespace qv
