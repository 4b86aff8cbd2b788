#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/db/sqlite_connection.h"

namespace qv::db {
namespace {

class SqliteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        c = std::make_unique<SqliteConnection>(dir.filePath("t.db"));
        c->execute("PRAGMA journal_mode=WAL");
        c->execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
        c->execute("INSERT INTO t (k, v) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    }
    QTemporaryDir dir;
    std::unique_ptr<SqliteConnection> c;
};

TEST_F(SqliteConnectionTest, AKeptStatementFollowsBindingsWritesAndSchemaChanges) {
    const QString sql = QStringLiteral("SELECT * FROM t WHERE k >= ? ORDER BY k");
    EXPECT_EQ(c->queryCached(sql, {2}), c->query(sql, {2}));
    EXPECT_EQ(c->queryCached(sql, {3}).size(), 1);

    c->execute("INSERT INTO t (k, v) VALUES (4, 'four')");
    EXPECT_EQ(c->queryCached(sql, {3}).size(), 2);

    // Another connection adds a column: the kept statement is prepared again
    // by the engine and its rows carry the new column.
    {
        SqliteConnection other(dir.filePath("t.db"));
        other.execute("ALTER TABLE t ADD COLUMN w INTEGER NOT NULL DEFAULT 7");
    }
    const QVariantList rows = c->queryCached(sql, {4});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap(), (QVariantMap{{"k", 4}, {"v", "four"}, {"w", 7}}));
}

TEST_F(SqliteConnectionTest, AKeptStatementThatFailedRunsAgainAndManyTextsAllWork) {
    const QString sql = QStringLiteral("SELECT json(?) AS j");
    EXPECT_THROW(c->queryCached(sql, {"{not json"}), SqliteError);
    EXPECT_EQ(c->queryCached(sql, {"[1]"}), (QVariantList{QVariantMap{{"j", "[1]"}}}));

    // More texts than are kept: each still answers its own rows.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < int(SqliteConnection::kCachedStatements) + 8; ++i) {
            const QVariantList rows = c->queryCached(QStringLiteral("SELECT ? + %1 AS n").arg(i), {round});
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].toMap().value("n").toLongLong(), i + round);
        }
    }
    // A kept statement at rest holds no read lock: a checkpoint can complete.
    c->queryCached(QStringLiteral("SELECT * FROM t ORDER BY k"));
    SqliteConnection other(dir.filePath("t.db"));
    other.execute("INSERT INTO t (k, v) VALUES (9, 'nine')");
    const QVariantMap checkpoint = other.queryOne("PRAGMA wal_checkpoint(TRUNCATE)").value_or(QVariantMap());
    EXPECT_EQ(checkpoint.value("busy").toLongLong(), 0);
}

}  // namespace
}  // namespace qv::db
