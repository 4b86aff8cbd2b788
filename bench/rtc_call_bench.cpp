// A video call both ways in one process, 640x360 at 15 fps with the test
// cameras: two engines through the local room relay against a bare GStreamer
// yardstick with the same encode, UDP, receive and decode and nothing else
// (no engine, no relay). Per case:
//  - CPU time of the process (user and system) over a steady stretch;
//  - frame latency: the sender's picture changes at a known instant (the
//    engine: whiteness 0 <-> 9; the yardstick: the same colours painted at
//    the same point, after the source and before the encoder's conversion)
//    and the receiver's first decoded frame showing the change ends the
//    span. Both include the wait for the next captured frame (0..67 ms).
// Median and 99th percentile and the ratios are printed.
//
// A third case is the engines with their pictures drawn as the call page
// draws them: a window per side, the peer's picture filling it and the own
// camera's preview small and mirrored in a corner, on the OpenGL scene
// graph. Its CPU time is against the same bare pipelines; it runs three
// calls on the same engines and windows (as the client keeps its engine
// and its window), each with new views, and prints the process's resident
// and anonymous memory before the first call and after each.
//
//   bench/qv_rtc_call_bench [seconds of CPU measurement] [latency samples] [all|drawn|plain] [calls]
//
// "drawn" and "plain" run only the calls and their memory, drawn or handed
// to plain sinks that keep the last frame (the engine alone).
//
// The drawn case needs an X server for OpenGL, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/qv_rtc_call_bench 10 40

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/resource.h>

#include <QFile>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QQuickWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/linux/rtc/gstreamer_rtc_engine.h"
#include "platform/rtc/rtc_video_sinks.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"
#include "ui/media/rtc_video_view.h"

namespace {

using namespace qv::platform;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kBitrateKbps = 800;
constexpr quint32 kDark = 0x804020;  // brightness 224
constexpr int kThreshold = 380;      // between the dark picture and its brightened form

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The event loop for a while, asleep between events: the measured stretch
// must not count a busy main loop of the bench's own.
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) pump(5);
    return done();
}

int centreBrightness(const uchar* rgba, int width, int height) {
    const uchar* p = rgba + (qsizetype(height / 2) * width + width / 2) * 4;
    return p[0] + p[1] + p[2];
}

// What the receiving side saw: the latest brightness and when it changed
// across the threshold, on the process's monotonic clock.
struct Watch {
    std::atomic<int> frames{0};
    std::atomic<bool> bright{false};
    std::atomic<qint64> changedNs{0};
    QElapsedTimer* clock = nullptr;
    void see(int brightness) {
        ++frames;
        const bool b = brightness > kThreshold;
        if (b != bright.exchange(b)) changedNs = clock->nsecsElapsed();
    }
};

struct Figures {
    double cpu = 0;
    std::vector<double> latencyMs;
    int framesDrawn = 0;
};

// The process's resident and anonymous memory, kB.
struct Memory {
    qint64 residentKb = 0;
    qint64 anonymousKb = 0;
};

Memory memoryNow() {
    QFile status(QStringLiteral("/proc/self/status"));
    Memory m;
    if (!status.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "VmRSS:") m.residentKb = parts[1].toLongLong();
        if (parts[0] == "RssAnon:") m.anonymousKb = parts[1].toLongLong();
    }
    return m;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

// Toggles the sender's picture and times each change to the receiver.
std::vector<double> measureLatency(QElapsedTimer& clock, Watch& watch, const std::function<void(bool)>& setBright,
                                   int samples) {
    std::vector<double> out;
    bool bright = false;
    for (int i = 0; i < samples; ++i) {
        bright = !bright;
        const qint64 before = watch.changedNs;
        const qint64 t0 = clock.nsecsElapsed();
        setBright(bright);
        if (pumpUntil([&] { return watch.changedNs != before && watch.bright == bright; }, 3000)) {
            out.push_back((watch.changedNs - t0) / 1e6);
        }
        pump(150);  // let the picture settle before the next change
    }
    return out;
}

