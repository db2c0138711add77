/*
 * Checks shrinking to a limit, the scale that turns points into pixels, drawing on a canvas, and
 * encoding and decoding, all on small generated images. Two units are in play: QImage::size counts
 * pixels and deviceIndependentSize counts points, with the device pixel ratio linking them. The
 * image scale is global state, so the test that changes it also sets it back.
 */
#include "foundation/QBImageExtensions.h"

#include "foundation/QBImageCanvas.h"

#include <QColor>

#include <gtest/gtest.h>

TEST(QBImageExtensions, ResizesProportionallyAndNeverEnlarges)
{
    QImage wide(400, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);

    // The tighter side decides: 100/400 is 0.25 and 100/100 is 1, so both sides are multiplied by
    // 0.25.
    const QImage fitted = QB::resizedImageWithMaxSize(wide, QSizeF(100, 100));
    EXPECT_EQ(fitted.size(), QSize(100, 25));

    const QImage sharp = QB::resizedImageWithMaxSize(wide, QSizeF(32, 32), 3);
    EXPECT_EQ(sharp.size(), QSize(96, 24)); // 32 x 8 points at 3 pixels per point
    EXPECT_EQ(sharp.devicePixelRatio(), 3.0);

    const QImage kept = QB::resizedImageWithMaxSize(wide, QSizeF(1000, 1000));
    // Equal cache keys mean that the result shares the original's pixels; nothing was scaled or
    // copied.
    EXPECT_EQ(kept.cacheKey(), wide.cacheKey());
    EXPECT_TRUE(QB::resizedImageWithMaxSize(QImage(), QSizeF(10, 10)).isNull());
}

TEST(QBImageExtensions, ProportionalSizeShrinksToTheTighterSideAndNeverEnlarges)
{
    QImage image(200, 100, QImage::Format_ARGB32); // at ratio 2: 100 x 50 points
    image.setDevicePixelRatio(2);
    // Limits and results are in points. For 300 x 10 the factors are 3 and 0.2; the smaller one
    // wins and 100 x 50 becomes 20 x 10.
    const struct {
        QSizeF limit;
        QSizeF expected;
    } cases[] = {
        {QSizeF(50, 50), QSizeF(50, 25)},
        {QSizeF(300, 10), QSizeF(20, 10)},
        {QSizeF(0, 10), QSizeF(20, 10)},    // a side of 0 or less counts as ratio 1
        {QSizeF(-5, 0), QSizeF(100, 50)},   // no limit at all: unchanged
        {QSizeF(200, 200), QSizeF(100, 50)}, // never enlarged
        {QSizeF(33, 33), QSizeF(33, 17)},   // 16.5 rounds to 17
    };
    for (const auto& c : cases)
        EXPECT_EQ(QB::maxProportionalSizeForSize(image, c.limit), c.expected) << c.limit.width() << "x" << c.limit.height();
    EXPECT_EQ(QB::maxProportionalSizeForSize(QImage(), QSizeF(10, 10)), QSizeF(0, 0));
}

TEST(QBImageExtensions, ImageScaleDecidesTheCanvasPixels)
{
    // 0 stands for no scale chosen, and the effective scale then follows the screen.
    EXPECT_EQ(QBGraphicsGetImageScale(), 0);
    EXPECT_EQ(QBGraphicsEffectiveImageScale(), 1) << "the offscreen screen has one pixel per point";
    for (const double s : {1.0, 2.0, 3.0}) {
        QBGraphicsSetImageScale(s);
        const QImage swatch = QB::colorIcon(Qt::red, QSizeF(16, 16));
        EXPECT_EQ(swatch.size(), QSize(16, 16) * s);
        EXPECT_EQ(swatch.deviceIndependentSize(), QSizeF(16, 16));
        EXPECT_EQ(QB::scale(swatch), s);
        // The border is the red darkened by half; the inside is the colour itself.
        EXPECT_EQ(swatch.pixelColor(int(8 * s), int(8 * s)), QColor(Qt::red));
        // The sample lies on the left edge, halfway down, and so hits the border: half of 255 is
        // 127.5, rounded to 128.
        EXPECT_EQ(swatch.pixelColor(0, int(8 * s)).red(), 128) << s;
    }
    // The scale outlives the test, and a repeated run would fail its first check if this were left
    // at 3.
    QBGraphicsSetImageScale(0);

    QBImageCanvas odd(QSizeF(10.2, 3), 2); // ceil(20.4) x 6 pixels
    EXPECT_EQ(odd.image().size(), QSize(21, 6));
    QBImageCanvas empty(QSizeF(0, 10));
    EXPECT_EQ(empty.painter(), nullptr);
    EXPECT_TRUE(empty.image().isNull());
    QBImageCanvas huge(QSizeF(1e6, 1e6));
    // A canvas of 10^12 pixels is not made, so callers must expect a null painter for sizes too
    // large as well as for empty ones.
    EXPECT_EQ(huge.painter(), nullptr);
}

TEST(QBImageExtensions, EncodersAndDecodingAtAScale)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    const QByteArray png = QBImagePNGRepresentation(image);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(QB::imageWithData(png, 2).deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_EQ(QB::imageWithData(png, 0).deviceIndependentSize(), QSizeF(64, 64)); // the 1x screen
    EXPECT_EQ(QB::imageWithData(png, 1).pixelColor(5, 5), QColor(10, 200, 30));

    const QByteArray low = QBImageJPEGRepresentation(image, 0.1);
    const QByteArray high = QBImageJPEGRepresentation(image, 1);
    EXPECT_TRUE(low.startsWith("\xFF\xD8"));
    // Not strictly smaller, since an image of one colour may take the same space at both
    // qualities.
    EXPECT_LE(low.size(), high.size());
    EXPECT_TRUE(QBImagePNGRepresentation(QImage()).isEmpty());
    EXPECT_TRUE(QBImageJPEGRepresentation(QImage(), 1).isEmpty());

    EXPECT_TRUE(QB::imageWithData(QByteArray()).isNull());
    EXPECT_TRUE(QB::imageWithData("not an image").isNull());
    QB::imageWithData(png.left(png.size() / 2)); // truncated: whatever decodes, without a crash
    // A PNG header that claims 60000 x 60000 pixels is refused, not allocated.
    QByteArray huge = png.left(33);
    // A PNG's width and height are two big-endian 32-bit numbers starting at byte 16, and 0xEA60
    // is 60000. The 33 bytes kept are the signature and the header chunk, without pixel data.
    huge.replace(16, 8, QByteArray::fromHex("0000EA600000EA60"));
    EXPECT_TRUE(QB::imageWithData(huge).isNull());

    QImage uneven(30, 20, QImage::Format_ARGB32);
    uneven.setDevicePixelRatio(1.4);
    // An uneven ratio is brought to a whole number, here 1.4 to 1, and an image without pixels
    // also counts as 1.
    EXPECT_EQ(QB::scale(uneven), 1);
    EXPECT_EQ(QB::scale(QImage()), 1);
}
