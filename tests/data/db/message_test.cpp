/*
 * Exercises the message store against a real database: a test writes message maps through the DAO,
 * then reads back with the DAO or with plain SQL on the raw connection, so a fault in the read
 * path cannot hide one in the write path. Single and batch upserts are held to the same rules on
 * ids, sequence numbers, recalls and deletions. Several tests loop over case tables and empty the
 * messages table at the start of a case, since the cases reuse the same message id. Log records
 * captured by the fixture are checked too, and are cleared right before the write under test.
 */
#include <QJsonDocument>
#include <QRandomGenerator>

#include "data/db/db_test_support.h"

namespace qv {
namespace {

using test::DbTest;
using test::msg;

class MessageTest : public DbTest {
protected:
    // Runs before each test body, so a store is already open for the default account when the test
    // starts.
    void SetUp() override { openAs(); }
    MessageDao& dao() { return db->messages(); }
    // Reads the row past the DAO, so deleted messages show up as well. An unknown id gives an
    // empty map, whose fields then read as 0 or empty text; a test that needs the row to exist
    // must check something other than a zero flag.
    QVariantMap stored(const QString& id) {
        return raw().queryOne(QStringLiteral("SELECT * FROM messages WHERE id = ?"), {id}).value_or(QVariantMap());
    }
    // Keeps the order of the rows, so comparing the result with a list checks the sorting as well
    // as the selection.
    QList<qint64> seqs(const QVariantList& rows) {
        QList<qint64> out;
        for (const QVariant& r : rows) out << r.toMap().value("seq_id").toLongLong();
        return out;
    }
    // Counts down with both ends included, matching the newest-first order of the window queries:
    // range(9, 1) is nine values, 9 to 1. A start below the end gives an empty list.
    static QList<qint64> range(qint64 from, qint64 downTo) {
        QList<qint64> out;
        for (qint64 s = from; s >= downTo; --s) out << s;
        return out;
    }
};

// Each case replays its steps on message m in conversation c and compares the one row left. A copy
// counts only when its seq is at least the stored one: 5 after 10 changes nothing, while 10 after
// 10 and 12 after 10 replace the text. The recalled and deleted flags can be set but are not
// cleared by a later copy.
TEST_F(MessageTest, UpsertNeverLowersSeqKeepsRecallsAndDeletions) {
    struct Step {
        QVariantMap message;
        // Marks the message deleted right after this step, so that the next step's upsert meets a
        // deleted row.
        bool deleteAfter = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        QString content;
        qint64 seq;
        int recalled;
        int deleted;
    };
    // The flag stays a QVariant so that its type reaches the store unchanged: true and the integer
    // 1 recall a message, the text "1" does not. The map is taken by value, so the caller's copy
    // is not altered.
    auto recalled = [](QVariantMap m, QVariant flag) {
        m.insert("isRecalled", flag);
        return m;
    };
    // The case that deletes m has to stay last: the reads after the loop expect to find m deleted
    // in conversation c. Cases that give no text expect "hi", the default content of msg().
    const Case cases[] = {
        {"lower seq ignored", {{msg("m", "c", 10, "ten")}, {msg("m", "c", 5, "five")}}, "ten", 10, 0, 0},
        {"equal seq takes the new copy", {{msg("m", "c", 10, "ten")}, {msg("m", "c", 10, "again")}}, "again", 10, 0, 0},
        {"higher seq takes the new copy",
         {{msg("m", "c", 10, "ten")}, {msg("m", "c", 12, "twelve")}},
         "twelve",
         12,
         0,
         0},
        {"recall is sticky",
         {{recalled(msg("m", "c", 10, "a"), true)}, {recalled(msg("m", "c", 10, "b"), false)}},
         "b",
         10,
         1,
         0},
        {"recall with lower seq ignored",
         {{msg("m", "c", 10, "a")}, {recalled(msg("m", "c", 9, "b"), true)}},
         "a",
         10,
         0,
         0},
        {"integer 1 recalls", {{recalled(msg("m", "c", 1), 1)}}, "hi", 1, 1, 0},
        {"text \"1\" does not", {{recalled(msg("m", "c", 1), "1")}}, "hi", 1, 0, 0},
        {"deleted stays deleted", {{msg("m", "c", 10, "a"), true}, {msg("m", "c", 11, "b")}}, "b", 11, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wiping at the start of a case, not at its end, leaves the last case's row in place for
        // the checks below the loop.
        raw().execute(QStringLiteral("DELETE FROM messages"));
        for (const Step& step : c.steps) {
            run(dao().upsertMessage(step.message));
            if (step.deleteAfter) run(dao().markMessageDeleted("m"));
        }
        const QVariantMap row = stored("m");
        EXPECT_EQ(row.value("content").toString(), c.content);
        EXPECT_EQ(row.value("seq_id").toLongLong(), c.seq);
        EXPECT_EQ(row.value("is_recalled").toInt(), c.recalled);
        EXPECT_EQ(row.value("is_deleted").toInt(), c.deleted);
    }
    // A deleted message is out of every read but the conversation lookup.
    EXPECT_TRUE(run(dao().queryMessagesBySeq("c")).isEmpty());
    // With its only message deleted the conversation has no preview at all, which is told apart
    // from a preview with empty text.
    EXPECT_EQ(run(dao().getLatestMessagePreview("c")), std::nullopt);
    EXPECT_EQ(run(dao().countMessages()), 0);
    EXPECT_EQ(run(dao().getSeqIdOfMessage("c", "m")), std::nullopt);
    EXPECT_EQ(run(dao().getConversationIdOfMessage("m")), std::optional<QString>("c"));
}

// A server that handed out its ids again sends other messages under ids the
// store holds: they must never replace the stored message, on either path.
TEST_F(MessageTest, CopyOfAnotherConversationOrOlderSeqNeverReplacesTheStoredMessage) {
    // The fields conv, seq and content describe the row expected after the second write. In a
    // refused case they equal the first message, which is why they also serve as the expected
    // storedConvId and storedSeqId in the log.
    struct Case {
        const char* what;
        QVariantMap first;
        QVariantMap second;
        QString conv;
        qint64 seq;
        QString content;
        bool refused;
    };
    // A second copy wins only if the stored conversation is the same or empty, and its seq is not
    // lower. With m stored in a at 3, a copy from b at 9 is refused although 9 is higher, a copy
    // from a at 1 is refused as older, and copies from a at 3 or 4 replace the text. A row stored
    // with no conversation accepts a copy that names one.
    const Case cases[] = {
        {"same id, other conversation, higher seq", msg("m", "a", 3, "kept"), msg("m", "b", 9, "other"), "a", 3, "kept",
         true},
        {"same id, other conversation, same seq", msg("m", "a", 3, "kept"), msg("m", "b", 3, "other"), "a", 3, "kept",
         true},
        {"same id, lower seq", msg("m", "a", 3, "kept"), msg("m", "a", 1, "older"), "a", 3, "kept", true},
        {"same id, same seq (an ack)", msg("m", "a", 3, "sent"), msg("m", "a", 3, "acked"), "a", 3, "acked", false},
        {"same id, higher seq (an edit)", msg("m", "a", 3, "sent"), msg("m", "a", 4, "edited"), "a", 4, "edited",
         false},
        {"stored without a conversation", msg("m", "", 3, "bare"), msg("m", "a", 3, "placed"), "a", 3, "placed", false},
    };
    for (const bool batch : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (batch ? " (batch)" : " (single)"));
            raw().execute(QStringLiteral("DELETE FROM messages"));
            run(dao().upsertMessage(c.first));
            // The first write is setup; dropping its records lets the count below speak for the
            // second write alone.
            logs->records.clear();
            if (batch) {
                // The extra message n travels behind the copy under test, to show that a refusal
                // skips one message and not the batch.
                run(dao().upsertMessages({c.second, msg("n", "a", 7)}));
            } else {
                run(dao().upsertMessage(c.second));
            }
            const QVariantMap row = stored("m");
            EXPECT_EQ(row.value("conversation_id").toString(), c.conv);
            EXPECT_EQ(row.value("seq_id").toLongLong(), c.seq);
            EXPECT_EQ(row.value("content").toString(), c.content);
            // A fatal check, because the field comparisons below make sense only when the refusal
            // was logged exactly once. Accepted copies must leave no such record.
            ASSERT_EQ(logs->count("upsert refused"), c.refused ? 1 : 0);
            if (c.refused) {
                const QVariantMap fields = logs->fieldsOf("upsert refused");
                EXPECT_EQ(fields.value("msgId").toString(), "m");
                EXPECT_EQ(fields.value("convId"), c.second.value("conversationId"));
                EXPECT_EQ(fields.value("seqId").toLongLong(), c.second.value("seqId").toLongLong());
                EXPECT_EQ(fields.value("storedConvId").toString(), c.conv);
                EXPECT_EQ(fields.value("storedSeqId").toLongLong(), c.seq);
                // Ids and seqs only: no text of either message.
                for (const QVariant& v : fields) {
                    // Both texts are looked for among the field values, so neither the refused
                    // copy nor the stored message may end up as a logged value.
                    EXPECT_NE(v.toString(), c.second.value("content").toString());
                    EXPECT_NE(v.toString(), c.content);
                }
            }
            // The rest of a batch is written all the same.
            if (batch) {
                EXPECT_EQ(stored("n").value("seq_id").toLongLong(), 7);
            }
        }
    }
}

// Messages reach the store from history pages, syncs and batches whose own
// frame names no conversation: the store refuses a conversation id that
// could name a folder, on either path, with a log line and the rest kept.
TEST_F(MessageTest, AConversationIdThatCouldNameAFolderIsRefusedAtIntake) {
    for (const bool batch : {false, true}) {
        // The ids cover a parent path, a slash, a backslash, two dots in the middle of a name and
        // a control character. The fourth shows that two dots are refused even where they are not
        // a path segment of their own.
        for (const char* id : {"../up", "c/sub", "c\\sub", "c-..-dots", "c\x01"}) {
            SCOPED_TRACE(std::string(id) + (batch ? " (batch)" : " (single)"));
            raw().execute(QStringLiteral("DELETE FROM messages"));
            logs->records.clear();
            const QVariantMap hostile = msg("h", QString::fromLatin1(id), 4);
            if (batch) {
                run(dao().upsertMessages({hostile, msg("n", "a", 7)}));
                EXPECT_EQ(stored("n").value("seq_id").toLongLong(), 7);
            } else {
                run(dao().upsertMessage(hostile));
            }
            // An empty map means that no row exists: the message is dropped whole, not stored
            // under a changed conversation id.
            EXPECT_TRUE(stored("h").isEmpty());
            ASSERT_EQ(logs->count("upsert refused: malformed conversation id"), 1);
            EXPECT_EQ(logs->fieldsOf("upsert refused: malformed conversation id").value("msgId").toString(), "h");
        }
    }
}

// Fields are accepted in snake_case, as in the first map, and in camelCase, as in the other two.
// The values are converted on the way in: the text "3" becomes content type 3 and true becomes 1.
// A reply given as text is stored as it is, a reply given as a map becomes compact JSON, and a
// reply of another type, here 42, becomes NULL.
TEST_F(MessageTest, IncomingMapsBecomeRows) {
    run(dao().upsertMessages({
        QVariantMap{{"id", "s"},
                    {"conversation_id", "c"},
                    {"sender_id", "u"},
                    {"content_type", "3"},
                    {"seq_id", 4},
                    {"created_at", 99},
                    {"is_recalled", true},
                    {"reply_to", "quoted text"}},
        QVariantMap{{"id", "r"}, {"conversationId", "c"}, {"seqId", 5}, {"replyTo", QVariantMap{{"messageId", "s"}}}},
        QVariantMap{{"id", "n"}, {"conversationId", "c"}, {"seqId", 6}, {"replyTo", 42}, {"content", QVariant()}},
    }));
    const QVariantMap s = stored("s");
    EXPECT_EQ(s.value("conversation_id").toString(), QStringLiteral("c"));
    EXPECT_EQ(s.value("sender_id").toString(), QStringLiteral("u"));
    EXPECT_EQ(s.value("content_type").toInt(), 3);
    EXPECT_EQ(s.value("created_at").toInt(), 99);
    EXPECT_EQ(s.value("is_recalled").toInt(), 1);
    EXPECT_EQ(s.value("reply_to_json").toString(), QStringLiteral("quoted text"));
    EXPECT_EQ(stored("r").value("reply_to_json").toString(), QStringLiteral("{\"messageId\":\"s\"}"));
    EXPECT_TRUE(stored("n").value("reply_to_json").isNull());
    // A null content in the map and a missing sender must not make the insert fail; both read back
    // as empty text.
    EXPECT_EQ(stored("n").value("content").toString(), QString());
    EXPECT_EQ(stored("n").value("sender_id").toString(), QString());
}

// Covers what a batch logs and that a failure part way through undoes the whole batch. A map
// without an id is left out and does not fail the others.
TEST_F(MessageTest, BatchLogsWhatItKeptAndIsAllOrNothing) {
    run(dao().upsertMessages({msg("a", "c1", 7), QVariantMap{{"content", "no id"}}, msg("b", "c1", 3)}));
    const QVariantMap detail = logs->fieldsOf("upsert detail");
    // Of the three maps received, the one without an id is not counted here, so count is 2 and
    // received is 3.
    EXPECT_EQ(detail.value("count").toInt(), 2);
    EXPECT_EQ(detail.value("received").toInt(), 3);
    EXPECT_EQ(detail.value("convId").toString(), QStringLiteral("c1"));
    // The range runs from the lowest to the highest seq, not from the first to the last message:
    // the batch came as 7 and then 3.
    EXPECT_EQ(detail.value("seqRange").toString(), QStringLiteral("3..7"));
    // This record counts the maps handed in, so it says 3 where the detail record says 2.
    EXPECT_EQ(logs->fieldsOf("upsert done").value("count").toInt(), 3);
    run(dao().upsertMessages({msg("z", "c2", 0)}));
    // A batch whose only seq is 0 has no range to report, so the field reads as empty text.
    EXPECT_EQ(logs->fieldsOf("upsert detail").value("seqRange").toString(), QString());
    const int logged = logs->count("upsert detail");
    run(dao().upsertMessages({}));
    // An empty batch returns without logging, so the number of detail records stays the same.
    EXPECT_EQ(logs->count("upsert detail"), logged);

    // The engine refuses the second row of a batch: none of it is written.
    raw().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.id = 'bad' "
                       "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    // In SQLite, ABORT undoes only the failing statement and leaves the transaction's earlier work
    // standing. If x1 went in by a statement of its own, it disappears only because the batch
    // rolls its transaction back, which is what the count of 0 below proves.
    EXPECT_THROW(run(dao().upsertMessages({msg("x1", "c3", 1), msg("bad", "c3", 2), msg("x3", "c3", 3)})),
                 db::SqliteError);
    EXPECT_EQ(cell("SELECT COUNT(*) FROM messages WHERE conversation_id = 'c3'").toInt(), 0);
    const QVariantMap failed = logs->fieldsOf("upsert failed");
    EXPECT_EQ(failed.value("count").toInt(), 3);
    EXPECT_TRUE(failed.value("error").toString().contains("refused by test"));
    // The single upsert reports the same way: the error reaches the caller, and the failure is
    // logged with a count of 1.
    EXPECT_THROW(run(dao().upsertMessage(msg("bad", "c3", 2))), db::SqliteError);
    EXPECT_EQ(logs->fieldsOf("upsert failed").value("count").toInt(), 1);
}

// Conversation c holds seqs 1 to 130 with 95 deleted, which gives each window a known edge on both
// sides.
TEST_F(MessageTest, SeqWindows) {
    QVariantList batch;
    for (int s = 1; s <= 130; ++s) batch << msg(QStringLiteral("m%1").arg(s), "c", s);
    // Shares seq 100 with a message of c, so a window that forgot to filter by conversation would
    // return 100 twice.
    batch << msg("other", "d", 100);
    run(dao().upsertMessages(batch));
    run(dao().markMessageDeleted("m95"));

    {
        // Twenty seqs above the centre, 101 to 120, and twenty up to and including it, 81 to 100.
        // The deleted 95 leaves a gap: the window does not reach down to 80 to make up for it.
        auto expected = range(120, 81);
        expected.removeAll(95);
        EXPECT_EQ(seqs(run(dao().getMessagesAroundSeq("c", 100, 0, 20))), expected);
    }
    {
        auto expected = range(120, 91);
        expected.removeAll(95);
        // The third argument is a floor that is itself left out: with 90 the lower half stops at
        // 91 instead of 81.
        EXPECT_EQ(seqs(run(dao().getMessagesAroundSeq("c", 100, 90, 20))), expected);
    }
    // Without options the query returns the newest 30 messages, 130 down to 101.
    EXPECT_EQ(seqs(run(dao().queryMessagesBySeq("c"))), range(130, 101));
    // The before bound is exclusive, so 10 itself is missing from the result.
    EXPECT_EQ(
        seqs(run(dao().queryMessagesBySeq("c", {.after = 0, .before = 10, .atLeast = std::nullopt, .limit = 30}))),
        range(9, 1));
    // When both lower bounds are given the result must satisfy both, so 125 to 130 qualify. The
    // limit then cuts from the newest end and leaves 130, 129 and 128.
    EXPECT_EQ(
        seqs(run(dao().queryMessagesBySeq("c", {.after = 120, .before = std::nullopt, .atLeast = 125, .limit = 3}))),
        range(130, 128));
    EXPECT_EQ(seqs(run(dao().queryMessagesBySeq(
                  "c", {.after = 0, .before = std::nullopt, .atLeast = std::nullopt, .limit = 1}))),
              QList<qint64>{130});

    // The lookup needs both the conversation and the id to match: m42 belongs to c, so asking
    // under d or under an empty conversation finds nothing.
    EXPECT_EQ(run(dao().getSeqIdOfMessage("c", "m42")), std::optional<qint64>(42));
    EXPECT_EQ(run(dao().getSeqIdOfMessage("d", "m42")), std::nullopt);
    EXPECT_EQ(run(dao().getSeqIdOfMessage("", "m42")), std::nullopt);
    EXPECT_EQ(run(dao().getConversationIdOfMessage("")), std::nullopt);
    EXPECT_EQ(run(dao().getConversationIdOfMessage("nope")), std::nullopt);
}

// The window statements stay prepared between calls: each call must still
// see its own bounds and conversation and the rows as they are now.
TEST_F(MessageTest, RepeatedWindowsSeeTheirOwnBoundsAndTheLatestRows) {
    QVariantList batch;
    for (int s = 1; s <= 60; ++s) batch << msg(QStringLiteral("m%1").arg(s), "c", s);
    for (int s = 1; s <= 5; ++s) batch << msg(QStringLiteral("d%1").arg(s), "d", s);
    run(dao().upsertMessages(batch));
    // Passes the bounds in full on each call, with before exclusive and atLeast inclusive, so that
    // successive calls differ only in the values bound.
    auto window = [&](const QString& conv, qint64 before, qint64 atLeast, int limit) {
        return seqs(
            run(dao().queryMessagesBySeq(conv, {.after = 0, .before = before, .atLeast = atLeast, .limit = limit})));
    };
    // Nine messages, 41 to 49, lie inside the bounds and the limit keeps the newest five. The next
    // call has a limit of 30 but only nine messages to return, so a limit left over from this one
    // would show.
    EXPECT_EQ(window("c", 50, 41, 5), range(49, 45));
    EXPECT_EQ(window("c", 20, 11, 30), range(19, 11));
    EXPECT_EQ(window("d", 50, 1, 30), range(5, 1));
    // Repeats the first call after one for another conversation; a value still bound from d would
    // change the answer.
    EXPECT_EQ(window("c", 50, 41, 5), range(49, 45));

    run(dao().markMessageDeleted("m48"));
    // The id differs from m47, so this adds a row instead of replacing one, and two messages of c
    // now share seq 47.
    run(dao().upsertMessage(msg("m70", "c", 47)));  // a second message at 47
    const QVariantList rows = run(dao().queryMessagesBySeq("c", {.after = 0, .before = 50, .atLeast = 41, .limit = 5}));
    // The deleted 48 is gone and both messages at 47 are returned. Each counts towards the limit
    // of five, so the window ends at 45.
    EXPECT_EQ(seqs(rows), (QList<qint64>{49, 47, 47, 46, 45}));
    // Whole rows, as the table holds them.
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        EXPECT_EQ(row, stored(row.value("id").toString()));
    }