// An engine on the relay with a test camera of the given colour, at the
// bench's picture size, rate and bit rate.
std::unique_ptr<GstreamerRtcEngine> makeEngine(const QString& relayUrl, quint32 colour) {
    GstreamerRtcEngine::Options o;
    o.relayUrl = relayUrl;
    o.test.enabled = true;
    o.test.colour = colour;
    o.print = [](const QString&) {};
    o.camera = RtcVideoEncParams{kWidth, kHeight, kFps, kBitrateKbps};
    return std::make_unique<GstreamerRtcEngine>(std::move(o));
}

Figures engineCase(int seconds, int samples, QElapsedTimer& clock) {
    qv::server::RtcCredentials credentials{QByteArray("bench secret")};
    qv::server::RtcRoomRelay relay{credentials};
    relay.start(0);
    auto make = [&](quint32 colour) { return makeEngine(relay.url(), colour); };
    auto a = make(kDark);
    auto b = make(kDark);
    struct Entered : RtcEngineListener {
        bool in = false;
        QStringList remotes;
        void onEnterRoom(qint64 r) override { in = r > 0; }
        void onUserVideoAvailable(const QString& u, bool on) override {
            if (on) remotes << u;
        }
    } la, lb;
    Watch aSeesB, bSeesA;
    aSeesB.clock = bSeesA.clock = &clock;
    const qint64 viewA = RtcVideoSinks::add([&](const RtcVideoFrame& f) {
        aSeesB.see(centreBrightness(reinterpret_cast<const uchar*>(f.rgba.constData()), f.width, f.height));
    });
    const qint64 viewB = RtcVideoSinks::add([&](const RtcVideoFrame& f) {
        bSeesA.see(centreBrightness(reinterpret_cast<const uchar*>(f.rgba.constData()), f.width, f.height));
    });
    auto enter = [&](GstreamerRtcEngine* engine, RtcEngineListener* listener, const char* user) {
        engine->addListener(listener);
        engine->startLocalPreview(true, 0);
        const auto issued = credentials.issue(QString::fromLatin1(user), 77);
        RtcRoomParams p;
        p.sdkAppId = issued.sdkAppId;
        p.userSig = issued.userSig;
        p.userId = QString::fromLatin1(user);
        p.roomId = 77;
        engine->enterRoom(p, RtcScene::VideoCall, listener);
    };
    enter(a.get(), &la, "alice");
    enter(b.get(), &lb, "bob");
    pumpUntil([&] { return la.remotes.contains("bob") && lb.remotes.contains("alice"); }, 10000);
    a->startRemoteView("bob", RtcStreamType::Big, viewA);
    b->startRemoteView("alice", RtcStreamType::Big, viewB);
    pumpUntil([&] { return aSeesB.frames > 10 && bSeesA.frames > 10; }, 10000);
    pump(2000);  // warm up
    Figures f;
    const double c0 = cpuSeconds();
    const int frames0 = aSeesB.frames + bSeesA.frames;
    pump(seconds * 1000);
    f.cpu = cpuSeconds() - c0;
    std::printf("engine: %d frames received in %d s\n", aSeesB.frames + bSeesA.frames - frames0, seconds);
    f.latencyMs = measureLatency(
        clock, bSeesA, [&](bool bright) { a->setBeautyStyle(RtcBeautyStyle::Nature, 0, bright ? 9 : 0, 0); }, samples);
    a->exitRoom();
    b->exitRoom();
    pump(300);
    a->removeListener(&la);
    b->removeListener(&lb);
    RtcVideoSinks::remove(viewA);
    RtcVideoSinks::remove(viewB);
    return f;
}

// A side's window. The client's call page is a page of its one window:
// the window stays from call to call, and each call makes its views anew,
// as the page's loaders do: the peer's picture filling the window, the own
// camera small and mirrored in the upper right corner.
struct CallWindow {
    QQuickWindow window;
    qv::ui::RtcVideoView* remote = nullptr;
    qv::ui::RtcVideoView* local = nullptr;
    std::atomic<int> swaps{0};
    CallWindow() {
        window.resize(kWidth, kHeight);
        window.setColor(Qt::black);
        // Emitted on the render thread.
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { ++swaps; }, Qt::DirectConnection);
        window.show();
    }
    void makeViews() {
        remote = new qv::ui::RtcVideoView(window.contentItem());
        remote->setSize(QSizeF(kWidth, kHeight));
        local = new qv::ui::RtcVideoView(window.contentItem());
        local->setMirrored(true);
        local->setPosition(QPointF(kWidth - 176, 16));
        local->setSize(QSizeF(160, 90));
    }
    void dropViews() {
        remote->deleteLater();
        local->deleteLater();
        remote = local = nullptr;
    }
};

