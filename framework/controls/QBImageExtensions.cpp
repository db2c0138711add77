/*
 * Loads named images, draws them and derives new ones such as tints, badges and previews. The
 * simpler drawing calls fill in the missing rectangles and end in the longest drawInRect, which
 * turns the source rectangle from points into pixels. The deriving calls paint on a QBImageCanvas
 * and return its image, leaving the source as it was; without a painter the drawing is skipped.
 * Named images and tinted copies stay in static tables filled without a lock, so calls that use
 * them belong on one thread.
 */
#include "controls/QBImageExtensions.h"

#include "controls/QBPainterPathExtensions.h"
#include "foundation/QBColorExtensions.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"

#include <QCache>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QDir>
#include <QUrl>

#include <cmath>

namespace {

const QString kLibraryPrefix = QStringLiteral("lib:");
// Entries are charged their size in bytes. A copy of 128 by 128 pixels at four bytes each costs
// 65536, so 512 of them fit.
constexpr int kTintCacheBytes = 32 * 1024 * 1024;
constexpr int kDecodeLimitMegabytes = 256;
constexpr qreal kBadgeFontSize = 11;
// Beyond this many copies a tiled part is stretched instead.
constexpr qreal kMaximumTiles = 100000;

QPainter::CompositionMode compositionMode(QBCompositingOperation operation)
{
    switch (operation) {
    case QBCompositingOperation::SourceIn:
        return QPainter::CompositionMode_SourceIn;
    case QBCompositingOperation::DestinationOver:
        return QPainter::CompositionMode_DestinationOver;
    case QBCompositingOperation::DestinationIn:
        return QPainter::CompositionMode_DestinationIn;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// QPainter wants an image's source rectangle in pixels, while callers count in points. At a ratio
// of 2, (1, 0, 10, 5) becomes (2, 0, 20, 10).
QRectF pixelRect(const QImage& image, const QRectF& points)
{
    const qreal ratio = image.devicePixelRatio();
    return QRectF(points.x() * ratio, points.y() * ratio, points.width() * ratio, points.height() * ratio);
}

QImage keepingTemplateFlag(QImage derived, const QImage& source)
{
    QB::setTemplate(derived, QB::isTemplate(source));
    return derived;
}

QFont badgeFont()
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPointSizeF(kBadgeFontSize);
    return font;
}

// Darkened or lightened where the image is opaque.
QImage overlaidImage(const QImage& image, const QColor& color, qreal level)
{
    if (image.isNull())
        return image;
    QBImageCanvas canvas(image.deviceIndependentSize());
    if (QPainter* painter = canvas.painter()) {
        painter->drawImage(QPointF(0, 0), image);
        // SourceAtop keeps the alpha already on the canvas, so clear pixels stay clear. Black at a
        // level of 0.3 takes an opaque white pixel from 255 to about 179.
        painter->setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter->setOpacity(level);
        painter->fillRect(QRectF(QPointF(0, 0), canvas.size()), color);
    }
    return canvas.image();
}

QImage loadImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    return reader.read();
}

// Copies that share pixel data have the same cacheKey, and altering an image gives it a new one.
// The colour goes in with its alpha, at 16 bits a channel.
QString hashKey(const QImage& image, const QColor& color)
{
    return QString::number(image.cacheKey()) + QLatin1Char(':') + QString::number(color.rgba64(), 16);
}

bool nearlyEqual(qreal a, qreal b)
{
    return std::abs(a - b) < 0.000001;
}

// Fills the destination by one stretched draw or by repeated copies. The source's width and height
// are divisors and must be above zero, which stretchInRect checks.
void drawPart(const QImage& image, QPainter* painter, const QRectF& destination, const QRectF& source)
{
    // A sliver one point thick would need a copy for each point, so it is stretched in one draw if
    // its other side needs no scaling.
    const bool stretches = (nearlyEqual(source.width(), 1) && nearlyEqual(source.height(), 1))
                           || (nearlyEqual(source.width(), 1) && nearlyEqual(source.height(), destination.height()))
                           || (nearlyEqual(source.height(), 1) && nearlyEqual(source.width(), destination.width()));
    const qreal copies = std::ceil(destination.width() / source.width()) * std::ceil(destination.height() / source.height());
    if (stretches || copies > kMaximumTiles) {
        painter->drawImage(destination, image, pixelRect(image, source));
        return;
    }
    painter->save();
    // The last column and row may reach past the destination and are cut here. Intersecting keeps
    // a clip the caller has set.
    painter->setClipRect(destination, Qt::IntersectClip);
    for (qreal y = destination.y(); y < destination.bottom(); y += source.height()) {
        for (qreal x = destination.x(); x < destination.right(); x += source.width())
            painter->drawImage(QRectF(QPointF(x, y), source.size()), image, pixelRect(image, source));
    }
    painter->restore();
}

// The cache's thumbnail when it belongs to this very file version.
QImage cachedThumbnail(const QFileInfo& file, const QSizeF& size)
{
    // Thumbnails are named after the MD5 of the file's URI, so the path has to be absolute and
    // encoded as the thumbnail's writer encoded it, or nothing is found.
    const QString uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    // The freedesktop cache sits in $XDG_CACHE_HOME, whatever Qt's own cache folder is.
    QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cacheHome.isEmpty())
        cacheHome = QDir::homePath() + QStringLiteral("/.cache");
    const QString root = cacheHome + QStringLiteral("/thumbnails/");
    const qreal largest = qMax(size.width(), size.height());
    QStringList folders = {QStringLiteral("normal"), QStringLiteral("large"), QStringLiteral("x-large"),
                           QStringLiteral("xx-large")};
    // Up to 128 points the order runs from small to large; above that it is large, x-large,
    // xx-large, normal.
    if (largest > 128)
        folders.move(0, 3); // the smallest is the last resort for a large preview
    const QString modified = QString::number(file.lastModified().toSecsSinceEpoch());
    for (const QString& folder : folders) {
        const QImage thumbnail = loadImage(root + folder + u'/' + name);
        // The URI rules out another file's thumbnail and the time, in whole seconds, one made
        // before the file changed. A mismatch moves on to the next folder.
        if (!thumbnail.isNull() && thumbnail.text(QStringLiteral("Thumb::URI")) == uri
            && thumbnail.text(QStringLiteral("Thumb::MTime")) == modified)
            return thumbnail;
    }
    return {};
}

