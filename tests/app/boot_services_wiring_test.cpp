// The boot's services that the composition root provides over the store
// and the real-time client.

#include <gtest/gtest.h>

#include "app/boot_services_wiring.h"
#include "core/logging/log_file_writer.h"
#include "core/base/debug_console.h"
#include "im/ws/ws_test_support.h"

namespace qv {
namespace {

class BootServicesWiringTest : public test::WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        previous = setDebugConsolePrint([this](const QString& line) { console.append(line); });
    }
    void TearDown() override {
        setDebugConsolePrint(previous);
        WsFixture::TearDown();
    }
    // Rows of a group whose conversation is gone: the clean-up removes them.
    void addOrphanMembers(ImDatabase& db) {
        test::runTask(
            db.groupFriends().saveGroupMembers("gone", {QVariantMap{{"userId", "a"}}, QVariantMap{{"userId", "b"}}}));
    }
    int cleanups() const {
        return static_cast<int>(console.filter(QStringLiteral("[CacheMaintenance] cleanup done")).size());
    }

    QStringList console;
    DebugPrintFn previous;
};

const QString kCleanedTwoMembers = QStringLiteral(
    "[CacheMaintenance] cleanup done: UserCacheCleanupResult(msgs=0, readCache=0, members=2, pending=0)");

TEST_F(BootServicesWiringTest, TheMaintenanceRunsOnTheSignedInUsersStore) {
    const test::WsAccount account = makeAccount(QStringLiteral("alice"));
    WsClient& client = signIn(account, false);
    ImDatabase& db = *databases.back();
    addOrphanMembers(db);

    app::runCacheMaintenanceForSignedInUser(db, client);
    ASSERT_TRUE(test::waitUntil([&] { return cleanups() == 1; }, 5000)) << console.join(u'\n').toStdString();
    EXPECT_TRUE(console.contains(kCleanedTwoMembers)) << console.join(u'\n').toStdString();
    // A later authentication does not run it again.
    Q_EMIT client.authSuccessSignal();
    QCoreApplication::processEvents();
    EXPECT_EQ(cleanups(), 1);
}

// Nobody signed in when the boot asks (the login page is up): the run waits
// for the first authentication after which a user's store is open.
TEST_F(BootServicesWiringTest, WithoutASignedInUserTheMaintenanceWaitsForTheFirstSignIn) {
    ImDatabase db;
    WsClient client(&db);
    app::runCacheMaintenanceForSignedInUser(db, client);
    Q_EMIT client.authSuccessSignal();  // no store open yet: nothing to clean
    QCoreApplication::processEvents();
    EXPECT_EQ(cleanups(), 0);
    EXPECT_TRUE(console.filter(QStringLiteral("[CacheMaintenance]")).isEmpty());

    test::runTask(db.switchUser(QStringLiteral("42")));
    addOrphanMembers(db);
    Q_EMIT client.authSuccessSignal();
    ASSERT_TRUE(test::waitUntil([&] { return cleanups() == 1; }, 5000)) << console.join(u'\n').toStdString();
    EXPECT_TRUE(console.contains(kCleanedTwoMembers));
    Q_EMIT client.authSuccessSignal();
    QCoreApplication::processEvents();
    EXPECT_EQ(cleanups(), 1);

    // A logout and the next login, of the same user and of another: each
    // login runs it once more.
    test::runTask(db.closeForLogout());
    test::runTask(db.switchUser(QStringLiteral("42")));
    addOrphanMembers(db);
    Q_EMIT client.authSuccessSignal();
    ASSERT_TRUE(test::waitUntil([&] { return cleanups() == 2; }, 5000)) << console.join(u'\n').toStdString();
    test::runTask(db.switchUser(QStringLiteral("43")));
    addOrphanMembers(db);
    Q_EMIT client.authSuccessSignal();
    ASSERT_TRUE(test::waitUntil([&] { return cleanups() == 3; }, 5000)) << console.join(u'\n').toStdString();
    Q_EMIT client.authSuccessSignal();
    QCoreApplication::processEvents();
    EXPECT_EQ(cleanups(), 3);
}

// The log files follow the store's user: set at a login, cleared at the
// logout.
TEST_F(BootServicesWiringTest, TheLogFilesFollowTheSignedInAccount) {
    ImDatabase db;
    LogFileWriter files(LogFileWriter::Options{QStringLiteral("TestSink"), false, [] { return QString(); }});
    app::followSignedInAccountInLogs(db, files);
    EXPECT_TRUE(files.accountKey().isEmpty());
    test::runTask(db.switchUser(QStringLiteral("42")));
    EXPECT_EQ(files.accountKey(), QStringLiteral("42"));
    test::runTask(db.closeForLogout());
    EXPECT_TRUE(files.accountKey().isEmpty());
}

}  // namespace
}  // namespace qv
