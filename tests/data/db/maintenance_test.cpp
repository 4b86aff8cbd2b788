/*
 * Runs CacheMaintenance against a real database file while the test controls the time and the
 * reported file size. Rows are stamped with ages relative to a manual clock, a clean-up or size
 * check runs, and the result is judged three ways: by the counts returned, by the rows left, and
 * by the console lines. The size comes from a probe the fixture supplies, so the 200 MB limit is
 * tested without a large file. Failures are provoked by a dropped table, a throwing probe and an
 * open transaction, and must end as printed lines, not as exceptions.
 */
#include "core/base/clock.h"
#include "data/db/cache_maintenance.h"
#include "data/db/db_test_support.h"

namespace qv {
namespace {

using test::DbTest;

// One day in milliseconds. It is 64 bits wide because 100 * kDay is 8,640,000,000, too large for a
// 32-bit int.
constexpr qint64 kDay = 86'400'000;

class MaintenanceTest : public DbTest {
protected:
    MaintenanceTest()
        : scoped(&clock),
          maintenance([this] { return db->getDatabase(); },
                      [this](const QString& path) -> std::optional<qint64> {
                          probed << path;
                          return fileSize;
                      },
                      [this] { return db->resolveDbDir(); }) {}
    void SetUp() override { openAs(); }

    // Ids are built from conversation and seq, so a second batch for the same conversation needs a
    // firstSeq past the first batch, as 61 follows 1..60 for "mixed".
    void addMessages(const QString& conv, int count, qint64 createdAt, int firstSeq = 1) {
        QVariantList batch;
        for (int i = 0; i < count; ++i) {
            batch << test::msg(QStringLiteral("%1-%2").arg(conv).arg(firstSeq + i), conv, firstSeq + i, "x", createdAt);
        }
        run(db->messages().upsertMessages(batch));
    }
    // Reads the table directly, so messages marked deleted are listed too.
    QList<int> seqsOf(const QString& conv) {
        QList<int> out;
        for (const QVariant& r :
             raw().query("SELECT seq_id FROM messages WHERE conversation_id = ? ORDER BY seq_id", {conv})) {
            out << r.toMap().value("seq_id").toInt();
        }
        return out;
    }

