#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "data/db/db_test_support.h"
#include "data/db/store_repair.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::DbTest;

constexpr int kMessages = 400;

class StoreRepairTest : public DbTest {
protected:
    // u1's store with a long history in one conversation, a draft in
    // another and one unsent message, closed cleanly.
    void fill() {
        openAs();
        QVariantList messages;
        for (int i = 1; i <= kMessages; ++i) {
            messages.append(test::msg(QStringLiteral("m%1").arg(i), QStringLiteral("c1"), i,
                                      QStringLiteral("第 %1 条消息 ").arg(i).repeated(8), 1000 + i));
        }
        run(db->messages().upsertMessages(messages));
        raw().execute(QStringLiteral("INSERT INTO conversations (id, type) VALUES ('c2', 0)"));
        run(db->conversations().saveDraft(QStringLiteral("c2"), QStringLiteral("还没写完的草稿")));
        raw().execute(
            QStringLiteral("INSERT INTO pending_messages (client_message_id, conversation_id, content, "
                           "sent_at, payload) VALUES ('tmp1', 'c2', '未发出', 5, '{}')"));
        closeRaw();
        run(db->closeForLogout());
    }

    QStringList asideFiles() const {
        return QDir(supportDir())
            .entryList({db::databaseFileName(QStringLiteral("u1")) + QStringLiteral(".corrupt-*")}, QDir::Files);
    }
    // Overwrites the page (1-based) of the file with noise.
    void damagePage(int page, int pageSize) {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
        f.write(QByteArray(pageSize, '\x5a'));
    }
    // The leaf pages of a table, from the engine's own page statistics.
    QList<int> leafPages(const QString& table) {
        QList<int> pages;
        for (const QVariant& row : raw().query(
                 QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno"),
                 {table})) {
            pages.append(row.toMap().value(QStringLiteral("pageno")).toInt());
        }
        return pages;
    }
    // Reads every message's text through the store, as the views' queries
    // do; true when that failed because the file is damaged.
    bool readsWholeHistoryFailsAsDamaged() {
        auto read = [](ImDatabase* d) -> QCoro::Task<bool> {
            std::shared_ptr<db::DbHandle> handle = co_await d->getDatabase();
            auto job = [](db::SqliteConnection& c) {
                return c.scalar(QStringLiteral("SELECT sum(length(content)) FROM messages")).toLongLong();
            };
            try {
                co_await handle->run(std::move(job));
            } catch (const db::SqliteError& e) {
                co_return db::isDamageCode(e.code());
            }
            co_return false;
        };
        return run(read(db.get()));
    }
    qint64 count(const QString& table) { return cell(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong(); }
};

TEST_F(StoreRepairTest, ADamagedFileIsSetAsideRebuiltAndWhatCanBeReadIsCarriedOver) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
    };
    const Case cases[] = {
        {"cut in half",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"header overwritten",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("this is not a database");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        c.damage(dbPath());
        QFile damaged(dbPath());
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        const QByteArray damagedBytes = damaged.readAll();
        damaged.close();

        QSignalSpy rebuilt(db.get(), &ImDatabase::storeRebuilt);
        logs->records.clear();
        openAs();
        ASSERT_TRUE(test::waitUntil([&] { return rebuilt.count() == 1; }));

        // The damaged file is kept beside the new one, untouched.
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(QDir(supportDir()).filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damagedBytes);
        EXPECT_EQ(logs->count(QStringLiteral("damaged store set aside")), 1);
        EXPECT_FALSE(QFileInfo::exists(QDir(supportDir()).filePath(aside.first() + QStringLiteral(".salvage"))));

        // The new store works, and holds what the damaged one still gave.
        run(db->messages().upsertMessage(test::msg(QStringLiteral("new"), QStringLiteral("c1"), kMessages + 1)));
        EXPECT_EQ(cell(QStringLiteral("SELECT count(*) FROM messages WHERE id = 'new'")).toInt(), 1);
        EXPECT_LE(count(QStringLiteral("messages")), kMessages + 1);
        EXPECT_EQ(cell(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        closeRaw();
        run(db->closeForLogout());
        kept.close();
        for (const QString& name : QDir(supportDir()).entryList(QDir::Files)) {
            QFile::remove(QDir(supportDir()).filePath(name));
        }
    }
}

TEST_F(StoreRepairTest, DamagedPagesFoundByAQueryRebuildTheStoreOnceKeepingTheRestOfTheRows) {
    fill();
    openAs();
    const int pageSize = cell(QStringLiteral("PRAGMA page_size")).toInt();
    const QList<int> pages = leafPages(QStringLiteral("messages"));
    ASSERT_GE(pages.size(), 6);
    closeRaw();
    run(db->closeForLogout());
    // Two leaf pages in the middle of the history: the drafts, the unsent
    // message and the rest of the history sit on other pages.
    damagePage(pages[pages.size() / 2], pageSize);
    damagePage(pages[pages.size() / 2 + 1], pageSize);

    QSignalSpy rebuilt(db.get(), &ImDatabase::storeRebuilt);
    openAs();
    // The first read that meets a damaged page fails, and the store is
    // rebuilt behind it; the queries still queued on the old file fail too
    // but rebuild nothing more.
    EXPECT_TRUE(readsWholeHistoryFailsAsDamaged());
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt.count() == 1; }));
    ASSERT_EQ(asideFiles().size(), 1);

    const qint64 carried = count(QStringLiteral("messages"));
    EXPECT_TRUE(logs->fieldsOf(QStringLiteral("damaged store set aside"))
                    .value(QStringLiteral("unreadable"))
                    .toString()
                    .startsWith(QStringLiteral("messages: ")));
    EXPECT_GT(carried, kMessages / 2);
    EXPECT_LT(carried, kMessages);
    EXPECT_EQ(cell(QStringLiteral("SELECT content FROM pending_messages WHERE client_message_id = 'tmp1'")).toString(),
              QStringLiteral("未发出"));
    EXPECT_EQ(cell(QStringLiteral("SELECT draft FROM conversations WHERE id = 'c2'")).toString(),
              QStringLiteral("还没写完的草稿"));
    // The rebuilt store answers again, and is not rebuilt a second time.
    EXPECT_FALSE(readsWholeHistoryFailsAsDamaged());
    EXPECT_EQ(rebuilt.count(), 1);
}