// Tries the theme's icon for the exact MIME type, then the one for its general kind, and asks the
// file icon provider when both are missing.
QImage iconImage(const QFileInfo& file, const QSizeF& size)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(file);
    const qreal ratio = QBGraphicsEffectiveImageScale();
    QImage image = icon.pixmap(size.toSize(), ratio).toImage();
    return image;
}

} // namespace

namespace QB {
// "lib:Arrow" is passed on as "Arrow". A failed load is stored as a null image, so a missing name
// is not tried again.
QImage imageNamed(const QString& name)
{
    if (name.startsWith(kLibraryPrefix))
        return libraryImageNamed(name.mid(kLibraryPrefix.size()));
    static QHash<QString, QImage> images;
    auto found = images.find(name);
    if (found == images.end())
        found = images.insert(name, loadImage(QStringLiteral(":/images/") + name + QStringLiteral(".png")));
    return *found;
}

// Has a table of its own, so an application image and a framework image may bear the same name.
QImage libraryImageNamed(const QString& name)
{
    static QHash<QString, QImage> images;
    auto found = images.find(name);
    if (found == images.end())
        found = images.insert(name, loadImage(QStringLiteral(":/framework/images/") + name + QStringLiteral(".png")));
    return *found;
}

void drawAtPoint(const QImage& image, QPainter* painter, const QPointF& point, QBCompositingOperation operation,
                 qreal alpha)
{
    drawInRect(image, painter, QRectF(point, image.deviceIndependentSize()), operation, alpha);
}

void drawInRect(const QImage& image, QPainter* painter, const QRectF& rect, QBCompositingOperation operation,
                qreal alpha)
{
    drawInRect(image, painter, rect, QRectF(QPointF(0, 0), image.deviceIndependentSize()), operation, alpha);
}

// Mode and opacity replace the painter's own instead of combining with them, and restore brings
// the caller's back afterwards.
void drawInRect(const QImage& image, QPainter* painter, const QRectF& rect, const QRectF& fromRect,
                QBCompositingOperation operation, qreal alpha)
{
    if (image.isNull() || painter == nullptr)
        return;
    painter->save();
    painter->setCompositionMode(compositionMode(operation));
    painter->setOpacity(alpha);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(rect, image, pixelRect(image, fromRect));
    painter->restore();
}

void drawInMaxRect(const QImage& image, QPainter* painter, const QRectF& rect)
{
    const QSizeF fitted = maxProportionalSizeForSize(image, rect.size());
    // Rounding keeps the origin off fractions: an image 50 wide centred in 101 would start at 25.5
    // and starts at 26.
    const QPointF origin(std::round(rect.x() + (rect.width() - fitted.width()) / 2),
                         std::round(rect.y() + (rect.height() - fitted.height()) / 2));
    drawInRect(image, painter, QRectF(origin, fitted));
}

void stretchInRect(const QImage& image, QPainter* painter, const QRectF& rect, const QMarginsF& capInsets, qreal alpha)
{
    if (image.isNull() || painter == nullptr)
        return;
    const qreal t = capInsets.top(), l = capInsets.left(), b = capInsets.bottom(), r = capInsets.right();
    const QSizeF size = image.deviceIndependentSize();
    // Each entry is a start and a length. An image 21 wide with side insets of 10, drawn 100 wide
    // from 0, has destination columns (0, 10), (10, 80), (90, 10) and source columns (0, 10), (10,
    // 1), (11, 10), so its middle is stretched.
    const qreal columns[3][2] = {{rect.x(), l}, {rect.x() + l, rect.width() - l - r}, {rect.x() + rect.width() - r, r}};
    const qreal rows[3][2] = {{rect.y(), t}, {rect.y() + t, rect.height() - t - b}, {rect.y() + rect.height() - b, b}};
    const qreal sourceColumns[3][2] = {{0, l}, {l, size.width() - l - r}, {size.width() - r, r}};
    const qreal sourceRows[3][2] = {{0, t}, {t, size.height() - t - b}, {size.height() - b, b}};
    painter->save();
    // Smoothing could blend pixels across the edges of the parts and show seams.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setOpacity(alpha);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF destination(columns[column][0], rows[row][0], columns[column][1], rows[row][1]);
            const QRectF source(sourceColumns[column][0], sourceRows[row][0], sourceColumns[column][1],
                                sourceRows[row][1]);
            // Insets that use up the rectangle make the middle zero or negative, and it is left
            // out. This also spares drawPart a division by zero.
            if (destination.width() > 0 && destination.height() > 0 && source.width() > 0 && source.height() > 0)
                drawPart(image, painter, destination, source);
        }
    }
    painter->restore();
}

