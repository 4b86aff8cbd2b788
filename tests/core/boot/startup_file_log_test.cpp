/*
 * Tests the start-up file log, which replaces any old file when attached, copies console lines in
 * redacted form, and lets go after thirty seconds. Fatal lines are written to it directly, while
 * console lines reach it through the mirror. The window is measured on a clock that the tests
 * advance by hand, and attach has to come before anything that should appear in the file.
 */
#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "core/boot/startup_file_log.h"
#include "core/logging/log_redactor.h"
#include "core/logging/processed_request_store.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/sdk_paths.h"

namespace qv {
namespace {

class StartupFileLogTest : public test::BootFixture {};

TEST_F(StartupFileLogTest, AttachReplacesAnOldFileInThePrivateTemporaryFolder) {
    const QString path = temporaryDirectory() + QStringLiteral("/quorvane_startup_4242.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The file name contains the process id, so a process that gets a used id meets such a
        // file. The single line expected below shows that it was replaced, not appended to.
        old.write("left over by an earlier process with the same id\n");
    }
    StartupFileLog log;
    log.attach();
    ASSERT_TRUE(log.attached());
    EXPECT_EQ(log.path(), path);
    const QStringList lines = readFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An ASSERT, because the lines below index the list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('[')));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] startup logger attached (pid=4242)"))) << lines[0].toStdString();
}

TEST_F(StartupFileLogTest, MirrorsTheDebugConsoleForThirtySeconds) {
    StartupFileLog log;
    log.attach();
    // 29 s is still inside the window; the 2 s added further down make 31 s, which is outside.
    clock.advance(29'000);
    debugConsolePrint(QStringLiteral("[Early] call 13912345678"));
    log.writeFatal(QStringLiteral("boom"), QStringLiteral("#0 main\n#1 start"));
    log.writeFatal(QStringLiteral("no trace"), std::nullopt);
    // Taken while the log is attached, since it detaches itself when the window ends.
    const QString path = log.path();
    clock.advance(2'000);
    debugConsolePrint(QStringLiteral("[Late] after the window"));
    log.writeFatal(QStringLiteral("too late"), std::nullopt);

    const QString text = readFile(path);
    EXPECT_TRUE(text.contains(QStringLiteral("] [Early] call 139****5678\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("] FATAL: boom\n#0 main\n#1 start\n")));
    // An absent trace is written out as a line "null".
    EXPECT_TRUE(text.contains(QStringLiteral("] FATAL: no trace\nnull\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("[Late]")));
    EXPECT_FALSE(text.contains(QStringLiteral("too late")));
    // The console itself got both lines, unredacted.
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[Early] call 13912345678")));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[Late] after the window")));
    EXPECT_FALSE(log.attached());
}

TEST_F(StartupFileLogTest, NoUsableFolderMeansNoStartupFile) {
    // The folder lookup throws; attach has to absorb this and leave the log detached.
    StartupFileLog log([]() -> QString { throw std::runtime_error("no temporary folder"); });
    log.attach();
    EXPECT_FALSE(log.attached());
    log.writeFatal(QStringLiteral("x"), std::nullopt);  // does nothing, does not throw
    debugConsolePrint(QStringLiteral("[Still] printed"));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[Still] printed")));
}

// The device-identity code prints both ids as it resolves them, which
// happens while the start-up file mirrors the console; paths in start-up
// errors name the home folder. The file shows neither in clear.
TEST_F(StartupFileLogTest, DeviceIdsAndTheHomeFolderReachTheFileMasked) {
    LogRedactor::setHomeFolder(home.path());
    home.platform().machine->id = "4f2a9c3e7d1b4a6f8e2c5d9b7a3f1e0c";
    // Both identities are reset so that they are resolved, and printed, again while the mirror is
    // on; attach therefore comes before the two lookups.
    DeviceId::resetForTests();
    DeviceIdentity::resetForTests();
    StartupFileLog log;
    log.attach();
    const QString stable = DeviceId::get();
    const QString instance = DeviceIdentity::resolveDeviceId();
    debugConsolePrint(QStringLiteral("[Prefs] cannot read ") + home.file(QStringLiteral("support/prefs.json")));
    const QString text = readFile(log.path());
    // The global state is put back before the checks, because a failing ASSERT returns at once and
    // would skip any clean-up placed after it.
    LogRedactor::resetIdentifyingValuesForTests();
    DeviceId::resetForTests();
    DeviceIdentity::resetForTests();

    // Any text contains the empty string, so the checks below mean something only for ids of real
    // length.
    ASSERT_GT(stable.size(), 8);
    ASSERT_GT(instance.size(), 8);
    EXPECT_FALSE(text.contains(stable)) << text.toStdString();
    EXPECT_FALSE(text.contains(instance)) << text.toStdString();
    // Finding the masked form proves that the line was mirrored at all; the absence of the plain
    // id alone would not.
    EXPECT_TRUE(text.contains(maskIdentifier(stable))) << text.toStdString();
    EXPECT_FALSE(text.contains(home.path())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Prefs] cannot read ~/support/prefs.json")));
}

}  // namespace
}  // namespace qv
