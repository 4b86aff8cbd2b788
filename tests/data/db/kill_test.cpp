#include <QProcess>
#include <QRegularExpression>

#include "data/db/db_test_support.h"

namespace qv {
namespace {

using test::DbTest;

// A writer killed with SIGKILL in the middle of its batches leaves a file
// that opens, passes the integrity check and holds every batch it reported
// as committed, whole.
TEST_F(DbTest, AKilledWriterLosesNoCommittedBatch) {
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(QStringLiteral(QV_KILL_WRITER), {home.path(), QStringLiteral("u1")});
    ASSERT_TRUE(writer.waitForStarted(10000));

    QStringList reported;
    auto readReports = [&] {
        const QStringList lines =
            QString::fromUtf8(writer.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression pattern(QStringLiteral("^committed (\\d+)$"));
        for (const QString& line : lines) {
            const auto match = pattern.match(line);
            if (match.hasMatch()) reported << match.captured(1);
        }
    };
    while (reported.size() < 8) {
        ASSERT_TRUE(writer.waitForReadyRead(20000)) << writer.readAllStandardError().toStdString();
        readReports();
    }
    writer.kill();  // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(writer.waitForFinished(10000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    readReports();  // lines already in the pipe were reported before the kill

    openAs(QStringLiteral("u1"));
    auto handle = run(db->getDatabase());
    const QString integrity = run(handle->run(
        [](db::SqliteConnection& c) { return c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(); }));
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    for (const QString& batch : reported) {
        const qint64 rows = run(handle->run([batch](db::SqliteConnection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE created_at = ?"), {batch.toLongLong()})
                .toLongLong();
        }));
        EXPECT_EQ(rows, 500) << "batch " << batch.toStdString();
    }
    // Whatever was not reported is either whole or absent: never half a batch.
    const QVariantList perBatch = run(handle->run([](db::SqliteConnection& c) {
        return c.query(QStringLiteral("SELECT created_at, COUNT(*) AS n FROM messages GROUP BY created_at"));
    }));
    for (const QVariant& r : perBatch) {
        EXPECT_EQ(r.toMap().value(QStringLiteral("n")).toInt(), 500)
            << r.toMap().value(QStringLiteral("created_at")).toInt();
    }
}

// A message whose outbox row was saved while the database thread was busy,
// and whose process was killed before the store's write, is in the outbox
// at the next open, once, and the journal that carried it is gone.
TEST_F(DbTest, AMessageSavedJustBeforeAKillIsInTheOutboxAtTheNextOpen) {
    QProcess sender;
    sender.setProcessChannelMode(QProcess::SeparateChannels);
    sender.start(QStringLiteral(QV_KILL_WRITER), {home.path(), QStringLiteral("u1"), QStringLiteral("outbox")});
    ASSERT_TRUE(sender.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("sent\n")) {
        ASSERT_TRUE(sender.waitForReadyRead(20000)) << sender.readAllStandardError().toStdString();
        out += sender.readAllStandardOutput();
    }
    sender.kill();
    ASSERT_TRUE(sender.waitForFinished(10000));
    EXPECT_EQ(sender.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(test::sqliteCli(dbPath(), QStringLiteral("SELECT COUNT(*) FROM pending_messages")), QStringLiteral("0"));

    openAs(QStringLiteral("u1"));
    const QVariantList rows = run(db->outbox().getPendingMessages());
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap row = rows.first().toMap();
    EXPECT_EQ(row.value(QStringLiteral("client_message_id")).toString(), QStringLiteral("cid-killed"));
    EXPECT_EQ(row.value(QStringLiteral("conversation_id")).toString(), QStringLiteral("conv-k"));
    EXPECT_EQ(row.value(QStringLiteral("content")).toString(), QStringLiteral("刚按下回车"));
    EXPECT_EQ(row.value(QStringLiteral("payload")).toString(), QStringLiteral("{}"));
    EXPECT_TRUE(row.value(QStringLiteral("sender_id")).isNull());
    EXPECT_EQ(QDir(supportDir()).entryList({QStringLiteral("*-outbox*")}, QDir::Files), QStringList());
}

}  // namespace
}  // namespace qv
