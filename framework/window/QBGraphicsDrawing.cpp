/*
 * Lays out one row as a chain of fields: a draw call clamps its width to what the rectangle still
 * has, paints at the left edge and returns the remainder, which the caller hands to the next call.
 * A null painter skips the painting but gives the same remainder, so a row can be measured without
 * drawing. The two spacings are plain variables shared by all calls, so a change affects the
 * fields drawn after it.
 */
#include "window/QBGraphicsDrawing.h"

#include "foundation/QBImageExtensions.h"

#include <QMarginsF>
#include <QPointF>

#include <cmath>

namespace {
double margin = 8;
double imageMargin = 3;

double fieldWidthOf(double widthLimit, const QRectF& rect)
{
    return std::min(rect.width(), widthLimit);
}

// With a margin of 8, a field of 50 in a rectangle at x 10 and 200 wide leaves x 68 and width 142.
// A field that uses the full width leaves a width of -8, which the width checks below turn into
// "draw nothing" for later fields.
QRectF remainderAfter(double fieldWidth, const QRectF& rect)
{
    const double advance = fieldWidth + margin;
    return {rect.x() + advance, rect.y(), rect.width() - advance, rect.height()};
}
} // namespace

double QBGraphicsGetMargin()
{
    return margin;
}

void QBGraphicsSetMargin(double value)
{
    margin = value;
}

double QBGraphicsGetImageMargin()
{
    return imageMargin;
}

void QBGraphicsSetImageMargin(double value)
{
    imageMargin = value;
}

double QBGraphicsRound(double value)
{
    return std::round(value); // std::round rounds halves away from zero
}

QRectF QBGraphicsDrawText(QPainter* painter, const QString& text, const QFont& font, const QColor& color,
                          QBTextAlignment alignment, double widthLimit, const QRectF& rect,
                          const QBGraphicsShadow& shadow)
{
    const double width = fieldWidthOf(widthLimit, rect);
    if (width <= 0)
        return rect;
    if (painter)
        QB::drawInRect(text, painter, QRectF(rect.x(), rect.y(), width, rect.height()), font, color,
                       QBLineBreakMode::TruncatingTail, alignment, shadow.color, shadow.offset, shadow.blur);
    return remainderAfter(width, rect);
}

std::optional<QPointF> QBGraphicsImageOrigin(const QSizeF& drawnSize, QBTextAlignment alignment, double fieldWidth,
                                             const QRectF& rect)
{
    // The comparison is strict, so an image exactly as large as the field is still placed.
    if (drawnSize.width() > fieldWidth || drawnSize.height() > rect.height())
        return std::nullopt;
    // Halves round up here: a 10 high image in a 17 high row at y 0 gives 3.5, drawn at 4. When
    // centring, only the offset within the field is rounded, so a fractional rect.x() stays in x.
    const double y = QBGraphicsRound(rect.y() + rect.height() / 2 - drawnSize.height() / 2);
    double x = rect.x();
    if (alignment == QBTextAlignment::Right)
        x += fieldWidth - drawnSize.width();
    else if (alignment == QBTextAlignment::Center)
        x += QBGraphicsRound(fieldWidth / 2 - drawnSize.width() / 2);
    return QPointF(x, y);
}

QRectF QBGraphicsDrawImage(QPainter* painter, const QImage& image, QBTextAlignment alignment, const QSizeF& imageSize,
                           double widthLimit, const QRectF& rect)
{
    const double width = fieldWidthOf(widthLimit, rect);
    if (width <= 0)
        return rect;
    // A null image still uses up its field, which keeps the following columns aligned.
    if (!image.isNull()) {
        const QSizeF drawnSize = QB::maxProportionalSizeForSize(image, imageSize);
        const auto origin = QBGraphicsImageOrigin(drawnSize, alignment, width, rect);
        if (origin && painter)
            QB::drawAtPoint(image, painter, *origin, drawnSize);
    }
    return remainderAfter(width, rect);
}

QRectF QBGraphicsDrawImageAndText(QPainter* painter, const QImage& image, const QString& text, const QFont& font,
                                  const QColor& color, QBTextAlignment alignment, const QSizeF& imageSize,
                                  double widthLimit, const QRectF& rect, const QBGraphicsShadow& shadow)
{
    // Only a null string takes the image path; an empty but non-null one goes on to the text
    // drawing below.
    if (text.isNull())
        return QBGraphicsDrawImage(painter, image, alignment, imageSize, widthLimit, rect);
    const double width = fieldWidthOf(widthLimit, rect);
    if (width <= 0)
        return rect;
    if (painter)
        QB::drawInRect(text, painter, QRectF(rect.x(), rect.y(), width, rect.height()), image, imageSize,
                       QMarginsF(0, 0, imageMargin, 0), font, color, QBLineBreakMode::TruncatingTail, alignment,
                       shadow.color, shadow.offset, shadow.blur);
    return remainderAfter(width, rect);
}
