/*
 * Sets up a transparent image with a painter on it, or leaves both unset when the size is refused;
 * image() ends the painter before it hands the image out.
 */
#include "foundation/QBImageCanvas.h"

#include "foundation/QBImageExtensions.h"

#include <cmath>

namespace {
// Larger canvases are refused rather than risking an allocation failure.
constexpr double kMaximumPixels = 16384.0 * 16384.0;
}

QBImageCanvas::QBImageCanvas(const QSizeF& points, double scale) : points_(points)
{
    const double ratio = QBGraphicsEffectiveImageScale(scale > 0.000001 ? scale : QBGraphicsGetImageScale());
    const double width = std::ceil(points.width() * ratio);
    const double height = std::ceil(points.height() * ratio);
    // The negated comparisons refuse NaN as well as zero and negative sides, before the conversion
    // to int.
    if (!(width > 0) || !(height > 0) || width * height > kMaximumPixels)
        return;
    image_ = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull())
        return;
    // Set before the painter begins, so that drawing is in points: 10 points at ratio 2 cover 20
    // pixels.
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
}

QImage QBImageCanvas::image()
{
    if (painter_.isActive())
        painter_.end();
    return image_;
}
