// The call page and the floating bar on screen, over the process's call
// service driven through its frames on the manual clock and the fake
// engine: what each state shows, the buttons' verbs, the bar's drag and its
// settling side; pictures of each state kept as artefacts.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "call_fixture.h"
#include "features/calls/call_records.h"
#include "support/qml_host_fixture.h"
#include "support/qstring_printer.h"

namespace {

using qv::calls::CallService;
using qv::calls::CallState;
using qv::test::CallHarness;

const char* kCallPageHost = R"(
import QtQuick
import Quorvane.Calls
Window {
    visible: true; width: 1000; height: 700; color: "black"
    CallPage { anchors.fill: parent }
}
)";

// The window width is part of the drag test's arithmetic: with a 240 wide bar and a gap of 8, the
// right-hand resting place is 1000 - 240 - 8 = 752. Resizing it means reworking those expected
// positions.
const char* kFloatingHost = R"(
import QtQuick
import Quorvane.Calls
Window {
    visible: true; width: 1000; height: 700; color: "#F5F6FA"
    FloatingCallWindow { }
}
)";

// The harness works on the process's single CallService, so whatever state a test leaves there
// would carry into the next one; TearDown has to bring it back to Idle.
class CallViewsTest : public qv::test::QmlHostTest {
protected:
    void TearDown() override {
        // The next test gets the service idle, with no timer left on this
        // test's clock.
        if (h.state() != CallState::Idle && h.state() != CallState::Ended) h.service->hangup();
        h.settle();
        // Advancing by the sum of both delays covers a call that still has to wait out the
        // watchdog and then the closing delay.
        h.advance(CallService::kEndedWatchdogMs + CallService::kEndedCloseMs);
        EXPECT_EQ(h.state(), CallState::Idle);
        using namespace qv::calls;
        // The service outlives h, so its five collaborators are replaced while the harness still
        // exists.
        h.service->bind(std::make_shared<NoCallSignalling>(), std::make_shared<NoCallRecordStore>(),
                        std::make_shared<NoCallWindows>(), std::make_shared<NoCallMediaDevices>(),
                        std::make_shared<NoCallConsole>());
    }
    // A null result from the lookup counts as not shown, so a misspelt object name would let an
    // EXPECT_FALSE pass unnoticed.
    bool shown(const char* name) { return item(QString::fromLatin1(name)) != nullptr; }
    QString shownText(const char* name) { return text(QString::fromLatin1(name)); }
    void shoot(const char* file) {
        QCoreApplication::processEvents();
        saveArtefact(artefacts, QString::fromLatin1(file));
    }

    CallHarness h{&CallService::instance()};
    // The macro must expand to a string literal, because QStringLiteral is resolved at compile
    // time.
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
};

TEST_F(CallViewsTest, VideoCallFromRingingToEndShowsEachStateAndItsButtons) {
    load(kCallPageHost);
    h.toIncoming(1);
    ASSERT_EQ(h.state(), CallState::Incoming);
    EXPECT_EQ(shownText("callStatusText"), QStringLiteral("邀请你视频通话"));
    EXPECT_EQ(shownText("callPeerName"), QStringLiteral("Demo Two"));
    EXPECT_TRUE(shown("callAcceptButton"));
    EXPECT_TRUE(shown("callRejectButton"));
    EXPECT_FALSE(shown("callHangupButton"));
    shoot("call-incoming-video.png");

    click(item(QStringLiteral("callAcceptButton")));
    h.settle();
    ASSERT_EQ(h.state(), CallState::Accepting);
    EXPECT_EQ(shownText("callStatusText"), QStringLiteral("接听中..."));
    EXPECT_FALSE(shown("callAcceptButton"));
    EXPECT_EQ(h.lastSent("call_accept").value("roomId").toLongLong(), CallHarness::kRoom);
    shoot("call-accepting.png");

    h.event("call_accepted", {{"roomId", CallHarness::kRoom}, {"acceptedDeviceId", h.deviceId}});
    h.engine.fireEnterRoom(12);
    h.engine.fireRoomEvent([](qv::platform::RtcEngineListener& l) {
        l.onRemoteUserEnterRoom("2");
        l.onUserVideoAvailable("2", true);
    });
    h.settle();
    ASSERT_EQ(h.state(), CallState::Active);
    // 65000 ms is one minute and five seconds, hence 01:05. The clock does not move again before
    // the hangup, so the end text repeats the same figure.
    h.advance(65000);
    EXPECT_TRUE(shown("callRemoteVideo"));
    EXPECT_TRUE(shown("callHangupButton"));
    EXPECT_EQ(shownText("callCompactStatusText"), QStringLiteral("01:05"));
    shoot("call-active-video.png");

    click(item(QStringLiteral("callHangupButton")));
    h.settle();
    ASSERT_EQ(h.state(), CallState::Ended);
    EXPECT_TRUE(shown("callEndView"));
    EXPECT_EQ(shownText("callEndText"), QStringLiteral("通话结束 01:05"));
    EXPECT_FALSE(shown("callRemoteVideo"));
    EXPECT_FALSE(shown("callHangupButton"));
    shoot("call-ended.png");
    // The closing delay alone is enough here, without the watchdog's time that TearDown adds.
    h.advance(CallService::kEndedCloseMs);
    EXPECT_EQ(h.state(), CallState::Idle);
}

