/*
 * Checks image helpers by drawing small synthetic pictures and reading back sizes, single pixels
 * and cache keys. Flat, strongly different colours are used so that one sampled pixel tells which
 * source or which part of a picture was drawn there. Some checks depend on state that outlives a
 * call: the global image scale, the cache of tinted images and the XDG_CACHE_HOME variable. The
 * scale and the variable are therefore changed through a scope guard and a fixture, while the
 * cache check fills the cache itself within one test.
 */
#include "controls/QBImageExtensions.h"

#include "controls/QBColorExtensions.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QCryptographicHash>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Sets the global image scale for one block. The destructor writes 0 instead of the value found on
// entry, so an inner guard would also end the effect of an outer one: do not nest them.
struct ScopedImageScale {
    explicit ScopedImageScale(double scale) { QBGraphicsSetImageScale(scale); }
    ~ScopedImageScale() { QBGraphicsSetImageScale(0); }
};

QImage solid(const QSize& size, const QColor& color, qreal ratio = 1)
{
    // The size is in points and the pixel buffer is size times ratio, so 8 by 8 at ratio 2 gives
    // 16 by 16 pixels that still measure 8 by 8 points.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(color);
    return image;
}

// A nine-part frame: corners red, edges green, centre blue, the middle `middle` pixels wide.
QImage frame(int middle)
{
    // One pixel of border on either side: frame(1) is 3 by 3 and frame(2) is 4 by 4.
    const int side = 2 + middle;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool edgeX = x == 0 || x == side - 1;
            const bool edgeY = y == 0 || y == side - 1;
            QColor color = edgeX && edgeY ? QColor(Qt::red) : (edgeX || edgeY ? QColor(Qt::green) : QColor(Qt::blue));
            // With a middle of 1 the sole inner pixel is at x = 1, which is odd, so it stays blue.
            // With a middle of 2, x = 1 is blue and x = 2 is cyan.
            if (!edgeX && !edgeY && (x % 2) == 0)
                color = Qt::cyan; // a two-pixel middle alternates, so tiling shows
            // Only the top and bottom rows alternate; the left and right columns stay green.
            if (edgeY && !edgeX && (x % 2) == 0)
                color = Qt::yellow;
            image.setPixelColor(x, y, color);
        }
    }
    return image;
}

// Draws onto a canvas of 40 by 40 points, which is 40 * scale pixels a side. Callers must multiply
// point positions by the scale before sampling, and whatever lies outside rect stays transparent.
QImage stretched(const QImage& image, const QRectF& rect, const QMarginsF& insets, qreal scale)
{
    QBImageCanvas canvas(QSizeF(40, 40), scale);
    QB::stretchInRect(image, canvas.painter(), rect, insets, 1);
    return canvas.image();
}

TEST(QBControlsImages, DerivedImagesFollowTheImageScale)
{
    for (const double s : {1.0, 2.0, 3.0}) {
        ScopedImageScale scale(s);
        const QImage swatch = QB::gradient(QBGradient(Qt::white, Qt::black), QSizeF(16, 16));
        EXPECT_EQ(swatch.size(), QSize(16, 16) * s);
        // The end rows are not quite the end colours. At scale 1 the gradient has 16 rows, and the
        // centre of the first lies 1/32 of the way down, about 247 instead of 255; the last row is
        // about 8. The limits leave room for that.
        EXPECT_GT(swatch.pixelColor(0, 0).red(), 240);
        EXPECT_LT(swatch.pixelColor(0, swatch.height() - 1).red(), 15);
        EXPECT_EQ(QB::roundedRectWithSize(QSizeF(10, 10), 3, Qt::red).size(), QSize(10, 10) * s);
    }
}

