/*
 * Sends commands to PullLog and checks what comes out: the messages, the uploaded archive, the
 * preferences and the breadcrumbs. An accepted command is acknowledged, packed, uploaded with
 * retries and answered with done or failed; a refused one gets at most a failure message. The
 * outcome is stored under the request id, so repeated commands are answered from it. The tests run
 * commands with drive and then read sent and uploads, which are cleared where a loop needs them
 * fresh. The last tests cover the archive format and the names of network types.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/sdk/preferences_store.h"
#include "pull_log_fixture.h"
#include "support/fake_local_state_sources.h"

namespace qv {
namespace {

QVariantMap cmd(const QVariantMap& fields) {
    QVariantMap c{{"type", QStringLiteral("pull_log_cmd")}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        c.insert(it.key(), it.value());
    }
    return c;
}

QStringList entryNames(const QList<ArchiveEntry>& entries) {
    QStringList names;
    for (const ArchiveEntry& e : entries) {
        names.append(e.name);
    }
    return names;
}

class PullLogTest : public test::PullLogFixture {};

// Commands refused before anything is acknowledged: the answer (if any),
// no upload, and the id stays free for a corrected command.
TEST_F(PullLogTest, RefusedCommandsAreAnsweredWithTheirCodeAndLeaveNoState) {
    const qint64 nowSec = clock.nowMs() / 1000;
    struct Case {
        const char* name;
        QVariantMap fields;
        QString code;  // empty: nothing is sent
        QString message;
    };
    // The rows also cover the accepted spellings: requestId, request_id or id; v or version;
    // targetDeviceId or deviceId; expireAt or expiresAt. Version 2.7 is reported as v=2, so the
    // fraction is cut. dev-local has nine characters and is shortened to dev-...ocal, while the
    // single letter x is shown whole. The expiry rows lie one minute and one millisecond in the
    // past, given in seconds and in milliseconds.
    const QList<Case> cases{
        {"version 2", {{"requestId", "r1"}, {"v", 2}}, "BAD_VERSION", "v=2"},
        {"version 2 via its other key", {{"request_id", "r2"}, {"version", 2.7}}, "BAD_VERSION", "v=2"},
        {"version 2 without id", {{"v", 2}}, {}, {}},
        {"no id", {{"v", 1}}, {}, {}},
        {"other device",
         {{"requestId", "r3"}, {"targetDeviceId", "dev-other"}},
         "DEVICE_MISMATCH",
         "target=dev-...ther local=dev-...ocal"},
        {"other device via deviceId",
         {{"id", "r4"}, {"deviceId", "x"}},
         "DEVICE_MISMATCH",
         "target=x local=dev-...ocal"},
        {"expired, seconds", {{"requestId", "r5"}, {"expireAt", nowSec - 60}}, "EXPIRED", "cmd expired"},
        {"expired, milliseconds", {{"requestId", "r6"}, {"expiresAt", clock.nowMs() - 1}}, "EXPIRED", "cmd expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        drive(pull->handleCommand(cmd(c.fields)));
        if (c.code.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
        } else {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].value("type").toString(), "pull_log_failed");
            EXPECT_EQ(sent[0].value("errorCode").toString(), c.code);
            EXPECT_EQ(sent[0].value("errorMsg").toString(), c.message);
            EXPECT_EQ(sent[0].value("v").toInt(), 1);
            const QString id = sent[0].value("requestId").toString();
            // A mark would make a corrected command look repeated, and a pending entry would be
            // picked up by resumePending.
            EXPECT_FALSE(test::runTask(processed.isProcessed(id)));
            EXPECT_FALSE(PreferencesStore::backend().getString(PullLog::kPendingPrefix + id));
        }
    }
    EXPECT_TRUE(uploads.isEmpty());
}

TEST_F(PullLogTest, AFutureExpiryInSecondsOrMillisecondsIsRun) {
    const qint64 inAnHour = clock.nowMs() + 3'600'000;
    // The first two values are the same instant in seconds and in milliseconds, which have to be
    // told apart by their size. Zero and negative values count as no expiry, or they would be
    // refused as long past.
    for (const QVariant& expireAt : {QVariant(inAnHour / 1000), QVariant(inAnHour), QVariant(0), QVariant(-5)}) {
        SCOPED_TRACE(expireAt.toString().toStdString());
        sent.clear();
        // Each value needs its own id, or the later rounds would be answered as repeats.
        const QString id = QStringLiteral("f") + expireAt.toString();
        drive(pull->handleCommand(cmd({{"requestId", id}, {"expireAt", expireAt}})));
        EXPECT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_done"}));
    }
}

TEST_F(PullLogTest, TheArchiveHoldsTheDescriptionTheStateAndOnlyTheClientsOwnRecentLogs) {
    const qint64 hour = 3'600'000;
    // The dates in the names are fixed, so it is the modification time set here that makes a file
    // recent or old. At 30 hours the first file is inside the default range, at 10 days the third
    // is outside.
    writeFile(logDir + "/im_2026-12-14.log", "day one\n", 30 * hour);
    writeFile(logDir + "/im_2026-12-15.log", "day two\n", hour);
    writeFile(logDir + "/im_2026-12-01.log", "too old\n", 10 * 24 * hour);
    writeFile(logDir + "/startup-20261215.log", "started\n", hour);
    // From here on the name or the place does not fit: a .bak ending, foreign names and a
    // subfolder keep a file out although it is recent.
    writeFile(logDir + "/im_2026-12-15.log.bak", "not a log\n", hour);
    writeFile(logDir + "/other.log", "another program's log\n", hour);
    writeFile(logDir + "/notes.txt", "private notes\n", hour);
    writeFile(logDir + "/sub/im_2026-12-15.log", "nested\n", hour);
    auto sources = std::make_shared<test::FakeLocalStateSources>();
    sources->answers["db"] = QJsonObject{{"messageCount", 3}};
    // The fixture hands this out when asked, so it has to be in place before the command runs.
    snapshotter = std::make_unique<LocalStateSnapshotter>(sources);

    drive(pull->handleCommand(cmd({{"requestId", "a1"}})));

    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].category, "debug_log");
    EXPECT_EQ(uploads[0].requestId, "a1");
    // The order is fixed too: the descriptions first, then the logs with the older day in front,
    // then the startup log in a folder of its own.
    EXPECT_EQ(entryNames(uploads[0].entries), (QStringList{"device_info.json", "local_state.json", "im_2026-12-14.log",
                                                           "im_2026-12-15.log", "startup/startup-20261215.log"}));
    EXPECT_EQ(uploads[0].entries[3].data, "day two\n");
    const QJsonObject device = QJsonDocument::fromJson(uploads[0].entries[0].data).object();
    // The id leaves the device masked like the other identifiers.
    EXPECT_EQ(device.value("deviceId").toString(), "dev-...ocal");
    // The default of -1 tells a missing field from a real zero.
    EXPECT_EQ(device.value("clockOffsetMs").toInt(-1), 0);
    // Exact, because drive leaves the clock alone when the task ends within the first round of
    // events.
    EXPECT_EQ(device.value("dumpedAt").toInteger(), clock.nowMs());
    const QJsonObject state = QJsonDocument::fromJson(uploads[0].entries[1].data).object();
    EXPECT_EQ(state.value("db").toObject().value("messageCount").toInt(), 3);

    ASSERT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_done"}));
    const QJsonObject done = sent[1];
    EXPECT_EQ(done.value("requestId").toString(), "a1");
    EXPECT_EQ(done.value("logObjectKey").toString(), "debug_log/k");
    EXPECT_EQ(done.value("objectKey").toString(), "debug_log/k");
    EXPECT_EQ(done.value("logUrl").toString(), "http://oss/k");
    // The size comes from the upload's answer, 321 in the fixture, and not from the file.
    EXPECT_EQ(done.value("fileSize").toInt(), 321);
    EXPECT_EQ(done.value("fileCount").toInt(), 5);
    // The archive is removed after the upload; the request is handled.
    EXPECT_FALSE(QFile::exists(uploads[0].path));
    EXPECT_TRUE(test::runTask(processed.isProcessed("a1")));
    EXPECT_FALSE(PreferencesStore::backend().getString(PullLog::kPendingPrefix + "a1"));
}

TEST_F(PullLogTest, ARangeOfZeroDaysStillSendsTheDeviceDescription) {
    // Recent enough for the default range, so its absence below is due to the zero.
    writeFile(logDir + "/im_2026-12-15.log", "x\n", 1000);
    drive(pull->handleCommand(cmd({{"requestId", "z"}, {"timeRangeDays", 0}})));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(entryNames(uploads[0].entries), QStringList{"device_info.json"});
    EXPECT_EQ(sent.last().value("fileCount").toInt(), 1);
}

// The request id names the archive: whatever it holds, the archive stays a
// file directly inside the temporary folder, and different ids never share
// one.
TEST_F(PullLogTest, TheArchiveNameCannotLeaveTheTemporaryFolder) {
    QStringList paths;
    // The first two ids differ just in the kind of slash, and the first and last in one letter:
    // making them fit for a file name must not make them equal. The 300 letters test the limit of
    // 120 characters for the name.
    for (const QString& id :
         {QStringLiteral("../x"), QStringLiteral("..\\x"), QStringLiteral(".."), QStringLiteral("/etc/passwd"),
          QStringLiteral("a/../../b"), QString(300, u'y'), QStringLiteral("../y")}) {
        SCOPED_TRACE(id.toStdString());
        sent.clear();
        uploads.clear();
        drive(pull->handleCommand(cmd({{"requestId", id}})));
        ASSERT_EQ(uploads.size(), 1);
        const QFileInfo archive(uploads[0].path);
        EXPECT_EQ(archive.absolutePath(), QDir(tempDir).absolutePath());
        EXPECT_TRUE(archive.fileName().startsWith("debug_log_"));
        EXPECT_TRUE(archive.fileName().endsWith(".tar.gz"));
        EXPECT_LE(archive.fileName().size(), 120);
        EXPECT_FALSE(paths.contains(archive.filePath()));
        paths.append(archive.filePath());
        EXPECT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_done"}));
    }
    // An id of letters, digits, hyphen, underscore and an inner dot is kept as it is.
    EXPECT_EQ(safeRequestIdForFileName("req-1_a.b"), "req-1_a.b");
}

TEST_F(PullLogTest, AnUploadThatFailsTwiceThenSucceedsIsDoneAfterTheRetryWaits) {
    // The error text throw makes the fake uploader raise an exception, so one attempt fails by its
    // answer and one by an exception; both lead to another try.
    script = {PullLogUpload{false, {}, {}, std::nullopt, QStringLiteral("HTTP 500")},
              PullLogUpload{false, {}, {}, std::nullopt, QStringLiteral("throw")},
              PullLogUpload{true, QStringLiteral("http://oss/only-url"), {}, std::nullopt, {}}};
    const qint64 start = clock.nowMs();
    drive(pull->handleCommand(cmd({{"requestId", "retry"}})));
    EXPECT_EQ(uploads.size(), 3);
    // drive moves in steps of 100 ms, so the total can exceed the waits a little.
    EXPECT_GE(clock.nowMs() - start, 4'000);  // 1 s, then 3 s
    ASSERT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_done"}));
    // Only a URL: it stands in for the object key, and no objectKey is sent.
    EXPECT_EQ(sent[1].value("logObjectKey").toString(), "http://oss/only-url");
    EXPECT_FALSE(sent[1].contains("objectKey"));
    EXPECT_GT(sent[1].value("fileSize").toInt(), 0);  // the archive's own size
}

// The packing and the retries leave a trail for a later crash report.
TEST_F(PullLogTest, PackingAndRetriesLeaveABreadcrumbTrail) {
    writeFile(logDir + "/im_2026-12-15.log", "x\n", 1000);
    script = {PullLogUpload{false, {}, {}, std::nullopt, QStringLiteral("HTTP 500")},
              PullLogUpload{true, {}, QStringLiteral("debug_log/k"), std::nullopt, {}}};
    drive(pull->handleCommand(cmd({{"requestId", "trail"}})));
    ASSERT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_done"}));

    QStringList trail;
    for (const Breadcrumb& b : breadcrumbs->crumbs) {
        EXPECT_EQ(b.category, "pull_log");
        EXPECT_EQ(b.level, Breadcrumb::Level::info);
        trail << b.message;
    }
    EXPECT_EQ(trail, (QStringList{"pack inputs", "tar add im file", "upload retry"}));
    EXPECT_EQ(breadcrumbs->crumbs[0].data->value("imFileCount").toInt(), 1);
    // Attempts count from 1, so the first retry is number 2.
    EXPECT_EQ(breadcrumbs->crumbs[2].data->value("attempt").toInt(), 2);
}

TEST_F(PullLogTest, FailedUploadsAreReportedWithTheirCode) {
    struct Case {
        const char* name;
        QList<PullLogUpload> script;
        QString code;
        QString message;
    };
    // The last attempt decides the message. In the first row it carries no error text, so "attempt
    // 3 failed" is used instead of e1 or e2. In the third row the size is null and not 9, which
    // shows that a success without key and URL is tried again like a failure.
    const QList<Case> cases{
        {"all fail",
         {{false, {}, {}, std::nullopt, "e1"}, {false, {}, {}, std::nullopt, "e2"}, {false, {}, {}, std::nullopt, {}}},
         "UPLOAD_FAILED",
         "attempt 3 failed"},
        {"all throw",
         {{false, {}, {}, std::nullopt, "throw"},
          {false, {}, {}, std::nullopt, "throw"},
          {false, {}, {}, std::nullopt, "throw"}},
         "UPLOAD_FAILED",
         "socket closed"},
        {"success without location",
         {{true, {}, {}, 9, {}}, {true, {}, {}, 9, {}}, {true, {}, {}, std::nullopt, {}}},
         "UPLOAD_NO_LOCATION",
         "upload returned no objectKey/url, success=true, fileSize=null"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        script = c.script;
        const QString id = QStringLiteral("u") + QString::number(n++);
        drive(pull->handleCommand(cmd({{"requestId", id}})));
        ASSERT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_failed"}));
        EXPECT_EQ(sent[1].value("errorCode").toString(), c.code);
        EXPECT_EQ(sent[1].value("errorMsg").toString(), c.message);
        // A failed request is marked as handled too, so a repeat does not pack and upload again.
        EXPECT_TRUE(test::runTask(processed.isProcessed(id)));
        EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
        // The code appears twice: once in the message and once from the errorCode tag that
        // monitoring appends.
        EXPECT_EQ(monitoring().last(), "pull_log_failed: " + c.code + u' ' + c.code);
    }
}

// A repeated command is answered from what the first run left: its result,
// or its failure (a failed pull is never reported as done later).
TEST_F(PullLogTest, ARepeatedCommandIsAnsweredFromTheFirstRunWithoutASecondUpload) {
    drive(pull->handleCommand(cmd({{"requestId", "ok1"}})));
    script = {{false, {}, {}, std::nullopt, "e"},
              {false, {}, {}, std::nullopt, "e"},
              {false, {}, {}, std::nullopt, "disk full"}};
    drive(pull->handleCommand(cmd({{"requestId", "bad1"}})));
    // One upload for ok1 and three attempts for bad1.
    ASSERT_EQ(uploads.size(), 4);
    const QJsonObject firstDone = sent[1];
    sent.clear();

    drive(pull->handleCommand(cmd({{"requestId", "ok1"}})));
    drive(pull->handleCommand(cmd({{"requestId", "bad1"}})));
    EXPECT_EQ(uploads.size(), 4);
    // A repeat is answered with the final message straight away, without an ack.
    ASSERT_EQ(sentTypes(), (QStringList{"pull_log_done", "pull_log_failed"}));
    EXPECT_EQ(sent[0], firstDone);
    EXPECT_EQ(sent[1].value("errorCode").toString(), "UPLOAD_FAILED");
    EXPECT_EQ(sent[1].value("errorMsg").toString(), "disk full");

    // Handled by an earlier version that kept neither: the neutral record.
    test::runTask(processed.markProcessed("old"));
    sent.clear();
    drive(pull->handleCommand(cmd({{"requestId", "old"}})));
    ASSERT_EQ(sentTypes(), QStringList{"pull_log_done"});
    EXPECT_EQ(sent[0].value("logObjectKey").toString(), "already_processed");
    EXPECT_EQ(sent[0].value("fileCount").toInt(-1), 0);
}

// Every handled pull leaves its result or failure in the preferences for
// repeated commands; writing one prunes its kind to the newest few, so the
// preferences do not grow with every pull ever asked for. Entries of an
// older version carry no time and count as the oldest.
TEST_F(PullLogTest, OnlyTheNewestStoredOutcomesOfEachKindAreKept) {
    PreferencesBackend& prefs = PreferencesStore::backend();
    const int kept = PullLog::kKeptOutcomes;
    auto json = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
    // Each kind starts with one entry without a time and as many timed ones as may be kept: r0 is
    // 1 s old, r1 is 2 s old and so on. A new outcome then makes two too many, so legacy and the
    // timed entry with the highest index have to go.
    for (const QString& prefix : {PullLog::kResultPrefix, PullLog::kFailurePrefix}) {
        prefs.setString(prefix + "legacy", json({{"errorCode", "X"}, {"logObjectKey", "k"}}));
        for (int i = 0; i < kept; ++i) {
            prefs.setString(
                prefix + QStringLiteral("r%1").arg(i),
                json({{"errorCode", "X"}, {"logObjectKey", "k"}, {"savedAt", clock.nowMs() - (i + 1) * 1000}}));
        }
    }
    drive(pull->handleCommand(cmd({{"requestId", "new-ok"}})));
    script = {
        {false, {}, {}, std::nullopt, "e"}, {false, {}, {}, std::nullopt, "e"}, {false, {}, {}, std::nullopt, "e"}};
    drive(pull->handleCommand(cmd({{"requestId", "new-bad"}})));
    ASSERT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_done", "pull_log_ack", "pull_log_failed"}));

    const QList<std::pair<QString, QString>> kinds{{PullLog::kResultPrefix, "new-ok"},
                                                   {PullLog::kFailurePrefix, "new-bad"}};
    for (const auto& [prefix, written] : kinds) {
        SCOPED_TRACE(prefix.toStdString());
        QStringList keys;
        for (const QString& key : prefs.getKeys()) {
            if (key.startsWith(prefix)) {
                keys.append(key.mid(prefix.size()));
            }
        }
        EXPECT_EQ(keys.size(), kept);
        EXPECT_TRUE(keys.contains(written));
        EXPECT_TRUE(keys.contains("r0"));
        EXPECT_FALSE(keys.contains("legacy"));
        EXPECT_FALSE(keys.contains(QStringLiteral("r%1").arg(kept - 1)));
    }
    // What is kept still answers a repeated command, without its bookkeeping.
    sent.clear();
    drive(pull->handleCommand(cmd({{"requestId", "new-ok"}})));
    ASSERT_EQ(sentTypes(), QStringList{"pull_log_done"});
    EXPECT_FALSE(sent[0].contains("savedAt"));
}

TEST_F(PullLogTest, ASecondCommandWhileTheFirstRunsGetsOnlyAnotherAck) {
    // Ten seconds on the manual clock keep the first upload open while the second command comes
    // in.
    holdUploadsMs = 10'000;
    bool firstDone = false;
    // Started without drive, which would run it to its end. Task and flag are passed as parameters
    // because captures would be lost with the temporary lambda.
    [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(pull->handleCommand(cmd({{"requestId", "busy"}})), &firstDone);
    // The fake records the upload before it holds, so from this moment the first run is surely
    // under way.
    ASSERT_TRUE(test::waitUntil([&] { return uploads.size() == 1; }, 3000));
    EXPECT_TRUE(pull->isRunning("busy"));
    drive(pull->handleCommand(cmd({{"requestId", "busy"}})));
    EXPECT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_ack"}));
    // drive moved the clock on: the first run finishes with its own answer.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Ten steps of one second cover the hold.
            clock.advance(1000);
            return firstDone;
        },
        3000));
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(sentTypes(), (QStringList{"pull_log_ack", "pull_log_ack", "pull_log_done"}));
    EXPECT_FALSE(pull->isRunning("busy"));
}

TEST_F(PullLogTest, PendingEntriesAreResumedOrExpiredAtStart) {
    PreferencesBackend& prefs = PreferencesStore::backend();
    auto entry = [&](const QString& id, qint64 startedAt) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"cmd", QJsonObject{{"type", "pull_log_cmd"}, {"requestId", id}}},
                                      {"status", "executing"},
                                      {"startedAt", startedAt}})
                .toJson());
    };
    const qint64 day = 24LL * 3'600'000;
    // One millisecond past a day is too old, while the next entry is a second old and is run
    // again. The other two hold no request id and are removed without a message.
    prefs.setString(PullLog::kPendingPrefix + "stale", entry("stale", clock.nowMs() - day - 1));
    prefs.setString(PullLog::kPendingPrefix + "fresh", entry("fresh", clock.nowMs() - 1000));
    prefs.setString(PullLog::kPendingPrefix + "garbage", QStringLiteral("not json"));
    prefs.setString(PullLog::kPendingPrefix + "noid",
                    QString::fromUtf8(QJsonDocument(QJsonObject{{"startedAt", clock.nowMs()}}).toJson()));

    drive(pull->resumePending());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // A resumed command may still be running when resumePending returns, so the clock has
            // to move on until the three messages are there.
            clock.advance(100);
            return sent.size() >= 3;
        },
        3000));

    // Groups the messages by request, so the order between the two requests does not matter. An
    // ack or done has no errorCode and so ends in a space.
    auto messagesFor = [&](const QString& id) {
        QStringList types;
        for (const QJsonObject& m : sent) {
            if (m.value("requestId").toString() == id) {
                types.append(m.value("type").toString() + QLatin1Char(' ') + m.value("errorCode").toString());
            }
        }
        return types;
    };
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(messagesFor("stale"), QStringList{"pull_log_failed EXPIRED_LOCAL"});
    EXPECT_EQ(messagesFor("fresh"), (QStringList{"pull_log_ack ", "pull_log_done "}));
    for (const char* id : {"stale", "fresh", "garbage", "noid"}) {
        EXPECT_FALSE(prefs.getString(PullLog::kPendingPrefix + id)) << id;
    }
    EXPECT_TRUE(test::runTask(processed.isProcessed("stale")));
    // The expired one stays failed when the server asks again.
    sent.clear();
    drive(pull->handleCommand(cmd({{"requestId", "stale"}})));
    ASSERT_EQ(sentTypes(), QStringList{"pull_log_failed"});
    EXPECT_EQ(sent[0].value("errorCode").toString(), "EXPIRED_LOCAL");
}

TEST(LogArchive, ARepeatedNameReplacesItsEntryInPlaceAndTheArchiveIsGzippedTar) {
    LogArchive archive;
    archive.add("a.log", "first");
    archive.add("startup/a.log", "other folder");
    archive.add("empty.log", {});
    // Replaces the data at the first position and does not append, so a.log stays in front of the
    // other two. The same file name inside startup counts as a different entry.
    archive.add("a.log", "second");
    const QByteArray bytes = archive.toTarGz();
    ASSERT_GE(bytes.size(), 2);
    // The two bytes that open a gzip stream.
    EXPECT_EQ(bytes.left(2), QByteArray("\x1f\x8b"));
    const QList<ArchiveEntry> entries = readTarGz(bytes);
    EXPECT_EQ(entryNames(entries), (QStringList{"a.log", "startup/a.log", "empty.log"}));
    EXPECT_EQ(entries[0].data, "second");
    EXPECT_TRUE(entries[2].data.isEmpty());
    EXPECT_THROW(readTarGz("not an archive"), std::runtime_error);
}

TEST(PullLogNetworkType, KindsMapToOneName) {
    struct Case {
        QStringList kinds;
        const char* expected;
    };
    // An entry none is ignored beside a real connection, two real kinds become mixed, and a kind
    // without a name of its own becomes other. An empty list gives unknown, which is kept apart
    // from none.
    const QList<Case> cases{{{}, "unknown"},
                            {{"none"}, "none"},
                            {{"wifi"}, "wifi"},
                            {{"none", "ethernet"}, "ethernet"},
                            {{"wifi", "vpn"}, "mixed"},
                            {{"satellite"}, "other"}};
    for (const Case& c : cases) {
        EXPECT_EQ(networkTypeFromKinds(c.kinds), QString::fromLatin1(c.expected)) << c.kinds.join(",").toStdString();
    }
}

}  // namespace
}  // namespace qv
