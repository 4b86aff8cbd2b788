// The seven-tile meeting stage's frame time in the built client, through its
// UI probe: demo1 creates a meeting in the lobby with its test camera on,
// and six engines with test cameras in this process enter the meeting's
// room on the local server's relay, so that the stage shows its own tile
// and six remote tiles, each a live 320x180 picture at 15 fps. The
// yardstick, measured over the same wall time on the same machine load, is
// bench/tile_grid_window.cpp: seven plain rectangles of the stage's tile
// size, each changing its colour 15 times a second, driven by the same
// probe. Both offscreen with the software renderer, as the app tests run.
// A frame's time is the probe's: from the start of its work to its swap.
//
//   bench/qv_meeting_stage_bench [--gtest_filter=...]   (QV_STAGE_BENCH_SECONDS, default 10)

#include <gst/gst.h>

#include <QElapsedTimer>
#include <cstdio>

#include "app_fixture.h"
#include "platform/linux/rtc/gstreamer_rtc_engine.h"

namespace qv {
namespace {

using test::Client;

// One other process driven through the same probe protocol.
class ProbedProcess {
public:
    ProbedProcess(const QString& program, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        process.setProcessEnvironment(env);
        process.start(program, QStringList(arguments) << QStringLiteral("--ui-probe"));
        started = process.waitForStarted(10000);
    }
    ~ProbedProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(5000)) process.kill();
            process.waitForFinished(5000);
        }
    }
    QString ask(const QString& command) {
        process.write(command.toUtf8() + '\n');
        QString answer;
        test::waitUntil(
            [&] {
                if (!process.canReadLine()) {
                    process.waitForReadyRead(20);
                    return false;
                }
                answer = QString::fromUtf8(process.readLine()).trimmed();
                return true;
            },
            10000);
        return answer;
    }
    QProcess process;
    bool started = false;
};

// One of the six others: an engine with its test camera in the room.
struct Other : platform::RtcEngineListener {
    std::unique_ptr<platform::GstreamerRtcEngine> engine;
    bool in = false;
    void onEnterRoom(qint64 result) override { in = result > 0; }
};

// "frames <count> <mean> <p50> <p99> <max>" as its numbers.
QList<double> frameFigures(const QString& answer) {
    QList<double> out;
    const QStringList parts = answer.split(u' ');
    for (qsizetype i = 1; i < parts.size(); ++i) out.append(parts[i].toDouble());
    return out;
}

void pumpEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class MeetingStageBench : public test::AppTwoClientsTest {};

