#include "foundation/QBImageExtensions.h"

namespace QB {
QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize, qreal scale)
{
    if (image.isNull())
        return image;
    const QSizeF points = image.deviceIndependentSize();
    if (points.width() <= maxSize.width() && points.height() <= maxSize.height())
        return image;
    const QSizeF fitted = points.scaled(maxSize, Qt::KeepAspectRatio);
    const qreal ratio = scale > 0 ? scale : image.devicePixelRatio();
    QImage scaled = image.scaled(qMax(1, qRound(fitted.width() * ratio)), qMax(1, qRound(fitted.height() * ratio)),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}
} // namespace QB