    // Declared before scoped, which takes its address: members are built in this order and
    // destroyed in reverse.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scoped;
    // What the probe answers next; nullopt stands for a missing file.
    std::optional<qint64> fileSize;
    QStringList probed;
    CacheMaintenance maintenance;
};

TEST_F(MaintenanceTest, CleanupKeepsTheNewest50OfOldConversationsAndEverythingRecent) {
    const qint64 now = clock.nowMs();
    addMessages("old", 80, now - 100 * kDay);
    addMessages("fresh", 70, now - kDay);
    addMessages("mixed", 60, now - 100 * kDay);  // seq 1..60 old
    addMessages("mixed", 5, now - kDay, 61);     // seq 61..65 recent
    // Takes seq 65 out of the newest 50. Were it still counted, the kept range would be 16..65 and
    // seq 15 would go as well.
    run(db->messages().markMessageDeleted("mixed-65"));

    const UserCacheCleanupResult result = run(maintenance.cleanup());
    // old: 30 go; mixed: the top 50 of its non-deleted seqs are 15..64, so seq 1..14 go.
    EXPECT_EQ(result, (UserCacheCleanupResult{44, 0, 0, 0}));
    QList<int> expectedOld;
    for (int s = 31; s <= 80; ++s) expectedOld << s;
    EXPECT_EQ(seqsOf("old"), expectedOld);
    EXPECT_EQ(seqsOf("fresh").size(), 70);
    EXPECT_EQ(seqsOf("mixed").first(), 15);
    EXPECT_EQ(seqsOf("mixed").last(), 65);  // recent, deleted or not
    EXPECT_EQ(console.last(), QStringLiteral("[CacheMaintenance] cleanup done: "
                                             "UserCacheCleanupResult(msgs=44, readCache=0, members=0, pending=0)"));
}

TEST_F(MaintenanceTest, CleanupRemovesOrphanGroupRowsAndFailedOldOutboxRows) {
    // Only "g" gets a conversation row here; the members and read map saved for "gone" are the
    // orphans.
    raw().execute("INSERT INTO conversations (id, type) VALUES ('g', 1)");
    run(db->groupFriends().saveGroupMembers("g", {QVariantMap{{"userId", "a"}}}));
    run(db->groupFriends().saveGroupMembers("gone", {QVariantMap{{"userId", "a"}}, QVariantMap{{"userId", "b"}}}));
    run(db->groupFriends().saveGroupReadMap("gone", {{"a", 1}}));
    run(db->groupFriends().saveGroupReadMap("g", {{"a", 1}}));
    struct Row {
        const char* id;
        int status;
        qint64 ageDays;
    };
    // Each row differs from the one to be removed in one respect: waiting10 is old enough but has
    // status 0, failed6 has status 1 but is too young.
    for (const Row& r : {Row{"waiting10", 0, 10}, Row{"failed8", 1, 8}, Row{"failed6", 1, 6}}) {
        clock.setNowMs(1'700'000'000'000 - r.ageDays * kDay);
        run(db->outbox().savePendingMessage(
            r.id, "g", "x", 0, "{}",
            {.sendStatus = r.status, .senderId = std::nullopt, .replyToJson = std::nullopt, .sentAt = std::nullopt}));
    }
    // Left at the last row's time, six days back, the clock would make failed8 look only two days
    // old and it would stay.
    clock.setNowMs(1'700'000'000'000);

    EXPECT_EQ(run(maintenance.cleanup()), (UserCacheCleanupResult{0, 1, 2, 1}));
    EXPECT_EQ(raw().query("SELECT client_message_id FROM pending_messages ORDER BY client_message_id").size(), 2);
    EXPECT_EQ(cell("SELECT COUNT(*) FROM pending_messages WHERE client_message_id = 'failed8'").toInt(), 0);
    EXPECT_EQ(run(db->groupFriends().getGroupMembers("g")).size(), 1);
    EXPECT_EQ(run(db->groupFriends().getGroupReadMap("g")).size(), 1);
}

TEST_F(MaintenanceTest, AFailingStatementIsPrintedAndGivesZeros) {
    addMessages("old", 60, clock.nowMs() - 100 * kDay);
    // A table the message clean-up does not touch (the triggers that keep
    // the conversation rows read the member table).
    raw().execute("DROP TABLE group_read_cache");
    // Zeros come back although ten messages were deleted, so a zero result does not prove that
    // nothing changed.
    EXPECT_EQ(run(maintenance.cleanup()), UserCacheCleanupResult{});
    ASSERT_FALSE(console.isEmpty());
    EXPECT_TRUE(console.last().startsWith("[CacheMaintenance] cleanup error: "));
    EXPECT_TRUE(console.last().contains("no such table: group_read_cache"));
    EXPECT_EQ(seqsOf("old").size(), 50);  // what ran before the failure stays done
}

TEST_F(MaintenanceTest, TheSizeCheckCleansAggressivelyAndCompactsOnlyAbove200Mb) {
    const qint64 now = clock.nowMs();
    addMessages("c", 60, now - 40 * kDay);  // older than 30 days, younger than 90

    fileSize = std::nullopt;  // no file
    run(maintenance.checkAndAutoClean("u1"));
    EXPECT_TRUE(console.isEmpty());
    ASSERT_EQ(probed.size(), 1);
    EXPECT_EQ(probed.first(), dbPath("u1"));

    // The limit itself, 209,715,200 bytes, does not trigger a clean-up; the comparison is strict.
    fileSize = 200LL * 1048576;  // exactly 200 MB: left alone
    run(maintenance.checkAndAutoClean("u1"));
    EXPECT_TRUE(console.isEmpty());
    EXPECT_EQ(seqsOf("c").size(), 60);

    fileSize = static_cast<qint64>(200.1 * 1048576);
    run(maintenance.checkAndAutoClean("u1"));
    EXPECT_EQ(console, (QStringList{"[CacheMaintenance] DB size 200.1MB > 200MB, running aggressive cleanup",
                                    "[CacheMaintenance] cleanup done: "
                                    "UserCacheCleanupResult(msgs=10, readCache=0, members=0, pending=0)",
                                    "[CacheMaintenance] VACUUM done"}));
    EXPECT_EQ(seqsOf("c").size(), 50);

    console.clear();
    // An empty user id ends the check before the probe, so the count stays at the three earlier
    // calls.
    run(maintenance.checkAndAutoClean(""));
    EXPECT_TRUE(console.isEmpty());
    EXPECT_EQ(probed.size(), 3);
}

TEST_F(MaintenanceTest, FailuresOfTheSizeCheckAndOfVacuumAreOnlyPrinted) {
    CacheMaintenance broken([this] { return db->getDatabase(); },
                            [](const QString&) -> std::optional<qint64> { throw std::runtime_error("stat failed"); },
                            [this] { return db->resolveDbDir(); });
    run(broken.checkAndAutoClean("u1"));
    EXPECT_EQ(console, QStringList{"[CacheMaintenance] checkAndAutoClean error: stat failed"});

    // VACUUM cannot run while a transaction is open on the connection.
    console.clear();
    // The transaction stays open between jobs on the shared connection, which is what makes VACUUM
    // fail.
    auto handle = run(db->getDatabase());
    run(handle->run([](db::SqliteConnection& c) { c.execute(QStringLiteral("BEGIN")); }));
    run(maintenance.vacuum());
    // Comes before the assertions because a failing ASSERT_EQ leaves the test at once, with the
    // transaction still open.
    run(handle->run([](db::SqliteConnection& c) { c.execute(QStringLiteral("ROLLBACK")); }));
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console.first().startsWith("[CacheMaintenance] VACUUM error: "));
}

}  // namespace
}  // namespace qv
