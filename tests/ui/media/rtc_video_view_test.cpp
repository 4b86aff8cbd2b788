// The real-time video view on the software renderer: a remote member's test
// camera travels through the relay and the view draws its colour.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "platform/rtc/rtc_video_sinks.h"
#include "rtc_engine_fixture.h"
#include "ui/media/rtc_video_view.h"

namespace {

using namespace qv::test::rtc;
using qv::platform::RtcStreamType;
using qv::test::waitUntil;

class RtcVideoViewTest : public RtcRoomFixture {
protected:
    // A 200 x 200 grey window holding one view in the middle third and one
    // in the lower right corner, made from QML as the pages make them.
    void SetUp() override {
        RtcRoomFixture::SetUp();
        component = std::make_unique<QQmlComponent>(&qml);
        component->setData(R"(
import QtQuick
import Quorvane.Media
Window {
    visible: true; width: 200; height: 200; color: "#808080"
    RtcVideoView { objectName: "remote"; x: 0; y: 50; width: 200; height: 100 }
    RtcVideoView { objectName: "small"; x: 150; y: 150; width: 50; height: 50 }
}
)",
                           QUrl());
        root.reset(component->create());
        ASSERT_NE(root, nullptr) << component->errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }

    qv::ui::RtcVideoView* view(const char* name) {
        return window->findChild<qv::ui::RtcVideoView*>(QLatin1String(name));
    }

    // Renders and answers the colour at a point of the window, 0xRRGGBB.
    quint32 pixel(int x, int y) {
        const QImage shot = window->grabWindow();
        return shot.pixel(x * shot.width() / window->width(), y * shot.height() / window->height()) & 0xffffff;
    }

    QQmlEngine qml;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(RtcVideoViewTest, ARemoteCameraIsDrawnInItsViewAndFitLetterboxesIt) {
    // Red against a blue receiver: swapped channels show blue, a missing
    // picture shows the window's grey.
    auto sender = makePeer(QStringLiteral("alice"), 0xff2000, 440);
    auto receiver = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
    sender->engine->startLocalPreview(true, 0);
    ASSERT_TRUE(enter(*sender));
    ASSERT_TRUE(enter(*receiver));
    ASSERT_TRUE(waitUntil([&] { return receiver->events.video.value("alice"); }, 8000));
    qv::ui::RtcVideoView* remote = view("remote");
    qv::ui::RtcVideoView* small = view("small");
    ASSERT_TRUE(remote && small);
    ASSERT_NE(remote->viewId(), small->viewId());
    receiver->engine->startRemoteView(QStringLiteral("alice"), RtcStreamType::Big, remote->viewId());
    ASSERT_TRUE(waitUntil([&] { return remote->frameCount() >= 3; }, 10000));
    EXPECT_EQ(remote->frameSize(), QSize(320, 180));
    EXPECT_EQ(small->frameCount(), 0) << "frames go only to the view of the id the engine was given";

    struct Case {
        const char* name;
        bool fit;
        QPoint probe;
        bool picture;  // the sender's colour there, else the window's grey
    };
    // The view is 200 x 100, the picture 16:9: cropped it fills the view;
    // fitted it is 178 x 100, leaving 11 px of window at each side.
    const Case cases[] = {
        {"cropped: the centre", false, {100, 100}, true},
        {"cropped: the left edge is covered", false, {3, 100}, true},
        {"fitted: the centre", true, {100, 100}, true},
        {"fitted: a side bar shows the window", true, {3, 100}, false},
        {"above the view: the window", false, {100, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote->setFit(c.fit);
        const quint32 seen = pixel(c.probe.x(), c.probe.y());
        if (c.picture) {
            EXPECT_GT(red(seen), 200);
            EXPECT_LT(blue(seen), 60);
            EXPECT_LT(green(seen), 90);
        } else {
            EXPECT_EQ(seen, 0x808080u);
        }
    }

    // clear() forgets the picture until the next frame arrives.
    receiver->engine->stopRemoteView(QStringLiteral("alice"), RtcStreamType::Big);
    remote->clear();
    EXPECT_FALSE(remote->hasFrame());
    EXPECT_EQ(pixel(100, 100), 0x808080u);
}

// A page that goes while a stream is still shown: its id is withdrawn, so a
// frame already on its way is dropped rather than handed to a freed item
// (under ASan that would be a use-after-free).
TEST_F(RtcVideoViewTest, AViewThatGoesTakesItsIdWithIt) {
    qint64 id = 0;
    {
        qv::ui::RtcVideoView gone;
        id = gone.viewId();
        qv::platform::RtcVideoFrame frame{2, 2, QByteArray(16, char(0x7f)), {}};
        EXPECT_TRUE(qv::platform::RtcVideoSinks::deliver(id, frame));
        EXPECT_EQ(gone.frameCount(), 1);
    }
    EXPECT_FALSE(qv::platform::RtcVideoSinks::deliver(id, qv::platform::RtcVideoFrame{2, 2, QByteArray(16, 0), {}}));
}

}  // namespace
