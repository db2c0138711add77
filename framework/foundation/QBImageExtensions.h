#pragma once

#include <QImage>
#include <QSizeF>

// The image itself when it fits within maxSize (in points) both ways; otherwise a
// new image of the largest proportional size that fits, drawn at `scale` pixels
// per point (0 keeps the image's own device pixel ratio). Images are never enlarged.
QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize, qreal scale = 0);

class QPainter;
class QPointF;

// The image's point size divided by the larger of the ratios image width / width and
// image height / height (a side of 0 or less counts as ratio 1), each side rounded to
// a whole point; the image's own size when that ratio is not above 1 (never enlarged).
QSizeF maxProportionalSizeForSize(const QImage& image, const QSizeF& size);

// Draws the image with its top-left corner at the point, in the size that
// maxProportionalSizeForSize gives for maxSize, smoothly; the painter's state is kept.
void drawAtPoint(const QImage& image, QPainter* painter, const QPointF& point, const QSizeF& maxSize);

// The template flag: the image is a shape whose colour comes from where it is drawn.
// Kept in the image's text, so copies and resized images keep it.
bool isTemplate(const QImage& image);
void setTemplate(QImage& image, bool isTemplate);
