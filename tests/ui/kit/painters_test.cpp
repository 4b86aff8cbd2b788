/*
 * Checks the geometry, colours and pixels of hand-painted controls without opening a window.
 * Layout and colour rules are called directly and compared as numbers. Drawing goes into an
 * in-memory image from canvas(), and single pixels are then read back. The dice and the signal
 * bars are items, so they get a size and their values before paint() is called by hand; the
 * stroke, the stars and the arrow come from static functions that take all of that as arguments.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/kit/painters.h"

namespace qv::ui {
namespace {

// The fill is needed because a new QImage has undefined pixels; with a known colour a test can
// also tell where nothing was painted.
QImage canvas(int w, int h, QColor fill = Qt::black) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The menu is 200 wide here and must end 16 before the right edge. Centre 885 of 1000 would put
// its left at 785, but 1000 - 16 - 200 = 784 is the limit. The arrow offset is centre - 7 - left,
// so it grows to 94, and is held between 20 and 200 - 40 = 160.
TEST(BubbleMenuGeometryTest, TheMenuStaysInsideTheWindowAndTheArrowWithinItsLimits) {
    const struct {
        const char* what;
        double anchorCentre;
        double mediaWidth;
        double left;
        double arrowOffset;
    } cases[] = {
        {"centred under the anchor", 500, 1000, 400, 93},
        {"pushed in from the right edge, arrow held 40 from the right", 390, 400, 184, 160},
        {"near the right edge, arrow moves right", 320, 400, 184, 129},
        {"just inside the right margin: not moved", 884, 1000, 784, 93},
        {"one pixel further: moved, arrow follows", 885, 1000, 784, 94},
    };
    for (const auto& c : cases) {
        // A 20 wide anchor around the centre under test; its bottom is at 50 + 30 = 80, so the
        // expected top of 86 leaves a gap of 6.
        const QRectF anchor(c.anchorCentre - 10, 50, 20, 30);
        const BubbleMenuGeometry g = bubbleMenuGeometry(anchor, c.mediaWidth, 2);
        EXPECT_DOUBLE_EQ(g.left, c.left) << c.what;
        EXPECT_DOUBLE_EQ(g.arrowOffset, c.arrowOffset) << c.what;
        EXPECT_LE(g.left + g.width, c.mediaWidth - 16 + 1e-9) << c.what;
        EXPECT_GE(g.arrowOffset, 20) << c.what;
        EXPECT_LE(g.arrowOffset, g.width - 40) << c.what;
        EXPECT_DOUBLE_EQ(g.top, 86) << c.what;
        EXPECT_DOUBLE_EQ(g.height, 44 * 2 + 7 + 16) << c.what;
    }
    // Lower windows stretch the rows, not the arrow.
    EXPECT_DOUBLE_EQ(bubbleMenuGeometry(QRectF(0, 0, 10, 10), 1000, 3, 1.4).height, (44 * 3 + 16) * 1.4 + 7);
}

TEST(ImageEditorStrokeTest, WidthsAreClampedAndASinglePointIsARoundDot) {
    const struct {
        double factor;
        double imageWidth;
        double width;
    } cases[] = {{0.01, 50, 2}, {0.01, 800, 8}, {0.01, 5000, 18}, {0, 800, 2}};
    // The width is factor x image width, held to 2..18: 0.01 x 50 = 0.5 becomes 2, and 0.01 x 5000
    // = 50 becomes 18.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(strokeWidthFor(c.factor, c.imageWidth), c.width) << c.imageWidth;
    }

    QImage image = canvas(100, 100);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroke points are fractions of this rectangle, not of the image: (0.5, 0.5) lands at 20 + 30
    // = 50 across and 10 + 40 = 50 down.
    const QRectF shown(20, 10, 60, 80);
    ImageEditorStrokePainter::paintStroke(&painter, {Qt::red, {QPointF(0.5, 0.5)}, 0.2}, shown);
    painter.end();
    // 0.2 x 60 = 12 px wide: a round dot of radius 6 at (50, 50).
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(54, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 54), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(55, 55), QColor(Qt::black));  // round, not square
    EXPECT_EQ(image.pixelColor(58, 50), QColor(Qt::black));
}

TEST(DiceFaceTest, FacesOutsideOneToSixShowTheDarkPipsOfTwo) {
    EXPECT_EQ(dicePips(7), dicePips(2));
    EXPECT_EQ(dicePips(0), dicePips(2));
    EXPECT_EQ(dicePips(5).size(), 5);
    const struct {
        int value;
        QColor color;
    } colours[] = {{1, QColor(0xE53935)},
                   {4, QColor(0xE53935)},
                   {2, QColor(0x111111)},
                   {6, QColor(0x111111)},
                   {7, QColor(0x111111)}};
    for (const auto& c : colours) {
        EXPECT_EQ(dicePipColor(c.value), c.color) << c.value;
    }

    DiceFacePainter dice;
    dice.setSize(QSizeF(48, 48));
    dice.setValue(7);
    // Taller than the 48 x 48 face and white, so that neither the pips nor the 0xFDFDFD face can
    // be mistaken for untouched canvas.
    QImage image = canvas(48, 56, Qt::white);
    QPainter painter(&image);
    dice.paint(&painter);
    painter.end();
    EXPECT_EQ(image.pixelColor(14, 14), QColor(0x111111));  // (0.3, 0.3)
    EXPECT_EQ(image.pixelColor(34, 34), QColor(0x111111));  // (0.7, 0.7)
    EXPECT_EQ(image.pixelColor(24, 24), QColor(0xFDFDFD));  // no centre pip
    // An empty top right corner, with the empty centre, leaves just the diagonal pair of a two.
    EXPECT_EQ(image.pixelColor(34, 14), QColor(0xFDFDFD));
}

TEST(SignalBarsTest, BarsRiseToTheRightAndInactiveOnesAreFaint) {
    // In a 15 x 12 area the first bar is a third of the height and the last one full height; both
    // stand on the bottom edge, as 8 + 4 = 0 + 12.
    EXPECT_EQ(signalBarRect(0, 15, 12), QRectF(0, 8, 3, 4));
    EXPECT_EQ(signalBarRect(2, 15, 12), QRectF(12, 0, 3, 12));

    SignalBarsPainter bars;
    bars.setSize(QSizeF(50, 30));
    bars.setActiveColor(Qt::green);
    for (int active : {0, 2}) {
        bars.setActiveCount(active);
        QImage image = canvas(50, 30);
        QPainter painter(&image);
        bars.paint(&painter);
        painter.end();
        for (int j = 0; j < 3; ++j) {
            const QPoint centre = signalBarRect(j, 50, 30).center().toPoint();
            // Bars are lit from the left, so with a count of 2 bars 0 and 1 are green. The grey 51
            // is a fifth of 255, what white at 20% opacity would give on this black canvas.
            const QColor expected = j < active ? QColor(Qt::green) : QColor(51, 51, 51);
            EXPECT_EQ(image.pixelColor(centre), expected) << active << " " << j;
        }
    }
}

TEST(StarfieldTest, EveryPaintShowsTheSameSky) {
    // Starts from a fresh black canvas on each call, so two equal results mean that the painter
    // itself repeats its star positions and colours.
    auto paint = [](int w, int h) {
        QImage image = canvas(w, h);
        QPainter painter(&image);
        StarfieldBackgroundPainter::paintInto(&painter, w, h);
        return image;
    };
    const QImage first = paint(300, 200);
    EXPECT_EQ(paint(300, 200), first);
    EXPECT_NE(paint(300, 200), paint(600, 400).scaled(300, 200));  // sanity: not a blank image
    // Only the positions scale with the size: the stars are the same ones.
    int bright = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            bright += first.pixelColor(x, y).lightness() > 150 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 8);
}

TEST(BubbleMenuArrowTest, ThePointIsNarrowAndTheBaseFull) {
    QImage image = canvas(14, 7);
    QPainter painter(&image);
    BubbleMenuArrowPainter::paintInto(&painter, 14, 7);
    painter.end();
    const QColor arrow(0x3A, 0x3D, 0x47);
    // Row 6 is the base, where even the pixel at x = 1 has the full arrow colour; in row 1, near
    // the point, both sides are still canvas.
    EXPECT_EQ(image.pixelColor(7, 6), arrow);
    EXPECT_EQ(image.pixelColor(1, 6), arrow);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(12, 1), QColor(Qt::black));
}

}  // namespace
}  // namespace qv::ui
