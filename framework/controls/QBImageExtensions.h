#pragma once

#include "controls/QBGradient.h"

#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QColor;
class QPainter;

// Images as the lists, sidebars, badges and charts draw them, in Qt's y-down points.
// Derived images are new images drawn at the current image scale
// (QBGraphicsSetImageScale); those that say so keep the source's template flag.

// Compositing operations the drawing calls take (the platform's numbering).
enum class QBCompositingOperation {
    SourceOver = 2,
    SourceIn = 3,
    DestinationOver = 6,
    DestinationIn = 7,
};

namespace QB {
// The image of that name: the framework's for "lib:Name", the application's otherwise
// (":/images/Name.png"); read once and kept. Null when there is none.
QImage imageNamed(const QString& name);
QImage libraryImageNamed(const QString& name);

void drawAtPoint(const QImage& image, QPainter* painter, const QPointF& point, QBCompositingOperation operation,
                 qreal alpha);
void drawInRect(const QImage& image, QPainter* painter, const QRectF& rect,
                QBCompositingOperation operation = QBCompositingOperation::SourceOver, qreal alpha = 1);
// Part of the image, the source rectangle in points from the image's top left.
void drawInRect(const QImage& image, QPainter* painter, const QRectF& rect, const QRectF& fromRect,
                QBCompositingOperation operation, qreal alpha);
// Fitted into the rectangle (never enlarged) and centred on whole points.
void drawInMaxRect(const QImage& image, QPainter* painter, const QRectF& rect);

// Nine parts: corners at their size, edges and centre stretched when their source is
// one point thick across the stretch (or one point both ways), tiled otherwise, without
// interpolation. Parts left empty by the insets are skipped.
void stretchInRect(const QImage& image, QPainter* painter, const QRectF& rect, const QMarginsF& capInsets, qreal alpha);

// Scaled to cover the size, centred, the excess cut off; keeps the template flag.
QImage imageToFillSize(const QImage& image, const QSizeF& size);
QImage compositedImageWithMask(const QImage& image, const QImage& mask, const QImage& background,
                               const QImage& overlay);
QImage imageByAddingIcon(const QImage& image, const QImage& icon);
QImage reflectedImage(const QImage& image);
QImage roundedImageWithSize(const QImage& image, const QSizeF& size, qreal cornerRadius);
QImage darkenedImageWithLevel(const QImage& image, qreal level);
QImage disabledImageWithLevel(const QImage& image, qreal level);
QImage transparentImageWithAlpha(const QImage& image, qreal alpha);

// The colour in the image's shape. With the cache, a copy made before for the same
// image contents and colour is returned; the cache keeps the most recently used copies
// up to a memory bound.
QImage tintedImageWithColor(const QImage& image, const QColor& color, bool usesCache);

QImage gradient(const QBGradient& colors, const QSizeF& size);
QImage progressGradientWithSize(const QSizeF& size, unsigned corners, const QColor& color);
QImage roundedRectWithSize(const QSizeF& size, qreal cornerRadius, const QColor& color);

// A pill with the text (bold 11 points) and an icon at its end; as wide as they need,
// or maxSize's width when that is smaller (0: no limit).
QImage badge(const QString& text, const QSizeF& maxSize, qreal radius, const QColor& color,
             const QColor& backgroundColor, const QImage& icon = QImage());
QImage gradientBadge(const QString& text, const QSizeF& maxSize, qreal radius, const QColor& color,
                     const QColor& backgroundColor);

// A preview of a file without running any thumbnailer: the freedesktop thumbnail cache's
// PNG when its URI and modification time match, else the file itself when it decodes
// as an image, else the icon of its MIME type; fitted into the size.
QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& size, bool asIcon);
} // namespace QB
