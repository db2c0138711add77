/*
 * Draws QB path helpers into small images and judges them by single pixels, or reads a path's
 * elements directly where geometry matters more than coverage. paint() makes a new canvas, lets
 * the test draw through a callback and returns the pixels; painted() turns one pixel into a yes or
 * no. The state test makes its painter checks inside the callback, while the painter is still at
 * work, and its pixel checks on the returned image.
 */
#include "controls/QBPainterPathExtensions.h"

#include "foundation/QBImageCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// The size is in points and the image in pixels: 40 × 20 at scale 3 gives 120 × 60. Callers
// sampling a scaled image must multiply their coordinates, as the corner test does.
QImage paint(const QSize& size, const std::function<void(QPainter*)>& draw, qreal scale = 1)
{
    QBImageCanvas canvas(QSizeF(size), scale);
    draw(canvas.painter());
    return canvas.image();
}

// Antialiased edges give partial alpha, so a pixel counts only when more than half covered; an
// alpha of exactly 128 is still unpainted.
bool painted(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 128;
}

TEST(QBPainterPathExtensions, CornerMasksRoundOnlyTheChosenCorners)
{
    const struct {
        unsigned corners;
        bool topLeft, topRight, bottomLeft, bottomRight; // painted (square) corners
    } cases[] = {
        {0, true, true, true, true},
        {QBRectCornerAll, false, false, false, false},
        {QBRectCornerTopLeft, false, true, true, true},
        {QBRectCornerTopRight | QBRectCornerBottomLeft, true, false, false, true},
        {QBRectCornerBottomRight, true, true, true, false},
    };
    for (const auto& c : cases) {
        for (const qreal scale : {1.0, 2.0, 3.0}) {
            const QImage image = paint(QSize(40, 20), [&](QPainter* p) {
                p->fillPath(QB::bezierPathWithRoundedRect(QRectF(0, 0, 40, 20), c.corners, QSizeF(6, 6)), Qt::black);
            }, scale);
            // Index of the last pixel within one point. At scale 3 it is 2, so the middle sample
            // is (62, 30) of 120 × 60.
            const int last = int(scale) - 1;
            EXPECT_EQ(painted(image, 0, 0), c.topLeft) << c.corners << " at " << scale;
            EXPECT_EQ(painted(image, image.width() - 1, 0), c.topRight) << c.corners;
            EXPECT_EQ(painted(image, 0, image.height() - 1), c.bottomLeft) << c.corners;
            EXPECT_EQ(painted(image, image.width() - 1, image.height() - 1), c.bottomRight) << c.corners;
            EXPECT_TRUE(painted(image, 20 * int(scale) + last, 10 * int(scale))) << "the middle is always filled";
        }
    }
}

TEST(QBPainterPathExtensions, ArcsInRadiansGoClockwiseOnScreen)
{
    const qreal pi = std::numbers::pi;
    // The point halfway along the path tells the two directions apart, although both arcs share
    // their start and end.
    auto midpoint = [&](bool clockwise) {
        QPainterPath path;
        QB::addArcWithCenter(path, QPointF(20, 20), 10, 0, pi / 2, clockwise);
        return path.pointAtPercent(0.5);
    };
    // Coordinates of a radius-10 point at 45°: 7.07. As y grows downwards, the quarter arc's
    // midpoint is (27.07, 27.07) and that of the remaining three quarters is (12.93, 12.93).
    const qreal d = 10 / std::sqrt(2.0);
    const QPointF shortWay = midpoint(true); // from the right, down to the bottom
    EXPECT_NEAR(shortWay.x(), 20 + d, 0.1);
    EXPECT_NEAR(shortWay.y(), 20 + d, 0.1);
    const QPointF longWay = midpoint(false); // up over the top and round the left
    EXPECT_NEAR(longWay.x(), 20 - d, 0.1);
    EXPECT_NEAR(longWay.y(), 20 - d, 0.1);

    // Element 0 is the starting point (0, 0), so element 1 is the end of the joining line, at 20 +
    // 10 = 30. The half turn then ends at 20 − 10 = 10.
    QPainterPath joined(QPointF(0, 0));
    QB::addArcWithCenter(joined, QPointF(20, 20), 10, 0, pi, true);
    EXPECT_EQ(joined.elementAt(1).x, 30) << "a line joins the current point to the arc's start";
    EXPECT_NEAR(joined.currentPosition().x(), 10, 1e-9);
}

// Element 2 is the apex and elements 0 and 1 the base, so changing the order in which the points
// are added breaks this test even if the shape stays the same.
TEST(QBPainterPathExtensions, TrianglesPointTheirWay)
{
    const QRectF box(0, 0, 20, 10);
    const struct {
        int orientation;
        QPointF apex;
    } cases[] = {{0, {10, 0}}, {1, {20, 5}}, {2, {10, 10}}, {3, {0, 5}}};
    for (const auto& c : cases) {
        const QPainterPath path = QB::bezierPathWithTriangleInRect(box, c.orientation);
        ASSERT_EQ(path.elementCount(), 4) << c.orientation;
        EXPECT_EQ(QPointF(path.elementAt(2)), c.apex) << c.orientation;
        EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(path.elementAt(0))) << "back to the first point";
    }
    // Orientations run from 0 to 3; any other number here gives an empty path rather than a
    // default direction.
    EXPECT_TRUE(QB::bezierPathWithTriangleInRect(box, 4).isEmpty());
    QPainterPath moved = QB::bezierPathWithTriangleInRect(box, 0);
    // The path is changed in place, so the box from (0, 0) to (20, 10) now starts at (5, -2) with
    // its size kept.
    QB::translateXBy(moved, 5, -2);
    EXPECT_EQ(moved.boundingRect(), QRectF(5, -2, 20, 10));
}

