#pragma once

#include <QImage>
#include <QSizeF>

namespace QB {
// The image itself when it fits within maxSize (in points) both ways; otherwise a
// new image of the largest proportional size that fits, drawn at `scale` pixels
// per point (0 keeps the image's own device pixel ratio). Images are never enlarged.
QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize, qreal scale = 0);
} // namespace QB
