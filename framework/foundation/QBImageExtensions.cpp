/*
 * Scales, draws, encodes, decodes and blurs images, and keeps the process-wide scale for offscreen
 * drawing. Sizes are mostly handled in points and turned into pixels through the device pixel
 * ratio. The icon functions draw on a QBImageCanvas, which in turn asks this code for the scale in
 * force, so a scale set here changes the pixel size of icons made later. The template flag travels
 * as a text entry of the image itself.
 */
#include "foundation/QBImageExtensions.h"

#include "foundation/QBColorExtensions.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBStringDrawingExtensions.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QString kTemplateKey = QStringLiteral("QBTemplate");
}

namespace QB {
QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize, qreal scale)
{
    if (image.isNull())
        return image;
    const QSizeF points = image.deviceIndependentSize();
    if (points.width() <= maxSize.width() && points.height() <= maxSize.height())
        return image;
    // A 400×200 point image with a limit of 100×100 becomes 100×50 points, which at ratio 2 is
    // 200×100 pixels. A very flat image could round to no pixels at all, so each side keeps at
    // least one.
    const QSizeF fitted = points.scaled(maxSize, Qt::KeepAspectRatio);
    const qreal ratio = scale > 0 ? scale : image.devicePixelRatio();
    QImage scaled = image.scaled(qMax(1, qRound(fitted.width() * ratio)), qMax(1, qRound(fitted.height() * ratio)),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    // The flag is carried over explicitly, so a resized template is still drawn as one.
    setTemplate(scaled, isTemplate(image));
    return scaled;
}

QSizeF maxProportionalSizeForSize(const QImage& image, const QSizeF& size)
{
    const QSizeF points = image.deviceIndependentSize();
    const qreal widthRatio = size.width() > 0 ? points.width() / size.width() : 1.0;
    const qreal heightRatio = size.height() > 0 ? points.height() / size.height() : 1.0;
    // The tighter side decides: 300×200 points in 100×100 give ratios 3 and 2, so both sides are
    // divided by 3, and the result is 100×67 after rounding.
    const qreal ratio = qMax(widthRatio, heightRatio);
    if (!(ratio > 1.0))
        return points;
    return QSizeF(qRound(points.width() / ratio), qRound(points.height() / ratio));
}

void drawAtPoint(const QImage& image, QPainter* painter, const QPointF& point, const QSizeF& maxSize)
{
    if (image.isNull() || painter == nullptr)
        return;
    const QSizeF drawnSize = maxProportionalSizeForSize(image, maxSize);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawImage(QRectF(point, drawnSize), image);
    painter->restore();
}

bool isTemplate(const QImage& image)
{
    // An image without the entry, such as a null one, is no template.
    return image.text(kTemplateKey) == QLatin1String("1");
}

void setTemplate(QImage& image, bool isTemplate)
{
    if (!image.isNull())
        image.setText(kTemplateKey, isTemplate ? QStringLiteral("1") : QString());
}
} // namespace QB

