#include <gtest/gtest.h>

#include <QRegularExpression>

#include "boot_fixture.h"
#include "core/boot/boot_steps.h"
#include "fake_crash_reporter_client.h"
#include "support/fake_boot_parts.h"
#include "core/logging/im_logger.h"
#include "core/logging/startup_logger.h"
#include "core/sdk/device_identity.h"

namespace qv {
namespace {

// Keeps the records in memory, where record() looks them up by event.
class RecordingLogSink final : public LogSink {
public:
    QString name() const override { return QStringLiteral("recording"); }
    void write(const LogRecord& record) override { records.append(record); }
    QList<LogRecord> records;
};

class BootStepsTest : public test::BootFixture {
protected:
    void SetUp() override {
        BootFixture::SetUp();
        logger.setFile(home.file(QStringLiteral("startup.log")));
        ImLogger::instance().setLevelForTests(LogLevel::info);
        ImLogger::instance().setSinks({records});
        // The slot keeps a plain pointer to a member of this fixture, so TearDown() has to clear
        // it before the member is destroyed.
        CrashReporterClient::setInstance(&crashReporter);
    }
    void TearDown() override {
        // The crash reporter slot and the logger outlive the fixture, so both let go of its
        // objects first. The base TearDown() comes last, mirroring SetUp().
        CrashReporterClient::setInstance(nullptr);
        ImLogger::instance().setSinks({});
        ImLogger::instance().setLevelForTests(LogLevel::warn);
        BootFixture::TearDown();
    }

    // Every part a recording stand-in, so that the test sees the calls
    // and nothing reaches the network.
    BootParts parts() {
        auto fake = std::make_shared<test::FakeBootParts>(calls);
        // The lambda reads hang and fail through this when a part is called, so a test can change
        // them after the parts were made.
        fake->answer = [this](QString name) { return outcome(std::move(name)); };
        return test::FakeBootParts::all(fake);
    }
    // run() takes the window step as an argument of its own, outside BootParts, so it is built
    // here. It notes its call and obeys hang and fail through outcome().
    BootOperation window() {
        return [this] {
            calls.append(QStringLiteral("window"));
            return outcome(QStringLiteral("window"));
        };
    }
    // The boot over the test's database step and window step.
    QCoro::Task<void> start(BootSteps& steps) {
        return steps.run(
            clock.monotonicMs(), [this] { return database(); }, window());
    }
    // name is taken by value so that it lives in the coroutine frame across the sleep. The sleep
    // is one hour of manual time, which a hanging test has to advance if the operation is to end.
    // A name in both hang and fail would sleep first and then throw.
    QCoro::Task<void> outcome(QString name) {
        if (name == hang) {
            co_await Clock::instance().sleep(3'600'000);
        }
        if (name == fail) {
            throw std::runtime_error("backend missing");
        }
    }
    // Only notes its call: hang and fail have no effect on this step.
    QCoro::Task<void> database() {
        calls.append(QStringLiteral("database"));
        co_return;
    }

