// The log pull end to end: the local server pushes "pull_log_cmd" to a
// signed-in client over the WebSocket; the client's wiring packs its own
// logs and uploads them to the server, which keeps the archive.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>

#include "app/log_pull_wiring.h"
#include "core/logging/im_logger.h"
#include "core/logging/file_sink.h"
#include "core/logging/local_state_snapshotter.h"
#include "core/logging/log_archive.h"
#include "core/logging/log_redactor.h"
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log.h"
#include "core/logging/startup_diagnostics.h"
#include "core/logging/startup_logger.h"
#include "core/net/api_client.h"
#include "core/sdk/sdk_paths.h"
#include "support/fake_client_identity.h"
#include <QJsonArray>
#include "im/ws/ws_test_support.h"
#include "realtime_control.h"

namespace qv {
namespace {

class LogPullEndToEnd : public test::WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        logDir = home->file(QStringLiteral("logs"));
        QDir().mkpath(logDir);
    }
    void TearDown() override {
        LogRedactor::resetIdentifyingValuesForTests();
        PullLog::setInstance(nullptr);
        LocalStateSnapshotter::setInstance(nullptr);
        // The pull raised the process's logger; later tests expect warn.
        ImLogger::instance().setLevelForTests(LogLevel::warn);
        sink.drain();
        api.reset();
        WsFixture::TearDown();
    }

    // Signs in, connects and wires the loggers over this client.
    WsClient& start() {
        account = makeAccount(QStringLiteral("alice"));
        WsClient& client = signIn(account);
        ApiClient::Options options;
        options.http.baseUrl = server->server().apiBaseUrl();
        options.identity = std::make_shared<test::FakeClientIdentity>();
        api = std::make_unique<ApiClient>(options);
        api->setToken(account.token);
        LoggerWiring wiring = app::loggerWiringFor(client, *databases.back());
        wiring.api = api.get();
        wiring.fileSink = &sink;
        wiring.diagnostics = &diagnostics;
        test::runTask(wireUpLoggers(std::move(wiring)));
        test::runTask(client.connect());
        EXPECT_TRUE(waitAuthenticated(client));
        return client;
    }

    void push(const QVariantMap& command) { realtime->pushEvent(account.userId, command); }

    // Moves the manual clock on at about three times real speed, for the
    // retry waits: fast enough for them, slow enough that a loopback
    // request never meets its 10 s time-outs.
    void tick() {
        if (!ticking.isValid() || ticking.elapsed() >= 30) {
            clock.advance(100);
            ticking.start();
        }
    }

    // Waits (moving the manual clock on for the retry waits) for a frame of
    // the type with the request id.
    std::optional<QVariantMap> answer(const QString& type, const QString& requestId) {
        std::optional<QVariantMap> found;
        test::waitUntil(
            [&] {
                for (const server::RealtimeFrame& f : realtime->framesOfType(type)) {
                    if (f.event.value("requestId").toString() == requestId) {
                        found = f.event;
                        return true;
                    }
                }
                tick();
                return false;
            },
            10000);
        return found;
    }

    QString logDir;
    FileSink sink{[this] { return logDir; }};
    StartupLogger startupLogger;
    StartupDiagnostics diagnostics{startupLogger, [this] { return logDir; }};
    std::unique_ptr<ApiClient> api;
    test::WsAccount account;
    QElapsedTimer ticking;
};

