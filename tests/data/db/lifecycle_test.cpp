#include <QFile>

#include "data/db/db_test_support.h"

namespace qv {
namespace {

using test::DbTest;

class LifecycleTest : public DbTest {};

// How a task that was left running ended, if it did.
struct Ending {
    bool done = false;
    bool closedError = false;
};

template <typename T>
QCoro::Task<void> recordEnding(QCoro::Task<T> task, std::shared_ptr<Ending> ending) {
    try {
        co_await std::move(task);
    } catch (const QueueClosedError&) {
        ending->closedError = true;
    } catch (...) {
    }
    ending->done = true;
}

// A transaction's holder: its lease keeps the other callers waiting.
QCoro::Task<void> holdLeaseAcrossAJob(std::shared_ptr<db::DbHandle> handle) {
    db::DbExclusiveLease lease = co_await handle->lease();
    auto job = [](db::SqliteConnection& c) { c.execute(QStringLiteral("SELECT 1")); };
    co_await lease.run(std::move(job));
}

QCoro::Task<void> runAJob(std::shared_ptr<db::DbHandle> handle) {
    auto job = [](db::SqliteConnection& c) { c.execute(QStringLiteral("SELECT 1")); };
    co_await handle->run(std::move(job));
}

QString stateErrorOf(std::function<void()> fn) {
    try {
        fn();
    } catch (const DbStateError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

TEST_F(LifecycleTest, ConcurrentFirstUsesShareOneOpen) {
    run(db->switchUser(QStringLiteral("u1")));
    run(db->closeForLogout());
    logs->records.clear();

    // Set the user without opening: switchUser opens, so take the
    // getDatabase route after a logout-and-switch to another state.
    std::vector<std::shared_ptr<db::DbHandle>> got(3);
    auto grab = [](ImDatabase* d, std::shared_ptr<db::DbHandle>* out) -> QCoro::Task<void> {
        *out = co_await d->getDatabase();
    };
    // The switch starts the open; three callers join while it runs.
    bool switched = false;
    auto doSwitch = [](ImDatabase* d, bool* done) -> QCoro::Task<void> {
        co_await d->switchUser(QStringLiteral("u2"));
        *done = true;
    };
    doSwitch(db.get(), &switched);
    auto t1 = grab(db.get(), &got[0]);
    auto t2 = grab(db.get(), &got[1]);
    auto t3 = grab(db.get(), &got[2]);
    ASSERT_TRUE(test::waitUntil([&] { return switched && got[0] && got[1] && got[2]; }));
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[1], got[2]);
    EXPECT_EQ(logs->count(QStringLiteral("open start")), 1);
    EXPECT_EQ(logs->count(QStringLiteral("open done")), 1);
    EXPECT_EQ(logs->fieldsOf(QStringLiteral("open start")).value(QStringLiteral("dbName")).toString(),
              QStringLiteral("quorvane_u2_v2.db"));
    EXPECT_EQ(got[0]->path(), dbPath(QStringLiteral("u2")));
}

TEST_F(LifecycleTest, SwitchDuringAnOpenEndsWithTheNewUsersFileOpen) {
    bool aDone = false;
    bool bDone = false;
    auto doSwitch = [](ImDatabase* d, QString user, bool* done) -> QCoro::Task<void> {
        co_await d->switchUser(user);
        *done = true;
    };
    doSwitch(db.get(), QStringLiteral("A"), &aDone);
    doSwitch(db.get(), QStringLiteral("B"), &bDone);
    ASSERT_TRUE(test::waitUntil([&] { return aDone && bDone; }));
    EXPECT_EQ(db->currentUserId(), QStringLiteral("B"));
    auto handle = run(db->getDatabase());
    EXPECT_EQ(handle->path(), dbPath(QStringLiteral("B")));
    EXPECT_TRUE(QFile::exists(dbPath(QStringLiteral("A"))));
    // A's connection was closed: its WAL companion is gone with it.
    EXPECT_FALSE(QFile::exists(dbPath(QStringLiteral("A")) + QStringLiteral("-wal")));
    EXPECT_EQ(logs->count(QStringLiteral("open done")), 2);
}

TEST_F(LifecycleTest, SwitchToTheOpenUserChangesNothingAndAnEmptyIdIsRefused) {
    openAs(QStringLiteral("u1"));
    auto before = run(db->getDatabase());
    logs->records.clear();
    run(db->switchUser(QStringLiteral("u1")));
    EXPECT_EQ(run(db->getDatabase()), before);
    EXPECT_EQ(logs->count(QStringLiteral("open start")), 0);

    EXPECT_EQ(stateErrorOf([&] { run(db->switchUser(QString())); }),
              QStringLiteral("switchUser requires a non-empty userId"));
    EXPECT_EQ(db->currentUserId(), QStringLiteral("u1"));
    EXPECT_EQ(run(db->getDatabase()), before);
}

TEST_F(LifecycleTest, NoUserRefusesEveryOperation) {
    EXPECT_FALSE(db->hasUser());
    EXPECT_EQ(stateErrorOf([&] { run(db->getDatabase()); }), QStringLiteral("Database accessed before user is set"));
    EXPECT_EQ(stateErrorOf([&] { run(db->conversations().getConversationList()); }),
              QStringLiteral("Database accessed before user is set"));
    EXPECT_EQ(logs->count(QStringLiteral("open refused: no user")), 2);
    // Nothing was opened on the way.
    EXPECT_EQ(logs->count(QStringLiteral("open start")), 0);
}

TEST_F(LifecycleTest, LogoutEmptiesFriendsKeepsTheRestAndForgetsTheUser) {
    openAs(QStringLiteral("u1"));
    run(db->groupFriends().replaceFriends({QVariantMap{{QStringLiteral("userId"), QStringLiteral("f1")},
                                                       {QStringLiteral("displayName"), QStringLiteral("F")}}},
                                          GroupFriendDao::StillCurrentTest([] { return true; })));
    run(db->messages().upsertMessage(test::msg(QStringLiteral("m1"), QStringLiteral("c1"), 1)));
    run(db->closeForLogout());

    EXPECT_FALSE(db->hasUser());
    EXPECT_EQ(stateErrorOf([&] { run(db->getDatabase()); }), QStringLiteral("Database accessed before user is set"));
    EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM friends")).toInt(), 0);
    EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM messages")).toInt(), 1);

    // The same user logs in again and finds the messages.
    openAs(QStringLiteral("u1"));
    EXPECT_EQ(run(db->messages().countMessages()), 1);
}

TEST_F(LifecycleTest, FolderFallsBackToDocumentsWhenSupportIsUnavailable) {
    home.platform().paths->failSupport = true;
    openAs(QStringLiteral("u1"));
    const QString expected = home.file(QStringLiteral("documents/quorvane_db/quorvane_u1_v2.db"));
    EXPECT_EQ(run(db->getDatabase())->path(), expected);
    EXPECT_TRUE(QFile::exists(expected));
    ASSERT_EQ(logs->count(QStringLiteral("resolveDbDir fallback")), 1);
    EXPECT_EQ(logs->fieldsOf(QStringLiteral("resolveDbDir fallback")).value(QStringLiteral("tried")).toString(),
              QStringLiteral("applicationSupport"));
    EXPECT_EQ(logs->fieldsOf(QStringLiteral("resolveDbDir using fallback")).value(QStringLiteral("using")).toString(),
              QStringLiteral("applicationDocuments"));
}

TEST_F(LifecycleTest, NoUsableFolderFailsLeavesNoPendingOpenAndTheNextCallRetries) {
    home.platform().paths->failSupport = true;
    // A file where the documents folder's sub-folder would be created. The
    // temporary folder is usable, but the system empties it: the store
    // refuses rather than keep unsent messages there.
    QDir().mkpath(home.file(QStringLiteral("documents")));
    QDir().mkpath(home.file(QStringLiteral("tmp")));
    QFile blocker(home.file(QStringLiteral("documents/quorvane_db")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(stateErrorOf([&] { run(db->switchUser(QStringLiteral("u1"))); }),
              QStringLiteral("Unable to resolve a writable database directory"));
    EXPECT_EQ(logs->count(QStringLiteral("resolveDbDir fallback")), 2);
    EXPECT_EQ(logs->count(QStringLiteral("resolveDbDir refused")), 1);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("tmp/quorvane_db"))));
    EXPECT_TRUE(db->hasUser());  // user set, closed

    home.platform().paths->failSupport = false;
    EXPECT_EQ(run(db->getDatabase())->path(), dbPath(QStringLiteral("u1")));
}

TEST_F(LifecycleTest, BeforeTheSdkIsInitialisedTheGuardFailsTheOpen) {
    ChatSdk::resetForTests();
    EXPECT_THROW(run(db->switchUser(QStringLiteral("u1"))), ChatSdkStateError);
    ChatSdk::initialize(SdkConfiguration{});
    EXPECT_NO_THROW(run(db->getDatabase()));
}

TEST_F(LifecycleTest, ConnectionSettingsAreApplied) {
    openAs(QStringLiteral("u1"));
    auto handle = run(db->getDatabase());
    const QVariantList settings = run(handle->run([](db::SqliteConnection& c) {
        return QVariantList{
            c.scalar(QStringLiteral("PRAGMA journal_mode")), c.scalar(QStringLiteral("PRAGMA busy_timeout")),
            c.scalar(QStringLiteral("PRAGMA cache_size")), c.scalar(QStringLiteral("PRAGMA synchronous")),
            c.scalar(QStringLiteral("PRAGMA user_version"))};
    }));
    EXPECT_EQ(settings[0].toString(), QStringLiteral("wal"));
    EXPECT_EQ(settings[1].toInt(), 5000);
    EXPECT_EQ(settings[2].toInt(), -2000);
    EXPECT_EQ(settings[3].toInt(), 1);  // NORMAL
    EXPECT_EQ(settings[4].toInt(), 25);
    // The journal mode is a property of the file: another tool sees it too.
    EXPECT_EQ(test::sqliteCli(dbPath(QStringLiteral("u1")), QStringLiteral("PRAGMA journal_mode;")),
              QStringLiteral("wal"));
}

TEST_F(LifecycleTest, AFileOfANewerVersionKeepsItsDataAndItsVersion) {
    openAs(QStringLiteral("u1"));
    run(db->closeForLogout());
    {
        db::SqliteConnection c(dbPath(QStringLiteral("u1")));
        c.execute(QStringLiteral("CREATE TABLE future_table (x INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO future_table VALUES (7)"));
        c.setUserVersion(30);
    }
    openAs(QStringLiteral("u1"));
    run(db->closeForLogout());
    EXPECT_EQ(cell(QStringLiteral("PRAGMA user_version")).toInt(), 30);
    EXPECT_EQ(cell(QStringLiteral("SELECT x FROM future_table")).toInt(), 7);
    const QVariantMap fields = logs->fieldsOf(QStringLiteral("newer schema kept"));
    EXPECT_EQ(fields.value(QStringLiteral("fileVersion")).toInt(), 30);
    EXPECT_EQ(fields.value(QStringLiteral("supportedVersion")).toInt(), 25);
}

TEST_F(LifecycleTest, UserIdsReachTheFileNameOnlyEncoded) {
    struct Case {
        QString id;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("u1"), QStringLiteral("quorvane_u1_v2.db")},
        {QStringLiteral("9f86d081-884c"), QStringLiteral("quorvane_9f86d081-884c_v2.db")},
        {QStringLiteral("../../etc/x"), QStringLiteral("quorvane_%2E%2E%2F%2E%2E%2Fetc%2Fx_v2.db")},
        {QStringLiteral("A"), QStringLiteral("quorvane_%41_v2.db")},
        {QStringLiteral("a_b"), QStringLiteral("quorvane_a%5Fb_v2.db")},
        {QStringLiteral("%41"), QStringLiteral("quorvane_%2541_v2.db")},
        {QStringLiteral("张"), QStringLiteral("quorvane_%E5%BC%A0_v2.db")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::databaseFileName(c.id), c.expected) << c.id.toStdString();
    }
    // Ids that differ only in case get names that differ also to a file
    // system that ignores case.
    EXPECT_NE(db::databaseFileName(QStringLiteral("Ab")).toLower(),
              db::databaseFileName(QStringLiteral("ab")).toLower());
    const QString longId(500, QLatin1Char('x'));
    const QString longName = db::databaseFileName(longId);
    EXPECT_LT(longName.size(), 200);
    EXPECT_NE(longName, db::databaseFileName(longId + QLatin1Char('y')));