// What a call shows its pictures in: the windows of CallWindow, or (to
// tell the engine's memory from the drawing's) plain sinks that keep the
// last frame as a view does.
struct PlainViews {
    struct Side {
        qint64 remote = 0;
        qint64 local = 0;
        RtcVideoFrame lastRemote;
        RtcVideoFrame lastLocal;
        int frames = 0;
    } a, b;
    PlainViews() {
        for (Side* s : {&a, &b}) {
            s->remote = RtcVideoSinks::add([s](const RtcVideoFrame& f) {
                s->lastRemote = f;
                ++s->frames;
            });
            s->local = RtcVideoSinks::add([s](const RtcVideoFrame& f) { s->lastLocal = f; });
        }
    }
    ~PlainViews() {
        for (Side* s : {&a, &b}) {
            RtcVideoSinks::remove(s->remote);
            RtcVideoSinks::remove(s->local);
        }
    }
};

// `calls` video calls on the same two engines, each drawn into new windows
// (or handed to new plain sinks); CPU time and frames drawn per call,
// memory before and after each.
std::vector<Figures> callsCase(int seconds, int calls, bool drawn, std::vector<Memory>* memory) {
    qv::server::RtcCredentials credentials{QByteArray("bench secret")};
    qv::server::RtcRoomRelay relay{credentials};
    relay.start(0);
    auto make = [&](quint32 colour) { return makeEngine(relay.url(), colour); };
    auto a = make(kDark);
    auto b = make(kDark);
    struct Entered : RtcEngineListener {
        QStringList remotes;
        void onUserVideoAvailable(const QString& u, bool on) override {
            if (on) remotes << u;
        }
    } la, lb;
    a->addListener(&la);
    b->addListener(&lb);
    std::vector<Figures> out;
    std::unique_ptr<CallWindow> wa, wb;
    if (drawn) {
        wa = std::make_unique<CallWindow>();
        wb = std::make_unique<CallWindow>();
        pumpUntil([&] { return wa->swaps > 0 && wb->swaps > 0; }, 5000);
    }
    pump(500);
    memory->push_back(memoryNow());
    for (int call = 0; call < calls; ++call) {
        Figures f;
        {
            std::unique_ptr<PlainViews> plain;
            if (drawn) {
                wa->makeViews();
                wb->makeViews();
            } else {
                plain = std::make_unique<PlainViews>();
            }
            const qint64 localA = drawn ? wa->local->viewId() : plain->a.local;
            const qint64 localB = drawn ? wb->local->viewId() : plain->b.local;
            const qint64 remoteA = drawn ? wa->remote->viewId() : plain->a.remote;
            const qint64 remoteB = drawn ? wb->remote->viewId() : plain->b.remote;
            auto remoteFrames = [&] {
                return drawn ? wa->remote->frameCount() + wb->remote->frameCount() : plain->a.frames + plain->b.frames;
            };
            auto swaps = [&] { return drawn ? wa->swaps + wb->swaps : 0; };
            la.remotes.clear();
            lb.remotes.clear();
            const quint32 room = 100 + quint32(call);
            auto enter = [&](GstreamerRtcEngine* engine, RtcEngineListener* listener, qint64 local, const char* user) {
                engine->startLocalPreview(true, local);
                const auto issued = credentials.issue(QString::fromLatin1(user), room);
                RtcRoomParams p;
                p.sdkAppId = issued.sdkAppId;
                p.userSig = issued.userSig;
                p.userId = QString::fromLatin1(user);
                p.roomId = room;
                engine->enterRoom(p, RtcScene::VideoCall, listener);
            };
            enter(a.get(), &la, localA, "alice");
            enter(b.get(), &lb, localB, "bob");
            pumpUntil([&] { return la.remotes.contains("bob") && lb.remotes.contains("alice"); }, 10000);
            a->startRemoteView("bob", RtcStreamType::Big, remoteA);
            b->startRemoteView("alice", RtcStreamType::Big, remoteB);
            pumpUntil([&] { return remoteFrames() > 20; }, 10000);
            pump(2000);  // warm up
            const double c0 = cpuSeconds();
            const int swaps0 = swaps();
            const int frames0 = remoteFrames();
            pump(seconds * 1000);
            f.cpu = cpuSeconds() - c0;
            f.framesDrawn = swaps() - swaps0;
            std::printf("%s, call %d: %d remote frames received, %d window frames drawn, %.2f CPU s in %d s\n",
                        drawn ? "drawn" : "plain sinks", call + 1, remoteFrames() - frames0, f.framesDrawn, f.cpu,
                        seconds);
            a->stopRemoteView("bob", RtcStreamType::Big);
            b->stopRemoteView("alice", RtcStreamType::Big);
            a->stopLocalPreview();
            b->stopLocalPreview();
            a->exitRoom();
            b->exitRoom();
            pump(300);
            if (drawn) {
                wa->dropViews();
                wb->dropViews();
            }
        }
        // The views' deferred deletions, then a moment for the streams'
        // threads to wind down, as a page closing after a call would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(3500);
        memory->push_back(memoryNow());
        out.push_back(f);
    }
    a->removeListener(&la);
    b->removeListener(&lb);
    return out;
}