TEST(QBControlsImages, NinePartsStretchOnePointPartsAndTileWiderOnes)
{
    for (const qreal scale : {1.0, 2.0, 3.0}) {
        const QImage thin = stretched(frame(1), QRectF(0, 0, 40, 40), QMarginsF(1, 1, 1, 1), scale);
        const int s = int(scale);
        EXPECT_EQ(thin.pixelColor(0, 0), QColor(Qt::red)) << scale;
        EXPECT_EQ(thin.pixelColor(40 * s - 1, 40 * s - 1), QColor(Qt::red));
        EXPECT_EQ(thin.pixelColor(1 * s, 0), QColor(Qt::green)) << "corner drawn once, 1 point wide";
        EXPECT_EQ(thin.pixelColor(20 * s, 0), QColor(Qt::green)) << "top edge stretched";
        EXPECT_EQ(thin.pixelColor(20 * s, 20 * s), QColor(Qt::blue)) << "centre stretched from one pixel";
        EXPECT_EQ(thin.pixelColor(0, 20 * s), QColor(Qt::green));
    }
    // A two-point middle is tiled: the top edge alternates yellow and green point by point.
    const QImage tiled = stretched(frame(2), QRectF(0, 0, 40, 40), QMarginsF(1, 1, 1, 1), 1);
    // The middle starts at x = 1, where source column 1 is green. x = 2 takes source column 2,
    // yellow, and x = 3 wraps round to column 1 again. Stretching would give runs of one colour
    // instead.
    EXPECT_EQ(tiled.pixelColor(1, 0), QColor(Qt::green));
    EXPECT_EQ(tiled.pixelColor(2, 0), QColor(Qt::yellow));
    EXPECT_EQ(tiled.pixelColor(3, 0), QColor(Qt::green));
    // The centre repeats in the same way: x = 2 takes the cyan column and x = 3 wraps back to the
    // blue one.
    EXPECT_EQ(tiled.pixelColor(2, 2), QColor(Qt::cyan));
    EXPECT_EQ(tiled.pixelColor(3, 3), QColor(Qt::blue));

    // Insets larger than the destination leave the middle parts out.
    const QImage tight = stretched(frame(1), QRectF(0, 0, 4, 4), QMarginsF(3, 3, 3, 3), 1);
    // The insets need 3 + 3 = 6 points but the rectangle has 4. The sampled point is outside the
    // rectangle, so it shows that nothing is painted that far out.
    EXPECT_EQ(qAlpha(tight.pixel(20, 20)), 0);
    // A null image must be turned away before the painter is touched, since the painter here is
    // null too. Returning without a crash is the whole check.
    QB::stretchInRect(QImage(), nullptr, QRectF(0, 0, 4, 4), QMarginsF(), 1);
}

TEST(QBControlsImages, TintCacheReturnsTheSameImageAndForgetsTheLeastRecentlyUsed)
{
    const QImage shape = solid(QSize(8, 8), Qt::black);
    const QImage first = QB::tintedImageWithColor(shape, Qt::red, true);
    EXPECT_EQ(first.pixelColor(4, 4), QColor(Qt::red));
    // Equal cache keys mean that both results share the same pixel data, which is stronger than
    // having equal pixels.
    EXPECT_EQ(QB::tintedImageWithColor(shape, Qt::red, true).cacheKey(), first.cacheKey());
    EXPECT_EQ(QB::tintedImageWithColor(QImage(shape), Qt::red, true).cacheKey(), first.cacheKey()) << "keyed by contents";
    EXPECT_NE(QB::tintedImageWithColor(shape, Qt::red, false).cacheKey(), first.cacheKey());
    EXPECT_NE(QB::tintedImageWithColor(shape, Qt::blue, true).cacheKey(), first.cacheKey());
    // An invalid colour means no tint: the input comes back as it is, not as a copy with new data.
    EXPECT_EQ(QB::tintedImageWithColor(shape, QColor(), true).cacheKey(), shape.cacheKey());

    // Each new derived image used to add an entry forever: now the bytes are bounded.
    for (int index = 0; index < 30; ++index)
        QB::tintedImageWithColor(solid(QSize(600, 600), Qt::black), Qt::green, true);
    // Each pass above builds a new image with its own cache key. At four bytes a pixel, 600 * 600
    // is 1,440,000 bytes, so thirty come to about 43 MB, enough to push out the small red entry,
    // which was not used in the meantime. A new key here proves that the tint was made again.
    EXPECT_NE(QB::tintedImageWithColor(shape, Qt::red, true).cacheKey(), first.cacheKey()) << "evicted";
}

