// From the send in one client to the row in the other client's chat list,
// over loopback against the local server, on the system clock. Client A
// sends 200 text messages one after another (each once the previous one
// has reached B) through its connection's send road; client B has the
// conversation open: its chat controller and list model, wired to the SDK
// as the app wires them. Per message:
//  - row: from A's send to the row inserted in B's list model;
//  - frame (the yardstick): from A's send to the "new_message" event of
//    B's connection (frame received and decoded), the same message.
// Median and 99th percentile of both and their ratios are printed. One
// message before them warms both sides up and is not counted.
//
//   bench/qv_chat_latency_bench [messages]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <optional>
#include <vector>

#include "loopback_chat.h"

int main(int argc, char** argv) {
    using namespace qv::bench;
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    LoopbackChatPair pair("chat_latency_bench");
    if (!pair.signIn()) return 1;

    // Connected before the chat page subscribes, so the frame is seen first.
    QElapsedTimer clock;
    clock.start();
    QString expected;
    std::optional<qint64> frameAt;
    QObject::connect(pair.clientB.get(), &qv::WsClient::messageEvent, pair.clientB.get(), [&](const QVariantMap& e) {
        if (!frameAt && e.value("type").toString() == "new_message" &&
            e.value("data").toMap().value("content").toString() == expected)
            frameAt = clock.nsecsElapsed();
    });
    auto chat = std::make_unique<LoopbackOpenChat>(pair, clock);

    // Message 0 warms up both sides (first statements, first frames) and is
    // not counted.
    std::vector<double> rows, frames;
    for (int i = 0; i <= count; ++i) {
        expected = QStringLiteral("latency %1").arg(i);
        frameAt.reset();
        const qint64 sentAt = chat->sendFromA(expected);
        if (!waitFor([&] { return chat->rowAt && frameAt; }, 10'000)) {
            std::fprintf(stderr, "chat_latency_bench: message %d never reached B's list\n", i);
            return 1;
        }
        if (i > 0) {
            rows.push_back(static_cast<double>(*chat->rowAt - sentAt) / 1e6);
            frames.push_back(static_cast<double>(*frameAt - sentAt) / 1e6);
        }
        // The acknowledgement and the store writes of both sides settle
        // before the next message, so each is measured on its own.
        pair.settle();
    }

    const double rowP50 = percentile(rows, 0.5), rowP99 = percentile(rows, 0.99);
    const double frameP50 = percentile(frames, 0.5), frameP99 = percentile(frames, 0.99);
    std::printf("%d messages, A's send to B (ms)        median   p99\n", count);
    std::printf("row in B's chat list                    %6.2f %6.2f\n", rowP50, rowP99);
    std::printf("new_message event at B's connection     %6.2f %6.2f\n", frameP50, frameP99);
    std::printf("ratio row / event                       %6.2f %6.2f\n", rowP50 / frameP50, rowP99 / frameP99);
    std::printf("B's list holds %d rows\n", chat->rowCount());

    chat.reset();
    return 0;
}
