// The room relay's cost as a meeting grows: six engines with test cameras in
// one meeting against two in another, at the same time in one process, each
// meeting on a relay of its own that runs on a thread of its own. Every
// member sends its camera (320x180 at 15 fps, the meeting's default) and
// watches every other member, as the stage's grid does. Over the same wall
// time the CPU time of each relay's thread is read (its thread CPU clock),
// not the engines': the relay receives n streams and sends n(n-1), so six
// members are expected near 30/2 = 15 times two members for the sending, 3
// times for the receiving.
//
//   bench/qv_meeting_relay_bench [seconds of measurement] [rounds]   (QV_BENCH_VERBOSE=1: the engines' console)

#include <gst/gst.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/rtc/gstreamer_rtc_engine.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"

namespace {

using namespace qv::platform;

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool pumpUntilDone(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

double threadCpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A relay on a thread of its own: made, started and deleted there, its
// thread's CPU clock readable from here.
class RelayThread {
public:
    explicit RelayThread(const qv::server::RtcCredentials& credentials) {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [&] {
                relay_ = std::make_unique<qv::server::RtcRoomRelay>(credentials);
                started_ = relay_->start(0);
                url_ = relay_->url();
                pthread_getcpuclockid(pthread_self(), &clock_);
                tid_ = int(gettid());
            },
            Qt::BlockingQueuedConnection);
    }
    ~RelayThread() {
        QMetaObject::invokeMethod(
            &context_, [&] { relay_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool started() const { return started_; }
    QString url() const { return url_; }
    double cpuSeconds() const { return threadCpuSeconds(clock_); }
    // How often the thread slept and was woken (its voluntary switches).
    long wakeUps() const {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid_));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& row : status.readAll().split('\n')) {
            if (row.startsWith("voluntary_ctxt_switches:")) return row.mid(24).trimmed().toLong();
        }
        return 0;
    }
    int members(quint32 roomId) {
        int n = 0;
        QMetaObject::invokeMethod(
            &context_, [&] { n = relay_->memberCount(roomId); }, Qt::BlockingQueuedConnection);
        return n;
    }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<qv::server::RtcRoomRelay> relay_;
    bool started_ = false;
    QString url_;
    clockid_t clock_{};
    int tid_ = 0;
};

// One member: an engine with its test camera, entered into the room, and
// the pictures it decoded of the others.
struct Member : RtcEngineListener {
    QString userId;
    std::unique_ptr<GstreamerRtcEngine> engine;
    bool in = false;
    QStringList videos;
    std::atomic<int> frames{0};

    void onEnterRoom(qint64 result) override { in = result > 0; }
    void onUserVideoAvailable(const QString& user, bool on) override {
        if (on && !videos.contains(user)) videos << user;
    }
};

// A meeting of n members on its own relay.
struct Meeting {
    quint32 roomId = 0;
    std::unique_ptr<RelayThread> relay;
    std::vector<std::unique_ptr<Member>> members;

