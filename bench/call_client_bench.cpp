// The built client's memory over three video calls: demo1 calls demo2 from
// their chat, both turn their test cameras on, the pictures run a while,
// demo1 hangs up and the call page closes. Each client's resident and
// anonymous memory is read from /proc before the first call (the chat open)
// and after each call's page has closed and the client has had a moment to
// let go; the CPU time of both clients over each call's steady stretch is
// printed too. The clients run offscreen with the software renderer, as the
// app tests run them.
//
//   bench/qv_call_client_bench   (QV_CALL_BENCH_SECONDS, default 10; QV_CALL_BENCH_SETTLE_MS, default 5000)

#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "app_fixture.h"

namespace qv {
namespace {

using test::Client;

struct ProcessFigures {
    qint64 residentKb = 0;
    qint64 anonymousKb = 0;
    double cpuSeconds = 0;
};

ProcessFigures figuresOf(qint64 pid) {
    ProcessFigures f;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2) continue;
            if (parts[0] == "VmRSS:") f.residentKb = parts[1].toLongLong();
            if (parts[0] == "RssAnon:") f.anonymousKb = parts[1].toLongLong();
        }
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command's closing parenthesis; utime and
        // stime are the 12th and 13th of them.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            f.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
        }
    }
    return f;
}

// Asleep between events: the bench's own loop stays out of the machine's load.
void pumpEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int envOr(const char* name, int fallback) {
    return qEnvironmentVariableIsSet(name) ? std::max(1, qEnvironmentVariableIntValue(name)) : fallback;
}

class CallClientBench : public test::AppTwoClientsTest {
protected:
    QString callState(Client& c) { return c.value(QStringLiteral("prop callPage callState")); }
    void tapWhenSettled(Client& c, const QString& name) {
        settled(c);
        ASSERT_TRUE(c.waitFor(name)) << name.toStdString();
        ASSERT_EQ(c.ask(QStringLiteral("click ") + name), QStringLiteral("clicked")) << name.toStdString();
    }
};

TEST_F(CallClientBench, MemoryOverThreeVideoCalls) {
    const int seconds = envOr("QV_CALL_BENCH_SECONDS", 10);
    const int settleMs = envOr("QV_CALL_BENCH_SETTLE_MS", 5000);
    one = logInWithSources(home1, QStringLiteral("demo1"), "red", "440");
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue", "660");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    pumpEvents(settleMs);
    std::vector<ProcessFigures> memoryA{figuresOf(a.pid())};
    std::vector<ProcessFigures> memoryB{figuresOf(b.pid())};
    std::vector<double> cpu;
    for (int call = 1; call <= 3; ++call) {
        tapWhenSettled(a, QStringLiteral("chatCallButton"));
        tapWhenSettled(a, QStringLiteral("callSheetVideo"));
        ASSERT_TRUE(a.waitFor(QStringLiteral("callPage")));
        ASSERT_TRUE(b.waitFor(QStringLiteral("callPage")));
        tapWhenSettled(b, QStringLiteral("callAcceptButton"));
        ASSERT_TRUE(test::waitUntil([&] { return callState(a) == u"active" && callState(b) == u"active"; }, 20000));
        for (Client* side : {&a, &b}) {
            // The camera's last state may carry over from the call before.
            if (side->ask(QStringLiteral("find callLocalView")) != u"found") {
                tapWhenSettled(*side, QStringLiteral("callCameraButton"));
            }
            ASSERT_TRUE(side->waitFor(QStringLiteral("callLocalView")));
        }
        for (Client* side : {&a, &b}) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return side->value(QStringLiteral("prop callRemoteView frameCount")).toInt() > 10; }, 20000));
        }
        pumpEvents(2000);
        const double before = figuresOf(a.pid()).cpuSeconds + figuresOf(b.pid()).cpuSeconds;
        const int frames0 = a.value(QStringLiteral("prop callRemoteView frameCount")).toInt();
        pumpEvents(seconds * 1000);
        cpu.push_back(figuresOf(a.pid()).cpuSeconds + figuresOf(b.pid()).cpuSeconds - before);
        std::printf("call %d: demo1's remote view got %d pictures in %d s\n", call,
                    a.value(QStringLiteral("prop callRemoteView frameCount")).toInt() - frames0, seconds);
        tapWhenSettled(a, QStringLiteral("callHangupButton"));
        ASSERT_TRUE(test::waitUntil([&] { return server.calls->calls().isEmpty(); }));
        for (Client* c : {&a, &b}) {
            ASSERT_TRUE(c->waitForAnswer(QStringLiteral("find callPage"), QStringLiteral("missing"), 15000));
        }
        pumpEvents(settleMs);
        memoryA.push_back(figuresOf(a.pid()));
        memoryB.push_back(figuresOf(b.pid()));
    }

    std::printf("\n| call | CPU s of both clients in %d s |\n|---|---|\n", seconds);
    for (size_t i = 0; i < cpu.size(); ++i) std::printf("| %zu | %.2f |\n", i + 1, cpu[i]);
    std::printf(
        "\n| client | moment | resident kB | anonymous kB | resident change kB | anonymous change kB |\n"
        "|---|---|---|---|---|---|\n");
    for (const auto& [name, memory] : {std::pair{"demo1", &memoryA}, std::pair{"demo2", &memoryB}}) {
        for (size_t i = 0; i < memory->size(); ++i) {
            const ProcessFigures& m = (*memory)[i];
            if (i == 0) {
                std::printf("| %s | chat open, before the first call | %lld | %lld | | |\n", name, qint64(m.residentKb),
                            qint64(m.anonymousKb));
            } else {
                const ProcessFigures& p = (*memory)[i - 1];
                std::printf("| %s | after call %zu | %lld | %lld | %+lld | %+lld |\n", name, i, qint64(m.residentKb),
                            qint64(m.anonymousKb), qint64(m.residentKb - p.residentKb),
                            qint64(m.anonymousKb - p.anonymousKb));
            }
        }
    }
}

}  // namespace
}  // namespace qv
