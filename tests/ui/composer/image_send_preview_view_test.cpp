/*
 * Sends synthetic touches to a real preview page in a QML window and checks that the fingers on
 * the pager are counted and that the count locks it. SetUp writes two pictures, loads the host and
 * sets the paths before it creates the page, since the page receives them at creation. The test
 * then reads the count from the page's state object and the lock from the pager's interactive
 * property.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPointingDevice>
#include <QTemporaryDir>

#include "support/qml_host_fixture.h"

namespace qv::ui {
namespace {

const char* kPreviewHost = R"(
import QtQuick
import Quorvane.Composer
Window {
    id: win
    width: 400; height: 600; visible: true
    property var paths: []
    property var page: null
    function openPreview() { page = previewPage.createObject(win.contentItem, { picturePaths: win.paths }) }
    Component { id: previewPage; ImageSendPreviewPage {} }
}
)";

class ImageSendPreviewViewTest : public test::QmlHostTest {
protected:
    void SetUp() override {
        for (const char* name : {"a.png", "b.png"}) {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(dir.filePath(QLatin1String(name))));
        }
        load(kPreviewHost);
        set("paths", QStringList{dir.filePath("a.png"), dir.filePath("b.png")});
        QMetaObject::invokeMethod(window, "openPreview");
        pager = item("imagePreviewPager");
        ASSERT_NE(pager, nullptr);
        // Waits for the layout, because at() scales by the pager's size and a height of 0 would
        // put each touch on its top edge.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pager->height() > 0; }));
    }
    // Works only once openPreview has stored the page in the window's property.
    int pointers() {
        QObject* state = window->property("page").value<QObject*>()->property("previewState").value<QObject*>();
        return state->property("pointerCount").toInt();
    }
    QPoint at(double fx, double fy) {
        return pager->mapToScene(QPointF(pager->width() * fx, pager->height() * fy)).toPoint();
    }

    QTemporaryDir dir;
    QQuickItem* pager = nullptr;
    QPointingDevice* touch = QTest::createTouchDevice();
};

// A second finger holds the page the moment it lands, before a pinch has
// moved at all, and each finger lifted counts down again.
TEST_F(ImageSendPreviewViewTest, EachFingerOnThePagerCountsAndTwoHoldThePage) {
    EXPECT_TRUE(pager->property("interactive").toBool());
    QTest::touchEvent(window, touch).press(0, at(0.4, 0.5));
    EXPECT_EQ(pointers(), 1);
    EXPECT_TRUE(pager->property("interactive").toBool());
    // Fingers that stay down are listed as stationary, so that the event describes the whole set
    // of touch points.
    QTest::touchEvent(window, touch).stationary(0).press(1, at(0.6, 0.5));
    EXPECT_EQ(pointers(), 2);
    EXPECT_FALSE(pager->property("interactive").toBool());
    QTest::touchEvent(window, touch).stationary(0).stationary(1).press(2, at(0.5, 0.3));
    EXPECT_EQ(pointers(), 3);
    QTest::touchEvent(window, touch).release(2, at(0.5, 0.3)).stationary(0).stationary(1);
    QTest::touchEvent(window, touch).release(1, at(0.6, 0.5)).stationary(0);
    EXPECT_EQ(pointers(), 1);
    EXPECT_TRUE(pager->property("interactive").toBool());
    QTest::touchEvent(window, touch).release(0, at(0.4, 0.5));
    EXPECT_EQ(pointers(), 0);
}

}  // namespace
}  // namespace qv::ui
