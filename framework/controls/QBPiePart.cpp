/*
 * Draws one pie slice and its percentage badge, either directly or from images rendered once and
 * then composited. slicePath() builds the slice from the centre, radius and angles without its
 * pull-out, which is added at painting time, so selecting a slice reuses its image. The setters
 * for geometry and colour leave the images alone: after changing what a slice looks like, the
 * owner calls dropSliceCache(). The badge image is dropped by switching the use of caches.
 */
#include "controls/QBPiePart.h"

#include "controls/QBGradient.h"
#include "controls/QBPainterPathExtensions.h"
#include "foundation/QBColorExtensions.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBStringDrawingExtensions.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr double BadgeWidth = 38;
constexpr double BadgeHeight = 16;
// The outline is 1 wide and centred on the path, so it reaches half a point beyond it, plus
// antialiasing.
constexpr double StrokeRoom = 2;
} // namespace

void QBPiePart::setUsesCache(bool usesCache)
{
    if (usesCache == usesCache_)
        return;
    usesCache_ = usesCache;
    cache_ = QImage();
    percentageCache_ = QImage();
}

bool QBPiePart::isWhole() const
{
    // Shares often come from divisions, so 0.9999999 has to count as the whole circle too.
    return std::abs(percentage_ - 1) < 0.000001;
}

QPointF QBPiePart::displacement() const
{
    if (isWhole())
        return {};
    // With an offset of 20 and a middle angle of 1.5π the slice moves by (0, -20), straight up as
    // y grows downwards. Whole points keep the cached image from being shifted by fractions.
    const double mid = middleAngle();
    return QPointF(std::round(offset_ * std::cos(mid)), std::round(offset_ * std::sin(mid)));
}

QPainterPath QBPiePart::slicePath() const
{
    QPainterPath path;
    const QPointF c = pieCenter_;
    const double r = pieRadius_;
    // An empty path means nothing to draw; sliceBoundingRect() and drawSlicePath() both test for
    // it.
    if (!std::isfinite(startAngle_) || !std::isfinite(endAngle_) || r <= 0)
        return path;
    // Shares above 1 overlap their neighbours; one turn is all a slice can cover.
    const double endAngle = std::min(endAngle_, startAngle_ + 2 * M_PI);
    // A share of 1.5 is not whole by isWhole(), but its sweep is cut to one turn and so ends up
    // here as well.
    if (isWhole() || endAngle - startAngle_ >= 2 * M_PI - 1e-9) {
        // A full turn: an arc helper would fold it to nothing.
        path.addEllipse(c, r, r);
    } else {
        path.moveTo(c);
        QB::addArcWithCenter(path, c, r, startAngle_, endAngle, true);
        path.lineTo(c);
        path.closeSubpath();
    }
    return path;
}

QRectF QBPiePart::sliceBoundingRect() const
{
    const QRectF bounds = slicePath().boundingRect();
    if (bounds.isEmpty())
        return {};
    // Rounds outwards: a left edge at 10.3 becomes floor(8.3) = 8 and a right edge at 50.2 becomes
    // ceil(52.2) = 53.
    return QRectF(QPointF(std::floor(bounds.left() - StrokeRoom), std::floor(bounds.top() - StrokeRoom)),
                  QPointF(std::ceil(bounds.right() + StrokeRoom), std::ceil(bounds.bottom() + StrokeRoom)));
}