    // With a count of 2 the window is two seqs above the centre and two up to it: centre 10 gives
    // 12, 11, 10 and 9.
    auto around = [&](qint64 centre) { return seqs(run(dao().getMessagesAroundSeq("c", centre, 0, 2))); };
    EXPECT_EQ(around(10), range(12, 9));
    EXPECT_EQ(around(30), range(32, 29));
}

// Of 120 messages the 40 whose seq divides by 3 are voice, and the other 80 are split between
// types 1 and 3. The later figures all derive from this mix, so changing the loop or the flagged
// ids means working them out again.
TEST_F(MessageTest, MediaWindowPreviewAndPerConversationFigures) {
    QVariantList batch;
    for (int s = 1; s <= 120; ++s) {
        QVariantMap m = msg(QStringLiteral("i%1").arg(s), "c", s);
        m.insert("contentType", s % 3 == 0 ? 2 : (s % 2 ? 1 : 3));  // images, videos and some voice
        batch << m;
    }
    run(dao().upsertMessages(batch));
    run(dao().markMessageRecalled("i119"));
    run(dao().markMessageDeleted("i118"));
    const QVariantList media = run(dao().getMessagesByContentTypes("c"));
    ASSERT_EQ(media.size(), 78);  // 80 image/video rows, one recalled, one deleted
    // 120 and 117 are voice, 119 is recalled and 118 is deleted, so 116 is the newest one left.
    EXPECT_EQ(media.first().toMap().value("seq_id").toInt(), 116);
    for (const QVariant& r : media) EXPECT_NE(r.toMap().value("content_type").toInt(), 2);
    // With the type list set to voice and an upper bound of 10, the candidates are 9, 6 and 3, and
    // the limit keeps the newest two.
    EXPECT_EQ(seqs(run(dao().getMessagesByContentTypes("c", 10, {2}, 2))), (QList<qint64>{9, 6}));

    const auto preview = run(dao().getLatestMessagePreview("c"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->value("display_content").toString(), QStringLiteral("hi"));  // i120
    run(dao().markMessageRecalled("i120"));
    // A recalled message remains the latest one. The preview shows the recall notice with type 0
    // and does not fall back to an older message.
    EXPECT_EQ(*run(dao().getLatestMessagePreview("c")),
              (QVariantMap{{"display_content", "[消息已撤回]"}, {"display_content_type", 0LL}}));

    run(dao().upsertMessages({msg("z0", "zero", 0), msg("gone", "dead", 5)}));
    run(dao().markMessageDeleted("gone"));
    // Conversation zero is missing because its highest seq is 0, and dead is missing because its
    // only message is deleted.
    EXPECT_EQ(run(dao().getMaxSeqIdPerConversation()), (QMap<QString, qint64>{{"c", 120}}));
    // Conversation c counts 119, its 120 less the deleted i118, and z0 brings the total back to
    // 120.
    EXPECT_EQ(run(dao().countMessages()), 120);  // recalled count, deleted do not

    run(dao().deleteMessagesOfConversation("c"));
    // Counted in the table itself, so this also shows that the rows marked deleted were removed
    // and not just hidden.
    EXPECT_EQ(cell("SELECT COUNT(*) FROM messages WHERE conversation_id = 'c'").toInt(), 0);
}

// Random upserts, recalls and deletions against a model of the rules, then
// a reopen of the file: the rows equal the model.
TEST_F(MessageTest, RandomOperationsMatchAModelAcrossAReopen) {
    // The expected row for one id, kept in memory and changed by the same rules the store must
    // follow.
    struct Model {
        qint64 seq;
        QString content;
        int recalled;
        int deleted;
    };
    QMap<QString, Model> model;
    // A fixed seed makes each run produce the same operations, so a failure can be repeated.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 40; ++round) {
        QVariantList batch;
        QList<QPair<QString, QVariantMap>> applied;
        for (int i = 0; i < 25; ++i) {
            const QString id = QStringLiteral("m%1").arg(random.bounded(30));
            // The upper bound of bounded() is exclusive, so seqs run from 1 to 19. Such a narrow
            // span makes equal and lower seqs frequent, and the text names round and position,
            // which shows which copy won.
            QVariantMap m = msg(id, "c", random.bounded(1, 20), QStringLiteral("v%1.%2").arg(round).arg(i));
            const bool recall = random.bounded(6) == 0;
            if (recall) m.insert("isRecalled", true);
            batch << m;
            applied << qMakePair(id, m);
        }
        run(dao().upsertMessages(batch));
        // Replays the batch in list order, since 25 draws from 30 ids often repeat an id within
        // one batch and the later copy must be judged against the earlier one.
        for (const auto& [id, m] : applied) {
            const qint64 seq = m.value("seqId").toLongLong();
            auto it = model.find(id);
            if (it == model.end()) {
                // The key is only ever inserted with the value true, so its presence alone means a
                // recall.
                model.insert(id, {seq, m.value("content").toString(), m.contains("isRecalled") ? 1 : 0, 0});
            } else if (seq >= it->seq) {
                // Equal seqs are taken, as in the store. A copy with a lower seq is dropped whole,
                // its recall included, and the deleted flag is left alone.
                it->seq = seq;
                it->content = m.value("content").toString();
                if (m.contains("isRecalled")) it->recalled = 1;
            }
        }
        if (random.bounded(4) == 0 && !model.isEmpty()) {
            // QMap returns its keys sorted, so the same random number picks the same victim in
            // each run.
            const QString victim = model.keys().at(random.bounded(model.size()));
            run(dao().markMessageDeleted(victim));
            model[victim].deleted = 1;
        }
    }
    // The rows below come from a store that was closed and opened again, so they show what reached
    // the file.
    run(db->closeForLogout());
    openAs();
    auto handle = run(db->getDatabase());
    const QVariantList rows = run(handle->run(
        [](db::SqliteConnection& c) { return c.query(QStringLiteral("SELECT * FROM messages ORDER BY id")); }));
    // Deleted messages are still rows and count here. The size must match first, because looking
    // up an unknown id in the model would add a zeroed entry to it.
    ASSERT_EQ(rows.size(), model.size());
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        const Model& m = model[row.value("id").toString()];
        SCOPED_TRACE(row.value("id").toString().toStdString());
        EXPECT_EQ(row.value("seq_id").toLongLong(), m.seq);
        EXPECT_EQ(row.value("content").toString(), m.content);
        EXPECT_EQ(row.value("is_recalled").toInt(), m.recalled);
        EXPECT_EQ(row.value("is_deleted").toInt(), m.deleted);
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A batch keeps each conversation's shown message once, at its end; the
// rows must read as if every message had been written one at a time, as
// the triggers keep them.
TEST_F(MessageTest, ABatchShowsWhatTheSameMessagesOneAtATimeShow) {
    struct Message {
        const char* id;
        qint64 seq;
        const char* content;
        qint64 createdAt;
        const char* sender;
    };
    struct Case {
        const char* name;
        int type;               // the conversation's, 1 a group
        qint64 rowTime;         // the row's own time before (the server's list)
        QList<Message> before;  // stored first, one at a time
        QList<Message> batch;
    } cases[] = {
        {"a page in order into an empty row",
         0,
         0,
         {},
         {{"m1", 1, "一", 100, "p"}, {"m2", 2, "二", 200, "p"}, {"m3", 3, "三", 300, "p"}}},
        {"a page newest first",
         0,
         0,
         {},
         {{"m3", 3, "三", 300, "p"}, {"m2", 2, "二", 200, "p"}, {"m1", 1, "一", 100, "p"}}},
        {"an older page below what is shown",
         0,
         0,
         {{"m9", 9, "九", 900, "p"}},
         {{"m1", 1, "一", 100, "p"}, {"m2", 2, "二", 200, "p"}}},
        {"a page older than the row's own time", 0, 5000, {}, {{"m1", 1, "一", 100, "p"}, {"m2", 2, "二", 200, "p"}}},
        {"the shown message written again changed",
         0,
         0,
         {{"m1", 1, "一", 100, "p"}, {"m2", 2, "旧", 200, "p"}},
         {{"m2", 2, "新", 200, "p"}}},
        {"a group's page with its senders", 1, 0, {}, {{"m1", 1, "一", 100, "u1"}, {"m2", 2, "二", 200, "u2"}}},
    };
    // Puts the conversation in front of the message id, as in b0_m1. The id is the key of a stored
    // message and a copy from another conversation is refused, so the two twin conversations
    // cannot share ids.
    const auto map = [](const Message& m, const QString& conv) {
        return test::msg(conv + QLatin1Char('_') + QLatin1String(m.id), conv, m.seq, QString::fromUtf8(m.content),
                         m.createdAt, QString::fromLatin1(m.sender));
    };
    // Cuts the conversation prefix off the shown message's id so that the twins can be compared.
    // SQLite counts from 1: for b0 the cut starts at 2 + 2 = 4, and b0_m1 becomes m1.
    const auto shown = [&](const QString& conv) {
        const auto row = raw().queryOne(
            QStringLiteral("SELECT last_message_time, last_message_content, last_message_sender_id, "
                           "last_message_sender_name, substr(last_message_id, length(id) + 2) AS shown FROM "
                           "conversations WHERE id = ?"),
            {conv});
        return row ? QJsonDocument::fromVariant(*row).toJson(QJsonDocument::Compact) : QByteArray("none");
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own pair, b0 and s0, then b1 and s1, so the cases do not disturb each
        // other and nothing has to be wiped.
        const QString batched = QStringLiteral("b%1").arg(n);
        const QString single = QStringLiteral("s%1").arg(n++);
        for (const QString& conv : {batched, single}) {
            // The conversation row must exist before the messages do, with the type and time of
            // the case, since it is the row whose last-message fields are compared.
            raw().execute(QStringLiteral("INSERT INTO conversations (id, type, last_message_time) VALUES (?, ?, ?)"),
                          {conv, c.type, c.rowTime});
            raw().execute(QStringLiteral("INSERT INTO group_members (conv_id, user_id, display_name) VALUES "
                                         "(?, 'u1', '甲'), (?, 'u2', '乙')"),
                          {conv, conv});
            // Earlier messages are stored singly in both twins, so the two start equal and can
            // differ only through the batch.
            for (const Message& m : c.before) run(dao().upsertMessage(map(m, conv)));
        }
        QVariantList page;
        for (const Message& m : c.batch) page.append(map(m, batched));
        run(dao().upsertMessages(page));
        for (const Message& m : c.batch) run(dao().upsertMessage(map(m, single)));
        // Compares the twins with each other and not with a fixed text: the one-at-a-time result
        // is the reference.
        EXPECT_EQ(shown(batched), shown(single)) << c.name;
    }
    // The mark the batch leaves while it runs is gone with its transaction.
    EXPECT_EQ(cell(QStringLiteral("SELECT count(*) FROM sync_state WHERE key LIKE 'last_message%'")).toInt(), 0);
}

}  // namespace
}  // namespace qv