    openAs(QStringLiteral("../evil"));
    EXPECT_TRUE(QFile::exists(QDir(supportDir()).filePath(QStringLiteral("quorvane_%2E%2E%2Fevil_v2.db"))));
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*evil*")}, QDir::Files).size(), 0);
}

TEST_F(LifecycleTest, PurgeOfTheLegacySharedFileDeletesWhatExists) {
    QDir().mkpath(supportDir());
    QFile wal(QDir(supportDir()).filePath(QStringLiteral("quorvane_v2.db-wal")));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.write(QByteArray(123, 'x'));
    wal.close();
    run(db->purgeLegacySharedDb());
    EXPECT_FALSE(wal.exists());
    ASSERT_EQ(logs->count(QStringLiteral("legacy shared db purged")), 1);
    const QVariantMap fields = logs->fieldsOf(QStringLiteral("legacy shared db purged"));
    EXPECT_EQ(fields.value(QStringLiteral("name")).toString(), QStringLiteral("quorvane_v2.db-wal"));
    EXPECT_EQ(fields.value(QStringLiteral("sizeBytes")).toLongLong(), 123);

    // A failure (no SDK) is logged, never thrown.
    ChatSdk::resetForTests();
    EXPECT_NO_THROW(run(db->purgeLegacySharedDb()));
    EXPECT_EQ(logs->count(QStringLiteral("purge legacy shared db failed")), 1);
}

// A store that goes away answers every caller still waiting, with an error,
// before it is gone: an answer on its way, a caller behind a transaction's
// lease, a caller of an open still running. None stays suspended (its frame
// would never be freed) and none resumes later against the dead store.
TEST_F(LifecycleTest, ClosingTheStoreFailsEveryAnswerStillAwaited) {
    openAs(QStringLiteral("u1"));
    std::shared_ptr<db::DbHandle> handle = run(db->getDatabase());
    auto waitingForAnswer = std::make_shared<Ending>();
    auto holder = std::make_shared<Ending>();
    auto behindLease = std::make_shared<Ending>();
    recordEnding(db->messages().countMessages(), waitingForAnswer);
    recordEnding(holdLeaseAcrossAJob(handle), holder);
    recordEnding(runAJob(handle), behindLease);
    handle.reset();

    auto other = std::make_unique<ImDatabase>();
    auto waitingForOpen = std::make_shared<Ending>();
    recordEnding(other->switchUser(QStringLiteral("u2")), waitingForOpen);

    ASSERT_FALSE(waitingForAnswer->done || holder->done || behindLease->done || waitingForOpen->done);
    db.reset();
    other.reset();
    for (const auto& [name, ending] :
         {std::pair{"answer on its way", waitingForAnswer}, std::pair{"lease holder", holder},
          std::pair{"behind the lease", behindLease}, std::pair{"open running", waitingForOpen}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ending->done);
        EXPECT_TRUE(ending->closedError);
    }
    // The answers posted before the close go nowhere.
    QCoreApplication::processEvents();
}

// The chat's windows are read where the page is, past the database
// thread: they must still see every write made before them, and go with the
// store's file.
TEST_F(LifecycleTest, WindowReadsSeeEveryEarlierWriteAndCloseWithTheStore) {
    openAs(QStringLiteral("u1"));
    MessageDao& messages = db->messages();
    const auto seqs = [&](const QString& conv) {
        QList<qint64> out;
        for (const QVariant& r : run(messages.queryMessagesBySeq(
                 conv, {.after = 0, .before = std::nullopt, .atLeast = std::nullopt, .limit = 50}))) {
            out << r.toMap().value(QStringLiteral("seq_id")).toLongLong();
        }
        return out;
    };
    for (int seq = 1; seq <= 3; ++seq) {
        run(messages.upsertMessage(test::msg(QStringLiteral("a%1").arg(seq), QStringLiteral("c"), seq)));
        EXPECT_EQ(seqs(QStringLiteral("c")).value(0), seq);
    }
    // Started, not yet awaited: the read comes after it all the same.
    QCoro::Task<void> writing = messages.upsertMessages({test::msg(QStringLiteral("a4"), QStringLiteral("c"), 4),
                                                         test::msg(QStringLiteral("a5"), QStringLiteral("c"), 5)});
    EXPECT_EQ(seqs(QStringLiteral("c")), (QList<qint64>{5, 4, 3, 2, 1}));
    run(std::move(writing));
    QCoro::Task<void> deleting = messages.markMessageDeleted(QStringLiteral("a4"));
    QList<qint64> around;
    for (const QVariant& r : run(messages.getMessagesAroundSeq(QStringLiteral("c"), 4, 0, 1))) {
        around << r.toMap().value(QStringLiteral("seq_id")).toLongLong();
    }
    EXPECT_EQ(around, (QList<qint64>{5}));
    run(std::move(deleting));

    // An account switch closes the first file whole (its log folded in and
    // gone, so no connection of it is left), and the reads go to the new one.
    std::shared_ptr<db::DbHandle> held = run(db->getDatabase());
    run(db->switchUser(QStringLiteral("u2")));
    EXPECT_FALSE(QFile::exists(dbPath(QStringLiteral("u1")) + QStringLiteral("-wal")));
    EXPECT_TRUE(seqs(QStringLiteral("c")).isEmpty());
    auto readAll = [](db::SqliteConnection& c) { return c.query(QStringLiteral("SELECT id FROM messages")); };
    EXPECT_THROW(run(held->read(readAll)), db::SqliteError);
    held.reset();
    run(messages.upsertMessage(test::msg(QStringLiteral("b1"), QStringLiteral("c"), 1)));
    EXPECT_EQ(seqs(QStringLiteral("c")), (QList<qint64>{1}));
    // The same at a logout; a read afterwards is refused.
    run(db->closeForLogout());
    EXPECT_FALSE(QFile::exists(dbPath(QStringLiteral("u2")) + QStringLiteral("-wal")));
    EXPECT_THROW(seqs(QStringLiteral("c")), DbStateError);
}

}  // namespace
}  // namespace qv
