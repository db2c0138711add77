#pragma once

#include <QImage>
#include <QSizeF>

namespace QB {
// The image itself when it fits within maxSize (in points) both ways; otherwise a
// new image of the largest proportional size that fits, drawn at `scale` pixels
// per point (0 keeps the image's own device pixel ratio). Images are never enlarged.
QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize, qreal scale = 0);
} // namespace QB

class QPainter;
class QPointF;

namespace QB {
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
} // namespace QB

class QByteArray;
class QColor;
class QString;

// The process-wide pixels per point of every image drawn offscreen; 0 (the start)
// means the primary screen's ratio, read once. Callers that change it set it back to 0.
double QBGraphicsGetImageScale();
double QBGraphicsSetImageScale(double scale);
// The scale offscreen images are drawn at now: the set one, or the primary screen's.
double QBGraphicsEffectiveImageScale(double scale = QBGraphicsGetImageScale());

// Encodings; empty for a null image or when the encoder fails. Quality runs from 0 to 1.
QByteArray QBImagePNGRepresentation(const QImage& image);
QByteArray QBImageJPEGRepresentation(const QImage& image, double quality);

namespace QB {
// The image decoded from the bytes with `scale` pixels per point (0: the primary
// screen's); null for no, undecodable or oversized data.
QImage imageWithData(const QByteArray& bytes, double scale = 1);

// Pixels per point rounded to a whole number; 1 for a null image.
double scale(const QImage& image);

// The canvas filled with the colour, its edge stroked in the colour's border colour.
QImage colorIcon(const QColor& color, const QSizeF& size);
// The text drawn centred and clipped in a bold 24-point UI font with a soft light-grey shadow.
QImage textIcon(const QString& text, const QSizeF& size, const QColor& color);

// The image blurred like a shadow of that blur radius in points (three box passes).
QImage blurredImage(QImage image, double blur);
} // namespace QB
