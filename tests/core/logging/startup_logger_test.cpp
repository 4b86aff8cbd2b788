/*
 * Checks the start-up log: the format, redaction and order of its lines, the session line, the
 * count of recent starts, the hold on the first frame and the hooks that log errors and pass them
 * on. The tests built on StartupLoggerTest share process-wide state, the console buffer and the
 * redactor, which the fixture sets up before each test. A logger drops its lines until setFile
 * gives it a path; after that a test runs or spawns its tasks and reads the file back with
 * fileLines.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/base/clock.h"
#include "core/logging/console_log_buffer.h"
#include "core/logging/error_hooks.h"
#include "core/logging/first_frame_hold.h"
#include "core/logging/log_redactor.h"
#include "core/logging/startup_diagnostics.h"
#include "core/logging/startup_logger.h"
#include "logging_fixture.h"

namespace qv {
namespace {

class StartupLoggerTest : public test::SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        // The buffer is one per process, so entries left by an earlier test would upset the tests
        // that count entries or expect none.
        ConsoleLogBuffer::instance().clear();
        // Lines are redacted: the folders they name must not depend on where
        // the user running the tests keeps the build.
        LogRedactor::setHomeFolder(home.file(QStringLiteral("user-home")));
    }
    void TearDown() override {
        LogRedactor::resetIdentifyingValuesForTests();
        SdkFixture::TearDown();
    }
    // Blank parts are skipped, so the line break that ends the last line does not count as a line.
    QStringList fileLines(const StartupLogger& logger) const {
        return readFile(logger.file().value_or(QString())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Must match the folder that initialize() picks by itself, which one test compares. Tests that
    // call setFile by hand create it first with mkpath.
    QString logFolder() const { return home.file(QStringLiteral("support/logs")); }
};

TEST(ShortenStackTraceTest, KeepsFiveNonBlankLinesUntrimmed) {
    // The empty line and the one of three spaces are dropped. "  #1 b" keeps its two leading
    // spaces, hence three after the arrow, and "#5 f" is cut as the sixth non-blank line.
    EXPECT_EQ(shortenStackTrace(QStringLiteral("#0 a\n\n   \n  #1 b\n#2 c\n#3 d\n#4 e\n#5 f")),
              QStringLiteral("#0 a <-   #1 b <- #2 c <- #3 d <- #4 e"));
    EXPECT_EQ(shortenStackTrace(QString()), QString());
}

TEST(StartupLineTest, FormatIsLocalTimeLevelMessageAndOptionalDetail) {
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 12, 1, 417));
    // An empty detail leaves out the " | " separator too, so the line ends with the message.
    EXPECT_EQ(StartupLogger::formatLine(at, QStringLiteral("ok"), QStringLiteral("im_logger.wire_up"), QString()),
              QStringLiteral("[2025-03-05T09:12:01.417] [startup][ok] im_logger.wire_up"));
    EXPECT_EQ(StartupLogger::formatLine(at, QStringLiteral("error"), QStringLiteral("x"), QStringLiteral("d")),
              QStringLiteral("[2025-03-05T09:12:01.417] [startup][error] x | d"));
    EXPECT_EQ(StartupLogger::errorDetail(QStringLiteral("boom"), QStringLiteral("f1\nf2")),
              QStringLiteral("error=boom | f1 <- f2"));
}

TEST_F(StartupLoggerTest, NothingIsWrittenOrCopiedBeforeAFileIsSet) {
    StartupLogger logger;
    test::runTask(logger.ok(QStringLiteral("run_app")));
    // The console copy depends on the file as well: without a path the call finishes normally and
    // leaves no entry.
    EXPECT_TRUE(ConsoleLogBuffer::instance().entries().empty());
}

TEST_F(StartupLoggerTest, LinesKeepTheOrderOfTheCallsAndAreRedacted) {
    StartupLogger logger;
    QDir().mkpath(logFolder());
    logger.setFile(logFolder() + QStringLiteral("/startup-test.log"));
    for (int i = 0; i < 30; ++i) {
        // Spawned without waiting, so the thirty tasks may overlap; the order in the file has to
        // come from the order of the calls.
        spawn(logger.stage(QStringLiteral("step.%1").arg(i)));
    }
    // Only this last line is awaited. The file is read straight after, so the thirty earlier lines
    // must be written before this task ends. The final argument, true, turns the level from error
    // into fatal.
    test::runTask(
        logger.error(QStringLiteral("login"), QStringLiteral("no user 13912345678"), QStringLiteral("#0 f"), true));
    const QStringList lines = fileLines(logger);
    ASSERT_EQ(lines.size(), 31);
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("[startup][stage] step.%1").arg(i))) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[30].endsWith(QStringLiteral("[startup][fatal] login | error=no user 139****5678 | #0 f")))
        << lines[30].toStdString();
    // The console copy equals the line in the file, so it is redacted too and shows 139****5678
    // rather than the full number.
    EXPECT_EQ(ConsoleLogBuffer::instance().entries().back().text, lines[30]);
}

TEST_F(StartupLoggerTest, AFailedAppendFailsThatLineOnly) {
    StartupLogger logger;
    // A folder standing at the path of the log file makes the append fail.
    QDir().mkpath(logFolder() + QStringLiteral("/a-folder.log"));
    logger.setFile(logFolder() + QStringLiteral("/a-folder.log"));
    EXPECT_THROW(test::runTask(logger.ok(QStringLiteral("lost"))), std::runtime_error);
    logger.setFile(logFolder() + QStringLiteral("/startup-ok.log"));
    // The same logger goes on after the exception. One line in the new file shows that "lost" was
    // neither kept for later nor blocking the lines behind it.
    test::runTask(logger.ok(QStringLiteral("kept")));
    EXPECT_EQ(fileLines(logger).size(), 1);
}

TEST_F(StartupLoggerTest, InitializeWritesTheSessionLineOncePerProcess) {
    StartupLogger logger;
    StartupDiagnostics diagnostics(logger);
    test::runTask(diagnostics.initialize());
    // The second call adds neither a session line nor a start: the file still has one line and the
    // count stays at 1.
    test::runTask(diagnostics.initialize());

    EXPECT_EQ(diagnostics.logDirectory(), logFolder());
    const QStringList lines = fileLines(logger);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[startup][session] start | pid=4242 cwd=") + QDir::currentPath() +
                                  QStringLiteral(" os=linux")))
        << lines[0].toStdString();
    EXPECT_TRUE(QFileInfo(*logger.file()).fileName().startsWith(QStringLiteral("startup-")));
    EXPECT_EQ(diagnostics.recentStartCount(), 1);
}

// The session line names the working folder, usually inside the user's
// home folder, and the start-up log leaves the machine with a log pull.
TEST_F(StartupLoggerTest, TheSessionLineDoesNotNameTheHomeFolder) {
    // Replaces the folder set in SetUp. Home and working folder are now the same, so the whole
    // path shrinks to "~".
    LogRedactor::setHomeFolder(QDir::currentPath());
    StartupLogger logger;
    StartupDiagnostics diagnostics(logger);
    test::runTask(diagnostics.initialize());
    const QStringList lines = fileLines(logger);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[startup][session] start | pid=4242 cwd=~ os=linux")))
        << lines[0].toStdString();
}

TEST_F(StartupLoggerTest, AFailedInitializeIsReportedOnceAndNotRetried) {
    // A plain file takes the place of a parent folder, so "blocker/logs" cannot be created.
    QFile blocker(home.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StartupLogger logger;
    StartupDiagnostics diagnostics(logger, [this] { return home.file(QStringLiteral("blocker/logs")); });
    // The failure does not reach the caller: the task ends normally and the error goes to the
    // console buffer, once for both calls.
    test::runTask(diagnostics.initialize());
    test::runTask(diagnostics.initialize());
    int reports = 0;
    for (const ConsoleLogEntry& e : ConsoleLogBuffer::instance().entries()) {
        reports += e.text.startsWith(QStringLiteral("[StartupDiagnostics] initialization failed: ")) ? 1 : 0;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(logger.file().has_value());
}

TEST_F(StartupLoggerTest, CrashLoopCountsTheStartsOfTheLastMinute) {
    struct Case {
        const char* name;
        QStringList storedAgoMs;  // "-" entries are stored as they are
        int count;
        QStringList keptAgoMs;
    };
    // The count includes the start being checked: two stored starts give 3. The limit is
    // inclusive, so 60000 ms ago stays and 60001 is dropped. Entries that are not numbers are
    // dropped as well, and the present start is stored last, as "0".
    const Case cases[] = {
        {"two recent starts", {"20000", "40000"}, 3, {"20000", "40000", "0"}},
        {"one start 70 s ago", {"70000"}, 1, {"0"}},
        {"exactly 60 s ago stays", {"60000", "60001"}, 2, {"60000", "0"}},
        {"not a number", {"-x", "1000"}, 2, {"1000", "0"}},
        {"nothing stored", {}, 1, {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored times are worked out from this clock; with the real one, the case of exactly
        // 60 s could slip over the limit while the test runs.
        ManualClock clock;
        ScopedClock scoped(&clock);
        const qint64 now = clock.nowMs();
        auto at = [now](const QString& ago) { return QString::number(now - ago.toLongLong()); };
        QStringList stored;
        for (const QString& s : c.storedAgoMs) {
            // The dash is only a mark for the test: "-x" is stored as "x", while "20000" becomes
            // the time 20 s before now.
            stored.append(s.startsWith(QLatin1Char('-')) ? s.mid(1) : at(s));
        }
        // All cases run inside one fixture, so the list written by the case before has to go
        // first.
        test::runTask(prefsRemove(QStringLiteral("startup_recent_starts_ms")));
        if (!stored.isEmpty()) {
            test::runTask(prefsSetStringList(QStringLiteral("startup_recent_starts_ms"), stored));
        }
        StartupLogger logger;
        QDir().mkpath(logFolder());
        // The count and three letters of the name give each case its own file, such as
        // startup-3.logtwo. Two names begin with "not", but their counts, 2 and 1, differ.
        logger.setFile(logFolder() + QStringLiteral("/startup-%1.log").arg(c.count) +
                       QString::fromLatin1(c.name).left(3));
        QFile::remove(*logger.file());
        StartupDiagnostics diagnostics(logger);
        test::runTask(diagnostics.checkCrashLoop());

        EXPECT_EQ(diagnostics.recentStartCount(), c.count);
        QStringList kept;
        for (const QString& s : c.keptAgoMs) {
            kept.append(at(s));
        }
        EXPECT_EQ(test::runTask(prefsGetStringList(QStringLiteral("startup_recent_starts_ms"))),
                  std::optional<QStringList>(kept));
        const QStringList lines = fileLines(logger);
        // Only a count of 3 or more writes a line. The text below has the 3 written in, so a new
        // case with a higher count needs that changed too.
        if (c.count >= 3) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[startup][error] crash_loop_detected | startsInLast60s=3")));
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
}

class CountingBinding final : public FirstFrameBinding {
public:
    void deferFirstFrame() override { ++deferred; }
    void allowFirstFrame() override { ++allowed; }
    int deferred = 0;
    int allowed = 0;
};

TEST(FirstFrameHoldTest, TheFirstFrameIsReleasedAtMostOnce) {
    CountingBinding binding;
    // Must have no effect: if it were remembered, the counts below would not both be 1.
    releaseFirstFrame();  // nothing held yet
    holdFirstFrame(&binding);
    EXPECT_TRUE(firstFrameHeld());
    releaseFirstFrame();
    releaseFirstFrame();
    EXPECT_EQ(binding.deferred, 1);
    EXPECT_EQ(binding.allowed, 1);
    EXPECT_FALSE(firstFrameHeld());
}

TEST_F(StartupLoggerTest, ErrorHooksWriteALineAndPassTheErrorOn) {
    StartupLogger logger;
    QDir().mkpath(logFolder());
    logger.setFile(logFolder() + QStringLiteral("/startup-hooks.log"));
    QStringList earlier;
    // Both earlier handlers are set before installErrorHooks, so the hooks find them and can pass
    // errors on. The old ones are kept to be put back.
    const auto oldFramework = setFrameworkErrorHandler(
        [&](const FrameworkErrorReport& r) { earlier.append(QStringLiteral("fw:") + r.exception); });
    const auto oldUncaught = setUncaughtErrorHandler([&](const QString& e, const QString&) {
        earlier.append(QStringLiteral("uncaught:") + e);
        // The hook hands this result on to reportUncaughtError, which is why the first report
        // below returns true.
        return true;
    });
    logger.installErrorHooks();

    reportFrameworkError({QStringLiteral("Binding loop"), QString(), QStringLiteral("qml")});
    EXPECT_TRUE(reportUncaughtError(QStringLiteral("bad_alloc"), QStringLiteral("#0 main")));
    // Takes the hook away and leaves no handler, so the next install has nothing to pass uncaught
    // errors to: "second" is still logged, but the report returns false.
    setUncaughtErrorHandler(nullptr);
    logger.installErrorHooks();
    EXPECT_FALSE(reportUncaughtError(QStringLiteral("second"), QString()));
    // Put back before the test ends, because the handlers set above refer to the local list by
    // reference.
    setFrameworkErrorHandler(oldFramework);
    setUncaughtErrorHandler(oldUncaught);

    // The hooks return before their lines are in the file, so the test waits up to 5 s. A time-out
    // shows in the size check below.
    test::waitUntil([&] { return fileLines(logger).size() == 3; }, 5000);
    logger.drain();
    const QStringList lines = fileLines(logger);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[startup][error] qt_framework_error | error=Binding loop")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("[startup][error] platform_dispatcher | error=bad_alloc | #0 main")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("platform_dispatcher | error=second")));
    EXPECT_EQ(earlier, (QStringList{QStringLiteral("fw:Binding loop"), QStringLiteral("uncaught:bad_alloc")}));
}

}  // namespace
}  // namespace qv