namespace {

double imageScaleSetting = 0;

// Decoding refuses images whose pixels would need more than this.
constexpr int kDecodeLimitMegabytes = 256;

double mainScreenScale()
{
    // Read at the first call and kept for the life of the process; without a screen at that moment
    // the ratio stays 1.
    static const double ratio = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    }();
    return ratio;
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

double QBGraphicsGetImageScale()
{
    return imageScaleSetting;
}

double QBGraphicsSetImageScale(double scale)
{
    // Zero, negative, infinite and NaN scales all store 0, which hands the choice back to the
    // screen. The stored value is returned, not the argument.
    imageScaleSetting = std::isfinite(scale) && scale > 0 ? scale : 0;
    return imageScaleSetting;
}

double QBGraphicsEffectiveImageScale(double scale)
{
    // Only the size of the scale counts: -2 acts as 2, while values next to zero, infinity and NaN
    // take the screen's ratio.
    return std::abs(scale) < 0.000001 || !std::isfinite(scale) ? mainScreenScale() : std::abs(scale);
}

QByteArray QBImagePNGRepresentation(const QImage& image)
{
    // A quality of -1 leaves the choice to Qt's default for the format.
    return encoded(image, "png", -1);
}

QByteArray QBImageJPEGRepresentation(const QImage& image, double quality)
{
    // NaN counts as full quality, since clamp would let it through to the rounding below. Other
    // values are held to 0 to 1 and become the encoder's 0 to 100: 0.5 gives 50.
    const double unit = std::isnan(quality) ? 1.0 : std::clamp(quality, 0.0, 1.0);
    // JPEG has no alpha: transparent pixels become white, as on paper.
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return encoded(opaque, "jpeg", int(std::lround(unit * 100)));
}

namespace QB {
QImage imageWithData(const QByteArray& bytes, double scale)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read(): the limit makes a small file that claims huge dimensions fail
    // instead of taking the memory.
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(QBGraphicsEffectiveImageScale(scale));
    return image;
}

double scale(const QImage& image)
{
    if (image.isNull())
        return 1;
    // A ratio of 1.5 gives 2, and 1.25 gives 1; ratios that round to 0 are raised to 1, so callers
    // can divide by the result.
    const double rounded = std::round(image.devicePixelRatio());
    return rounded >= 1 ? rounded : 1;
}

QImage colorIcon(const QColor& color, const QSizeF& size)
{
    QBImageCanvas canvas(size);
    // With an invalid colour the image comes back transparent; with a refused size there is no
    // painter and the image is null.
    if (QPainter* painter = canvas.painter(); painter != nullptr && color.isValid()) {
        painter->fillRect(QRectF(QPointF(0, 0), size), color);
        painter->setPen(QPen(borderColor(color), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        // A 1-point pen reaches half a point to each side of its line. Inset by 0.5, the stroke of
        // a 16-point icon runs from 0.5 to 15.5 and fills the outermost point without being cut
        // off at the edge.
        painter->drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    }
    return canvas.image();
}

QImage textIcon(const QString& text, const QSizeF& size, const QColor& color)
{
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter()) {
        QFont font = QGuiApplication::font();
        font.setBold(true);
        font.setPointSizeF(24);
        drawInRect(text, painter, QRectF(QPointF(0, 0), size), font, color, QBLineBreakMode::Clipping,
                   QBTextAlignment::Center, QColor(Qt::lightGray), QSizeF(0, 0), 2);
    }
    return canvas.image();
}

// Three box-blur passes over every channel approximate a Gaussian blur.
QImage blurredImage(QImage image, double blur)
{
    // The radius is in pixels: a blur of 4 points at ratio 2 gives 4, so each box spans 9 pixels.
    // A blur that rounds to radius 0 returns the image untouched, in its own format.
    const int radius = qRound(blur * image.devicePixelRatio() / 2);
    if (image.isNull() || radius <= 0)
        return image;
    // Premultiplied colours can be averaged channel by channel, as transparent pixels then add no
    // colour of their own. The format also has the 32 bits per pixel that the QRgb cast below
    // relies on.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    auto pass = [&](bool horizontal) {
        const int lineCount = horizontal ? height : width;
        const int lineLength = horizontal ? width : height;
        QList<QRgb> source(lineLength);
        for (int lineIndex = 0; lineIndex < lineCount; ++lineIndex) {
            // Maps a place along the line to x and y, so the same loops serve rows and columns.
            auto pixel = [&](int position) -> QRgb& {
                const int x = horizontal ? position : lineIndex;
                const int y = horizontal ? lineIndex : position;
                return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
            };
            // The line is copied first because results are written in place; the sums must read
            // the unblurred neighbours.
            for (int position = 0; position < lineLength; ++position)
                source[position] = pixel(position);
            const int span = 2 * radius + 1;
            for (int position = 0; position < lineLength; ++position) {
                int sums[4] = {0, 0, 0, 0};
                for (int offset = -radius; offset <= radius; ++offset) {
                    const int at = position + offset;
                    // Places beyond the edge add nothing, yet the divisor stays the full span, so
                    // edges fade as if surrounded by transparency: at radius 1 the end pixel of an
                    // opaque line gets alpha 510 / 3 = 170.
                    if (at < 0 || at >= lineLength)
                        continue;
                    const QRgb value = source[at];
                    sums[0] += qAlpha(value);
                    sums[1] += qRed(value);
                    sums[2] += qGreen(value);
                    sums[3] += qBlue(value);
                }
                // One divisor for all four sums keeps each colour at or below alpha, as the
                // premultiplied format requires.
                pixel(position) = qRgba(sums[1] / span, sums[2] / span, sums[3] / span, sums[0] / span);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    return image;
}
} // namespace QB