TEST_F(LogPullEndToEnd, TheServerReceivesAnArchiveOfTheClientsOwnRedactedLogs) {
    // The temporary home stands for the user's home folder.
    LogRedactor::setHomeFolder(home->path());
    WsClient& client = start();
    Q_UNUSED(client);
    // What the client logged, with personal data in its fields.
    test::runTask(sink.write(LogRecord{QDateTime::currentDateTime(), QStringLiteral("WARN"), QStringLiteral("IM_WS"),
                                       QStringLiteral("contact"),
                                       QVariantMap{{"phone", "13812345678"},
                                                   {"email", "alice.secret@example.com"},
                                                   {"token", account.token},
                                                   {"file", logDir + "/x.log"},
                                                   {"note", "auth as " + DeviceId::get()}}}));
    // Files beside and outside the log folder that are not the client's logs.
    for (const QString& path : {logDir + "/other.log", logDir + "/notes.txt", home->file("private.log")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("NOT-THE-CLIENTS private content\n");
    }

    push({{"type", "pull_log_cmd"}, {"data", QVariantMap{{"requestId", "e2e-1"}, {"v", 1}}}});
    const std::optional<QVariantMap> done = answer("pull_log_done", "e2e-1");
    ASSERT_TRUE(done);
    EXPECT_EQ(realtime->framesOfType("pull_log_ack").size(), 1);

    ASSERT_EQ(server->server().uploads().size(), 1);
    const server::StoredUpload& upload = server->server().uploads().front();
    EXPECT_EQ(upload.category, "debug_log");
    EXPECT_EQ(upload.fields.value("requestId"), "e2e-1");
    EXPECT_EQ(upload.userId, account.userId);
    EXPECT_EQ(done->value("objectKey").toString(), upload.objectKey);
    EXPECT_EQ(done->value("fileSize").toLongLong(), upload.data.size());

    const QList<ArchiveEntry> entries = readTarGz(upload.data);
    QStringList names;
    for (const ArchiveEntry& e : entries) {
        names.append(e.name);
        EXPECT_FALSE(e.data.contains("NOT-THE-CLIENTS")) << e.name.toStdString();
        EXPECT_FALSE(e.data.contains("13812345678")) << e.name.toStdString();
        EXPECT_FALSE(e.data.contains("alice.secret@example.com")) << e.name.toStdString();
        EXPECT_FALSE(e.data.contains(account.token.toUtf8())) << e.name.toStdString();
        // Neither device id nor the home folder leaves in clear.
        EXPECT_FALSE(e.data.contains(DeviceId::get().toUtf8())) << e.name.toStdString();
        EXPECT_FALSE(e.data.contains(DeviceIdentity::resolveDeviceId().toUtf8())) << e.name.toStdString();
        EXPECT_FALSE(e.data.contains(home->path().toUtf8())) << e.name.toStdString();
    }
    const QString daily = LogFileWriter::dailyFileName(clock.nowMs());
    EXPECT_EQ(names, (QStringList{"device_info.json", "local_state.json", daily}));
    EXPECT_EQ(done->value("fileCount").toInt(), names.size());
    // The logged record is there, in its redacted form.
    EXPECT_TRUE(entries.last().data.contains("contact"));

    const QJsonObject state = QJsonDocument::fromJson(entries[1].data).object();
    EXPECT_EQ(state.value("webSocket").toObject().value("isAuthenticated").toBool(), true);
    EXPECT_EQ(state.value("auth").toObject().value("hasToken").toBool(), true);
    EXPECT_EQ(state.value("db").toObject().value("messageCount").toInt(-1), 0);
    const QJsonObject device = QJsonDocument::fromJson(entries[0].data).object();
    EXPECT_EQ(device.value("deviceId").toString(), maskIdentifier(DeviceId::get()));
    EXPECT_NE(device.value("deviceId").toString(), DeviceId::get());
    EXPECT_FALSE(device.value("userId").toString().isEmpty());

    // The archive left the private temporary folder with the upload.
    EXPECT_TRUE(QDir(temporaryDirectory()).entryList({"debug_log_*"}, QDir::Files).isEmpty());
}

TEST_F(LogPullEndToEnd, AnUploadRefusedTwiceIsRetriedAndReportedDone) {
    start();
    server::FaultRule refuse;
    refuse.pathPrefix = server->server().apiBaseUrl().mid(server->server().origin().size()) + "/api/upload";
    refuse.refuseStatus = 503;
    refuse.refuseMessage = "busy";
    refuse.refuseCode = "UNAVAILABLE";
    refuse.times = 2;
    server->control().addFault(refuse);

    // Through the control API, as a test of the server run out of process would.
    server::registerRealtimeControl(server->server(), *realtime);
    const test::PlainReply pushed = test::plainRequest(
        "POST", server->url("/control/push"),
        QJsonDocument(QJsonObject{{"userId", account.userId},
                                  {"event", QJsonObject{{"type", "pull_log_cmd"}, {"requestId", "e2e-2"}, {"v", 1}}}})
            .toJson(),
        {{"Content-Type", "application/json"}});
    ASSERT_EQ(pushed.status, 200) << pushed.body.toStdString();
    ASSERT_TRUE(answer("pull_log_done", "e2e-2"));
    EXPECT_EQ(server->control().receivedFor(refuse.pathPrefix).size(), 3);
    EXPECT_EQ(server->server().uploads().size(), 1);
    EXPECT_TRUE(realtime->framesOfType("pull_log_failed").isEmpty());
}

TEST_F(LogPullEndToEnd, CommandsTheClientRefusesAreAnsweredOverTheSocket) {
    start();
    struct Case {
        QVariantMap data;
        QString code;
    };
    const QList<Case> cases{
        {{{"requestId", "r-v"}, {"v", 2}}, "BAD_VERSION"},
        {{{"requestId", "r-dev"}, {"targetDeviceId", "another-machine"}}, "DEVICE_MISMATCH"},
        {{{"requestId", "r-exp"}, {"expireAt", clock.nowMs() / 1000 - 10}}, "EXPIRED"},
    };
    for (const Case& c : cases) {
        const QString id = c.data.value("requestId").toString();
        SCOPED_TRACE(id.toStdString());
        push({{"type", "pull_log_cmd"}, {"data", c.data}});
        const std::optional<QVariantMap> failed = answer("pull_log_failed", id);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->value("errorCode").toString(), c.code);
    }
    // A duplicate of a handled request is answered from its result.
    push({{"type", "pull_log_cmd"}, {"requestId", "r-ok"}});
    ASSERT_TRUE(answer("pull_log_done", "r-ok"));
    push({{"type", "debug_log_request"}, {"requestId", "r-ok"}});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            tick();
            return realtime->framesOfType("pull_log_done").size() == 2;
        },
        5000));
    EXPECT_EQ(server->server().uploads().size(), 1);
    EXPECT_TRUE(realtime->framesOfType("pull_log_ack").size() == 1);
}