// One direction of the yardstick: source, encoder and payloader to a UDP
// port; a UDP source, the same jitter buffer, depayloader and decoder to an
// appsink.
struct BareLeg {
    GstElement* send = nullptr;
    GstElement* receive = nullptr;
    std::atomic<bool> bright{false};
    Watch* watch = nullptr;

    BareLeg(int port, Watch* w) : watch(w) {
        const QByteArray tx =
            QByteArray("videotestsrc is-live=true pattern=17 foreground-color=") +
            QByteArray::number(0xff000000u | kDark) + " ! video/x-raw,format=RGBA,width=" + QByteArray::number(kWidth) +
            ",height=" + QByteArray::number(kHeight) + ",framerate=" + QByteArray::number(kFps) +
            "/1 ! identity name=mark ! videoconvert ! vp8enc deadline=1 cpu-used=16 keyframe-max-dist=15 "
            "error-resilient=1 "
            "threads=1 target-bitrate=" +
            QByteArray::number(kBitrateKbps * 1000) +
            " ! rtpvp8pay pt=96 mtu=1200 ! udpsink host=127.0.0.1 sync=false port=" + QByteArray::number(port);
        const QByteArray rx =
            QByteArray("udpsrc address=127.0.0.1 port=") + QByteArray::number(port) +
            " caps=application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! "
            "rtpjitterbuffer latency=60 drop-on-latency=true ! rtpvp8depay ! vp8dec threads=1 ! "
            "videoconvert ! video/x-raw,format=RGBA ! appsink name=out sync=false max-buffers=2 drop=true";
        receive = gst_parse_launch(rx.constData(), nullptr);
        send = gst_parse_launch(tx.constData(), nullptr);
        // The change is made where the engine makes it: on the picture
        // just before the encoder's conversion, after the source's own wait.
        GstElement* mark = gst_bin_get_by_name(GST_BIN(send), "mark");
        GstPad* pad = gst_element_get_static_pad(mark, "src");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                if (!static_cast<BareLeg*>(data)->bright) return GST_PAD_PROBE_OK;
                GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
                GstMapInfo map;
                if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
                    for (gsize i = 0; i + 3 < map.size; i += 4) {
                        map.data[i] = 0xc4;
                        map.data[i + 1] = 0xa7;
                        map.data[i + 2] = 0x98;
                    }
                    gst_buffer_unmap(buffer, &map);
                }
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(mark);
        GstElement* out = gst_bin_get_by_name(GST_BIN(receive), "out");
        GstAppSinkCallbacks cb{};
        cb.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
            GstSample* sample = gst_app_sink_pull_sample(sink);
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                static_cast<BareLeg*>(data)->watch->see(centreBrightness(map.data, kWidth, kHeight));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(out), &cb, this, nullptr);
        gst_object_unref(out);
        gst_element_set_state(receive, GST_STATE_PLAYING);
        gst_element_set_state(send, GST_STATE_PLAYING);
    }
    ~BareLeg() {
        gst_element_set_state(send, GST_STATE_NULL);
        gst_element_set_state(receive, GST_STATE_NULL);
        gst_object_unref(send);
        gst_object_unref(receive);
    }
};