    // The "stage", "ok" and "error" lines as "stage name" ...
    QStringList stepLines() {
        // The lines are written on another thread, so the file is up to date only after this.
        logger.drain();
        QStringList out;
        // Captures the kind of line and the name up to the first space or bar: "[startup][skipped]
        // a.init | reason" becomes "skipped a.init". Other kinds, such as warn and fatal, do not
        // match and are left out.
        static const QRegularExpression re(QStringLiteral("\\[startup\\]\\[(stage|ok|skipped|error)\\] ([^ |]+)"));
        for (const QString& line : readFile(home.file(QStringLiteral("startup.log"))).split(u'\n')) {
            const QRegularExpressionMatch m = re.match(line);
            if (m.hasMatch()) {
                out.append(m.captured(1) + u' ' + m.captured(2));
            }
        }
        return out;
    }
    // The lines of steps that go well: {"a", "b"} gives "stage a", "ok a", "stage b", "ok b".
    static QStringList pairs(const QStringList& names) {
        QStringList out;
        for (const QString& n : names) {
            out << QStringLiteral("stage ") + n << QStringLiteral("ok ") + n;
        }
        return out;
    }
    // Runs the boot with the manual clock moving on while it waits.
    void drive(BootSteps& steps) {
        bool done = false;
        // The state comes in as parameters because the closure is gone after this statement, while
        // the coroutine may still be waiting.
        [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(start(steps), &done);
        // Lines are written on the logger's own thread: the clock moves on
        // only once the lines asked for so far are written.
        for (int i = 0; i < 2000 && !done; ++i) {
            // Events are processed on both sides of the drain, so that a step waiting for its line
            // can go on once the line is written. At 100 ms a round, the 2000 rounds cover 200 s
            // of manual time, after which the check below fails instead of the loop running
            // forever.
            QCoreApplication::processEvents();
            logger.drain();
            QCoreApplication::processEvents();
            // The boot may have ended in the lines above. The clock then stays put, so the elapsed
            // time a test measures is not stretched by another 100 ms.
            if (!done) {
                clock.advance(100);
            }
        }
        // ASSERT_TRUE needs a function that returns void, which is why drive() has no result to
        // hand back.
        ASSERT_TRUE(done);
    }
    // Answers the first record with this event, or nullptr. The pointer leads into the sink's
    // list, so use it before anything more is logged.
    const LogRecord* record(const QString& event) const {
        for (const LogRecord& r : records->records) {
            if (r.event == event) {
                return &r;
            }
        }
        return nullptr;
    }

    StartupLogger logger;
    std::shared_ptr<RecordingLogSink> records = std::make_shared<RecordingLogSink>();
    FakeCrashReporterClient crashReporter;
    QStringList calls;
    QString hang;
    QString fail;
};

// The step names in the order the log must show them. The hanging test also looks up the successor
// of a step here, so the order matters to more than one test.
const QStringList kNamedSteps{BootSteps::kMediaEngineStep,
                              BootSteps::kVoicePlayerStep,
                              BootSteps::kDatabaseEngineStep,
                              "media_key.load_from_storage",
                              "pre_node.misc",
                              "youth_mode.init",
                              "node_service.init",
                              "api_client.ensure_client_info",
                              "register_config.fetch",
                              "im_logger.wire_up",
                              "call_service.init",
                              "in_app_notification_service.init",
                              "window_config.init"};

TEST_F(BootStepsTest, TheStepsRunInOrderWithTheirLinesAndTheNotificationsFollowHalfASecondLater) {
    BootSteps steps(parts(), &logger);
    test::runTask(start(steps));

    // There are 15 calls against 13 named steps, so the two lists do not match one to one and the
    // order is checked separately for calls and for log lines.
    EXPECT_EQ(calls, (QStringList{"mediaEngine", "voicePlayer", "database", "httpSettings", "mediaKeys", "fontScale",
                                  "youthMode", "node", "clientInfo", "registerConfig", "wireUp", "call", "meeting",
                                  "banner", "window"}));
    // The 13 steps give 26 lines, and the closing line of services.init is the 27th. That name has
    // no "stage" line before it.
    EXPECT_EQ(stepLines(), pairs(kNamedSteps) + QStringList{"ok services.init"});
    ASSERT_NE(record("boot complete"), nullptr);
    EXPECT_EQ(record("boot complete")->fields->value("hasToken"), false);
    EXPECT_NE(record("node init"), nullptr);
    EXPECT_TRUE(consoleHas("==== APN DEBUG: App Booting ===="));
    EXPECT_TRUE(consoleHas("==== APN DEBUG: Removing native splash ===="));

    EXPECT_TRUE(steps.notificationsPending());
    // The two advances pin the delay exactly: nothing has started one millisecond early.
    clock.advance(BootSteps::kNotificationDelayMs - 1);
    EXPECT_FALSE(calls.contains("desktopNotifications"));
    clock.advance(1);
    // 31 lines: 26 of the named steps, one for services.init, and a "stage" and an "ok" line for
    // each of the two notification services.
    ASSERT_TRUE(test::waitUntil([&] { return stepLines().size() == kNamedSteps.size() * 2 + 5; }, 3000));
    EXPECT_EQ(stepLines().mid(kNamedSteps.size() * 2 + 1),
              pairs({"desktop_notification_service.init", "android_notification_service.init"}));
}

// A step that never finishes is cut at its bound; the media keys end well
// (with a debug line), the others write an error line; every later step
// still runs.
TEST_F(BootStepsTest, AHangingStepIsCutAtItsBoundAndTheNextStepRuns) {
    struct Case {
        const char* hang;
        QString step;
        qint64 boundMs;
        QString line;
    };
    const QList<Case> cases{
        {"mediaKeys", "media_key.load_from_storage", BootSteps::kMediaKeysBoundMs, "ok"},
        {"youthMode", "youth_mode.init", BootSteps::kYouthModeBoundMs, "error"},
        {"registerConfig", "register_config.fetch", BootSteps::kRegisterConfigBoundMs, "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hang);
        // The log, the calls and the debug lines belong to the fixture and would carry over, so a
        // line from the previous case could satisfy this one.
        QFile::remove(home.file(QStringLiteral("startup.log")));
        calls.clear();
        debug.lines.clear();
        hang = QString::fromLatin1(c.hang);
        BootSteps steps(parts(), &logger);
        const qint64 start = clock.monotonicMs();
        drive(steps);
        // The clock moves in strides of 100 ms, so the boot may end somewhat after the bound. Only
        // the lower limit is therefore checked.
        EXPECT_GE(clock.monotonicMs() - start, c.boundMs);
        const QStringList lines = stepLines();
        const int at = static_cast<int>(lines.indexOf("stage " + c.step));
        ASSERT_GE(at, 0);
        EXPECT_EQ(lines.value(at + 1), c.line + u' ' + c.step);
        // A step that was cut must close once, not with both an "error" and an "ok" line.
        EXPECT_EQ(lines.count("error " + c.step) + lines.count("ok " + c.step), 1);
        // The successor starts directly after the closing line: behind youth_mode.init this must
        // be "stage node_service.init".
        EXPECT_EQ(lines.value(at + 2), "stage " + kNamedSteps.value(kNamedSteps.indexOf(c.step) + 1));
        EXPECT_TRUE(calls.contains("window"));
        EXPECT_EQ(lines.last(), "ok services.init");
        // The media keys are the one case that expects "ok", so the debug line must be there for
        // them and missing for the other two.
        EXPECT_EQ(debug.contains("[Bootstrap] MediaKeyService loadFromStorage timeout"), c.line == "ok");
        // The cut operation was not cancelled: let it end, its answer dropped.
        hang.clear();
        // The same hour that outcome() sleeps, so the cut operation ends within its own case. It
        // also passes the notification delay, and the wait below keeps those late lines out of the
        // next case's log.
        clock.advance(3'600'000);
        EXPECT_TRUE(
            test::waitUntil([&] { return stepLines().contains("ok android_notification_service.init"); }, 3000));
    }
}

TEST_F(BootStepsTest, FailingStepsWriteErrorLinesAndAVoicePlayerFailureIsReportedFirst) {
    for (const char* failing : {"voicePlayer", "node", "mediaKeys"}) {
        SCOPED_TRACE(failing);
        QFile::remove(home.file(QStringLiteral("startup.log")));
        crashReporter.captures.clear();
        debug.lines.clear();
        calls.clear();
        fail = QString::fromLatin1(failing);
        BootSteps steps(parts(), &logger);
        test::runTask(start(steps));
        const QStringList lines = stepLines();
        EXPECT_EQ(lines.last(), "ok services.init");
        EXPECT_TRUE(calls.contains("window"));
        if (fail == "voicePlayer") {
            EXPECT_TRUE(lines.contains("error " + BootSteps::kVoicePlayerStep));
            ASSERT_EQ(crashReporter.captures.size(), 1);
            EXPECT_EQ(crashReporter.captures[0].error, "backend missing");
            EXPECT_EQ(crashReporter.captures[0].tags.value("feature"), "voice_play");
            // Only the presence of the tag is checked, which leaves its value free to change.
            EXPECT_FALSE(crashReporter.captures[0].tags.value("phase").isEmpty());
            // The platform the client runs on, not the one it was first written for.
            EXPECT_EQ(crashReporter.captures[0].tags.value("osType"), PlatformInfo::osType());
#ifdef __linux__
            // Comparing with PlatformInfo alone would pass whatever it answers, so on Linux the
            // value itself is pinned too.
            EXPECT_EQ(crashReporter.captures[0].tags.value("osType"), "linux");
#endif
        } else if (fail == "node") {
            EXPECT_TRUE(lines.contains("error node_service.init"));
            // A failing node step leaves an error line but no crash report, unlike the voice
            // player.
            EXPECT_TRUE(crashReporter.captures.isEmpty());
        } else {
            // As with a timeout, a failed key load still closes its step with "ok", and the debug
            // line is what tells of the failure.
            EXPECT_TRUE(lines.contains("ok media_key.load_from_storage"));
            EXPECT_TRUE(debug.contains("[Bootstrap] MediaKeyService loadFromStorage failed: backend missing"));
        }
    }
}

// A service that this build does not have is not reported as started: its
// step writes "skipped" (with the reason) where it would write "ok", and the
// boot goes on. The services below the boot have real defaults and still
// write "ok".
TEST_F(BootStepsTest, StepsOfServicesNotInThisBuildAreReportedSkipped) {
    BootParts s = parts();
    // Taking away two parts must turn six steps into skipped ones, since one part serves several
    // steps.
    s.media = nullptr;
    s.application = nullptr;
    BootSteps steps(std::move(s), &logger);
    test::runTask(start(steps));
    // The notification steps start only after this delay, and one of them is among the skipped
    // names checked below.
    clock.advance(BootSteps::kNotificationDelayMs);
    ASSERT_TRUE(test::waitUntil([&] { return stepLines().contains("ok android_notification_service.init"); }, 3000));

    const QStringList skipped{BootSteps::kMediaEngineStep,        BootSteps::kVoicePlayerStep,
                              "media_key.load_from_storage",      "call_service.init",
                              "in_app_notification_service.init", "desktop_notification_service.init"};
    const QStringList lines = stepLines();
    for (const QString& name : skipped) {
        SCOPED_TRACE(name.toStdString());
        const int at = static_cast<int>(lines.indexOf("stage " + name));
        ASSERT_GE(at, 0);
        // "skipped" has to stand directly behind the "stage" line, in the place of "ok".
        EXPECT_EQ(lines.value(at + 1), "skipped " + name);
        EXPECT_FALSE(lines.contains("ok " + name));
    }
    for (const QString& name : {QString("node_service.init"), QString("im_logger.wire_up")}) {
        EXPECT_TRUE(lines.contains("ok " + name)) << name.toStdString();
    }
    EXPECT_TRUE(lines.contains("ok services.init"));
    // A part that is absent is not a failure, so it must not be reported as one.
    EXPECT_TRUE(crashReporter.captures.isEmpty());
    EXPECT_FALSE(calls.contains("mediaEngine"));
    EXPECT_TRUE(calls.contains("window"));
    // stepLines() drops what follows the name, so the reason is looked for in the raw file.
    EXPECT_TRUE(readFile(home.file(QStringLiteral("startup.log")))
                    .contains("[startup][skipped] " + BootSteps::kMediaEngineStep + " | " + kBootStepNotBuilt));
}

// The store's maintenance is started once, well after the start-up work:
// 10 s after "services.init", never during the boot itself.
TEST_F(BootStepsTest, TheCacheMaintenanceStartsOnceTenSecondsAfterTheBoot) {
    BootSteps steps(parts(), &logger);
    test::runTask(start(steps));
    EXPECT_FALSE(calls.contains("cacheMaintenance"));
    EXPECT_TRUE(steps.cacheMaintenancePending());
    clock.advance(BootSteps::kCacheMaintenanceDelayMs - 1);
    EXPECT_FALSE(calls.contains("cacheMaintenance"));
    clock.advance(1);
    EXPECT_EQ(calls.count("cacheMaintenance"), 1);
    // A repeating timer would fire again within ten more delays, so an unchanged count shows that
    // the start happens once.
    clock.advance(10 * BootSteps::kCacheMaintenanceDelayMs);
    EXPECT_EQ(calls.count("cacheMaintenance"), 1);
    EXPECT_FALSE(steps.cacheMaintenancePending());

    // Boot steps that are gone start nothing.
    calls.clear();
    {
        // Leaves scope with its maintenance still due, so destruction has to drop the pending
        // start.
        BootSteps gone(parts(), &logger);
        test::runTask(start(gone));
    }
    // steps is still alive but has already had its one start, so a call noted now could only come
    // from gone.
    clock.advance(BootSteps::kCacheMaintenanceDelayMs);
    EXPECT_FALSE(calls.contains("cacheMaintenance"));
}

}  // namespace
}  // namespace qv