QImage imageToFillSize(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return image;
    const QSizeF own = image.deviceIndependentSize();
    const qreal fx = size.width() > 0 ? own.width() / size.width() : 1;
    const qreal fy = size.height() > 0 ? own.height() / size.height() : 1;
    // The smaller factor gives the larger drawing, which covers both sides. For 200 by 100 into 50
    // by 50 the factors are 4 and 2, so it is drawn 100 by 50 from x = -25 and loses 25 points
    // left and right.
    const qreal f = qMin(fx, fy);
    const QSizeF drawn(std::round(own.width() / f), std::round(own.height() / f));
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRectF(QPointF(std::floor((size.width() - drawn.width()) / 2),
                                          std::floor((size.height() - drawn.height()) / 2)),
                                  drawn),
                           image);
    }
    return keepingTemplateFlag(canvas.image(), image);
}

// The mask sets the size of the cut picture, and a null mask gives a null result. With a
// background, that sets the final size and the picture lies at its top left.
QImage compositedImageWithMask(const QImage& image, const QImage& mask, const QImage& background,
                               const QImage& overlay)
{
    if (mask.isNull())
        return {};
    QBImageCanvas canvas(mask.deviceIndependentSize());
    if (QPainter* painter = canvas.painter()) {
        painter->drawImage(QPointF(0, 0), imageToFillSize(image, mask.deviceIndependentSize()));
        if (!overlay.isNull())
            painter->drawImage(QPointF(0, 0), overlay);
        // The mask's alpha scales what is already on the canvas, so image and overlay must both be
        // drawn before it.
        painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter->drawImage(QPointF(0, 0), mask);
    }
    const QImage composite = canvas.image();
    if (background.isNull())
        return composite;
    QBImageCanvas backed(background.deviceIndependentSize());
    if (QPainter* painter = backed.painter()) {
        painter->drawImage(QPointF(0, 0), background);
        painter->drawImage(QPointF(0, 0), composite);
    }
    return backed.image();
}

