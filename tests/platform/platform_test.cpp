/*
 * Builds the file-backed store that the shared contract tests ask for through makeFileStore, and
 * checks what is Linux's own: permission bits, the zombie state of an ended child and the store's
 * text format. The tests use real files in temporary folders and read their modes back with stat.
 * The rounding of microseconds to milliseconds is checked here as well.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "contract_support.h"
#include "platform/linux/file_protected_store.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace qv::platform {

std::unique_ptr<ProtectedStore> test::makeFileStore(const std::string& path) {
    return std::make_unique<FileProtectedStore>(path);
}

namespace {

TEST(PlatformPathsTest, MillisRoundTowardsMinusInfinity) {
    struct Case {
        int64_t micros;
        int64_t millis;
    };
    // Plain integer division truncates towards zero and would turn -1 into 0, where the floor is
    // -1. An exact -1000 stays -1, while -1001 already falls to -2.
    for (const Case c :
         {Case{0, 0}, Case{999, 0}, Case{1000, 1}, Case{-1, -1}, Case{-999, -1}, Case{-1000, -1}, Case{-1001, -2}}) {
        EXPECT_EQ(PlatformPaths::floorMillisFromMicros(c.micros), c.millis) << c.micros;
    }
}

// Where the folders go under the override is in the shared table; the mode
// of the temporary folder is Linux's own.
TEST(LinuxPlatformTest, TemporaryFolderIsOwnerOnlyEvenWhenItExisted) {
    QTemporaryDir root;
    qputenv("QUORVANE_HOME", root.path().toUtf8());
    const std::string tmp = root.path().toStdString() + "/tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0777), 0);
    // The umask trims the mode given to mkdir, to 0755 under 022, so only chmod makes the folder
    // surely open to all.
    ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
    auto native = Platform::createNative();
    EXPECT_EQ(native->paths().temporaryDirectory(), tmp);
    struct stat st {};
    ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    qunsetenv("QUORVANE_HOME");
}

TEST(LinuxPlatformTest, ProcessProbeSeesItselfAndNotAFinishedChild) {
    auto native = Platform::createNative();
    ProcessProbe& probe = native->processes();
    EXPECT_TRUE(probe.isRunning(probe.currentPid()));
    EXPECT_FALSE(probe.isRunning(0));
    EXPECT_FALSE(probe.isRunning(-5));
    // Nothing waits for this child, so its pid stays taken and kill(child, 0) would still succeed;
    // the probe has to count a zombie as ended.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // Give the child time to end; it stays a zombie until collected.
    EXPECT_TRUE(qv::test::waitUntil([&] { return !probe.isRunning(child); }, 5000));
}

TEST(FileProtectedStoreTest, KeepsEntriesInAnOwnerOnlyFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("secrets.dat")).toStdString();
    FileProtectedStore store(path);
    EXPECT_EQ(store.read("token"), std::nullopt);
    store.write("token", "t\n0 k\xe4");
    store.write("other", "");
    EXPECT_EQ(store.read("token"), std::optional<std::string>("t\n0 k\xe4"));
    EXPECT_EQ(store.read("other"), std::optional<std::string>(""));

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second store on the same file (another instance) sees and keeps them.
    FileProtectedStore second(path);
    second.write("third", "3");
    // This store last wrote before "third" was added, so its removal must start from the file's
    // present content or it would lose that entry.
    store.remove("token");
    EXPECT_EQ(second.read("token"), std::nullopt);
    EXPECT_EQ(store.read("third"), std::optional<std::string>("3"));
}

TEST(FileProtectedStoreTest, DamagedLinesCostOnlyThemselves) {
    // Each line is a name and a value in hex, parted by a space: 6e 31 is "n" and "1". "zz" is not
    // hex and "broken" has no second field, so both lines are dropped.
    const auto entries = FileProtectedStore::decode("6e 31\nzz 00\nbroken\n6d 32\n");
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("n"), "1");
    EXPECT_EQ(entries.at("m"), "2");
}

}  // namespace
}  // namespace qv::platform
