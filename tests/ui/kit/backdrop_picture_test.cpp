#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "ui/kit/backdrop_picture.h"

namespace qv::ui {
namespace {

// A picture of two halves: black on the left, white on the right.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::black);
    return image;
}

// The softening alone: its size bound, its spread across an edge, and an
// even picture left even (edges repeated, not faded to transparent).
TEST(BackdropPictureTest, SofteningIsBoundedSpreadsEdgesAndKeepsAnEvenPictureEven) {
    const struct {
        const char* label;
        QSize source;
        qreal sigma;
        QSize expected;
    } sizes[] = {
        {"a quarter for the default softening", {1200, 800}, 10, {300, 200}},
        {"the bound for a large window", {3840, 2160}, 10, {480, 270}},
        {"a light softening reduces less", {400, 200}, 2.5, {400, 200}},
        {"a tiny picture keeps a pixel", {3, 2}, 10, {1, 1}},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(BackdropPicture::softened(halves(c.source.width(), c.source.height()), c.sigma).size(), c.expected)
            << c.label;
    }

    // Across the edge: grey near it, the halves' own colours far from it,
    // and darker to its left than to its right.
    const QImage soft = BackdropPicture::softened(halves(1200, 800), 10);
    const int mid = soft.width() / 2;
    const int row = soft.height() / 2;
    EXPECT_EQ(qGray(soft.pixel(0, row)), 0);
    EXPECT_EQ(qGray(soft.pixel(soft.width() - 1, row)), 255);
    const int left = qGray(soft.pixel(mid - 1, row));
    const int right = qGray(soft.pixel(mid, row));
    EXPECT_GT(left, 40);
    EXPECT_LT(right, 215);
    EXPECT_LT(left, right);

    // An even, half-transparent picture: every pixel as it was, corners
    // included.
    QImage even(640, 480, QImage::Format_ARGB32_Premultiplied);
    even.fill(QColor(40, 120, 200, 128));
    const QImage evenSoft = BackdropPicture::softened(even, 10);
    for (const QPoint p : {QPoint(0, 0), QPoint(evenSoft.width() - 1, evenSoft.height() - 1),
                           QPoint(evenSoft.width() / 2, evenSoft.height() / 2)}) {
        EXPECT_EQ(evenSoft.pixel(p), even.pixel(0, 0)) << p.x() << "," << p.y();
    }
}

// One capture of a shown window: the softened picture of the whole window,
// and the sharp region handed to the second item, from the same grab.
TEST(BackdropPictureTest, ACaptureKeepsTheWindowSoftenedAndItsRegionSharp) {
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import Quorvane.Kit
Window {
    width: 400; height: 300; visible: true; color: "white"
    Rectangle { x: 0; y: 0; width: 200; height: 300; color: "black" }
    Rectangle { objectName: "target"; x: 150; y: 100; width: 100; height: 40; color: "#ff0000" }
    BackdropPicture { objectName: "soft"; anchors.fill: parent; visible: false }
    BackdropPicture { objectName: "sharp"; visible: false }
}
)");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* soft = window->findChild<BackdropPicture*>(QStringLiteral("soft"));
    auto* sharp = window->findChild<BackdropPicture*>(QStringLiteral("sharp"));
    auto* target = window->findChild<QQuickItem*>(QStringLiteral("target"));
    ASSERT_TRUE(soft && sharp && target);

    EXPECT_FALSE(soft->capture(nullptr, sharp, QRectF(150, 100, 100, 40)));
    EXPECT_FALSE(soft->hasPicture());

    ASSERT_TRUE(soft->capture(target, sharp, QRectF(150, 100, 100, 40)));
    EXPECT_TRUE(soft->hasPicture());
    EXPECT_EQ(QSize(soft->pictureWidth(), soft->pictureHeight()), QSize(100, 75));
    // The sharp part is exactly the red rectangle: its corners red, not
    // blended with the black and white around it.
    ASSERT_EQ(QSize(sharp->pictureWidth(), sharp->pictureHeight()), QSize(100, 40));
    QImage drawn(100, 40, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    sharp->setSize(QSizeF(100, 40));
    {
        QPainter painter(&drawn);
        sharp->paint(&painter);
    }
    for (const QPoint p : {QPoint(0, 0), QPoint(99, 39), QPoint(49, 0)}) {
        EXPECT_EQ(drawn.pixelColor(p), QColor(255, 0, 0)) << p.x() << "," << p.y();
    }

    soft->release();
    sharp->release();
    EXPECT_FALSE(soft->hasPicture());
    EXPECT_FALSE(sharp->hasPicture());
}

}  // namespace
}  // namespace qv::ui
