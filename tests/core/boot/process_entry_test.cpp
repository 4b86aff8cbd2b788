/*
 * Runs the process entry against a fake reporter, launcher, preferences and configuration server,
 * and checks that the application starts exactly once whatever these do. With consent stored, the
 * launch goes through the reporter's runner, with a fallback after 8 s; without consent it is
 * direct. The tests advance a clock by hand to reach the limits of 2, 8 and 30 s, then read the
 * start-up file to see what was written down. Consent has to be stored before the entry runs.
 */
#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "fake_crash_reporter_client.h"
#include "core/boot/monitoring_config.h"
#include "core/boot/process_entry.h"
#include "core/boot/startup_file_log.h"
#include "core/logging/im_logger.h"
#include "core/logging/sdk_logger.h"
#include "core/logging/startup_logger.h"
#include "core/boot/sdk_wiring.h"
#include "core/sdk/sdk_paths.h"
#include "support/fake_boot_entry.h"
#include "support/fake_plain_api_server.h"

namespace qv {
namespace {

using Runner = FakeCrashReporterClient::Runner;

// The sleep is on the shared clock, so it ends only when a test advances that clock by a whole
// day.
QCoro::Task<PlainHttpResponse> silentServer(QUrl, qint64) {
    // Never answers within the test: the entry's own bound decides.
    co_await Clock::instance().sleep(24LL * 60 * 60 * 1000);
    co_return PlainHttpResponse{};
}

// Answers at once with a status that brings no configuration; the test without consent counts on
// this leaving no FATAL line.
QCoro::Task<PlainHttpResponse> noConfig(QUrl, qint64) { co_return PlainHttpResponse{404, {}}; }

class ProcessEntryTest : public test::BootFixture {
protected:
    void storeConsent() { test::runTask(prefsSetBool(QStringLiteral("privacy_agreed"), true)); }
    // The file name ends in the process id, which is 4242 in these tests.
    QString startupText() const {
        return readFile(temporaryDirectory() + QStringLiteral("/quorvane_startup_4242.log"));
    }