TEST(QBControlsImages, FillingReflectingAndRoundingKeepTheTemplateFlag)
{
    QImage wide = solid(QSize(100, 50), Qt::red);
    QB::setTemplate(wide, true);
    // To cover 20 by 20 in proportion, 100 by 50 must be scaled by the larger factor, 20 / 50 =
    // 0.4, giving 40 by 20 with the sides cut off. The smaller factor, 0.2, would give 20 by 10
    // and leave the corners empty.
    const QImage filled = QB::imageToFillSize(wide, QSizeF(20, 20));
    EXPECT_EQ(filled.size(), QSize(20, 20));
    EXPECT_EQ(filled.pixelColor(0, 0), QColor(Qt::red)) << "covers the whole canvas";
    EXPECT_EQ(filled.pixelColor(19, 19), QColor(Qt::red));
    EXPECT_TRUE(QB::isTemplate(filled));

    const QImage reflected = QB::reflectedImage(wide);
    // The 15 extra rows, 50 to 64, hold the reflection. Rows 51 and 62 below are near its top and
    // its bottom.
    EXPECT_EQ(reflected.size(), QSize(100, 65));
    EXPECT_TRUE(QB::isTemplate(reflected));
    EXPECT_EQ(reflected.pixelColor(50, 10), QColor(Qt::red));
    const int faded = qAlpha(reflected.pixel(50, 62));
    EXPECT_GT(qAlpha(reflected.pixel(50, 51)), faded) << "the reflection fades out";

    const QImage rounded = QB::roundedImageWithSize(wide, QSizeF(30, 30), 8);
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_TRUE(QB::isTemplate(rounded));

    const QImage darker = QB::darkenedImageWithLevel(solid(QSize(4, 4), Qt::white), 0.5);
    // Half of 255 is 127.5, and the tolerance of 2 absorbs rounding. The alpha check below works
    // alike: 0.25 * 255 is about 64.
    EXPECT_NEAR(darker.pixelColor(1, 1).red(), 128, 2);
    const QImage lighter = QB::disabledImageWithLevel(solid(QSize(4, 4), Qt::black), 0.5);
    EXPECT_NEAR(lighter.pixelColor(1, 1).red(), 128, 2);
    EXPECT_NEAR(qAlpha(QB::transparentImageWithAlpha(solid(QSize(4, 4), Qt::black), 0.25).pixel(1, 1)), 64, 2);

    const QImage withIcon = QB::imageByAddingIcon(solid(QSize(20, 20), Qt::white), solid(QSize(5, 5), Qt::blue));
    EXPECT_EQ(withIcon.pixelColor(17, 17), QColor(Qt::blue));
    EXPECT_EQ(withIcon.pixelColor(2, 2), QColor(Qt::white));

    QImage mask(10, 10, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has undefined pixels, so it must be cleared before the single
    // opaque pixel is set.
    mask.fill(Qt::transparent);
    mask.setPixelColor(3, 3, Qt::black);
    const QImage masked = QB::compositedImageWithMask(wide, mask, solid(QSize(12, 12), Qt::white), QImage());
    // The three pictures differ in size on purpose: the result takes the 12 by 12 of the white
    // one, not the 10 by 10 of the mask or the 100 by 50 of the red one. Red shows only through
    // the mask's one opaque pixel.
    EXPECT_EQ(masked.size(), QSize(12, 12));
    EXPECT_EQ(masked.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(masked.pixelColor(5, 5), QColor(Qt::white));
}

TEST(QBControlsImages, BadgesAreAsWideAsTheirTextUnlessLimited)
{
    // The expected widths hold only if this font, bold at 11 points, matches the one the badge
    // draws with.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(11);
    const qreal textWidth = QB::singleLineSizeWithFont(QStringLiteral("12"), font).width();
    const QImage icon = solid(QSize(6, 6), Qt::black);
    // A width of 0 sets no limit. The 10 is the padding of 5 on both sides, and the last 6 is the
    // icon's width.
    EXPECT_EQ(QB::badge(QStringLiteral("12"), QSizeF(0, 16), 5, Qt::white, Qt::red, icon).deviceIndependentSize(),
              QSizeF(10 + textWidth + 6, 16));
    EXPECT_EQ(QB::badge(QStringLiteral("12"), QSizeF(14, 16), 5, Qt::white, Qt::red).deviceIndependentSize(),
              QSizeF(14, 16));
    EXPECT_EQ(QB::gradientBadge(QStringLiteral("12"), QSizeF(0, 16), 5, Qt::white, Qt::red).deviceIndependentSize(),
              QSizeF(10 + textWidth, 16));
    // The width is an upper limit, not a fixed size: 500 is more than the text needs, so the badge
    // keeps its natural width.
    EXPECT_EQ(QB::gradientBadge(QStringLiteral("12"), QSizeF(500, 16), 5, Qt::white, Qt::red).deviceIndependentSize(),
              QSizeF(10 + textWidth, 16));
    EXPECT_TRUE(QB::badge(QString(), QSizeF(0, 0), 0, Qt::white, Qt::red).isNull());
}

TEST(QBControlsImages, NamedImagesAndColoursComeFromTheResources)
{
    const QImage stripes = QB::libraryImageNamed(QStringLiteral("Stripes"));
    EXPECT_FALSE(stripes.isNull());
    EXPECT_EQ(QB::imageNamed(QStringLiteral("lib:Stripes")).cacheKey(), stripes.cacheKey());
    EXPECT_TRUE(QB::libraryImageNamed(QStringLiteral("NoSuchImage")).isNull());
    EXPECT_TRUE(QB::imageNamed(QStringLiteral("NoSuchImage")).isNull());

    QWidget light;
    QWidget dark;
    QPalette darkPalette = dark.palette();
    // Only the Window colour differs between the two widgets' palettes, so that is what must
    // decide which variant of a named colour is returned.
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setPalette(darkPalette);
    QPalette lightPalette = light.palette();
    lightPalette.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setPalette(lightPalette);
    const QColor lightSeparator = QB::libraryColorNamed(QStringLiteral("Separator"), &light);
    ASSERT_TRUE(lightSeparator.isValid());
    EXPECT_NE(QB::libraryColorNamed(QStringLiteral("Separator"), &dark), lightSeparator);
    EXPECT_EQ(QB::colorNamed(QStringLiteral("lib:Separator"), &light), lightSeparator);
    EXPECT_FALSE(QB::libraryColorNamed(QStringLiteral("NoSuchColour")).isValid());
}

// Points the thumbnail cache at a temporary folder, so that lookups see only what the test wrote.
// GoogleTest builds a new fixture for each test, and the folder is deleted along with it.
class FilePreview : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        previousCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", folder_.filePath(QStringLiteral("cache")).toUtf8());
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", previousCache_); }

    QString writeImage(const QString& name, const QColor& color)
    {
        const QString path = folder_.filePath(name);
        solid(QSize(64, 64), color).save(path);
        return path;
    }

    void writeThumbnail(const QString& path, const QColor& color, qint64 modified)
    {
        // The same encoded address is stored inside the thumbnail and hashed for its file name. A
        // lookup must form it in exactly this way, or it will miss the file.
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        const QString folder = folder_.filePath(QStringLiteral("cache/thumbnails/normal"));
        QDir().mkpath(folder);
        QImage thumbnail = solid(QSize(32, 32), color);
        // The texts must be set before saving, as they are written into the PNG file.
        thumbnail.setText(QStringLiteral("Thumb::URI"), uri);
        thumbnail.setText(QStringLiteral("Thumb::MTime"), QString::number(modified));
        thumbnail.save(folder + u'/'
                       + QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex())
                       + QStringLiteral(".png"));
    }

    QTemporaryDir folder_;
    QByteArray previousCache_;
};

