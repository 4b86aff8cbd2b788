// The real-time video view on the OpenGL scene graph, as the client draws
// it: one texture per view that each new picture is uploaded into. Frames
// are handed to the view's id as an engine hands them.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "platform/rtc/rtc_video_sinks.h"
#include "ui/media/rtc_video_view.h"

namespace {

using qv::platform::RtcVideoFrame;

constexpr quint32 kGrey = 0x808080;

// A picture whose left half is one colour and right half another.
RtcVideoFrame halves(int width, int height, quint32 left, quint32 right) {
    QByteArray rgba(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const quint32 c = x < width / 2 ? left : right;
            char* p = rgba.data() + (qsizetype(y) * width + x) * 4;
            p[0] = char(c >> 16);
            p[1] = char(c >> 8);
            p[2] = char(c);
            p[3] = char(0xff);
        }
    }
    return RtcVideoFrame{width, height, rgba, {}};
}

class RtcVideoViewGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
        component = std::make_unique<QQmlComponent>(&qml);
        component->setData(R"(
import QtQuick
import Quorvane.Media
Window {
    visible: true; width: 200; height: 100; color: "#808080"
    RtcVideoView { objectName: "view"; anchors.fill: parent }
}
)",
                           QUrl());
        root.reset(component->create());
        ASSERT_NE(root, nullptr) << component->errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        view = window->findChild<qv::ui::RtcVideoView*>(QStringLiteral("view"));
        ASSERT_NE(view, nullptr);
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
    qv::ui::RtcVideoView* view = nullptr;
};

// Each step hands a picture (or none: the last one stays) and sets the
// view's options; the window shows that picture, not an earlier one.
TEST_F(RtcVideoViewGlTest, EachNewPictureIsDrawnInPlaceOfTheLast) {
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    struct Step {
        const char* name;
        std::optional<RtcVideoFrame> frame;
        bool fit;
        bool mirrored;
        std::vector<std::pair<QPoint, quint32>> seen;
    };
    const Step steps[] = {
        {"the first picture fills the view",
         halves(32, 16, 0xff0000, 0x0000ff),
         false,
         false,
         {{{50, 50}, 0xff0000}, {{150, 50}, 0x0000ff}}},
        {"a picture of the same size replaces it",
         halves(32, 16, 0x00ff00, 0xffffff),
         false,
         false,
         {{{50, 50}, 0x00ff00}, {{150, 50}, 0xffffff}}},
        {"mirrored, its halves swap", std::nullopt, false, true, {{{50, 50}, 0xffffff}, {{150, 50}, 0x00ff00}}},
        // A square picture fitted into 200 x 100 is 100 x 100 in the middle.
        {"a picture of another size, fitted",
         halves(16, 16, 0xff0000, 0x0000ff),
         true,
         false,
         {{{20, 50}, kGrey}, {{75, 50}, 0xff0000}, {{125, 50}, 0x0000ff}, {{180, 50}, kGrey}}},
        // Cropped, the square's middle half fills the width.
        {"the same picture, cropped", std::nullopt, false, false, {{{30, 50}, 0xff0000}, {{170, 50}, 0x0000ff}}},
    };
    int delivered = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.frame) {
            ASSERT_TRUE(qv::platform::RtcVideoSinks::deliver(view->viewId(), *step.frame));
            ++delivered;
        }
        view->setFit(step.fit);
        view->setMirrored(step.mirrored);
        EXPECT_EQ(view->frameCount(), delivered);
        for (const auto& [point, colour] : step.seen) {
            EXPECT_EQ(pixel(point.x(), point.y()), colour) << point.x() << "," << point.y();
        }
    }
    view->clear();
    EXPECT_EQ(pixel(100, 50), kGrey) << "a cleared view draws nothing";
    ASSERT_TRUE(qv::platform::RtcVideoSinks::deliver(view->viewId(), halves(32, 16, 0xff0000, 0xff0000)));
    EXPECT_EQ(pixel(100, 50), 0xff0000u) << "and the next picture shows again";
}

// The bytes of a frame are not copied into the view: the view keeps the
// engine's buffer (for a redraw) until a later picture or clear() lets it
// go, and then nothing of it stays behind.
TEST_F(RtcVideoViewGlTest, AViewLetsGoOfTheEnginesBufferWhenItsPictureIsReplaced) {
    auto buffer = std::make_shared<int>(0);
    std::weak_ptr<int> watched = buffer;
    RtcVideoFrame frame = halves(32, 16, 0xff0000, 0x0000ff);
    frame.keep = std::move(buffer);
    ASSERT_TRUE(qv::platform::RtcVideoSinks::deliver(view->viewId(), frame));
    frame = {};
    EXPECT_EQ(pixel(50, 50), 0xff0000u);
    EXPECT_FALSE(watched.expired()) << "the shown picture is kept for the next redraw";
    ASSERT_TRUE(qv::platform::RtcVideoSinks::deliver(view->viewId(), halves(32, 16, 0x00ff00, 0x00ff00)));
    EXPECT_EQ(pixel(50, 50), 0x00ff00u);
    EXPECT_TRUE(watched.expired()) << "once replaced and drawn, the old picture's buffer is free";
}

}  // namespace