QImage imageByAddingIcon(const QImage& image, const QImage& icon)
{
    if (image.isNull())
        return image;
    const QSizeF size = image.deviceIndependentSize();
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter()) {
        painter->drawImage(QPointF(0, 0), image);
        if (!icon.isNull()) {
            const QSizeF iconSize = icon.deviceIndependentSize();
            painter->drawImage(QPointF(size.width() - iconSize.width(), size.height() - iconSize.height()), icon);
        }
    }
    return canvas.image();
}

// An image 100 points high gets a strip 30 high under it and comes out 130 high, the width
// unchanged.
QImage reflectedImage(const QImage& image)
{
    if (image.isNull())
        return image;
    const QSizeF size = image.deviceIndependentSize();
    const QSizeF stripSize(size.width(), std::ceil(0.3 * size.height()));
    QBImageCanvas strip(stripSize);
    if (QPainter* painter = strip.painter()) {
        // Only this gradient's alpha counts: the SourceIn draw below replaces its white with the
        // image's colours, as strong as the gradient is opaque.
        fillGradient(bezierPathWithRoundedRect(QRectF(QPointF(0, 0), stripSize), 0), painter,
                     QBGradient(QColor(255, 255, 255, 128), QColor(Qt::transparent)), true);
        // The two calls send row y to height - y. At a height of 100, row 100 lands at 0 and row
        // 70 at 30, so the strip shows the lowest 30 points upside down.
        painter->translate(0, size.height());
        painter->scale(1, -1);
        painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter->drawImage(QPointF(0, 0), image);
    }
    QBImageCanvas canvas(QSizeF(size.width(), std::ceil(1.3 * size.height())));
    if (QPainter* painter = canvas.painter()) {
        painter->drawImage(QPointF(0, 0), image);
        painter->drawImage(QPointF(0, size.height()), strip.image());
    }
    return keepingTemplateFlag(canvas.image(), image);
}

QImage roundedImageWithSize(const QImage& image, const QSizeF& size, qreal cornerRadius)
{
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter()) {
        // The inset of half a point keeps the whole width of the one point outline inside the
        // canvas.
        const QPainterPath path =
            bezierPathWithRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
        painter->save();
        painter->setClipPath(path);
        painter->drawImage(QPointF(0, 0), imageToFillSize(image, size));
        painter->setPen(QPen(QColor(255, 255, 255, 128), 1));
        painter->drawLine(QPointF(0, 1.5), QPointF(size.width(), 1.5));
        // The clip has to go before the outline is stroked, or it would cut off the outer half of
        // the line.
        painter->restore();
        painter->strokePath(path, QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f), 1));
    }
    return keepingTemplateFlag(canvas.image(), image);
}

QImage darkenedImageWithLevel(const QImage& image, qreal level)
{
    return overlaidImage(image, Qt::black, level);
}

QImage disabledImageWithLevel(const QImage& image, qreal level)
{
    return overlaidImage(image, Qt::white, level);
}

// DestinationOver finds nothing to go behind on an empty canvas, so the image lands with its alpha
// scaled: 0.5 drawn at 0.5 becomes 0.25.
QImage transparentImageWithAlpha(const QImage& image, qreal alpha)
{
    if (image.isNull())
        return image;
    QBImageCanvas canvas(image.deviceIndependentSize());
    if (QPainter* painter = canvas.painter())
        drawAtPoint(image, painter, QPointF(0, 0), QBCompositingOperation::DestinationOver, alpha);
    return canvas.image();
}

QImage tintedImageWithColor(const QImage& image, const QColor& color, bool usesCache)
{
    if (!color.isValid() || image.isNull())
        return image;
    static QCache<QString, QImage> cache(kTintCacheBytes);
    const QString key = hashKey(image, color);
    if (usesCache) {
        if (const QImage* cached = cache.object(key))
            return *cached;
    }
    QBImageCanvas canvas(image.deviceIndependentSize());
    if (QPainter* painter = canvas.painter()) {
        painter->drawImage(QPointF(0, 0), image);
        // The fill supplies the colour and the image only its alpha, so the picture's own colours
        // vanish while soft edges stay soft.
        painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter->fillRect(QRectF(QPointF(0, 0), canvas.size()), color);
    }
    const QImage tinted = canvas.image();
    // QCache deletes an entry at once when its cost exceeds the whole bound, so the local image is
    // returned and not the cached pointer.
    if (usesCache && !tinted.isNull())
        cache.insert(key, new QImage(tinted), qMax<qsizetype>(1, tinted.sizeInBytes())); // owned by the cache
    return tinted;
}