TEST_F(CallViewsTest, ConnectingVoiceCallShowsNoPicturesAndMinimisesOnlyWithABarToReturnBy) {
    load(kCallPageHost);
    h.toConnecting(0);
    ASSERT_EQ(h.state(), CallState::Connecting);
    EXPECT_EQ(shownText("callStatusText"), QStringLiteral("连接中..."));
    EXPECT_FALSE(shown("callRemoteVideo"));
    EXPECT_FALSE(shown("callLocalPreview"));
    EXPECT_TRUE(shown("callHangupButton"));
    shoot("call-connecting-voice.png");

    // No overlay to hold the bar: the page stays.
    h.floatingPossible = false;
    click(item(QStringLiteral("callMinimizeButton")));
    EXPECT_FALSE(h.service->minimised());
    // A refused minimise must not close the page either, or the running call would be left with
    // neither page nor bar.
    EXPECT_EQ(h.closes, 0);
    h.floatingPossible = true;
    click(item(QStringLiteral("callMinimizeButton")));
    EXPECT_TRUE(h.service->minimised());
    EXPECT_TRUE(h.floatingVisible);
    EXPECT_EQ(h.closes, 1);
}

TEST_F(CallViewsTest, FloatingBarFollowsTheDragSettlesAgainstTheNearerSideAndAClickRestoresThePage) {
    load(kFloatingHost);
    h.toActive(1);
    h.service->minimize();
    ASSERT_TRUE(h.floatingVisible);
    QQuickItem* bar = item(QStringLiteral("callFloatingBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->width(), 240);  // the wide bar
    EXPECT_TRUE(shown("floatingCallWindow"));
    // Only the prefix is compared, so any duration below ten seconds passes.
    EXPECT_TRUE(shownText("callFloatingStatus").startsWith(QStringLiteral("📹 00:0")));
    shoot("call-floating.png");

    struct Case {
        int releasedAt;
        int settles;
    };
    // Released at 700, the bar ends at 940, 60 from the right edge against 700 from the left, so
    // it settles at 752. The second drag starts from there: its distance is 200 - 752 = -552, and
    // with 200 free on the left against 560 on the right it settles at 8.
    for (const Case& c : {Case{700, 752}, Case{200, 8}}) {
        // The bar's own x and y serve as window coordinates, which holds only while its parent
        // sits at the window's origin.
        const QPoint grab(int(bar->x() + 20), int(bar->y() + bar->height() / 2));
        const int distance = c.releasedAt - int(bar->x());
        QTest::mousePress(window, Qt::LeftButton, {}, grab);
        // Multiplying before dividing makes the eighth step land exactly on the full distance,
        // even when the earlier steps are rounded.
        for (int step = 1; step <= 8; ++step) QTest::mouseMove(window, grab + QPoint(distance * step / 8, 0));
        // This has to be read before the release, which moves the bar on to its side.
        EXPECT_EQ(int(bar->x()), c.releasedAt);
        QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(distance, 0));
        QCoreApplication::processEvents();
        EXPECT_EQ(int(bar->x()), c.settles) << c.releasedAt;
        // A drag is no click: the call stays minimised.
        EXPECT_TRUE(h.service->minimised());
    }

    const int pushesBefore = h.pushes;
    click(bar);
    EXPECT_FALSE(h.service->minimised());
    EXPECT_FALSE(h.floatingVisible);
    EXPECT_EQ(h.pushes, pushesBefore + 1);
    EXPECT_EQ(h.state(), CallState::Active);
}

}  // namespace