void QBPiePart::drawSlicePath(QPainter* painter) const
{
    const QPainterPath path = slicePath();
    if (path.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QB::fillGradient(path, painter, QBGradient::gradientWithColor(color()), true);
    painter->setPen(QPen(QB::borderColor(color()), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

void QBPiePart::drawWithAlpha(QPainter* painter, double alpha)
{
    const QPointF d = displacement();
    // Without an image the pull-out is applied by moving the painter, which gives the same place
    // as the offset image below.
    if (!usesCache_ || !cachesSlice_) {
        painter->save();
        painter->translate(d);
        painter->setOpacity(alpha);
        drawSlicePath(painter);
        painter->restore();
        return;
    }
    if (cache_.isNull()) {
        // Only the slice's own box: the same pixels as an image of the whole view.
        const QRectF box = sliceBoundingRect();
        if (box.isEmpty())
            return;
        QBImageCanvas canvas(box.size());
        QPainter* imagePainter = canvas.painter();
        // With no painter for the image, the slice is drawn directly and the cache stays null, so
        // the next call tries again.
        if (!imagePainter) {
            painter->save();
            painter->translate(d);
            painter->setOpacity(alpha);
            drawSlicePath(painter);
            painter->restore();
            return;
        }
        // Brings the box's corner to the image's origin; cacheOrigin_ remembers the corner so that
        // the image can be put back in place.
        imagePainter->translate(-box.topLeft());
        drawSlicePath(imagePainter);
        cache_ = canvas.image();
        cacheOrigin_ = box.topLeft();
    }
    painter->save();
    painter->setOpacity(alpha);
    // The size is in points, as the image may hold several pixels per point.
    painter->drawImage(QRectF(cacheOrigin_ + d, cache_.deviceIndependentSize()), cache_);
    painter->restore();
}

bool QBPiePart::hasPercentageBadge() const
{
    // A share of exactly 1 % gets no badge. NaN fails the comparison, infinity the second test.
    return percentage_ > 0.01 && std::isfinite(percentage_);
}

QPointF QBPiePart::percentageOrigin() const
{
    QPointF o = pieCenter_ + QPointF(-21, -10);
    if (!isWhole()) {
        // Three quarters of the way to the rim, plus pull-out and shift. For radius 100, no offset
        // or shift and a middle angle of 1.5π, the corner lies at the centre plus (-21, -85).
        const double k = offset_ + 0.75 * pieRadius_ + percentageShift_;
        const double mid = middleAngle();
        o += QPointF(std::round(k * std::cos(mid)), std::round(k * std::sin(mid)));
    }
    return o;
}

QRectF QBPiePart::percentageFrame() const
{
    // The badge of 38 by 16 plus the 2 points its shadow reaches to the right and down.
    return QRectF(percentageOrigin(), QSizeF(40, 18));
}

void QBPiePart::drawPercentageContent(QPainter* painter) const
{
    const QColor rgb = color().toRgb();
    // A part without a valid colour reports white and so takes the grey fill.
    const bool nearWhite = rgb.hsvSaturationF() < 0.1 && rgb.valueF() > 0.9;
    QColor fill = nearWhite ? QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.8f) : rgb;
    if (!nearWhite)
        fill.setAlphaF(0.8f);
    // Inset by half a point so that the outline, 1 wide, stays within the badge's size.
    const QRectF badge = QRectF(0, 0, BadgeWidth, BadgeHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(badge, 6, 6);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The shadow: offset (2, −2) in y-up terms, i.e. right and down on screen.
    painter->translate(2, 2);
    painter->fillPath(path, QColor::fromRgbF(0, 0, 0, 0.25f));
    painter->translate(-2, -2);
    painter->fillPath(path, fill);
    painter->setPen(QPen(QB::borderColor(color()), 1));
    painter->drawPath(path);
    painter->restore();

    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPixelSize(12);
    const QString text = QString::asprintf("%.0f%%", percentage_ * 100);
    QB::drawInRect(text, painter, QRectF(0, 0, BadgeWidth, BadgeHeight), font, Qt::white,
                   QBLineBreakMode::Clipping, QBTextAlignment::Center);
}

void QBPiePart::drawPercentageWithAlpha(QPainter* painter, double alpha)
{
    if (!hasPercentageBadge() || !showsPercentage_)
        return;
    const QPointF o = percentageOrigin();
    // cachesSlice() has no say here: a slice over the view's pixel budget still keeps its small
    // badge image.
    if (!usesCache_) {
        painter->save();
        painter->translate(o);
        painter->setOpacity(alpha);
        drawPercentageContent(painter);
        painter->restore();
        return;
    }
    if (percentageCache_.isNull()) {
        // Larger than the 40 by 18 frame, leaving a margin around badge and shadow. The image
        // holds no position, so moving a badge does not redraw it.
        QBImageCanvas canvas(QSizeF(43, 21));
        if (QPainter* imagePainter = canvas.painter()) {
            drawPercentageContent(imagePainter);
            percentageCache_ = canvas.image();
        }
    }
    painter->save();
    painter->setOpacity(alpha);
    painter->drawImage(QRectF(o, QSizeF(43, 21)), percentageCache_);
    painter->restore();
}