Figures bareCase(int seconds, int samples, QElapsedTimer& clock) {
    Watch aSeesB, bSeesA;
    aSeesB.clock = bSeesA.clock = &clock;
    Figures f;
    {
        BareLeg aToB(47311, &bSeesA);
        BareLeg bToA(47313, &aSeesB);
        pumpUntil([&] { return aSeesB.frames > 10 && bSeesA.frames > 10; }, 10000);
        pump(2000);
        const double c0 = cpuSeconds();
        const int frames0 = aSeesB.frames + bSeesA.frames;
        pump(seconds * 1000);
        f.cpu = cpuSeconds() - c0;
        std::printf("bare: %d frames received in %d s\n", aSeesB.frames + bSeesA.frames - frames0, seconds);
        // Painted with the brightened form of the dark colour that
        // whiteness 9 gives.
        f.latencyMs = measureLatency(
            clock, bSeesA, [&](bool bright) { aToB.bright = bright; }, samples);
    }
    return f;
}

void printMemory(const char* title, const std::vector<Memory>& memory) {
    std::printf(
        "\n| memory, %s | resident kB | anonymous kB | resident change kB | anonymous change kB |\n"
        "|---|---|---|---|---|\n",
        title);
    for (size_t i = 0; i < memory.size(); ++i) {
        const qint64 dr = i ? memory[i].residentKb - memory[i - 1].residentKb : 0;
        const qint64 da = i ? memory[i].anonymousKb - memory[i - 1].anonymousKb : 0;
        if (i == 0)
            std::printf("| before the first call | %lld | %lld | | |\n", qint64(memory[i].residentKb),
                        qint64(memory[i].anonymousKb));
        else
            std::printf("| after call %zu | %lld | %lld | %+lld | %+lld |\n", i, qint64(memory[i].residentKb),
                        qint64(memory[i].anonymousKb), qint64(dr), qint64(da));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The drawn case renders as the client does: the OpenGL scene graph.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "rhi");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 40;
    // "all", or only the calls with their memory: "drawn", "plain".
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray("all");
    const int calls = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    QElapsedTimer clock;
    clock.start();
    if (only == "plain" || only == "drawn") {
        std::vector<Memory> memory;
        callsCase(seconds, calls, only == "drawn", &memory);
        printMemory(only.constData(), memory);
        return 0;
    }
    const Figures bare = bareCase(seconds, samples, clock);
    const Figures engine = engineCase(seconds, samples, clock);
    std::vector<Memory> memory;
    const std::vector<Figures> drawn = callsCase(seconds, calls, true, &memory);
    std::printf("\n| case | CPU s / %d s | latency median ms | latency p99 ms | samples |\n|---|---|---|---|---|\n",
                seconds);
    for (const auto& [name, f] : {std::pair{"engine + relay", &engine}, std::pair{"bare pipelines", &bare}}) {
        std::printf("| %s | %.2f | %.1f | %.1f | %zu |\n", name, f->cpu, percentile(f->latencyMs, 0.5),
                    percentile(f->latencyMs, 0.99), f->latencyMs.size());
    }
    for (size_t i = 0; i < drawn.size(); ++i) {
        std::printf("| engine + relay + views, call %zu | %.2f | | | %d frames drawn |\n", i + 1, drawn[i].cpu,
                    drawn[i].framesDrawn);
    }
    std::printf("\nratios engine / bare: CPU %.2f, latency median %.2f, p99 %.2f\n", engine.cpu / bare.cpu,
                percentile(engine.latencyMs, 0.5) / percentile(bare.latencyMs, 0.5),
                percentile(engine.latencyMs, 0.99) / percentile(bare.latencyMs, 0.99));
    std::printf("ratio engine + views / bare: CPU");
    for (const Figures& f : drawn) std::printf(" %.2f", f.cpu / bare.cpu);
    std::printf(" (calls 1 to %zu)\n", drawn.size());
    printMemory("drawn calls", memory);
    return 0;
}