TEST(QBPainterPathExtensions, FillsNeverLeakPainterState)
{
    const QImage image = paint(QSize(20, 20), [](QPainter* p) {
        p->fillRect(QRectF(0, 0, 10, 20), Qt::blue); // the left half is opaque
        p->setBrush(Qt::red);
        p->setPen(QPen(Qt::green, 2));
        QB::fillWithBlendMode(QB::bezierPathWithRoundedRect(QRectF(0, 0, 20, 20), 0), p, 20, 0.5); // source atop
        EXPECT_EQ(p->compositionMode(), QPainter::CompositionMode_SourceOver);
        EXPECT_EQ(p->opacity(), 1.0);
        // A pen 2 wide centred on y = 15 covers rows 14 and 15, which keeps the samples in row 5
        // free of green.
        QB::strokeWithBlendMode(QB::bezierPathWithLineFromPoint(QPointF(0, 15), QPointF(20, 15)), p, 0, 1);
        // The gradient covers a single point in the corner: enough to disturb brush and clip if
        // they were not restored, too small to reach the sampled pixels.
        QB::fillGradient(QB::bezierPathWithRoundedRect(QRectF(0, 0, 1, 1), 0), p, QBGradient(Qt::white, Qt::black), true);
        EXPECT_EQ(p->brush().color(), QColor(Qt::red));
        EXPECT_FALSE(p->hasClipping());
    });
    // Half of 255 is 127.5 for both red and blue, hence the tolerance of 2.
    const QColor mixed = image.pixelColor(5, 5);
    EXPECT_NEAR(mixed.red(), 128, 2); // half red over the blue
    EXPECT_NEAR(mixed.blue(), 127, 2);
    EXPECT_EQ(qAlpha(image.pixel(15, 5)), 0) << "source atop leaves transparent pixels alone";
    EXPECT_EQ(image.pixelColor(15, 15).green(), 255);
}

TEST(QBPainterPathExtensions, GradientStartsAtTheTopOrLeftAndInnerShadowDarkensTheEdge)
{
    const QPainterPath square = QB::bezierPathWithRoundedRect(QRectF(0, 0, 40, 40), 0);
    const QBGradient gradient(Qt::white, Qt::black);
    const QImage vertical = paint(QSize(40, 40), [&](QPainter* p) { QB::fillGradient(square, p, gradient, true); });
    // Pixels are sampled at their centres, so the first row sits at 0.5 / 40 of the way and is
    // about 252 rather than 255; the last is about 3.
    EXPECT_GT(vertical.pixelColor(20, 0).red(), 245);
    EXPECT_LT(vertical.pixelColor(20, 39).red(), 10);
    const QImage horizontal = paint(QSize(40, 40), [&](QPainter* p) { QB::fillGradient(square, p, gradient, false); });
    EXPECT_GT(horizontal.pixelColor(0, 20).red(), 245);
    EXPECT_LT(horizontal.pixelColor(39, 20).red(), 10);

    const QImage shadow = paint(QSize(40, 40), [&](QPainter* p) {
        // A white ground lets the red channel measure the darkening. The middle is 20 points from
        // the edges, out of reach of a blur of 4, and must stay at 255.
        p->fillRect(QRectF(0, 0, 40, 40), Qt::white);
        QB::fillInnerShadowWithColor(square, p, Qt::black, QSizeF(0, 0), 4);
    });
    EXPECT_LT(shadow.pixelColor(0, 20).red(), 200);
    EXPECT_EQ(shadow.pixelColor(20, 20).red(), 255);
}

TEST(QBPainterPathExtensions, ProgressFillKeepsSixPointEndsInsideItsRectangle)
{
    const QColor blue = QColor::fromRgbF(0, 0.7f, 1);
    QPainterPath outline;
    const QImage narrow = paint(QSize(20, 16), [&](QPainter* p) {
        // The returned outline is wider than the 3-point rectangle, because the rounded end needs
        // 6 points. Only the painting is clipped, so callers can't take the outline as the painted
        // area.
        outline = QB::fillProgressGradientInRect(p, QRectF(0, 0, 3, 16), QBRectCornerTopLeft | QBRectCornerBottomLeft, blue);
    });
    EXPECT_NEAR(outline.boundingRect().width(), 6, 1e-9) << "widened to the 6-point end";
    for (int x = 3; x < 20; ++x)
        EXPECT_EQ(qAlpha(narrow.pixel(x, 8)), 0) << "clipped to the rectangle at " << x;
    // Column 2 is the last one inside the rectangle. The fill colour has full blue, so a value
    // under 200 there means a darker line was drawn on top.
    const QColor edge = narrow.pixelColor(2, 8); // the border line at the right edge
    EXPECT_LT(edge.blue(), 200);

    const QImage wide = paint(QSize(100, 16), [&](QPainter* p) {
        QB::fillProgressGradientInRect(p, QRectF(0, 0, 100, 16), QBRectCornerAll, blue);
    });
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 0) << "rounded corner";
    EXPECT_GT(wide.pixelColor(50, 4).blue(), wide.pixelColor(50, 12).blue()) << "lighter at the top";
}

} // namespace
