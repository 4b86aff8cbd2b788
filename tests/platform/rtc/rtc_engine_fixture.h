/*
 * Lets a test run real engines against a relay inside the same process and wait on what they
 * report. The fixture starts the relay, then makePeer builds an engine with a test colour and tone
 * and attaches a recorder to it, and enter takes that peer into the one shared room. Callbacks
 * only store values in the recorder, which the tests poll with waitUntil. Frames take a separate
 * path: a FrameCounter registers a view, and its id is what a test hands to the engine.
 */
#pragma once

// Two real engines and the room relay on loopback, with test sources, and
// recorders for what each engine reports and shows.

#include <gtest/gtest.h>

#include <QHash>
#include <memory>

#include "platform/linux/rtc/gstreamer_rtc_engine.h"
#include "platform/rtc/rtc_video_sinks.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"
#include "support/test_support.h"

namespace qv::test::rtc {

using platform::RtcEngineListener;
using platform::RtcQuality;
using platform::RtcUserQuality;

// Keeps the latest state per user in the hashes and the notable moments in order in events. A user
// never reported reads as false, the same as one reported off.
struct EngineRecorder : RtcEngineListener {
    QStringList events;
    qint64 enterResult = 0;
    // Zero is a real exit reason, so -1 stands for no exit so far.
    int exitReason = -1;
    int qualityReports = 0;
    qint64 receivedBytes = 0;
    QHash<QString, RtcQuality> quality;
    RtcQuality local = RtcQuality::Unknown;
    QHash<QString, bool> audio, video, sub, present;

    void onEnterRoom(qint64 result) override {
        enterResult = result;
        events << QStringLiteral("enter");
    }
    void onExitRoom(int reason) override {
        exitReason = reason;
        events << QStringLiteral("exit %1").arg(reason);
    }
    void onRemoteUserEnterRoom(const QString& u) override { present[u] = true; }
    void onRemoteUserLeaveRoom(const QString& u, int reason) override {
        present[u] = false;
        events << QStringLiteral("left %1 %2").arg(u).arg(reason);
    }
    void onUserAudioAvailable(const QString& u, bool a) override { audio[u] = a; }
    void onUserVideoAvailable(const QString& u, bool a) override { video[u] = a; }
    void onUserSubStreamAvailable(const QString& u, bool a) override { sub[u] = a; }
    void onNetworkQuality(const RtcUserQuality& own, const QList<RtcUserQuality>& remote) override {
        ++qualityReports;
        local = own.quality;
        // Entries are only overwritten, so a user absent from a later report keeps the last
        // quality seen.
        for (const RtcUserQuality& q : remote) quality[q.userId] = q.quality;
    }
    void onStatistics(const platform::RtcStatistics& s) override { receivedBytes = s.receivedBytes; }
    void onConnectionLost() override { events << QStringLiteral("lost"); }
    void onConnectionRecovery() override { events << QStringLiteral("recovered"); }
};

// A video view: counts frames and keeps the last one.
struct FrameCounter {
    qint64 viewId = 0;
    int frames = 0;
    platform::RtcVideoFrame last;
    FrameCounter() {
        // The sink captures this, which is why the counter cannot be copied and must remove its
        // view before it goes away.
        viewId = platform::RtcVideoSinks::add([this](const platform::RtcVideoFrame& f) {
            ++frames;
            last = f;
        });
    }
    ~FrameCounter() { platform::RtcVideoSinks::remove(viewId); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    // The average colour of the last frame, 0xRRGGBB.
    quint32 averageColour() const {
        // Takes the bytes as tightly packed RGBA and leaves alpha out. One red and one blue pixel
        // give 255 / 2 = 127 in both channels, so 0x7f007f. Before the first frame the result is
        // 0, which also reads as black.
        const auto* p = reinterpret_cast<const uchar*>(last.rgba.constData());
        const qsizetype n = last.rgba.size() / 4;
        if (n == 0) return 0;
        quint64 r = 0, g = 0, b = 0;
        for (qsizetype i = 0; i < n; ++i) {
            r += p[4 * i];
            g += p[4 * i + 1];
            b += p[4 * i + 2];
        }
        return quint32((r / n) << 16 | (g / n) << 8 | (b / n));
    }
    // Sum of the three channel averages, from 0 to 765; 0x804020 gives 128 + 64 + 32 = 224.
    int brightness() const {
        const quint32 c = averageColour();
        return int((c >> 16) + ((c >> 8) & 0xff) + (c & 0xff));
    }
};

inline int red(quint32 c) { return int(c >> 16); }
inline int green(quint32 c) { return int((c >> 8) & 0xff); }
inline int blue(quint32 c) { return int(c & 0xff); }

// Members die in reverse order, the recorder before the engine, so the destructor detaches the
// recorder first; otherwise the engine would hold a dangling listener while it shuts down.
struct Peer {
    QString userId;
    std::unique_ptr<platform::GstreamerRtcEngine> engine;
    EngineRecorder events;
    ~Peer() {
        if (engine) engine->removeListener(&events);
    }
};

class RtcRoomFixture : public ::testing::Test {
protected:
    static constexpr quint32 kRoom = 4242;

    void SetUp() override { ASSERT_TRUE(relay.start(0)); }

    // The print callback writes to the fixture's console, so a peer must not outlive the fixture;
    // peers held as locals of a test body do not.
    std::unique_ptr<Peer> makePeer(const QString& userId, quint32 colour, double tone) {
        auto peer = std::make_unique<Peer>();
        peer->userId = userId;
        platform::GstreamerRtcEngine::Options o;
        o.relayUrl = relay.url();
        o.test.enabled = true;
        o.test.colour = colour;
        o.test.toneHz = tone;
        o.print = [this](const QString& line) { console << line; };
        peer->engine = std::make_unique<platform::GstreamerRtcEngine>(std::move(o));
        peer->engine->addListener(&peer->events);
        return peer;
    }

    platform::RtcRoomParams params(const QString& userId, platform::RtcRole role = platform::RtcRole::Anchor) const {
        const auto issued = credentials.issue(userId, kRoom);
        platform::RtcRoomParams p;
        p.sdkAppId = issued.sdkAppId;
        p.userSig = issued.userSig;
        p.userId = userId;
        p.roomId = kRoom;
        p.role = role;
        return p;
    }

    // A refused entry also logs "enter", hence the extra check for a positive result. The list is
    // never cleared, so a second call for the same peer would find the old "enter" at once.
    bool enter(Peer& peer, platform::RtcRole role = platform::RtcRole::Anchor) {
        peer.engine->enterRoom(params(peer.userId, role), platform::RtcScene::VideoCall, &peer.events);
        return qv::test::waitUntil([&] { return peer.events.events.contains(QStringLiteral("enter")); }, 8000) &&
               peer.events.enterResult > 0;
    }

    // Waits for n further quality reports of a peer: the engine's own clock
    // (one a second), used to watch that something does not happen.
    bool waitReports(Peer& peer, int n) {
        // Counts from now, not from the start: with 5 reports seen and n = 2 it waits for the
        // seventh, for at most 2000 * 2 + 2000 = 6000 ms.
        const int until = peer.events.qualityReports + n;
        return qv::test::waitUntil([&] { return peer.events.qualityReports >= until; }, 2000 * n + 2000);
    }

    // Must stay declared before relay, whose initializer uses it.
    server::RtcCredentials credentials{QByteArray("fixed test secret")};
    server::RtcRoomRelay relay{credentials};
    QStringList console;
};

}  // namespace qv::test::rtc