class RecordingSink final : public LogSink {
public:
    QString name() const override { return QStringLiteral("recording"); }
    void write(const LogRecord& record) override { records.append(record); }
    QList<LogRecord> records;
};

TEST_F(LogPullEndToEnd, TheWireUpRecordsACrashLoopAndLeavesThePullReady) {
    const qint64 now = clock.nowMs();
    PreferencesStore::backend().setStringList("startup_recent_starts_ms",
                                              {QString::number(now - 20'000), QString::number(now - 10'000)});
    test::runTask(diagnostics.checkCrashLoop());
    ASSERT_EQ(diagnostics.recentStartCount(), 3);
    auto sinkForTest = std::make_shared<RecordingSink>();
    ImLogger::instance().setSinks({sinkForTest});
    start();
    ImLogger::instance().setSinks({});
    bool found = false;
    for (const LogRecord& r : sinkForTest->records) {
        if (r.category == "IM_BOOT" && r.event == "crash_loop_detected") {
            found = true;
            EXPECT_EQ(r.fields->value("recentStarts").toInt(), 3);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_NE(PullLog::instance(), nullptr);
    EXPECT_NE(LocalStateSnapshotter::instance(), nullptr);
}

// The wire-up opens the session in the logs with this device's description.
TEST_F(LogPullEndToEnd, TheWireUpOpensTheSessionWithTheDeviceDescription) {
    auto sinkForTest = std::make_shared<RecordingSink>();
    ImLogger::instance().setSinks({sinkForTest});
    start();
    std::optional<LogRecord> header;
    test::waitUntil([&] {
        for (const LogRecord& r : sinkForTest->records) {
            if (r.category == "IM_ENV" && r.event == "session header") {
                header = r;
            }
        }
        return header.has_value();
    });
    ImLogger::instance().setSinks({});
    ASSERT_TRUE(header && header->fields);
    EXPECT_EQ(header->fields->value("phase").toString(), "startup");
    EXPECT_EQ(header->fields->value("bundleId").toString(), "quorvane");
    EXPECT_FALSE(header->fields->value("os").toString().isEmpty());
    EXPECT_FALSE(header->fields->contains("providerError"));
}

// Taking a snapshot reads the credentials; it never moves a legacy token
// into protected storage nor hands one to the HTTP client.
TEST_F(LogPullEndToEnd, TheSnapshotOnlyReadsCredentials) {
    WsClient client;
    ImDatabase db;
    PreferencesStore::backend().setString(QLatin1String(SecureStorage::kLegacyToken), "legacy-token");
    PreferencesStore::backend().setString("token", "plain-token");
    LocalStateSnapshotter snapshotter(app::localStateSources(db, client));
    const QJsonObject state = test::runTask(snapshotter.snapshot());
    EXPECT_EQ(state.value("auth").toObject().value("hasToken").toBool(), true);
    EXPECT_FALSE(loadToken());
    EXPECT_EQ(PreferencesStore::backend().getString(QLatin1String(SecureStorage::kLegacyToken)), "legacy-token");
    EXPECT_EQ(PreferencesStore::backend().getString("token"), "plain-token");
    // With the store closed the counts are zero and every key is present.
    EXPECT_EQ(state.value("db").toObject().value("conversationCount").toInt(-1), 0);
    EXPECT_EQ(state.value("conversations"), QJsonValue(QJsonArray()));
    EXPECT_EQ(state.value("webSocket").toObject().value("isConnected").toBool(true), false);
}

}  // namespace
}  // namespace qv
