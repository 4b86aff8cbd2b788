/*
 * Checks the daily log files on disk: which file a line lands in, when old files are deleted, how
 * failures are handled and what is masked. Most tests give a sink a callback for the fixture's log
 * folder, run writes to completion and read the files back. A manual clock fixes the day wherever
 * a file name is spelled out, while file ages are set against the system clock. Where work goes on
 * after a call returns, a test polls with waitUntil and calls drain() before it looks at the
 * result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/base/clock.h"
#include "core/logging/file_sink.h"
#include "core/logging/im_logger.h"
#include "core/logging/log_buffer.h"
#include "core/logging/log_ring_buffer.h"
#include "logging_fixture.h"

namespace qv {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The timestamp comes from Clock::instance(), so a ScopedClock installed earlier in the test
// decides it. Level and category are fixed, because the line pattern in the two-writer test
// expects exactly WARN and IM_TEST.
LogRecord record(const QString& event, std::optional<QVariantMap> fields = std::nullopt) {
    return LogRecord{QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()), QStringLiteral("WARN"),
                     QStringLiteral("IM_TEST"), event, std::move(fields)};
}

class FileSinkTest : public test::SdkFixture {
protected:
    QString folder() const { return home.file(QStringLiteral("logs")); }

    // A file of the given apparent size that takes no disk space.
    void sparseFile(const QString& name, qint64 size) {
        QDir().mkpath(folder());
        QFile f(folder() + QLatin1Char('/') + name);
        // Truncate drops the content of an existing file of that name, so a test can call this
        // again to replace a file that already holds log lines.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(size));
    }
    // Shifts the modification time back from the system time, not from Clock, so it suits tests
    // that install no manual clock. The file must be open for setFileTime, and ReadWrite opens it
    // without cutting its content.
    void setAge(const QString& name, qint64 ageMs) {
        QFile f(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
    }
    bool exists(const QString& name) const { return QFile::exists(folder() + QLatin1Char('/') + name); }
    qint64 sizeOf(const QString& name) const { return QFileInfo(folder() + QLatin1Char('/') + name).size(); }

    // Runs the write task to its end, so the next statement already sees the effect of the append.
    // Tests that need a write still in flight call sink.write directly.
    void write(LogFileWriter& sink, const QString& event) { test::runTask(sink.write(record(event))); }
};

TEST_F(FileSinkTest, LinesGoIntoTheFileOfTheLocalDayOfTheAppend) {
    // The clock starts 100 ms before midnight, so the advance of 200 ms below ends at 00:00:00.100
    // on 6 March.
    ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59, 900)).toMSecsSinceEpoch());
    ScopedClock scoped(&clock);
    FileSink sink([this] { return folder(); });
    // Created on 5 March but written on 6 March. It must land in the later file, which shows that
    // the time of the append picks the file and not the timestamp in the record.
    const LogRecord lateRecord = record(QStringLiteral("before midnight"));
    write(sink, QStringLiteral("first"));
    clock.advance(200);
    test::runTask(sink.write(lateRecord));

    EXPECT_EQ(readFile(folder() + QStringLiteral("/im_2025-03-05.log")).count(QLatin1Char('\n')), 1);
    const QString next = readFile(folder() + QStringLiteral("/im_2025-03-06.log"));
    EXPECT_TRUE(next.contains(QStringLiteral("before midnight"))) << next.toStdString();
    EXPECT_EQ(sink.currentFile(), std::optional<QString>(folder() + QStringLiteral("/im_2025-03-06.log")));
}

// While an account is signed in its lines go to its own file of the day;
// the files a pull takes are the process-wide ones and that account's,
// never another account's of the same computer.
TEST_F(FileSinkTest, EachAccountsLinesStayInItsOwnFiles) {
    ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toMSecsSinceEpoch());
    ScopedClock scoped(&clock);
    FileSink sink([this] { return folder(); });
    write(sink, QStringLiteral("before login"));
    sink.setAccount(QStringLiteral("10042"));
    write(sink, QStringLiteral("as 10042"));
    sink.setAccount(QStringLiteral("../b c"));
    // An id that does not fit a file name is turned into "x" plus the hex of its bytes: "../b c"
    // gives 2e 2e 2f 62 20 63. This keeps the path separator out of the name, while a plain id
    // such as 10042 is used unchanged.
    EXPECT_EQ(sink.accountKey(), QStringLiteral("x2e2e2f622063"));
    write(sink, QStringLiteral("as another"));
    sink.setAccount({});
    write(sink, QStringLiteral("after logout"));

    const QString shared = readFile(folder() + QStringLiteral("/im_2025-03-05.log"));
    EXPECT_TRUE(shared.contains(QStringLiteral("before login")) && shared.contains(QStringLiteral("after logout")));
    EXPECT_FALSE(shared.contains(QStringLiteral("as ")));
    EXPECT_TRUE(readFile(folder() + QStringLiteral("/im_2025-03-05_u10042.log")).contains(QStringLiteral("as 10042")));
    EXPECT_TRUE(exists(QStringLiteral("im_2025-03-05_ux2e2e2f622063.log")));

    // The result of filesInRange depends on the account set at the time of the call. With 10042
    // set, the shared file and that account's file are returned; with none set, only the shared
    // one.
    sink.setAccount(QStringLiteral("10042"));
    QStringList names;
    for (const QString& f : test::runTask(sink.filesInRange(3))) names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"im_2025-03-05.log", "im_2025-03-05_u10042.log"}));
    sink.setAccount({});
    names.clear();
    for (const QString& f : test::runTask(sink.filesInRange(3))) names << QFileInfo(f).fileName();
    EXPECT_EQ(names, QStringList{"im_2025-03-05.log"});
}

TEST_F(FileSinkTest, TheSizeCapDeletesOldDaysFirstAndEmptiesAnOversizedToday) {
    ManualClock clock(QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toMSecsSinceEpoch());
    ScopedClock scoped(&clock);
    FileSink sink([this] { return folder(); });
    test::runTask(sink.init());
    sink.drain();

    // 19 MiB and 1 MiB add up to exactly the 20 MiB cap, so the few bytes of the next line are
    // enough to exceed it. The older day goes, and today's file keeps its content and grows past 1
    // MiB.
    sparseFile(QStringLiteral("im_2025-03-04.log"), 19 * kMiB);
    sparseFile(QStringLiteral("im_2025-03-05.log"), kMiB);
    write(sink, QStringLiteral("tips the total"));
    EXPECT_FALSE(exists(QStringLiteral("im_2025-03-04.log")));
    EXPECT_GT(sizeOf(QStringLiteral("im_2025-03-05.log")), kMiB);

    // Now today's file alone is over the cap and no older day is left to delete. The file is
    // emptied after the append, so the line just written is lost with the rest and the size is 0.
    sparseFile(QStringLiteral("im_2025-03-05.log"), 21 * kMiB);
    write(sink, QStringLiteral("too much today"));
    EXPECT_EQ(sizeOf(QStringLiteral("im_2025-03-05.log")), 0);
    // Exactly one line afterwards shows that the emptied file is still used and that new lines
    // start at its beginning.
    write(sink, QStringLiteral("fresh start"));
    const QString today = readFile(folder() + QStringLiteral("/im_2025-03-05.log"));
    EXPECT_EQ(today.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(today.contains(QStringLiteral("fresh start")));
}

TEST_F(FileSinkTest, TheCapIsInclusiveAndOnlyCountsTheClientsOwnFiles) {
    QDir().mkpath(folder());
    sparseFile(QStringLiteral("im_2025-03-01.log"), 10 * kMiB);
    sparseFile(QStringLiteral("im_2025-03-02.log"), 10 * kMiB);
    sparseFile(QStringLiteral("other.log"), 50 * kMiB);  // not ours: neither counted nor touched
    const QString today = folder() + QStringLiteral("/im_2025-03-05.log");
    sparseFile(QStringLiteral("im_2025-03-05.log"), 0);

    // The two older files total exactly 20 MiB, which is still allowed, so nothing is removed. Had
    // the 50 MiB of other.log been counted, the cap would already be exceeded.
    EXPECT_TRUE(LogFileWriter::enforceTotalSize(folder(), today, QStringLiteral("FileSink")).isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("im_2025-03-01.log")));

    // A single byte tips the total over. Deleting the oldest file brings it down to 10 MiB plus
    // one byte, so the file of 2 March can stay.
    sparseFile(QStringLiteral("im_2025-03-05.log"), 1);
    LogFileWriter::enforceTotalSize(folder(), today, QStringLiteral("FileSink"));
    EXPECT_FALSE(exists(QStringLiteral("im_2025-03-01.log")));
    EXPECT_TRUE(exists(QStringLiteral("im_2025-03-02.log")));
    EXPECT_EQ(sizeOf(QStringLiteral("other.log")), 50 * kMiB);
}

TEST_F(FileSinkTest, CleanupAtInitDeletesOnlyOldDailyFiles) {
    constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
    // Both daily files carry dates from 2020 in their names, yet only the one last modified four
    // days ago may go. Age is therefore taken from the modification time, and the limit lies
    // between two and four days.
    sparseFile(QStringLiteral("im_2020-01-01.log"), 10);
    setAge(QStringLiteral("im_2020-01-01.log"), 4 * kDay);
    sparseFile(QStringLiteral("im_2020-01-03.log"), 10);
    setAge(QStringLiteral("im_2020-01-03.log"), 2 * kDay);
    // Anything else in the folder is not the client's to delete.
    sparseFile(QStringLiteral("notes.log"), 10);
    setAge(QStringLiteral("notes.log"), 4 * kDay);
    sparseFile(QStringLiteral("startup-20200101.log"), 10);
    setAge(QStringLiteral("startup-20200101.log"), 4 * kDay);

    FileSink sink([this] { return folder(); });
    test::runTask(sink.init());
    // Deletion may finish after the init task has ended, so the test polls for it. The files that
    // must survive are checked only once it has happened and drain() has returned.
    test::waitUntil([&] { return !exists(QStringLiteral("im_2020-01-01.log")); }, 5000);
    sink.drain();
    EXPECT_FALSE(exists(QStringLiteral("im_2020-01-01.log")));
    EXPECT_TRUE(exists(QStringLiteral("im_2020-01-03.log")));
    EXPECT_TRUE(exists(QStringLiteral("notes.log")));
    EXPECT_TRUE(exists(QStringLiteral("startup-20200101.log")));
}

// A write still waiting for its append when the writer goes away is ended
// with it: a coroutine left suspended for good would never free its frame.
TEST_F(FileSinkTest, AWriteInFlightEndsWithTheWriter) {
    // Declared outside the inner block so that the task outlives the sink and can still be asked
    // whether it has ended.
    std::optional<QCoro::Task<void>> pending;
    {
        FileSink sink([this] { return folder(); });
        test::runTask(sink.init());
        pending.emplace(sink.write(record(QStringLiteral("last words"))));
        // Guards the meaning of the test: if the write had already finished here, the check after
        // the block would pass without the sink's destruction having done anything.
        ASSERT_FALSE(pending->isReady());
    }
    EXPECT_TRUE(pending->isReady());
}

TEST_F(FileSinkTest, InitFailsWithoutTheSdkAndIsRetriedByTheNextWrite) {
    // With the SDK gone, the first write attempts init, fails and leaves the sink degraded, and
    // its line is not kept. That state is not final: once the SDK is back, the next write
    // initialises again and clears the flag.
    ChatSdk::resetForTests();
    FileSink sink([this] { return folder(); });
    write(sink, QStringLiteral("lost"));
    EXPECT_TRUE(sink.degraded());
    EXPECT_FALSE(sink.initialised());
    EXPECT_TRUE(debug.contains(QStringLiteral("[FileSink] init failed: ChatSdk")));

    ChatSdk::initialize(SdkConfiguration{});
    write(sink, QStringLiteral("kept"));
    EXPECT_FALSE(sink.degraded());
    EXPECT_TRUE(readFile(sink.todayFile()).contains(QStringLiteral("kept")));
}

TEST_F(FileSinkTest, AnUnwritableFolderDegradesToConsoleOnlyAfterThreeFailures) {
    FileLogService sink([this] { return folder(); });
    test::runTask(sink.init());
    sink.drain();
    // Today's file cannot be opened for appending, whoever runs the test
    // (a read-only folder does not stop the super-user).
    ASSERT_TRUE(QDir().mkpath(sink.todayFile()));
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Four writes, but the expected list ends after the third failure and the notice that follows
    // it. The fourth write must add no message, which is how a degraded sink avoids flooding the
    // console.
    for (int i = 0; i < 4; ++i) {
        write(sink, QStringLiteral("line %1").arg(i));
    }
    // Write permission is given back before the checks, so that a failing one does not leave the
    // folder read-only for whatever uses or removes it next.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QStringList messages;
    for (const QString& l : debug.lines) {
        if (l.startsWith(QStringLiteral("[FileLogService]"))) {
            // Keeps the part before "): ", which cuts off the error text that differs between
            // systems: a failure line shrinks to "[FileLogService] append failed (1". A line
            // without that separator is kept whole.
            messages.append(l.section(QStringLiteral("): "), 0, 0));
        }
    }
    EXPECT_EQ(messages, (QStringList{QStringLiteral("[FileLogService] append failed (1"),
                                     QStringLiteral("[FileLogService] append failed (2"),
                                     QStringLiteral("[FileLogService] append failed (3"),
                                     QStringLiteral("[FileLogService] degraded to console-only")}));
    EXPECT_TRUE(sink.degraded());
}

TEST_F(FileSinkTest, TwoWritersShareTheDailyFileWithoutTornLines) {
    FileSink a([this] { return folder(); });
    FileLogService b([this] { return folder(); });
    // Long lines make a mixed-up append visible: a line cut by the other writer would no longer
    // have its full run of 3000 characters and would fail the pattern below.
    const QString padding(3000, QLatin1Char('x'));
    constexpr int kEach = 150;
    for (int i = 0; i < kEach; ++i) {
        // Spawned rather than awaited, so up to 300 appends from the two writers are outstanding
        // at once and compete for the same file.
        spawn(a.write(record(QStringLiteral("a%1 ").arg(i) + padding)));
        spawn(b.write(record(QStringLiteral("b%1 ").arg(i) + padding)));
    }
    test::waitUntil([&] { return readFile(a.todayFile()).count(QLatin1Char('\n')) == 2 * kEach; }, 10000);
    a.drain();
    b.drain();

    const QStringList lines = readFile(a.todayFile()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 * kEach);
    static const QRegularExpression shape(QStringLiteral(R"(^\S+Z \[WARN\] \[IM_TEST\] ([ab])(\d+) x{3000}$)"));
    // Lines of the two writers may mix freely, for example a0 a1 b0 a2. Only the numbers within
    // one writer must rise by one, so each has a counter of its own.
    int nextA = 0;
    int nextB = 0;
    for (const QString& line : lines) {
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.left(80).toStdString();
        int& next = m.captured(1) == u"a" ? nextA : nextB;
        EXPECT_EQ(m.captured(2).toInt(), next++);  // each writer keeps its order
    }
}

TEST_F(FileSinkTest, AScriptedSessionLeavesNoPersonalDataInTheFile) {
    FileSink imFile([this] { return folder(); });
    FileLogService sdkFile([this] { return folder(); });
    LogRingBuffer ring;
    LogBuffer buffer;
    // Parts takes plain pointers to the ring, the buffer and the sinks. They are declared before
    // the loggers and are thus destroyed after them, an order that has to be kept.
    ImLogger im(ImLogger::Parts{&ring, std::make_shared<NoBreadcrumbTarget>(), &imFile});
    SdkLogger sdk(SdkLogger::Parts{&buffer, std::make_shared<NoBreadcrumbTarget>(), &sdkFile});
    // The default level of this logger is warn, which would drop the info records below and leave
    // their fields unchecked.
    im.setLevelForTests(LogLevel::debug);

    const QStringList secrets = {
        QStringLiteral("13912345678"),
        QStringLiteral("zhang.wei@example.com"),
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.payload.signature"),
        QStringLiteral("device-7f3a9c2e11b04d5e"),
        QStringLiteral("203.0.113.77"),
        QStringLiteral("31.230416"),
        QStringLiteral("121.473701"),
        QStringLiteral("上海市浦东新区世纪大道100号"),
        QStringLiteral("/avatars/u-zhang-wei.jpg"),
        QStringLiteral("明天下午三点见"),
        QStringLiteral("s3cr3t-passw0rd"),
    };
    im.info(QStringLiteral("IM_AUTH"), QStringLiteral("login ok"),
            {{QStringLiteral("phone"), secrets[0]},
             {QStringLiteral("email"), secrets[1]},
             {QStringLiteral("token"), secrets[2]},
             {QStringLiteral("deviceId"), secrets[3]},
             {QStringLiteral("password"), secrets[10]}});
    im.warn(QStringLiteral("IM_NET"), QStringLiteral("slow node"),
            {{QStringLiteral("remote_addr"), secrets[4]},
             {QStringLiteral("headers"),
              QVariantMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + secrets[2]}}}});
    // Latitude goes in as a number and longitude as text, so masking has to work for both kinds of
    // value.
    im.info(QStringLiteral("IM_MSG"), QStringLiteral("location message"),
            {{QStringLiteral("latitude"), secrets[5].toDouble()},
             {QStringLiteral("longitude"), secrets[6]},
             {QStringLiteral("address"), secrets[7]}});
    // Covers the places where a secret is easy to miss: inside a nested map, and in the middle of
    // free text under the harmless key "note", where only the value itself can give it away.
    im.event(QStringLiteral("IM_MSG"), QStringLiteral("message sent"),
             {{QStringLiteral("content"), secrets[9]},
              {QStringLiteral("sender"),
               QVariantMap{{QStringLiteral("avatarUrl"), QStringLiteral("https://cdn.example.com") + secrets[8]}}},
              {QStringLiteral("note"),
               QStringLiteral("forwarded from ") + secrets[1] + QStringLiteral(" / ") + secrets[0]}});
    sdk.warn(QStringLiteral("APP"), QStringLiteral("node fallback"),
             {{QStringLiteral("ip"), secrets[4]}, {QStringLiteral("mobile"), secrets[0]}});

    // Both loggers write to the same daily file: four records from im and one from sdk make five
    // lines. Waiting for all of them keeps the search below from passing on a file that is still
    // incomplete.
    test::waitUntil([&] { return readFile(imFile.todayFile()).count(QLatin1Char('\n')) == 5; }, 5000);
    imFile.drain();
    sdkFile.drain();
    const QString text = readFile(imFile.todayFile());
    ASSERT_EQ(text.count(QLatin1Char('\n')), 5) << text.toStdString();
    for (const QString& secret : secrets) {
        // Looks for the complete value, so a masked remainder such as the first and last digits of
        // a phone number is accepted.
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " found in\n" << text.toStdString();
    }
}

}  // namespace
}  // namespace qv
