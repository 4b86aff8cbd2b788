/*
 * Follows Bootstrap from the consent check to either the root view or the consent page, over a
 * fake shell and a fake boot sequence. The stored privacy_agreed preference decides the path, so
 * tests that need a value write it before run(). Shell calls and boot step runs go into the same
 * events list, which makes their order visible. The window step, the boot steps and the log lines
 * can finish after run() has returned, so tests wait for them with a time limit before checking.
 */
#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "core/boot/bootstrap.h"
#include "core/logging/file_sink.h"
#include "core/logging/startup_diagnostics.h"
#include "core/logging/startup_logger.h"
#include "core/sdk/sdk_paths.h"
#include "support/fake_boot_entry.h"

namespace qv {
namespace {

class BootstrapTest : public test::BootFixture {
protected:
    // The window step is started, not awaited: let it write its last line
    // before the logger it writes to is gone.
    void TearDown() override {
        // A round writes the lines asked for so far and then lets waiting coroutines go on, which
        // may ask for further lines. Hence several rounds instead of one.
        for (int i = 0; i < 8; ++i) {
            logger.drain();
            QCoreApplication::processEvents();
        }
        BootFixture::TearDown();
    }
    // Boot steps that count their runs and fail when the test says so.
    std::shared_ptr<test::FakeBootSequence> countedSteps() {
        auto steps = std::make_shared<test::FakeBootSequence>();
        // Counts a run when it starts, so a failing run is counted too. failBootSteps is read at
        // that moment and has to be set before the steps run.
        steps->answer = [this]() -> QCoro::Task<void> {
            ++bootStepRuns;
            shell.events.append(QStringLiteral("bootSteps"));
            return failBootSteps ? failing() : done();
        };
        return steps;
    }
    static QCoro::Task<void> done() { co_return; }
    // The co_return is not reached, but it makes this a coroutine. Without it the exception would
    // leave the call itself instead of travelling in the task.
    static QCoro::Task<void> failing() {
        throw std::runtime_error("media engine missing");
        co_return;
    }
    QStringList startupLines() {
        logger.drain();
        // Without a log file the path is empty, nothing can be opened and the result is an empty
        // list, so callers need no check of their own.
        return readFile(logger.file().value_or(QString())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Lines are written in the background: waits for one to appear.
    bool hasLine(const QString& text) {
        // Reads the whole file again on every try, because the line may still be on its way. text
        // may stand anywhere in the line.
        return test::waitUntil(
            [&] {
                for (const QString& l : startupLines()) {
                    if (l.contains(text)) {
                        return true;
                    }
                }
                return false;
            },
            3000);
    }

    test::FakeShellHost shell;
    std::shared_ptr<SdkWiring> sdk = std::make_shared<NoSdkWiring>();
    StartupLogger logger;
    // Is built from logger and must stay declared after it.
    StartupDiagnostics diagnostics{logger};
    int bootStepRuns = 0;
    bool failBootSteps = false;
};

TEST_F(BootstrapTest, WithConsentTheRootViewShowsAndTheBootStepsRun) {
    test::runTask(prefsSetBool(QStringLiteral("privacy_agreed"), true));
    Bootstrap bootstrap(shell, sdk, countedSteps(), logger, diagnostics);
    test::runTask(bootstrap.run());
    test::runTask(bootstrap.run());  // at most once
    // The window set-up is started, not waited for: it may land anywhere
    // after the root view.
    test::waitUntil([&] { return shell.events.contains(QStringLiteral("window")); }, 2000);
    // Looks at the first three events only, as bootSteps and window also end up in the list.
    EXPECT_EQ(shell.events.mid(0, 3),
              (QStringList{QStringLiteral("defer"), QStringLiteral("allow"), QStringLiteral("appRoot")}));
    // run() was called twice, so a count of 1 here and for the boot steps shows that the second
    // call did nothing.
    EXPECT_EQ(shell.events.count(QStringLiteral("window")), 1);
    EXPECT_EQ(bootStepRuns, 1);
    EXPECT_TRUE(hasLine(QStringLiteral("[startup][session] start | pid=4242")));
    EXPECT_TRUE(hasLine(QStringLiteral("[startup][ok] run_app")));
    EXPECT_TRUE(hasLine(QStringLiteral("[startup][stage] window_config.init")));
    EXPECT_TRUE(hasLine(QStringLiteral("[startup][ok] window_config.init")));
}

TEST_F(BootstrapTest, WithoutConsentTheConsentPageWaitsAndAcceptanceContinuesOnce) {
    Bootstrap bootstrap(shell, sdk, countedSteps(), logger, diagnostics);
    test::runTask(bootstrap.run());
    test::waitUntil([&] { return shell.events.contains(QStringLiteral("window")); }, 2000);
    // Before consent the frame is released, the consent page is shown and the window is set up,
    // but neither the root view nor the boot steps may run.
    EXPECT_EQ(shell.events, (QStringList{QStringLiteral("defer"), QStringLiteral("allow"), QStringLiteral("consentApp"),
                                         QStringLiteral("window")}));
    EXPECT_EQ(bootStepRuns, 0);

    // Calling an empty std::function would throw, so the test stops here if the consent page was
    // not given its callback.
    ASSERT_TRUE(shell.accept);
    shell.accept();
    shell.accept();  // a second tap while the page leaves
    test::waitUntil([&] { return bootStepRuns > 0; }, 2000);
    EXPECT_EQ(bootStepRuns, 1);
    EXPECT_EQ(shell.events.count(QStringLiteral("replace")), 1);
    // The shell agreed to replace the consent page, so the root view must not be started as well.
    EXPECT_FALSE(shell.events.contains(QStringLiteral("appRoot")));
    // The acceptance has to be stored, or the next start would ask again.
    EXPECT_EQ(test::runTask(prefsGetBool(QStringLiteral("privacy_agreed"))), std::optional<bool>(true));
}

TEST_F(BootstrapTest, WithoutANavigatorTheAcceptanceRunsTheRootView) {
    // The shell now refuses the replacement, which leaves running the root view as the way on.
    shell.canReplace = false;
    Bootstrap bootstrap(shell, sdk, countedSteps(), logger, diagnostics);
    test::runTask(bootstrap.run());
    shell.accept();
    EXPECT_TRUE(shell.events.contains(QStringLiteral("appRoot")));
}

TEST_F(BootstrapTest, AnUnreadableConsentCountsAsNotAgreedAndIsLogged) {
    // Stores text under a key that is read as a bool, so the read fails instead of finding no
    // value.
    test::runTask(prefsSetString(QStringLiteral("privacy_agreed"), QStringLiteral("yes")));
    Bootstrap bootstrap(shell, sdk, countedSteps(), logger, diagnostics);
    test::runTask(bootstrap.run());
    EXPECT_TRUE(shell.events.contains(QStringLiteral("consentApp")));
    EXPECT_TRUE(hasLine(QStringLiteral("[startup][warn] privacy_agreed.read | error=preference \"privacy_agreed\"")));
}

TEST_F(BootstrapTest, FailingBootStepsLeaveAFatalLine) {
    test::runTask(prefsSetBool(QStringLiteral("privacy_agreed"), true));
    failBootSteps = true;
    Bootstrap bootstrap(shell, sdk, countedSteps(), logger, diagnostics);
    // Returns normally although the steps throw: runTask() would pass an exception on, so the
    // failure must have been turned into a log line before that.
    test::runTask(bootstrap.run());
    EXPECT_TRUE(hasLine(QStringLiteral("[startup][fatal] desktop_background_init | error=media engine missing")));
}

TEST_F(BootstrapTest, AnUnwritableLogFolderDegradesToConsoleOnlyAndStartupGoesOn) {
    test::runTask(prefsSetBool(QStringLiteral("privacy_agreed"), true));
    // Neither the start-up log nor the daily file of today can be appended to.
    const QString logs = supportDirectory() + QStringLiteral("/logs");
    // A folder standing where the file should be makes opening it fail for any user, which changed
    // permissions would not do for an administrator.
    ASSERT_TRUE(QDir().mkpath(logs + QLatin1Char('/') + StartupDiagnostics::startupFileName(clock.nowMs())));
    FileSink files([logs] { return logs; });
    ASSERT_TRUE(QDir().mkpath(logs + QLatin1Char('/') + LogFileWriter::dailyFileName(clock.nowMs())));

    auto steps = std::make_shared<test::FakeBootSequence>();
    // Captures locals of the test by reference, so the test must not end while this sequence is
    // still running.
    steps->answer = [&]() -> QCoro::Task<void> {
        ++bootStepRuns;
        for (int i = 0; i < 4; ++i) {
            spawn(files.write(LogRecord{QDateTime::currentDateTime(), QStringLiteral("WARN"), QStringLiteral("IM_BOOT"),
                                        QStringLiteral("line"), std::nullopt}));
        }
        // Runs the window step a second time, besides the one Bootstrap starts itself, which is
        // why two "window" events are expected.
        return runBootStep(
            QStringLiteral("window_config.init"), [this] { return shell.initializeWindow(); }, &logger);
    };
    Bootstrap bootstrap(shell, sdk, steps, logger, diagnostics);
    test::runTask(bootstrap.run());
    // The sink degrades and the window steps finish independently of each other, so the wait
    // covers both conditions.
    test::waitUntil([&] { return files.degraded() && shell.events.count(QStringLiteral("window")) == 2; }, 3000);

    EXPECT_EQ(shell.events.count(QStringLiteral("window")), 2);
    EXPECT_EQ(bootStepRuns, 1);
    EXPECT_TRUE(files.degraded());
    EXPECT_TRUE(debug.contains(QStringLiteral("[FileSink] degraded to console-only")));
    // The failure to open the log is told twice: by the diagnostics in the console buffer and, for
    // a start-up line that was lost, by Bootstrap in the debug console.
    EXPECT_TRUE(consoleHas(QStringLiteral("[StartupDiagnostics] initialization failed: cannot open")));
    EXPECT_TRUE(debug.contains(QStringLiteral("[Bootstrap] start-up line not written: cannot open")));
}

}  // namespace
}  // namespace qv