TEST_F(MeetingStageBench, SevenLiveTilesAgainstSevenPlainRectangles) {
    const int seconds = qEnvironmentVariableIsSet("QV_STAGE_BENCH_SECONDS")
                            ? std::max(1, qEnvironmentVariableIntValue("QV_STAGE_BENCH_SECONDS"))
                            : 10;
    gst_init(nullptr, nullptr);
    one = logInWithSources(home1, QStringLiteral("demo1"), "red");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;

    tap(a, QStringLiteral("railTab2"));
    tap(a, QStringLiteral("discoverMeetingsCard"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingLobbyPage")));
    settled(a);
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingCreateButton opacity"), QStringLiteral("value 1")));
    tap(a, QStringLiteral("meetingCreateButton"));
    tap(a, QStringLiteral("meetingTypeNormal"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingTitleField")));
    ASSERT_TRUE(enterText(a, QStringLiteral("meetingTitleField"), QStringLiteral("性能测试")));
    tap(a, QStringLiteral("meetingTitleConfirm"));
    tap(a, QStringLiteral("meetingPasswordConfirm"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.meetings->meetings().size() == 1; }));
    const quint32 roomId = server.meetings->meetings().first().roomId;
    ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(roomId) == 1; }, 20000));
    settled(a);
    tap(a, QStringLiteral("meetingCameraButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingLocalView")));

    // The six others, each with a camera of its own colour.
    std::vector<std::unique_ptr<Other>> others;
    QStringList ids;
    for (int i = 0; i < 6; ++i) {
        auto o = std::make_unique<Other>();
        platform::GstreamerRtcEngine::Options options;
        options.relayUrl = QStringLiteral("ws://127.0.0.1:%1%2")
                               .arg(server.realtime.port())
                               .arg(QLatin1String(server::RtcRoomRelay::kPath));
        options.test.enabled = true;
        options.test.colour = 0x2040c0u + quint32(i) * 0x201000u;
        options.print = [](const QString&) {};
        options.deliverFrame = [](qint64, const platform::RtcVideoFrame&) { return true; };
        o->engine = std::make_unique<platform::GstreamerRtcEngine>(std::move(options));
        const QString userId = QString::number(7100001 + i);
        ids << userId;
        o->engine->addListener(o.get());
        o->engine->startLocalPreview(true, 0);
        const auto issued = server.rtcCredentials.issue(userId, roomId);
        platform::RtcRoomParams p;
        p.sdkAppId = issued.sdkAppId;
        p.userSig = issued.userSig;
        p.userId = userId;
        p.roomId = roomId;
        o->engine->enterRoom(p, platform::RtcScene::VideoCall, o.get());
        others.push_back(std::move(o));
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::all_of(others.begin(), others.end(), [](const auto& o) { return o->in; }); }, 20000));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingStage tileCount"), QStringLiteral("value 7"), 20000));
    for (const QString& id : ids) {
        const QString view = QStringLiteral("prop meetingRemoteView_") + id + QStringLiteral(" frameCount");
        ASSERT_TRUE(test::waitUntil([&] { return a.value(view).toInt() > 10; }, 20000)) << id.toStdString();
    }
    EXPECT_TRUE(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-stage-seven.png"))
                    .startsWith(QStringLiteral("grabbed")));

    // The yardstick, of the stage's tile size and columns.
    const QString columns = a.value(QStringLiteral("prop meetingStage columns"));
    const double tileWidth = a.value(QStringLiteral("prop meetingStage tileWidth")).toDouble();
    const double tileHeight = a.value(QStringLiteral("prop meetingStage tileHeight")).toDouble();
    const QString gap = a.value(QStringLiteral("prop meetingStage gap"));
    const QString margin = a.value(QStringLiteral("prop meetingStage margin"));
    ProbedProcess grid(QStringLiteral(QV_TILE_GRID_BINARY),
                       {QStringLiteral("--tiles"), QStringLiteral("7"), QStringLiteral("--columns"), columns,
                        QStringLiteral("--tile"), QStringLiteral("%1x%2").arg(tileWidth).arg(tileHeight),
                        QStringLiteral("--gap"), gap, QStringLiteral("--margin"), margin});
    ASSERT_TRUE(grid.started);
    ASSERT_TRUE(test::waitUntil([&] { return grid.ask(QStringLiteral("find tileGrid")) == u"found"; }, 15000));

    // Both over the same stretch of wall time.
    pumpEvents(2000);
    const int frames0 =
        a.value(QStringLiteral("prop meetingRemoteView_") + ids.first() + QStringLiteral(" frameCount")).toInt();
    a.ask(QStringLiteral("frames"));
    grid.ask(QStringLiteral("frames"));
    pumpEvents(seconds * 1000);
    const QString stageFrames = a.ask(QStringLiteral("frames"));
    const QString gridFrames = grid.ask(QStringLiteral("frames"));
    const int pictures =
        a.value(QStringLiteral("prop meetingRemoteView_") + ids.first() + QStringLiteral(" frameCount")).toInt() -
        frames0;
    const QList<double> s = frameFigures(stageFrames);
    const QList<double> g = frameFigures(gridFrames);
    ASSERT_EQ(s.size(), 5) << stageFrames.toStdString();
    ASSERT_EQ(g.size(), 5) << gridFrames.toStdString();
    ASSERT_GT(s[0], 0);
    ASSERT_GT(g[0], 0);

    std::printf("\nstage: %s columns, tiles %.0fx%.0f; one remote view got %d pictures in %d s\n", qPrintable(columns),
                tileWidth, tileHeight, pictures, seconds);
    std::printf("| window | frames in %d s | mean ms | p50 ms | p99 ms | max ms |\n|---|---|---|---|---|---|\n",
                seconds);
    std::printf("| meeting stage, 7 live tiles | %.0f | %.3f | %.3f | %.3f | %.3f |\n", s[0], s[1], s[2], s[3], s[4]);
    std::printf("| 7 plain rectangles | %.0f | %.3f | %.3f | %.3f | %.3f |\n", g[0], g[1], g[2], g[3], g[4]);
    std::printf("ratios stage / rectangles: mean %.2f, p50 %.2f, p99 %.2f\n", s[1] / g[1], s[2] / g[2], s[3] / g[3]);

    for (auto& o : others) o->engine->exitRoom();
    pumpEvents(300);
    for (auto& o : others) o->engine->removeListener(o.get());
    others.clear();
}

}  // namespace
}  // namespace qv
