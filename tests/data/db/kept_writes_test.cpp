// Writes the disk refuses for want of space are kept and written later.

#include <QSignalSpy>
#include <sqlite3.h>

#include "core/base/clock.h"
#include "data/db/kept_writes.h"
#include <atomic>
#include "db_test_support.h"

namespace qv::test {
namespace {

// A file system that fills up on demand: an engine file layer over the
// default one whose writes answer SQLITE_FULL while `full` is set, as
// the engine's own layer answers a write the disk has no room for.
class FillableDisk {
public:
    FillableDisk() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "fillable";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &FillableDisk::open;
        sqlite3_vfs_register(&vfs_, 1);  // the default for files opened from now on
    }
    ~FillableDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    FillableDisk(const FillableDisk&) = delete;
    FillableDisk& operator=(const FillableDisk&) = delete;

    // Read on the database thread while the test's thread sets it between
    // awaited store calls, which order the two.
    std::atomic<bool> full{false};

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        FillableDisk* disk;
    };

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<FillableDisk*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->disk = self;
        const int rc = self->base_->xOpen(self->base_, name, f->real, flags, outFlags);
        f->base.pMethods = f->real->pMethods ? &methods() : nullptr;
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 3;
            io.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                return real(f)->pMethods->xRead(real(f), b, n, o);
            };
            io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                if (reinterpret_cast<File*>(f)->disk->full) return SQLITE_FULL;
                return real(f)->pMethods->xWrite(real(f), b, n, o);
            };
            io.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); };
            io.xSync = [](sqlite3_file* f, int fl) { return real(f)->pMethods->xSync(real(f), fl); };
            io.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); };
            io.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            io.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            io.xCheckReservedLock = [](sqlite3_file* f, int* r) {
                return real(f)->pMethods->xCheckReservedLock(real(f), r);
            };
            io.xFileControl = [](sqlite3_file* f, int op, void* a) {
                return real(f)->pMethods->xFileControl(real(f), op, a);
            };
            io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            io.xDeviceCharacteristics = [](sqlite3_file* f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            io.xShmMap = [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
                return real(f)->pMethods->xShmMap(real(f), p, s, e, m);
            };
            io.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
                return real(f)->pMethods->xShmLock(real(f), o, n, fl);
            };
            io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            io.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
            io.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                return real(f)->pMethods->xFetch(real(f), o, n, p);
            };
            io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return real(f)->pMethods->xUnfetch(real(f), o, p);
            };
            return io;
        }();
        return m;
    }

    sqlite3_vfs* base_;
    sqlite3_vfs vfs_{};
};

class KeptWritesTest : public DbTest {
protected:
    KeptWritesTest() {
        openAs();
        run(db->conversations().mergeConversationList({QVariantMap{{"id", "c1"}, {"type", 0}}}));
        run(db->messages().upsertMessage(msg("m1", "c1", 1)));
    }
    // Both connections close while the file layer they were opened on
    // still exists.
    ~KeptWritesTest() override {
        disk.full = false;
        closeRaw();
        db.reset();
    }

    qint64 count(const QString& sql) { return cell(sql).toLongLong(); }

    // One of each kind of write a session makes while the disk is full:
    // received messages alone and as a page, an own message's outbox row
    // and its settling, a recall and a read point.
    void writeWhileFull() {
        run(db->messages().upsertMessage(msg("m2", "c1", 2)));
        run(db->messages().upsertMessages({msg("m3", "c1", 3), msg("m4", "c1", 4)}));
        run(db->outbox().savePendingMessage("own1", "c1", "typed while full", 0, "{}", {}));
        run(db->outbox().savePendingMessage("own2", "c1", "answered while full", 0, "{}", {}));
        run(db->outbox().deletePendingMessage("own2"));
        run(db->messages().markMessageRecalled("m1"));
        run(db->conversations().updatePeerReadSeqId("c1", 3));
    }

    void expectAllWritten(qint64 messages) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE conversation_id = 'c1'"), messages);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT id) FROM messages"), count("SELECT COUNT(*) FROM messages"));
        EXPECT_EQ(cell("SELECT content FROM pending_messages").toString(), QStringLiteral("typed while full"));
        // The row deleted after it was kept stays deleted: the order held.
        EXPECT_EQ(count("SELECT COUNT(*) FROM pending_messages"), 1);
        EXPECT_EQ(count("SELECT is_recalled FROM messages WHERE id = 'm1'"), 1);
        EXPECT_EQ(count("SELECT peer_read_seq_id FROM conversations WHERE id = 'c1'"), 3);
        EXPECT_EQ(db->keptWrites(), 0u);
    }

    FillableDisk disk;
};

TEST_F(KeptWritesTest, WritesRefusedByAFullDiskLandInOrderWithTheNextWriteOnceThereIsRoom) {
    QSignalSpy told(db.get(), &ImDatabase::diskFull);
    disk.full = true;
    writeWhileFull();            // none of them fails to its caller
    EXPECT_EQ(told.count(), 1);  // once, not once per write
    EXPECT_EQ(db->keptWrites(), 7u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_messages"), 0);
    EXPECT_EQ(logs->count(QStringLiteral("write refused, kept")), 1);

    disk.full = false;
    run(db->messages().upsertMessage(msg("m5", "c1", 5)));
    expectAllWritten(5);
    EXPECT_EQ(logs->count(QStringLiteral("kept writes written")), 1);

    // Full again in the same session: kept again, not told again.
    disk.full = true;
    run(db->messages().upsertMessage(msg("m6", "c1", 6)));
    EXPECT_EQ(db->keptWrites(), 1u);
    EXPECT_EQ(told.count(), 1);
}

TEST_F(KeptWritesTest, KeptWritesLandOnTheRetryTimerWhenNothingElseIsWritten) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    disk.full = true;
    writeWhileFull();
    ASSERT_EQ(clock.pendingTimers(), 1);  // the retry
    clock.advance(ImDatabase::kKeptRetryMs);
    // Tried while still full: kept, and the retry armed again.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == 1; }));
    EXPECT_EQ(db->keptWrites(), 7u);
    disk.full = false;
    clock.advance(ImDatabase::kKeptRetryMs);
    ASSERT_TRUE(waitUntil([&] { return db->keptWrites() == 0; }));
    expectAllWritten(4);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Memory is bounded: past the bound the write fails to its caller, whose
// own failure handling applies (received messages are synced again).
TEST_F(KeptWritesTest, PastTheBoundAWriteFailsToItsCaller) {
    disk.full = true;
    for (std::size_t i = 0; i < db::KeptWrites::kMaxKept; ++i) {
        run(db->conversations().updatePeerReadSeqId("c1", static_cast<qint64>(i + 1)));
    }
    EXPECT_THROW(run(db->messages().upsertMessage(msg("m2", "c1", 2))), db::SqliteError);
    disk.full = false;
    run(db->messages().upsertMessage(msg("m3", "c1", 3)));
    EXPECT_EQ(count("SELECT peer_read_seq_id FROM conversations WHERE id = 'c1'"),
              static_cast<qint64>(db::KeptWrites::kMaxKept));
    EXPECT_EQ(db->keptWrites(), 0u);
}

}  // namespace
}  // namespace qv::test