QImage gradient(const QBGradient& colors, const QSizeF& size)
{
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter())
        fillGradient(bezierPathWithRoundedRect(QRectF(QPointF(0, 0), size), 0), painter, colors, true);
    return canvas.image();
}

QImage progressGradientWithSize(const QSizeF& size, unsigned corners, const QColor& color)
{
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter())
        fillProgressGradientInRect(painter, QRectF(QPointF(0, 0), size), corners, color);
    return canvas.image();
}

QImage roundedRectWithSize(const QSizeF& size, qreal cornerRadius, const QColor& color)
{
    QBImageCanvas canvas(size);
    if (QPainter* painter = canvas.painter())
        painter->fillPath(bezierPathWithRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius), color);
    return canvas.image();
}

QImage badge(const QString& text, const QSizeF& maxSize, qreal radius, const QColor& color,
             const QColor& backgroundColor, const QImage& icon)
{
    const QFont font = badgeFont();
    const QSizeF iconSize = icon.isNull() ? QSizeF(0, 0) : icon.deviceIndependentSize();
    // Radius 8, text 30 wide and an icon 12 wide need 58. A limit of 0 or 100 gives 58; a limit of
    // 40 gives 40 and leaves the text 40 - 12 - 16 = 12.
    const qreal needed = 2 * radius + singleLineSizeWithFont(text, font).width() + iconSize.width();
    const qreal width = nearlyEqual(maxSize.width(), 0) || maxSize.width() > needed ? needed : maxSize.width();
    const qreal height = maxSize.height();
    QBImageCanvas canvas(QSizeF(width, height));
    if (QPainter* painter = canvas.painter()) {
        painter->fillPath(bezierPathWithRoundedRect(QRectF(0, 0, width, height), radius), backgroundColor);
        drawInRect(text, painter, QRectF(radius, 0, width - iconSize.width() - 2 * radius, height), font, color,
                   QBTextAlignment::Center);
        // The icon reaches into the right padding: with a radius of 8 it ends 4 points from the
        // edge and starts 4 after the text's area.
        if (!icon.isNull())
            painter->drawImage(QPointF(width - iconSize.width() - std::floor(radius / 2),
                                       std::floor((height - iconSize.height()) / 2)),
                               icon);
    }
    return canvas.image();
}

QImage gradientBadge(const QString& text, const QSizeF& maxSize, qreal radius, const QColor& color,
                     const QColor& backgroundColor)
{
    const QFont font = badgeFont();
    const qreal needed = singleLineSizeWithFont(text, font).width() + 2 * radius;
    const qreal width = nearlyEqual(maxSize.width(), 0) ? needed : qMin(needed, maxSize.width());
    const qreal height = maxSize.height();
    QBImageCanvas canvas(QSizeF(width, height));
    if (QPainter* painter = canvas.painter()) {
        const QPainterPath path = bezierPathWithRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius);
        fillGradient(path, painter, QBGradient(backgroundColor, darkenedColor(backgroundColor, 0.1)), true);
        painter->save();
        // Shows only the upper curve of the highlight. With a radius of 8 its path runs from 1.5
        // to 17.5, and the clip lets through 1 to 9.
        painter->setClipRect(QRectF(0, 1, width, radius));
        painter->setPen(QPen(Qt::white, 1));
        strokeWithBlendMode(bezierPathWithRoundedRect(QRectF(0.5, 1.5, width - 1, 2 * radius), radius), painter, 8, 1);
        painter->restore();
        painter->strokePath(path, QPen(darkenedColor(backgroundColor, 0.6), 1));
        drawInRect(text, painter, QRectF(radius, 0, width - 2 * radius, height), font, color,
                   QBLineBreakMode::TruncatingTail, QBTextAlignment::Center, QColor(0, 0, 0, 77), QSizeF(0, 1), 0);
    }
    return canvas.image();
}

QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& size, bool /*asIcon*/)
{
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    QImage preview = cachedThumbnail(file, size);
    // Directories are not decoded, and a picture over the decoding limit reads as null; both go on
    // to the icon.
    if (preview.isNull() && file.isFile())
        preview = loadImage(file.absoluteFilePath());
    if (preview.isNull())
        return iconImage(file, size);
    return resizedImageWithMaxSize(preview, size, QBGraphicsEffectiveImageScale());
}
} // namespace QB