TEST_F(FilePreview, CachedThumbnailOnlyWhenItMatchesTheFileElseTheImageElseAnIcon)
{
    const QString picture = writeImage(QStringLiteral("receipt.png"), Qt::red);
    // Whole seconds, the unit in which the thumbnail records the modification time.
    const qint64 modified = QFileInfo(picture).lastModified().toSecsSinceEpoch();
    writeThumbnail(picture, Qt::green, modified);
    // The picture is red and its thumbnail green, so the colour tells which one was used.
    EXPECT_EQ(QB::imageWithPreviewOfFileAtPath(picture, QSizeF(32, 32), false).pixelColor(5, 5), QColor(Qt::green));

    // Same path, same hash, so this replaces the first thumbnail.
    writeThumbnail(picture, Qt::green, modified - 100); // stale: the file changed since
    const QImage decoded = QB::imageWithPreviewOfFileAtPath(picture, QSizeF(32, 32), false);
    EXPECT_EQ(decoded.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_LE(decoded.deviceIndependentSize().width(), 32);

    const QString text = folder_.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QB::imageWithPreviewOfFileAtPath(text, QSizeF(32, 32), true); // an icon, or nothing on a bare system
    EXPECT_TRUE(QB::imageWithPreviewOfFileAtPath(folder_.filePath(QStringLiteral("missing")), QSizeF(32, 32), false).isNull());
}

} // namespace