    std::shared_ptr<SdkWiring> sdk = std::make_shared<NoSdkWiring>();
    StartupFileLog startupFile;
    MonitoringConfigService monitoring{
        test::FakePlainApiServer::at(QStringLiteral("https://api.example.com"), noConfig)};
    FakeCrashReporterClient reporter;
    test::FakeApplicationLaunch application;
    // The recovery log given to the fake writes to the process-wide start-up logger.
    std::shared_ptr<test::FakeProcessPreferences> preferences = std::make_shared<test::FakeProcessPreferences>(
        std::make_shared<StartupPreferencesRecoveryLog>(StartupLogger::instance()));
};

TEST_F(ProcessEntryTest, WithConsentTheApplicationStartsExactlyOnceWhateverTheReporterDoes) {
    struct Case {
        const char* name;
        Runner mode;
        qint64 delayMs;
        bool failStart;
        qint64 startedAtMs;  // when the application has started
        bool fallbackLine;
    };
    // The 9 s case is the race: the fallback launches at 8 s, and the runner that arrives a second
    // later must not launch again. When the reporter fails to start, the launch still waits for
    // the 8 s fallback.
    const Case cases[] = {
        {"runner called at once", Runner::immediately, 0, false, 0, false},
        {"runner after 3 s", Runner::afterDelay, 3'000, false, 3'000, false},
        {"runner never called", Runner::never, 0, false, 8'000, true},
        {"runner after 9 s", Runner::afterDelay, 9'000, false, 8'000, true},
        {"reporter fails to start", Runner::immediately, 0, true, 8'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the launch count and the reporter start afresh;
        // otherwise the counts expected to be 1 would add up.
        application.launches = 0;
        reporter = FakeCrashReporterClient{};
        reporter.runnerMode = c.mode;
        reporter.runnerDelayMs = c.delayMs;
        reporter.failStart = c.failStart;
        storeConsent();
        ProcessEntry entry(sdk, application, startupFile, monitoring, reporter, preferences);
        bool failed = false;
        // The run is not awaited here, because it may wait for the clock that this same function
        // advances below. The lambda gets pointers as parameters, which live in the coroutine's
        // frame; captures would vanish with the temporary lambda.
        spawn([](ProcessEntry* e, bool* f) -> QCoro::Task<void> {
            try {
                co_await e->run();
            } catch (...) {
                *f = true;
            }
        }(&entry, &failed));
        EXPECT_EQ(reporter.startCalls, 1);
        // Checked before the clock moves: a failed start leaves run() at once, so the fallback
        // launch must not depend on run() still being active.
        EXPECT_EQ(failed, c.failStart);
        if (c.startedAtMs > 0) {
            // Pins the moment to the millisecond: for 8000 the clock goes to 7999, where nothing
            // may have started, and then one further. Cases that start at 0 skip this.
            clock.advance(c.startedAtMs - 1);
            EXPECT_EQ(application.launches, 0);
            clock.advance(1);
        }
        EXPECT_EQ(application.launches, 1);
        clock.advance(30'000);  // a late runner and the fallback are both past
        EXPECT_EQ(application.launches, 1);
        EXPECT_EQ(reporter.options.environment, QStringLiteral("production"));
        // The log object is shared by all cases, so it is detached before the next entry uses it.
        startupFile.detach();
        // The "null" line stands where a stack trace would be; the fallback has none to give.
        EXPECT_EQ(startupText().contains(QStringLiteral("FATAL: the crash reporter did not call the application runner "
                                                        "within 8 s; the application is launched without it\nnull\n")),
                  c.fallbackLine);
        EXPECT_EQ(startupText().contains(QStringLiteral("FATAL: crash reporter failed to start")), c.failStart);
    }
}

TEST_F(ProcessEntryTest, WithoutConsentTheApplicationStartsDirectlyAndTheReporterStaysOff) {
    ProcessEntry entry(sdk, application, startupFile, monitoring, reporter, preferences);
    test::runTask(entry.run());
    EXPECT_EQ(application.launches, 1);
    EXPECT_EQ(reporter.startCalls, 0);
    EXPECT_FALSE(entry.crashReporterStarted());
    // Goes past the 8 s fallback to show that no second launch follows a direct one.
    clock.advance(10'000);
    EXPECT_EQ(application.launches, 1);
    EXPECT_FALSE(startupText().contains(QStringLiteral("FATAL")));
    EXPECT_TRUE(startupText().contains(QStringLiteral("[Bootstrap] no consent yet")));
}

TEST_F(ProcessEntryTest, UncaughtErrorsInTheFirstThirtySecondsBecomeFatalLines) {
    ProcessEntry entry(sdk, application, startupFile, monitoring, reporter, preferences);
    test::runTask(entry.run());
    clock.advance(10'000);
    EXPECT_TRUE(reportUncaughtError(QStringLiteral("std::out_of_range: vector"), QStringLiteral("#0 at\n#1 main")));
    // Framework errors come in by a separate call. They become FATAL lines like uncaught ones and
    // also go to the console, with their context, here "qml", in front.
    reportFrameworkError({QStringLiteral("Main.qml:3: TypeError"), QStringLiteral("#0 qml"), QStringLiteral("qml")});
    // 10 s and 21 s make 31 s, just past the thirty-second window, so the next error must not
    // reach the file.
    clock.advance(21'000);
    reportUncaughtError(QStringLiteral("too late"), QString());

    const QString text = startupText();
    EXPECT_TRUE(text.contains(QStringLiteral("] FATAL: std::out_of_range: vector\n#0 at\n#1 main\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("] FATAL: Main.qml:3: TypeError\n#0 qml\n")));
    EXPECT_TRUE(debug.contains(QStringLiteral("[FrameworkError] qml: Main.qml:3: TypeError")));
    EXPECT_FALSE(text.contains(QStringLiteral("too late")));
}

TEST_F(ProcessEntryTest, SlowOrBrokenStartupServicesAreWrittenDownAndStartupGoesOn) {
    MonitoringConfigService silent(
        test::FakePlainApiServer::at(QStringLiteral("https://api.example.com"), silentServer));
    preferences->loading = [] { throw std::runtime_error("cannot read preferences: permission denied"); };
    ProcessEntry entry(sdk, application, startupFile, silent, reporter, preferences);
    test::runTask(entry.run());
    EXPECT_EQ(application.launches, 1);
    // The launch was checked before this step, so it did not depend on the refresh; only now does
    // the 2 s limit run out and leave its line.
    clock.advance(2'000);

    const QString text = startupText();
    EXPECT_TRUE(text.contains(QStringLiteral("FATAL: cannot read preferences: permission denied")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("FATAL: monitoring configuration refresh did not finish within 2 s\nnull")));
    // Lets the sleeping request run to its end while the service that made it still exists.
    clock.advance(24LL * 60 * 60 * 1000);  // the silent server finally gives up
}

TEST_F(ProcessEntryTest, ACorruptPreferencesFileIsReportedAndStartupGoesOnEmpty) {
    // The backend is reset and the store scoped again before its path is asked for, so that the
    // broken text lands in the file that the entry will load.
    PreferencesBackend::instance().resetForTests();
    InstanceScope::instance().release();
    PreferencesStore::scopeToProcess();
    {
        // The inner block closes the file, which flushes the text to disk before the entry reads
        // it.
        QFile file(PreferencesBackend::instance().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    ProcessEntry entry(sdk, application, startupFile, monitoring, reporter, preferences);
    test::runTask(entry.run());
    EXPECT_EQ(application.launches, 1);
    EXPECT_TRUE(startupText().contains(QStringLiteral("[Prefs] shared_prefs.corrupted: invalid preferences file")));
    EXPECT_TRUE(test::runTask(PreferencesStore::create().getKeys()).isEmpty());
}

// The loggers exist before the entry runs; from its run on, their warnings
// and errors are also the reporter's trail, and their other records are not.
// Once the entry is gone (its reporter may go with it), they are no one's.
TEST_F(ProcessEntryTest, OnceTheEntryRunsTheLoggersWarningsReachTheReportersTrail) {
    ImLogger::instance().warn(QStringLiteral("IM_WS"), QStringLiteral("before the entry"));
    {
        ProcessEntry entry(sdk, application, startupFile, monitoring, reporter, preferences);
        // No consent is stored, so the reporter is not started, yet the trail below is filled: the
        // loggers are connected by the run itself.
        test::runTask(entry.run());
        ImLogger::instance().warn(QStringLiteral("IM_WS"), QStringLiteral("reconnect slow"));
        ImLogger::instance().event(QStringLiteral("IM_WS"), QStringLiteral("connected"));
        SdkLogger::instance().error(QStringLiteral("VOICE"), QStringLiteral("playback failed"));
        SdkLogger::instance().info(QStringLiteral("VOICE"), QStringLiteral("playback started"));
    }
    ImLogger::instance().warn(QStringLiteral("IM_WS"), QStringLiteral("after the entry"));
    SdkLogger::instance().error(QStringLiteral("VOICE"), QStringLiteral("after the entry"));

    QStringList trail;
    for (const Breadcrumb& b : reporter.breadcrumbs) {
        // Joining category and message lets one comparison check content, order and the absence of
        // the other records.
        trail << b.category + QLatin1Char(' ') + b.message;
    }
    EXPECT_EQ(trail, (QStringList{QStringLiteral("IM_WS reconnect slow"), QStringLiteral("VOICE playback failed")}));
}

// A recovery goes to the console and, with where it happened, to the start-up log.
TEST_F(ProcessEntryTest, APreferencesRecoveryIsAConsoleLineAndAStartupWarning) {
    // A logger of its own, so that its file holds only what this test writes.
    StartupLogger logger;
    const QString path = home.file(QStringLiteral("startup.log"));
    logger.setFile(path);
    StartupPreferencesRecoveryLog log(logger);
    log.warn(QStringLiteral("shared_prefs.corrupted"), QStringLiteral("invalid preferences file"),
             QStringLiteral("attempting file reset"));
    // The record is not necessarily in the file when warn returns, so the test waits for it, then
    // drains the logger before reading the whole line.
    test::waitUntil([&] { return readFile(path).contains(QStringLiteral("shared_prefs.corrupted")); });
    logger.drain();

    // The two outputs order the parts differently: the console puts the action in brackets after
    // the error, the start-up log puts it before.
    EXPECT_TRUE(debug.contains(
        QStringLiteral("[Prefs] shared_prefs.corrupted: invalid preferences file (attempting file reset)")));
    const QString text = readFile(path);
    EXPECT_TRUE(
        text.contains(QStringLiteral("[startup][warn] shared_prefs.corrupted | attempting file reset | "
                                     "error=invalid preferences file")))
        << text.toStdString();
}

}  // namespace
}  // namespace qv
