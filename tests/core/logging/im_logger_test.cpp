/*
 * Checks how a log record travels from a logger call through the level filter to the sinks:
 * memory, breadcrumbs and the daily file. Some tests plug in recording or throwing sinks, others
 * build the standard set from Parts and inspect each destination. The temporary level raise is
 * followed through its stored preferences and its timer, with a manual clock standing in for hours
 * of waiting. The fixture supplies the SDK that those preferences depend on and captures the debug
 * output in which failures are reported.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/clock.h"
#include "core/logging/breadcrumb_sink.h"
#include "core/logging/file_sink.h"
#include "core/logging/im_logger.h"
#include "core/logging/log_buffer.h"
#include "core/logging/log_ring_buffer.h"
#include "logging_fixture.h"
#include "support/fake_breadcrumb_target.h"
#include "support/fake_session_header_source.h"

namespace qv {
namespace {

using test::RecordingSink;

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

// Stands in for a broken destination. Its name and its exception text both reappear in the
// messages the logger prints, so changing either one breaks the expectations in the test that uses
// it.
class ThrowingSink final : public LogSink {
public:
    QString name() const override { return QStringLiteral("file"); }
    void write(const LogRecord&) override { throw std::runtime_error("disk on fire"); }
};

class ImLoggerTest : public test::SdkFixture {};

TEST_F(ImLoggerTest, RecordsPassAtOrAboveTheLevelAndEventsAlways) {
    const LogLevel levels[] = {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error};
    for (LogLevel loggerLevel : levels) {
        ImLogger logger;
        auto sink = std::make_shared<RecordingSink>();
        logger.setSinks({sink});
        logger.setLevelForTests(loggerLevel);
        logger.debug(QStringLiteral("IM_WS"), QStringLiteral("d"));
        logger.info("IM_WS", "i");  // the literal overload filters the same way
        logger.warn(QStringLiteral("IM_WS"), QStringLiteral("w"));
        logger.error("IM_WS", "e");
        logger.event(QStringLiteral("IM_SYNC"), QStringLiteral("always"));

        QStringList got;
        for (const LogRecord& r : sink->records) {
            got.append(r.level + QLatin1Char(':') + r.event);
        }
        QStringList want;
        const char* names[] = {"DEBUG:d", "INFO:i", "WARN:w", "ERROR:e"};
        // Relies on the LogLevel values running from debug as 0 to error as 3, in the order of
        // names. For warn the loop starts at 2 and expects "WARN:w" and "ERROR:e".
        for (int i = static_cast<int>(loggerLevel); i < 4; ++i) {
            want.append(QString::fromLatin1(names[i]));
        }
        // Events are recorded with level INFO but skip the filter, so this entry is expected even
        // when the logger is set to error.
        want.append(QStringLiteral("INFO:always"));
        EXPECT_EQ(got, want) << "logger level " << static_cast<int>(loggerLevel);
    }
}

TEST_F(ImLoggerTest, DefaultLevelIsWarnAndFilteredRecordsLeaveTheRingAlone) {
    LogRingBuffer ring;
    // No file sink is passed, so accepted records reach the ring without any disk work.
    ImLogger logger(ImLogger::Parts{&ring, std::make_shared<NoBreadcrumbTarget>(), nullptr});
    EXPECT_EQ(logger.level(), LogLevel::warn);
    logger.info(QStringLiteral("IM_WS"), QStringLiteral("x"));
    logger.debug(QStringLiteral("IM_WS"), QStringLiteral("x"));
    EXPECT_EQ(ring.size(), 0);
    logger.event(QStringLiteral("IM_WS"), QStringLiteral("x"));
    EXPECT_EQ(ring.size(), 1);
}

TEST_F(ImLoggerTest, RingKeepsTheLatest500) {
    LogRingBuffer ring;
    // 501 records go into 500 places. The last one, "500", overwrites "0" in the first place and
    // moves the head to index 1, where the oldest record now sits; the snapshot starts there.
    for (int i = 0; i < 501; ++i) {
        ring.append(LogRecord{QDateTime::currentDateTime(), QStringLiteral("WARN"), QStringLiteral("C"),
                              QString::number(i), std::nullopt});
    }
    EXPECT_EQ(ring.size(), 500);
    EXPECT_EQ(ring.head(), 1);
    const QList<LogRecord> kept = ring.snapshot();
    EXPECT_EQ(kept.first().event, QStringLiteral("1"));
    EXPECT_EQ(kept.last().event, QStringLiteral("500"));
}

TEST_F(ImLoggerTest, OnlyWarnAndErrorBecomeRedactedBreadcrumbs) {
    const auto target = std::make_shared<test::FakeBreadcrumbTarget>();
    QList<Breadcrumb>& crumbs = target->crumbs;
    LogRingBuffer ring;
    ImLogger logger(ImLogger::Parts{&ring, target, nullptr});
    // Opens the filter completely, so that a record missing from the breadcrumbs was left out by
    // the breadcrumb rule and not by the logger's level.
    logger.setLevelForTests(LogLevel::debug);
    logger.debug(QStringLiteral("IM_WS"), QStringLiteral("d"));
    logger.info(QStringLiteral("IM_WS"), QStringLiteral("i"));
    // Events and the session header bypass the level filter, yet they count as INFO and must not
    // become breadcrumbs either.
    logger.event(QStringLiteral("IM_WS"), QStringLiteral("ev"));
    test::runTask(logger.logSessionHeader({{QStringLiteral("phase"), QStringLiteral("startup")}}));
    logger.warn(QStringLiteral("IM_AUTH"), QStringLiteral("slow login"),
                {{QStringLiteral("phone"), QStringLiteral("12345678901")}});
    logger.error(QStringLiteral("IM_DB"), QStringLiteral("open failed"));

    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].level, Breadcrumb::Level::warning);
    EXPECT_EQ(crumbs[0].category, QStringLiteral("IM_AUTH"));
    EXPECT_EQ(crumbs[0].message, QStringLiteral("slow login"));
    ASSERT_TRUE(crumbs[0].data.has_value());
    // An 11-digit number keeps its first three and last four digits, so 12345678901 becomes
    // 123****8901.
    EXPECT_EQ(crumbs[0].data->value(QStringLiteral("phone")).toString(), QStringLiteral("123****8901"));
    EXPECT_EQ(crumbs[0].timestamp.timeSpec(), Qt::UTC);
    EXPECT_EQ(crumbs[1].level, Breadcrumb::Level::error);
    // The error was logged without fields, and its breadcrumb has no data at all rather than an
    // empty map.
    EXPECT_FALSE(crumbs[1].data.has_value());
    // Memory keeps the record as the caller gave it.
    EXPECT_EQ(ring.snapshot().at(ring.size() - 2).fields->value(QStringLiteral("phone")).toString(),
              QStringLiteral("12345678901"));
}

TEST_F(ImLoggerTest, AThrowingSinkIsNamedAndTheLaterSinksStillRun) {
    ImLogger logger;
    auto after = std::make_shared<RecordingSink>();
    // The throwing sink must come first: only then does a record in the second sink prove that the
    // loop goes on after an exception.
    logger.setSinks({std::make_shared<ThrowingSink>(), after});
    logger.error(QStringLiteral("IM_DB"), QStringLiteral("x"));
    logger.event(QStringLiteral("IM_DB"), QStringLiteral("y"));
    test::runTask(logger.logSessionHeader({}));
    // One record each from the error, the event and the header. The three take separate paths with
    // their own failure message, so each needs its own protection against a throwing sink.
    EXPECT_EQ(after->records.size(), 3);
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[ImLogger] sink file failed: disk on fire")));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[ImLogger] event sink file failed: disk on fire")));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[ImLogger] header sink file failed: disk on fire")));
}

TEST_F(ImLoggerTest, SessionHeaderLaysTheCallersFieldsOverTheProvidersOrItsError) {
    ImLogger logger;
    auto sink = std::make_shared<RecordingSink>();
    logger.setSinks({sink});
    const QVariantMap fields{{QStringLiteral("phase"), QStringLiteral("startup")}};

    const auto source = std::make_shared<test::FakeSessionHeaderSource>();
    logger.attach(source);
    // The source also supplies "phase", with the value "x". The header must show "startup",
    // because the caller's fields are laid over those of the source.
    source->answer =
        QVariantMap{{QStringLiteral("os"), QStringLiteral("linux")}, {QStringLiteral("phase"), QStringLiteral("x")}};
    test::runTask(logger.logSessionHeader(fields));
    // When the source fails, the header is still written: providerError takes the place of the
    // source's fields, and the caller's fields stay.
    source->failure = QStringLiteral("no device info");
    test::runTask(logger.logSessionHeader(fields));

    ASSERT_EQ(sink->records.size(), 2);
    EXPECT_EQ(sink->records[0].category, QStringLiteral("IM_ENV"));
    EXPECT_EQ(sink->records[0].event, QStringLiteral("session header"));
    EXPECT_EQ(*sink->records[0].fields, (QVariantMap{{QStringLiteral("os"), QStringLiteral("linux")},
                                                     {QStringLiteral("phase"), QStringLiteral("startup")}}));
    EXPECT_EQ(*sink->records[1].fields,
              (QVariantMap{{QStringLiteral("providerError"), QStringLiteral("no device info")},
                           {QStringLiteral("phase"), QStringLiteral("startup")}}));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[ImLogger] sessionHeaderProvider failed: no device info")));
}

TEST_F(ImLoggerTest, ASecondRaiseLeavesOneTimerArmedFor24HoursFromIt) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    ImLogger logger;
    // Called without arguments, setLevel raises the level to info for 24 hours and stores the
    // level and its expiry time, so that a restart can pick the raise up again.
    test::runTask(logger.setLevel());
    clock.advance(kHour);
    test::runTask(logger.setLevel());
    // The second raise must replace the first timer. If both stayed armed, the older one would end
    // the raise an hour too early.
    EXPECT_EQ(clock.pendingTimers(), 1);
    EXPECT_EQ(test::runTask(prefsGetInt(QStringLiteral("im_logger_level_expiry"))),
              std::optional<qint64>(clock.nowMs() + 24 * kHour));

    // This is 24 hours after the first raise but only 23 after the second, so the level must still
    // be info. One more hour ends the raise and removes both stored keys.
    clock.advance(23 * kHour);  // 24 h after the first raise
    EXPECT_EQ(logger.level(), LogLevel::info);
    clock.advance(kHour);
    EXPECT_EQ(logger.level(), LogLevel::warn);
    EXPECT_EQ(test::runTask(prefsGetString(QStringLiteral("im_logger_level"))), std::nullopt);
    EXPECT_EQ(test::runTask(prefsGetInt(QStringLiteral("im_logger_level_expiry"))), std::nullopt);
}

TEST_F(ImLoggerTest, ARaiseWithoutTheSdkStaysForTheProcessWithoutATimer) {
    // Without the SDK the preferences cannot be stored. The raise still applies in memory, but no
    // timer is armed, so nothing scheduled will take it back.
    ChatSdk::resetForTests();
    ManualClock clock;
    ScopedClock scoped(&clock);
    ImLogger logger;
    test::runTask(logger.setLevel());
    EXPECT_EQ(logger.level(), LogLevel::info);
    EXPECT_FALSE(logger.revertArmed());
    EXPECT_TRUE(debug.contains(QStringLiteral("[ImLogger] setLevel persist failed: ChatSdk")));
}

TEST_F(ImLoggerTest, RestoreAppliesAStoredRaiseForTheTimeThatRemains) {
    struct Case {
        const char* name;
        std::optional<QString> level;
        std::optional<qint64> expiryOffsetMs;
        LogLevel levelAfterRestore;
        // Tells whether the stored level is still there after the restore. An expired raise is
        // removed, while an unknown level or a missing expiry is ignored and left in place.
        bool keysKept;
    };
    const Case cases[] = {
        {"raise 10 minutes ahead", QStringLiteral("INFO"), 10 * kMinute, LogLevel::info, true},
        {"lower-case level text", QStringLiteral("debug"), 10 * kMinute, LogLevel::debug, true},
        {"expired raise", QStringLiteral("INFO"), -kMinute, LogLevel::warn, false},
        {"unknown level text", QStringLiteral("verbose"), 10 * kMinute, LogLevel::warn, true},
        {"no expiry", QStringLiteral("INFO"), std::nullopt, LogLevel::warn, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ScopedClock scoped(&clock);
        // The cases share one preference store, so values left by the previous case would leak
        // into the next, above all into the one that expects no expiry.
        for (const QString& key : {QStringLiteral("im_logger_level"), QStringLiteral("im_logger_level_expiry")}) {
            test::runTask(prefsRemove(key));
        }
        if (c.level) {
            test::runTask(prefsSetString(QStringLiteral("im_logger_level"), *c.level));
        }
        if (c.expiryOffsetMs) {
            test::runTask(prefsSetInt(QStringLiteral("im_logger_level_expiry"), clock.nowMs() + *c.expiryOffsetMs));
        }
        ImLogger logger;
        test::runTask(logger.restoreLevel());
        EXPECT_EQ(logger.level(), c.levelAfterRestore);
        const bool kept = test::runTask(prefsGetString(QStringLiteral("im_logger_level"))).has_value();
        EXPECT_EQ(kept, c.keysKept && c.level.has_value());

        if (c.levelAfterRestore != LogLevel::warn) {
            // The timer has to cover the 10 minutes that remain, not a fresh 24 hours. One
            // millisecond before the end the level still holds; at the end it falls back to warn
            // and both keys are gone.
            clock.advance(10 * kMinute - 1);
            EXPECT_EQ(logger.level(), c.levelAfterRestore);
            clock.advance(1);
            EXPECT_EQ(logger.level(), LogLevel::warn);
            EXPECT_EQ(test::runTask(prefsGetString(QStringLiteral("im_logger_level"))), std::nullopt);
            EXPECT_EQ(test::runTask(prefsGetInt(QStringLiteral("im_logger_level_expiry"))), std::nullopt);
        }
    }
}

TEST_F(ImLoggerTest, StatusReportsTheSinksRingAndFileBeforeAnyWrite) {
    LogRingBuffer ring;
    FileSink file([this] { return home.file(QStringLiteral("logs")); });
    ImLogger logger(ImLogger::Parts{&ring, std::make_shared<NoBreadcrumbTarget>(), &file});
    // A warning passes the default level, which accounts for the ring size of 1 in the status
    // below.
    logger.warn(QStringLiteral("IM_WS"), QStringLiteral("x"));
    file.drain();
    const QVariantMap status = logger.status();
    EXPECT_EQ(status.value(QStringLiteral("level")).toString(), QStringLiteral("WARN"));
    EXPECT_EQ(status.value(QStringLiteral("sinks")).toStringList(),
              (QStringList{QStringLiteral("ring"), QStringLiteral("breadcrumbs"), QStringLiteral("file")}));
    EXPECT_EQ(status.value(QStringLiteral("ringBuffer")).toMap(),
              (QVariantMap{{QStringLiteral("size"), 1}, {QStringLiteral("capacity"), 500}}));
    EXPECT_EQ(status.value(QStringLiteral("clockSync")).toMap().value(QStringLiteral("offsetMs")).toLongLong(), 0);

    // Even without a file sink the status has usable file values: no current file and not
    // degraded, so a reader needs no special case.
    ImLogger fresh(ImLogger::Parts{&ring, std::make_shared<NoBreadcrumbTarget>(), nullptr});
    const QVariantMap freshFile = fresh.status().value(QStringLiteral("fileSink")).toMap();
    EXPECT_TRUE(freshFile.value(QStringLiteral("currentFile")).isNull());
    EXPECT_FALSE(freshFile.value(QStringLiteral("degraded")).toBool());
}

TEST_F(ImLoggerTest, SdkLoggerDropsDebugAndSendsWarnToEverySink) {
    LogBuffer buffer;
    const auto target = std::make_shared<test::FakeBreadcrumbTarget>();
    QList<Breadcrumb>& crumbs = target->crumbs;
    FileLogService file([this] { return home.file(QStringLiteral("logs")); });
    SdkLogger logger(SdkLogger::Parts{&buffer, target, &file});
    EXPECT_EQ(logger.level(), LogLevel::info);
    // The default level here is info, not warn as for ImLogger, so this debug record must reach
    // none of the three destinations.
    logger.debug(QStringLiteral("APP"), QStringLiteral("node probe"));
    logger.warn(QStringLiteral("VOICE"), QStringLiteral("playback stalled"));
    // The logger does not wait for the file write, so the test polls until a file exists. The file
    // can appear before its line is complete, hence the drain before reading.
    test::waitUntil([&] { return !file.listLogFiles().isEmpty(); });
    file.drain();

    ASSERT_EQ(buffer.size(), 1);
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].level, Breadcrumb::Level::warning);
    const QString text = readFile(file.listLogFiles().value(0));
    // Only the end of the line is compared, because it starts with a timestamp that differs on
    // each run.
    EXPECT_TRUE(text.endsWith(QStringLiteral("[WARN] [VOICE] playback stalled\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("node probe")));
}

TEST_F(ImLoggerTest, LogBufferSnapshotIsOldestFirstAndListenersSurviveAThrowingOne) {
    LogBuffer buffer;
    int calls = 0;
    // Registered ahead of the counting listener, so that three calls counted below mean the
    // exception did not stop the round of notifications.
    buffer.addListener([] { throw std::runtime_error("listener broke"); });
    buffer.addListener([&] { ++calls; });
    auto record = [](int i) {
        return LogRecord{QDateTime::currentDateTime(), QStringLiteral("WARN"), QStringLiteral("C"), QString::number(i),
                         std::nullopt};
    };
    for (int i = 0; i < 3; ++i) {
        buffer.append(record(i));
    }
    QStringList events;
    for (const LogRecord& r : buffer.snapshot()) {
        events.append(r.event);
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("[LogBuffer] listener failed: listener broke")));

    // Brings the total to 700 records, numbered 0 to 699. With room for 500 the first 200 are
    // dropped, so the oldest one kept is "200".
    for (int i = 3; i < 700; ++i) {
        buffer.append(record(i));
    }
    const QList<LogRecord> kept = buffer.snapshot();
    ASSERT_EQ(kept.size(), 500);
    EXPECT_EQ(kept.first().event, QStringLiteral("200"));
    EXPECT_EQ(kept.last().event, QStringLiteral("699"));
}

}  // namespace
}  // namespace qv
