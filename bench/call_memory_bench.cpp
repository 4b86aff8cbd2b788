// Resident memory of the call service across many calls: 1,000 calls down
// the main road (invitation, acknowledgement, acceptance, room entry, the
// peer's arrival, a minute of talk, hang-up, the ended view's close) on the
// manual clock and the fake engine, after 50 warm-up calls. The figure is
// the resident size after the calls against the size before them, with the
// time per call beside it.
//
//   bench/qv_call_memory_bench [calls]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <unistd.h>

#include "call_fixture.h"

namespace {

long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void oneCall(qv::test::CallHarness& h, qint64 room) {
    h.service->startCall("2", int(room % 2), "Demo Two", "");
    h.settle();
    h.event("call_invite_ack", {{"roomId", room}, {"userSig", "sig"}, {"sdkAppId", 1400700000}});
    h.event("call_accepted", {{"roomId", room}, {"acceptedDeviceId", "dev-a"}});
    h.engine.fireEnterRoom(20);
    h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) { l.onRemoteUserEnterRoom("2"); });
    h.settle();
    h.advance(60000);
    h.service->hangup();
    h.settle();
    h.advance(qv::calls::CallService::kEndedWatchdogMs);
    h.engine.clearOperations();
    h.sent.clear();
    h.records.clear();
    h.printed.clear();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    qv::test::CallHarness h;
    qint64 room = 1000;
    for (int i = 0; i < 50; ++i) oneCall(h, room++);
    const long before = residentKb();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) oneCall(h, room++);
    const double perCallUs = double(timer.nsecsElapsed()) / 1000.0 / calls;
    const long after = residentKb();
    std::printf("calls %d, state after: %s, live timers %d\n", calls, qPrintable(qv::calls::callStateName(h.state())),
                h.clock.pendingTimers());
    std::printf("resident before %ld kB, after %ld kB, ratio after/before %.3f\n", before, after,
                before > 0 ? double(after) / double(before) : 0.0);
    std::printf("time per call %.1f us\n", perCallUs);
    return 0;
}