// With the first page (the header and the schema's root) destroyed, no
// query finds a table: the messages and the unsent one are read from the
// pages themselves, every whole page of them.
TEST_F(StoreRepairTest, WithTheSchemaPageDestroyedTheMessagesComeBackFromTheirPages) {
    fill();
    openAs();
    const int pageSize = cell(QStringLiteral("PRAGMA page_size")).toInt();
    // A long text that continues on overflow pages comes back whole too.
    const QString longText = QStringLiteral("很长的一条消息").repeated(2000);
    run(db->messages().upsertMessage(test::msg(QStringLiteral("long"), QStringLiteral("c1"), kMessages + 1, longText)));
    closeRaw();
    run(db->closeForLogout());
    damagePage(1, pageSize);

    QSignalSpy rebuilt(db.get(), &ImDatabase::storeRebuilt);
    openAs();
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt.count() == 1; }));
    EXPECT_EQ(count(QStringLiteral("messages")), kMessages + 1);
    EXPECT_EQ(cell(QStringLiteral("SELECT content FROM messages WHERE id = 'm7'")).toString(),
              QStringLiteral("第 7 条消息 ").repeated(8));
    EXPECT_EQ(cell(QStringLiteral("SELECT seq_id FROM messages WHERE id = 'm7'")).toInt(), 7);
    EXPECT_EQ(cell(QStringLiteral("SELECT content FROM messages WHERE id = 'long'")).toString(), longText);
    EXPECT_EQ(cell(QStringLiteral("SELECT content FROM pending_messages WHERE client_message_id = 'tmp1'")).toString(),
              QStringLiteral("未发出"));
    EXPECT_EQ(cell(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(StoreRepairTest, ADamagedWriteAheadLogIsSetAsideWithItsStoreInsteadOfBeingDropped) {
    openAs();
    run(db->closeForLogout());
    // Rows that live only in the log: a connection of its own that never
    // folds the log back, copied while it is still open.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &writer), SQLITE_OK);
    sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
    for (int i = 0; i < 20; ++i) {
        const QByteArray sql = QStringLiteral(
                                   "INSERT INTO pending_messages (client_message_id, conversation_id, "
                                   "content, sent_at, payload) VALUES ('t%1', 'c1', 'x', 1, '{}')")
                                   .arg(i)
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const QString u2 = dbPath(QStringLiteral("u2"));
    ASSERT_TRUE(QFile::copy(dbPath(), u2));
    ASSERT_TRUE(QFile::copy(dbPath() + QStringLiteral("-wal"), u2 + QStringLiteral("-wal")));
    sqlite3_close(writer);
    // A whole log is no damage: its rows are there.
    EXPECT_FALSE(db::damageBeforeOpen(u2).has_value());
    {
        QFile wal(u2 + QStringLiteral("-wal"));
        ASSERT_TRUE(wal.open(QIODevice::ReadWrite));
        ASSERT_TRUE(wal.seek(12));
        wal.write("\x01\x02\x03\x04");  // the checkpoint counter, under the header's checksum
    }
    EXPECT_EQ(db::damageBeforeOpen(u2), QStringLiteral("write-ahead log header checksum wrong"));
    QFile damagedWal(u2 + QStringLiteral("-wal"));
    ASSERT_TRUE(damagedWal.open(QIODevice::ReadOnly));
    const QByteArray walBytes = damagedWal.readAll();
    damagedWal.close();

    QSignalSpy rebuilt(db.get(), &ImDatabase::storeRebuilt);
    openAs(QStringLiteral("u2"));
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt.count() == 1; }));
    const QStringList aside =
        QDir(supportDir())
            .entryList({db::databaseFileName(QStringLiteral("u2")) + QStringLiteral(".corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 2) << aside.join(' ').toStdString();  // the file and its log, under one stamp
    QFile keptWal(QDir(supportDir()).filePath(aside.filter(QStringLiteral("-wal")).value(0)));
    ASSERT_TRUE(keptWal.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptWal.readAll(), walBytes);
}

// A store cut to nothing, or whose log was deleted after a crash, would
// open as an empty or an older store without a word: each is set aside and
// rebuilt, which the user is told once, with what the file holds carried
// over.
TEST_F(StoreRepairTest, AStoreCutToNothingOrMissingItsLogIsToldNotOpenedSilently) {
    // The log deleted: a writer that never folds its log back, its file and
    // the log's index copied while it runs, the log itself lost.
    openAs();
    run(db->closeForLogout());
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &writer), SQLITE_OK);
    sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_exec(writer,
                           "INSERT INTO pending_messages (client_message_id, conversation_id, content, "
                           "sent_at, payload) VALUES ('t1', 'c1', 'x', 1, '{}')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QString noLog = dbPath(QStringLiteral("u2"));
    ASSERT_TRUE(QFile::copy(dbPath(), noLog));
    ASSERT_TRUE(QFile::copy(dbPath() + QStringLiteral("-shm"), noLog + QStringLiteral("-shm")));
    sqlite3_close(writer);
    EXPECT_EQ(db::damageBeforeOpen(noLog), QStringLiteral("write-ahead log missing"));

    const QString empty = dbPath(QStringLiteral("u3"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(db::damageBeforeOpen(empty), QStringLiteral("database file empty"));

    for (const QString& user : {QStringLiteral("u2"), QStringLiteral("u3")}) {
        SCOPED_TRACE(user.toStdString());
        QSignalSpy rebuilt(db.get(), &ImDatabase::storeRebuilt);
        openAs(user);
        ASSERT_TRUE(test::waitUntil([&] { return rebuilt.count() == 1; }));
        EXPECT_FALSE(QDir(supportDir())
                         .entryList({db::databaseFileName(user) + QStringLiteral(".corrupt-*")}, QDir::Files)
                         .isEmpty());
        run(db->closeForLogout());
    }
    // A store that was never opened is no damage.
    EXPECT_FALSE(db::damageBeforeOpen(dbPath(QStringLiteral("u4"))).has_value());
}

// While the store is open, what was written a while ago is already in the
// file itself: a crash that leaves the log unreadable (here: the file copied
// without it) costs only the writes since the last fold, not the session.
TEST_F(StoreRepairTest, DuringASessionTheFileAloneHoldsAllButTheLatestWritesWhateverBecomesOfTheLog) {
    openAs();
    constexpr int kBatches = 40;
    constexpr int kPerBatch = 50;
    for (int b = 0; b < kBatches; ++b) {
        QVariantList messages;
        for (int i = 1; i <= kPerBatch; ++i) {
            const int n = b * kPerBatch + i;
            messages.append(test::msg(QStringLiteral("m%1").arg(n), QStringLiteral("c1"), n,
                                      QStringLiteral("第 %1 条消息 ").arg(n).repeated(20), 1000 + n));
        }
        run(db->messages().upsertMessages(messages));
    }
    const QString crashed = dbPath(QStringLiteral("crashed"));
    ASSERT_TRUE(QFile::copy(dbPath(), crashed));
    const qint64 inFileAlone = test::sqliteCli(crashed, QStringLiteral("SELECT count(*) FROM messages")).toLongLong();
    // Some megabytes were written; at most the last fold's worth (a few
    // hundred rows of these) may be missing from the file.
    EXPECT_GE(inFileAlone, kBatches * kPerBatch * 3 / 4) << inFileAlone;

    // The same crash with the log beside the file, damaged: the store is
    // set aside and rebuilt with what the file holds.
    ASSERT_TRUE(QFile::copy(dbPath() + QStringLiteral("-wal"), crashed + QStringLiteral("-wal")));
    {
        QFile wal(crashed + QStringLiteral("-wal"));
        ASSERT_TRUE(wal.open(QIODevice::ReadWrite));
        ASSERT_TRUE(wal.seek(12));
        wal.write("\x01\x02\x03\x04");
    }
    run(db->closeForLogout());
    QSignalSpy rebuilt(db.get(), &ImDatabase::storeRebuilt);
    openAs(QStringLiteral("crashed"));
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt.count() == 1; }));
    run(db->closeForLogout());
    EXPECT_GE(test::sqliteCli(crashed, QStringLiteral("SELECT count(*) FROM messages")).toLongLong(), inFileAlone);
}

TEST_F(StoreRepairTest, ACleanCloseLeavesEveryRowInTheFileAndNoLogBesideIt) {
    openAs();
    QVariantList messages;
    for (int i = 1; i <= 300; ++i) {
        messages.append(
            test::msg(QStringLiteral("m%1").arg(i), QStringLiteral("c1"), i, QStringLiteral("正文").repeated(100)));
    }
    run(db->messages().upsertMessages(messages));
    // The log cannot be folded while another reader holds an old snapshot,
    // so the check reads behind the store's back only after it closed.
    db->closeAtExit();
    const QFileInfo wal(dbPath() + QStringLiteral("-wal"));
    EXPECT_TRUE(!wal.exists() || wal.size() == 0) << wal.size();
    EXPECT_EQ(test::sqliteCli(dbPath(), QStringLiteral("SELECT count(*) FROM messages")), QStringLiteral("300"));
}

}  // namespace
}  // namespace qv
