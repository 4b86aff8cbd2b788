// The room page's connection warning fed by a real engine: the page hosts
// the process's media room on a GStreamer engine with test sources, in a
// room of the relay on loopback; when the relay drops part of the local
// member's packets, the engine's own quality report falls and the page
// shows the banner and a red chip. Media runs in real time (bounded waits on
// conditions); the banner's 3 s stay runs on the manual clock.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "core/base/clock.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"
#include "features/meetings/network_quality.h"
#include "platform/linux/rtc/gstreamer_rtc_engine.h"
#include "rtc_credentials.h"
#include "rtc_room_relay.h"
#include "support/fake_meeting_environment.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace {

using qv::meetings::MeetingMediaRoom;
using qv::meetings::NetworkQualityLevel;
using qv::test::waitUntil;

const char* kQualityRoomHost = R"(
import QtQuick
import Quorvane.Meetings
Window {
    visible: true; width: 1000; height: 700; color: "black"
    MeetingRoomPage { anchors.fill: parent }
}
)";

constexpr quint32 kQualityRoom = 5151;

// The room's lines among the engine's, in the order they came.
struct SharedConsole final : qv::meetings::MeetingConsole {
    explicit SharedConsole(QStringList& into) : lines(into) {}
    QStringList& lines;
    void print(const QString& line) override { lines << line; }
};

class MeetingQualityViewTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start(0));
        qv::PreferencesStore::backend().resetForTests();
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
        qv::platform::GstreamerRtcEngine::Options o;
        o.relayUrl = relay.url();
        o.test.enabled = true;
        o.test.colour = 0x30a0ff;
        o.test.toneHz = 440;
        o.print = [this](const QString& line) { console << line; };
        rtc = std::make_unique<qv::platform::GstreamerRtcEngine>(std::move(o));
        room().bind(std::make_shared<qv::test::FakeMeetingRoomDevices>(rtc.get()),
                    std::make_shared<SharedConsole>(console));
        qualities = QObject::connect(&room(), &MeetingMediaRoom::localNetworkQualityChanged,
                                     [this] { reported << room().localNetworkQuality(); });
        qv::meetings::MeetingInfo info;
        info.id = QStringLiteral("m1");
        info.code = QStringLiteral("123456");
        info.title = QStringLiteral("周会");
        info.type = 0;
        info.isCreator = true;
        qv::meetings::MeetingState::instance().enterMeeting(info);
    }
    void TearDown() override {
        QObject::disconnect(qualities);
        room().exitRoom();
        room().bind(std::make_shared<qv::meetings::NoMeetingRoomDevices>(),
                    std::make_shared<qv::meetings::QtLogMeetingConsole>());
        EXPECT_TRUE(waitUntil([&] { return relay.memberCount(kQualityRoom) == 0; }, 5000));
        qv::meetings::MeetingState::instance().reset();
        qv::ChatSdk::resetForTests();
        qv::PreferencesStore::backend().resetForTests();
    }
    static MeetingMediaRoom& room() { return MeetingMediaRoom::instance(); }
    // The banner whether on screen or not (hidden while it slides away).
    static QQuickItem* findAny(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = findAny(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* banner() { return findAny(window->contentItem(), QStringLiteral("meetingNetworkBanner")); }
    bool bannerShown() {
        QQuickItem* b = banner();
        return b && b->property("shown").toBool();
    }
    QString chipName() {
        QQuickItem* chip = item(QStringLiteral("meetingNetworkIndicator"));
        return chip ? chip->property("levelName").toString() : QString();
    }
    // The first value of the local quality that counts as a fall (poor or
    // worse): the one whose message the banner must show.
    int firstFall() const {
        for (int q : reported) {
            if (q > 2) return q;
        }
        return 0;
    }

    qv::ManualClock clock;
    qv::ScopedClock scoped{&clock};
    qv::server::RtcCredentials credentials{QByteArray("fixed test secret")};
    qv::server::RtcRoomRelay relay{credentials};
    std::unique_ptr<qv::platform::GstreamerRtcEngine> rtc;
    QMetaObject::Connection qualities;
    QList<int> reported;
    QStringList console;
    qv::test::TempHome home;
};

TEST_F(MeetingQualityViewTest, DroppedUplinkPacketsBringTheBannerAndARedChipOnTheRoomPage) {
    load(kQualityRoomHost);
    const auto issued = credentials.issue(QStringLiteral("alice"), kQualityRoom);
    qv::test::runTask(
        room().enterRoom(true, false, kQualityRoom, issued.sdkAppId, QStringLiteral("alice"), issued.userSig));
    ASSERT_TRUE(waitUntil([&] { return room().inRoom(); }, 8000)) << console.join('\n').toStdString();

    // A clean path first: the relay's reports of the microphone's packets
    // give an excellent connection, three green bars and no banner.
    ASSERT_TRUE(waitUntil([&] { return room().localNetworkQuality() == int(NetworkQualityLevel::excellent); }, 8000))
        << console.join('\n').toStdString();
    EXPECT_EQ(chipName(), QStringLiteral("网络良好"));
    EXPECT_FALSE(bannerShown());

    relay.setDropShare(kQualityRoom, QStringLiteral("alice"), 0.35);
    ASSERT_TRUE(waitUntil([&] { return bannerShown() && item(QStringLiteral("meetingNetworkBanner")); }, 8000))
        << console.join('\n').toStdString();
    ASSERT_GT(firstFall(), 2);
    EXPECT_EQ(banner()->property("message").toString(),
              qv::meetings::networkQualityBannerMessage(qv::meetings::networkQualityLevel(firstFall())));
    EXPECT_EQ(text(QStringLiteral("meetingNetworkBannerText")), banner()->property("message").toString());

    // Whole periods at a third lost are bad or worse: the banner turns red
    // with the chip, and stays while the manual clock stands.
    ASSERT_TRUE(waitUntil([&] { return room().localNetworkQuality() >= int(NetworkQualityLevel::bad); }, 8000));
    EXPECT_TRUE(banner()->property("red").toBool());
    const QStringList redNames{QStringLiteral("网络较差"), QStringLiteral("网络很差"), QStringLiteral("网络断开")};
    EXPECT_TRUE(redNames.contains(chipName())) << chipName().toStdString();
    EXPECT_TRUE(bannerShown());
    EXPECT_TRUE(waitUntil([&] { return banner()->property("progress").toDouble() == 1.0; }, 2000))
        << "the banner slides in to its place";
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), QStringLiteral("meeting-room-network-banner.png"));

    clock.advance(qv::meetings::NetworkQualityBannerState::kShowMs);
    EXPECT_FALSE(bannerShown());
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("meetingNetworkBanner")) == nullptr; }, 2000))
        << "the banner slides away";
}

}  // namespace