namespace {

TEST(QBControlsImages, CompositingOperations)
{
    const QImage red = solid(QSize(4, 4), Qt::red);
    // The left two columns of the canvas are blue and the right two empty. SourceIn, for example,
    // multiplies red by the canvas's alpha: 1 on the left keeps red, 0 on the right leaves
    // nothing.
    const struct {
        QBCompositingOperation operation;
        QColor expected; // over a half-covered blue canvas, at the covered pixel and the empty one
        QColor expectedEmpty;
    } cases[] = {
        {QBCompositingOperation::SourceOver, Qt::red, Qt::red},
        {QBCompositingOperation::SourceIn, Qt::red, Qt::transparent},
        {QBCompositingOperation::DestinationOver, Qt::blue, Qt::red},
        {QBCompositingOperation::DestinationIn, Qt::blue, Qt::transparent},
    };
    for (const auto& c : cases) {
        QBImageCanvas canvas(QSizeF(4, 4), 1);
        canvas.painter()->fillRect(QRectF(0, 0, 2, 4), Qt::blue);
        QB::drawAtPoint(red, canvas.painter(), QPointF(0, 0), c.operation, 1);
        const QImage result = canvas.image();
        EXPECT_EQ(result.pixelColor(0, 0).rgba(), c.expected.rgba()) << int(c.operation);
        EXPECT_EQ(result.pixelColor(3, 0).rgba(), c.expectedEmpty.rgba()) << int(c.operation);
    }
    QBImageCanvas faded(QSizeF(4, 4), 1);
    QB::drawInRect(red, faded.painter(), QRectF(0, 0, 4, 4), QBCompositingOperation::SourceOver, 0.5);
    EXPECT_NEAR(qAlpha(faded.image().pixel(1, 1)), 128, 2);
    const QImage swatch = QB::progressGradientWithSize(QSizeF(40, 16), 15, Qt::blue);
    // The corner must be fully clear while the middle is nearly opaque, so the shape is rounded
    // off within its 40 by 16 box.
    EXPECT_EQ(qAlpha(swatch.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(swatch.pixel(20, 8)), 200);
}

} // namespace
