// A long meeting's chat: 5,000 "meeting_chat" frames into the chat service
// with a view's worth of observer on its rows, the handling time of the
// last 500 against the first 500, and the heap each held message costs.
// For scale, the same frames into a list copied whole on every change.
// Then a storm of reactions: 200 a second for 60 s on the manual clock,
// each particle ending 2.5 s after it rose, with the most particles and
// pending end timers ever alive and the resident memory at the end against
// the start.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QVariantMap>
#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <map>
#include <string>
#include <algorithm>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "features/meetings/meeting_emoji_service.h"
#include "features/meetings/meeting_chat_service.h"
#include "features/meetings/meeting_frame_channel.h"

namespace {

constexpr int kChatBenchFrames = 5000;
constexpr int kChatBenchWindow = 500;

size_t chatBenchHeap() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

QVariantMap chatBenchFrame(int i) {
    return {{"type", "meeting_chat"},
            {"meetingId", "bench meeting"},
            {"senderId", QString::number(10000 + i % 7)},
            {"senderName", QStringLiteral("参会者%1").arg(i % 7)},
            {"content", QStringLiteral("第 %1 条消息，内容长度和平常差不多。").arg(i)},
            {"timestamp", 1700000000 + i / 50}};
}

// The median of a window: a loaded machine's stalls land in a few frames.
long chatBenchRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

double chatBenchMean(const QList<qint64>& ns, int from, int count) {
    QList<qint64> window(ns.begin() + from, ns.begin() + from + count);
    std::nth_element(window.begin(), window.begin() + count / 2, window.end());
    return double(window.at(count / 2));
}

// No socket; the bench's own id.
class BenchSignalling final : public qv::meetings::MeetingSignalling {
public:
    bool send(const QVariantMap&) override { return false; }
    QCoro::Task<QString> ownUserId() override { co_return QStringLiteral("10000"); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qv::setDebugConsolePrint([](const QString&) {});
    QList<QVariantMap> frames;
    for (int i = 0; i < kChatBenchFrames; ++i) frames.append(chatBenchFrame(i));

    qv::meetings::MeetingFrameChannel channel(std::make_shared<BenchSignalling>());
    const size_t emptyHeap = chatBenchHeap();
    qv::meetings::MeetingChatService chat(&channel);
    // An id the REST client refuses: no history is asked, the frames come.
    QCoro::waitFor(chat.start(QStringLiteral("bench meeting")));
    int rowsSeen = 0;
    QObject::connect(
        chat.messageModel(), &QAbstractItemModel::rowsInserted, &app, [&](const QModelIndex&, int first, int last) {
            for (int r = first; r <= last; ++r) {
                rowsSeen +=
                    chat.messageModel()->data(chat.messageModel()->index(r), Qt::UserRole + 3).toString().size() > 0;
            }
        });
    const size_t startHeap = chatBenchHeap();
    QList<qint64> serviceNs;
    QElapsedTimer t;
    // Each frame made afresh, as the socket's decoder makes it, so that
    // the held texts are the messages' own.
    for (int i = 0; i < kChatBenchFrames; ++i) {
        const QVariantMap f = chatBenchFrame(i);
        t.start();
        channel.deliver(f);
        serviceNs.append(t.nsecsElapsed());
    }
    const size_t endHeap = chatBenchHeap();

    // The yardstick: a list stored anew on every frame, each observer handed
    // the whole copy.
    QList<qv::meetings::MeetingChatMessage> copied;
    qsizetype observed = 0;
    QList<qint64> copyNs;
    for (const QVariantMap& f : frames) {
        t.start();
        QList<qv::meetings::MeetingChatMessage> next = copied;
        next.detach();
        next.append(*qv::meetings::MeetingChatMessage::read(f));
        copied = next;
        for (const auto& m : copied) observed += m.content.size() > 0;
        copyNs.append(t.nsecsElapsed());
    }

    const double first = chatBenchMean(serviceNs, 0, kChatBenchWindow);
    const double last = chatBenchMean(serviceNs, kChatBenchFrames - kChatBenchWindow, kChatBenchWindow);
    const double copyFirst = chatBenchMean(copyNs, 0, kChatBenchWindow);
    const double copyLast = chatBenchMean(copyNs, kChatBenchFrames - kChatBenchWindow, kChatBenchWindow);
    std::printf("messages held: %d (rows seen %d, copies observed %lld)\n", int(chat.messages().size()), rowsSeen,
                static_cast<long long>(observed));
    std::printf("service: first 500 %.1f us/frame, last 500 %.1f us/frame (medians), ratio %.2f\n", first / 1000,
                last / 1000, last / first);
    std::printf("copied list: first 500 %.1f us/frame, last 500 %.1f us/frame, ratio %.2f\n", copyFirst / 1000,
                copyLast / 1000, copyLast / copyFirst);
    std::printf("heap per message: %.0f bytes (an empty chat: %.0f bytes)\n",
                double(endHeap - startHeap) / kChatBenchFrames, double(startHeap - emptyHeap));

    // The reaction storm. A particle ends as its 2.5 s animation would
    // bring it; a row a newer particle pushed out takes its timer along.
    qv::ManualClock clock;
    qv::ScopedClock scoped(&clock);
    qv::meetings::MeetingFrameChannel reactionChannel;
    qv::meetings::MeetingEmojiService emoji(&reactionChannel);
    qv::meetings::ReactionOverlayState overlay(1u, &emoji);
    emoji.start();
    using Roles = qv::meetings::ReactionOverlayState;
    std::map<quint64, qv::Timer> ends;
    QObject::connect(&overlay, &QAbstractItemModel::rowsInserted, &app, [&](const QModelIndex&, int first, int) {
        const QString id = overlay.data(overlay.index(first), Roles::ParticleIdRole).toString();
        const quint64 key = overlay.data(overlay.index(first), Roles::SerialRole).toULongLong();
        ends[key] = clock.singleShot(2500, [&overlay, id] { overlay.particleDone(id); });
    });
    QObject::connect(&overlay, &QAbstractItemModel::rowsAboutToBeRemoved, &app,
                     [&](const QModelIndex&, int first, int last) {
                         for (int r = first; r <= last; ++r) {
                             ends.erase(overlay.data(overlay.index(r), Roles::SerialRole).toULongLong());
                         }
                     });
    const long rssStart = chatBenchRssKb();
    int mostParticles = 0;
    size_t mostTimers = 0;
    for (int i = 0; i < 200 * 60; ++i) {
        reactionChannel.deliver({{"type", "emoji_reaction"},
                                 {"senderId", QString::number(i % 40)},
                                 {"emoji", "👍"},
                                 {"timestamp", qint64(1700000000000LL + i * 5)}});
        clock.advance(5);
        mostParticles = std::max(mostParticles, overlay.rowCount());
        mostTimers = std::max(mostTimers, ends.size());
    }
    clock.advance(3000);
    const long rssEnd = chatBenchRssKb();
    std::printf(
        "reactions: %d, most particles alive %d, most end timers %zu, left %d/%zu; "
        "resident memory end/start %.3f (%ld / %ld KiB)\n",
        200 * 60, mostParticles, mostTimers, overlay.rowCount(), ends.size(), double(rssEnd) / double(rssStart), rssEnd,
        rssStart);
    return 0;
}