    Meeting(const qv::server::RtcCredentials& credentials, quint32 room, int n, quint32 colourBase)
        : roomId(room), relay(std::make_unique<RelayThread>(credentials)) {
        for (int i = 0; i < n; ++i) {
            auto m = std::make_unique<Member>();
            m->userId = QStringLiteral("m%1_%2").arg(room).arg(i);
            GstreamerRtcEngine::Options o;
            o.relayUrl = relay->url();
            o.test.enabled = true;
            o.test.colour = colourBase + quint32(i) * 0x202020u;
            // The engines' console with QV_BENCH_VERBOSE set, else silence.
            o.print = [](const QString& text) {
                if (qEnvironmentVariableIsSet("QV_BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", qPrintable(text));
            };
            // Eight engines start in one process, the room entries answered
            // on this thread: on a loaded machine (or under the sanitizers)
            // making the later engines outlasts the first entries' limit.
            // Long limits here; the forwarding measured is unaffected.
            o.enterTimeoutMs = 60000;
            o.silenceMs = 5000;
            Member* self = m.get();
            o.deliverFrame = [self](qint64, const RtcVideoFrame&) {
                ++self->frames;
                return true;
            };
            m->engine = std::make_unique<GstreamerRtcEngine>(std::move(o));
            members.push_back(std::move(m));
        }
    }
    void enterAll(const qv::server::RtcCredentials& credentials) {
        for (auto& m : members) {
            m->engine->addListener(m.get());
            m->engine->startLocalPreview(true, 0);
            const auto issued = credentials.issue(m->userId, roomId);
            RtcRoomParams p;
            p.sdkAppId = issued.sdkAppId;
            p.userSig = issued.userSig;
            p.userId = m->userId;
            p.roomId = roomId;
            m->engine->enterRoom(p, RtcScene::VideoCall, m.get());
        }
    }
    bool everyoneSeesEveryone() const {
        for (const auto& m : members) {
            if (!m->in || m->videos.size() != qsizetype(members.size() - 1)) return false;
        }
        return true;
    }
    void watchEveryone() {
        qint64 view = qint64(roomId) * 100;
        for (auto& m : members) {
            for (const QString& other : m->videos) m->engine->startRemoteView(other, RtcStreamType::Big, ++view);
        }
    }
    int framesDecoded() const {
        int n = 0;
        for (const auto& m : members) n += m->frames;
        return n;
    }
    bool everyoneDecodes(int each) const {
        return std::all_of(members.begin(), members.end(), [&](const auto& m) { return m->frames > each; });
    }
    ~Meeting() {
        for (auto& m : members) m->engine->exitRoom();
        pumpFor(300);
        for (auto& m : members) m->engine->removeListener(m.get());
        members.clear();
        pumpFor(100);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    qv::server::RtcCredentials credentials{QByteArray("bench secret")};
    Meeting small(credentials, 2, 2, 0x802020u);
    Meeting large(credentials, 6, 6, 0x208020u);
    small.enterAll(credentials);
    large.enterAll(credentials);
    if (!small.relay->started() || !large.relay->started()) {
        std::fprintf(stderr, "meeting_relay_bench: a relay did not start\n");
        return 2;
    }
    if (!pumpUntilDone([&] { return small.everyoneSeesEveryone() && large.everyoneSeesEveryone(); }, 120000)) {
        std::fprintf(stderr, "meeting_relay_bench: the members never saw each other (%d and %d in the rooms)\n",
                     small.relay->members(2), large.relay->members(6));
        return 2;
    }
    small.watchEveryone();
    large.watchEveryone();
    if (!pumpUntilDone([&] { return small.everyoneDecodes(10) && large.everyoneDecodes(10); }, 120000)) {
        std::fprintf(stderr, "meeting_relay_bench: not every member decodes the others\n");
        return 2;
    }
    pumpFor(2000);  // warm up

    std::printf(
        "| round | relay CPU ms, 2 members | relay CPU ms, 6 members | ratio | frames decoded, 2 | frames decoded, 6 |"
        " relay wake-ups, 2 | relay wake-ups, 6 |\n|---|---|---|---|---|---|---|---|\n");
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const double s0 = small.relay->cpuSeconds();
        const double l0 = large.relay->cpuSeconds();
        const int sf0 = small.framesDecoded();
        const int lf0 = large.framesDecoded();
        const long sw0 = small.relay->wakeUps();
        const long lw0 = large.relay->wakeUps();
        pumpFor(seconds * 1000);
        const double s = small.relay->cpuSeconds() - s0;
        const double l = large.relay->cpuSeconds() - l0;
        const int sf = small.framesDecoded() - sf0;
        const int lf = large.framesDecoded() - lf0;
        const long sw = small.relay->wakeUps() - sw0;
        const long lw = large.relay->wakeUps() - lw0;
        ratios.push_back(l / s);
        std::printf("| %d | %.1f | %.1f | %.2f | %d | %d | %ld | %ld |\n", r + 1, s * 1000, l * 1000, l / s, sf, lf, sw,
                    lw);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "\nrelay CPU, 6 members / 2 members over the same %d s: median %.2f of %d rounds\n"
        "streams sent by the relay: n(n-1) = 30 against 2 (15x); streams received: 6 against 2 (3x)\n",
        seconds, ratios[ratios.size() / 2], rounds);
    return 0;
}
