/*
 * Builds line, rounded-rectangle, arc and triangle outlines as QPainterPath values, and paints
 * paths with blend modes, gradients and inner shadows. The rounded rectangle with a corner mask is
 * pieced together by addArcWithCenter, which turns angles growing towards +y into Qt's opposite
 * sense. The painting functions paint nothing on a null painter. fillProgressGradientInRect
 * combines these pieces into one bar segment: it derives its shades from a single colour, fills
 * and strokes the shape, and answers the outline even when there is no painter.
 */
#include "controls/QBPainterPathExtensions.h"

#include "foundation/QBColorExtensions.h"
#include "foundation/QBImageExtensions.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

// Width that each rounded top corner asks for. It equals the radius, so two rounded ends just meet
// in a bar 12 wide.
constexpr qreal kProgressEndWidth = 6;
constexpr qreal kProgressRadius = 6;
constexpr qreal kProgressHighlightHeight = 7;

qreal degrees(qreal radians)
{
    return radians * 180 / std::numbers::pi;
}

// The angle brought into [0, 2π).
qreal normalised(qreal radians)
{
    // fmod keeps the sign of its first operand, so a negative remainder gets one turn added: -3π/2
    // becomes π/2. A whole turn becomes 0, so a sweep measured this way stays below a full circle.
    const qreal turn = 2 * std::numbers::pi;
    qreal value = std::fmod(radians, turn);
    if (value < 0)
        value += turn;
    return value;
}

// setOpacity replaces the painter's current opacity rather than multiplying it. On a null painter
// the callback is not run, so the lambdas passed in can use the painter without a check of their
// own.
void paintWithBlendMode(QPainter* painter, int blendMode, qreal alpha, const std::function<void()>& paint)
{
    if (painter == nullptr)
        return;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode(QBCompositionModeForBlendMode(blendMode)));
    painter->setOpacity(alpha);
    paint();
    painter->restore();
}

// An invalid QColor still holds black components, so a missing gradient stop is replaced
// explicitly.
QColor orTransparent(const QColor& color)
{
    return color.isValid() ? color : QColor(Qt::transparent);
}

} // namespace

// Numbers without a case of their own, such as 0, 12 to 15 and 26, end in source-over, so an
// unknown mode still paints normally.
int QBCompositionModeForBlendMode(int blendMode)
{
    switch (blendMode) {
    case 1: return QPainter::CompositionMode_Multiply;
    case 2: return QPainter::CompositionMode_Screen;
    case 3: return QPainter::CompositionMode_Overlay;
    case 4: return QPainter::CompositionMode_Darken;
    case 5: return QPainter::CompositionMode_Lighten;
    case 6: return QPainter::CompositionMode_ColorDodge;
    case 7: return QPainter::CompositionMode_ColorBurn;
    case 8: return QPainter::CompositionMode_SoftLight;
    case 9: return QPainter::CompositionMode_HardLight;
    case 10: return QPainter::CompositionMode_Difference;
    case 11: return QPainter::CompositionMode_Exclusion;
    case 16: return QPainter::CompositionMode_Clear;
    case 17: return QPainter::CompositionMode_Source;
    case 18: return QPainter::CompositionMode_SourceIn;
    case 19: return QPainter::CompositionMode_SourceOut;
    case 20: return QPainter::CompositionMode_SourceAtop;
    case 21: return QPainter::CompositionMode_DestinationOver;
    case 22: return QPainter::CompositionMode_DestinationIn;
    case 23: return QPainter::CompositionMode_DestinationOut;
    case 24: return QPainter::CompositionMode_DestinationAtop;
    case 25: return QPainter::CompositionMode_Xor;
    case 27: return QPainter::CompositionMode_Plus;
    default: return QPainter::CompositionMode_SourceOver; // normal, and modes Qt lacks
    }
}

namespace QB {
QPainterPath bezierPathWithLineFromPoint(const QPointF& from, const QPointF& to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

// Walks the outline clockwise from the top left. A rounded corner adds an arc, which is joined to
// the current point by a line; a square one adds the corner point, so the straight edges need no
// calls of their own. The top left must come first because it sets the starting point, by the arc
// on an empty path or by moveTo.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, unsigned corners, const QSizeF& cornerRadii)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const qreal rw = cornerRadii.width(), rh = cornerRadii.height();
    const qreal pi = std::numbers::pi;
    QPainterPath path;
    if (corners & QBRectCornerTopLeft)
        addArcWithCenter(path, QPointF(x + rw, y + rh), rw, pi, 3 * pi / 2, true);
    else
        path.moveTo(x, y);
    if (corners & QBRectCornerTopRight)
        addArcWithCenter(path, QPointF(x + w - rw, y + rh), rw, 3 * pi / 2, 0, true);
    else
        path.lineTo(x + w, y);
    if (corners & QBRectCornerBottomRight)
        addArcWithCenter(path, QPointF(x + w - rw, y + h - rh), rw, 0, pi / 2, true);
    else
        path.lineTo(x + w, y + h);
    if (corners & QBRectCornerBottomLeft)
        addArcWithCenter(path, QPointF(x + rw, y + h - rh), rw, pi / 2, pi, true);
    else
        path.lineTo(x, y + h);
    // Draws the left edge back to the starting point and joins the ends, so a stroke shows no gap
    // there.
    path.closeSubpath();
    return path;
}

void addArcWithCenter(QPainterPath& path, const QPointF& center, qreal radius, qreal startAngle, qreal endAngle,
                      bool clockwise)
{
    // Qt's angles grow counter-clockwise on a y-down screen: the opposite sign.
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    // For a top right corner, 3π/2 to 0 clockwise, the difference -3π/2 normalises to π/2, so the
    // arc starts at -270 degrees, Qt's top of the circle, and sweeps -90 to its right side.
    const qreal sweep = clockwise ? -normalised(endAngle - startAngle) : normalised(startAngle - endAngle);
    // On an empty path arcTo would first draw a line from (0, 0), so the path is moved to the
    // arc's start.
    if (path.elementCount() == 0)
        path.arcMoveTo(box, -degrees(startAngle));
    path.arcTo(box, -degrees(startAngle), degrees(sweep));
}

QPainterPath bezierPathWithTriangleInRect(const QRectF& rect, int orientation)
{
    QPainterPath path;
    appendBezierPathWithTriangleInRect(path, rect, orientation);
    return path;
}

void appendBezierPathWithTriangleInRect(QPainterPath& path, const QRectF& rect, int orientation)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    QList<QPointF> points;
    switch (orientation) {
    case 0: points = {{x, y + h}, {x + w, y + h}, {x + w / 2, y}}; break;
    case 1: points = {{x, y}, {x, y + h}, {x + w, y + h / 2}}; break;
    case 2: points = {{x, y}, {x + w, y}, {x + w / 2, y + h}}; break;
    case 3: points = {{x + w, y}, {x + w, y + h}, {x, y + h / 2}}; break;
    default: return;
    }
    // moveTo starts a new subpath, so the triangle is not joined to what the path already holds.
    // The last line returns to the first point, so a stroke covers all three sides.
    path.moveTo(points[0]);
    path.lineTo(points[1]);
    path.lineTo(points[2]);
    path.lineTo(points[0]);
}

// Shifts both axes: dy counts as well as dx.
void translateXBy(QPainterPath& path, qreal dx, qreal dy)
{
    path.translate(dx, dy);
}

void fillWithBlendMode(const QPainterPath& path, QPainter* painter, int blendMode, qreal alpha)
{
    paintWithBlendMode(painter, blendMode, alpha, [&] { painter->fillPath(path, painter->brush()); });
}

void strokeWithBlendMode(const QPainterPath& path, QPainter* painter, int blendMode, qreal alpha)
{
    paintWithBlendMode(painter, blendMode, alpha, [&] { painter->strokePath(path, painter->pen()); });
}

// Paints a sheet of colour with the shifted path cut out, blurs it and draws it through a clip on
// the unshifted path, so only what spills inside shows. With offset (0, 1) the hole moves down by
// one and leaves the band along the top inside edge.
void fillInnerShadowWithColor(const QPainterPath& path, QPainter* painter, const QColor& color, const QSizeF& offset,
                              qreal blur)
{
    if (painter == nullptr || path.isEmpty() || !color.isValid())
        return;
    const QRectF bounds = path.boundingRect();
    // The margin keeps a coloured rim around the hole after the shift and gives the blur room.
    // Offset (0, 1) with blur 2 gives 5 sideways and 6 up and down.
    const qreal marginX = std::abs(offset.width()) + 2 * blur + 1;
    const qreal marginY = std::abs(offset.height()) + 2 * blur + 1;
    const QRectF area = bounds.adjusted(-marginX, -marginY, marginX, marginY);
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    QImage ring(qCeil(area.width() * ratio), qCeil(area.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    if (ring.isNull())
        return;
    ring.setDevicePixelRatio(ratio);
    ring.fill(Qt::transparent);
    {
        // Everything outside the path, moved by the offset, casts the shadow.
        QPainter ringPainter(&ring);
        ringPainter.setRenderHint(QPainter::Antialiasing);
        ringPainter.translate(-area.topLeft());
        ringPainter.fillRect(area, color);
        // Clear erases whatever the brush colour is, and needs the alpha channel of the ring's
        // format to leave transparency.
        ringPainter.setCompositionMode(QPainter::CompositionMode_Clear);
        ringPainter.fillPath(path.translated(offset.width(), offset.height()), Qt::black);
    }
    // The ring's painter has ended with its scope, so the image is complete before it is blurred.
    painter->save();
    painter->setClipPath(path, Qt::IntersectClip);
    painter->drawImage(area.topLeft(), blurredImage(ring, blur));
    painter->restore();
}

void fillGradient(const QPainterPath& path, QPainter* painter, const QBGradient& gradient, bool vertically)
{
    if (painter == nullptr || path.isEmpty())
        return;
    const QRectF bounds = path.boundingRect();
    QLinearGradient linear(bounds.topLeft(), vertically ? bounds.bottomLeft() : bounds.topRight());
    linear.setColorAt(0, orTransparent(gradient.startColor()));
    linear.setColorAt(1, orTransparent(gradient.endColor()));
    painter->save();
    painter->fillPath(path, linear);
    painter->restore();
}

QPainterPath fillProgressGradientInRect(QPainter* painter, const QRectF& rect, unsigned corners, const QColor& color)
{
    const QColor c = color.isValid() ? RGBColor(color) : QColor(Qt::black);
    // Small steps hardly show on a near-black grey, so it gets 0.2 and 0.5 instead of 0.1 and
    // serves as its own border.
    const bool nearBlack = c.toHsv().hsvSaturationF() < 0.1 && c.valueF() < 0.1;
    const QColor dark = darkenedColor(c, nearBlack ? 0.2 : 0.1);
    const QColor light = lightenedColor(c, nearBlack ? 0.5 : 0.1);
    const QColor border = nearBlack ? c : darkenedColor(c, 0.5);

    // Half a unit in on each side, a stroke 1 wide stays within the rectangle.
    QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal minimumWidth = ((corners & QBRectCornerTopLeft) ? kProgressEndWidth : 0)
                               + ((corners & QBRectCornerTopRight) ? kProgressEndWidth : 0);
    const bool widened = minimumWidth > inner.width();
    if (painter != nullptr)
        painter->save();
    if (widened) {
        // Without a rounded top left corner the right edge stays put: an inner width of 3 with a
        // minimum of 6 moves left by 3 first, then grows to 6. The move must precede setWidth, as
        // it uses the old width.
        if (!(corners & QBRectCornerTopLeft))
            inner.moveLeft(inner.x() - (minimumWidth - inner.width()));
        inner.setWidth(minimumWidth);
        if (painter != nullptr)
            painter->setClipRect(rect, Qt::IntersectClip);
    }
    QPainterPath path = bezierPathWithRoundedRect(inner, corners, QSizeF(kProgressRadius, kProgressRadius));
    if (painter == nullptr)
        return path;
    painter->setRenderHint(QPainter::Antialiasing, true);
    fillGradient(path, painter, QBGradient(light, dark), true);

    // The outline moved down by one, clipped to the top strip, leaves a light line under the upper
    // edge. The border is stroked afterwards and lies on top of it.
    painter->save();
    painter->setClipRect(QRectF(inner.x(), inner.y(), inner.width(), kProgressHighlightHeight), Qt::IntersectClip);
    painter->strokePath(path.translated(0, 1), QPen(QColor(255, 255, 255, 128), 1));
    painter->restore();

    painter->strokePath(path, QPen(border, 1));
    // True when the shape was widened, since otherwise inner is exactly 1 narrower. The clip then
    // cuts off one end, so a straight border line is drawn there: on the right if the top left is
    // rounded, else on the left.
    if (rect.width() < inner.width() + 1) {
        const qreal x = (corners & QBRectCornerTopLeft) ? rect.right() - 0.5 : rect.left() + 0.5;
        painter->setClipPath(path, Qt::IntersectClip);
        painter->setPen(QPen(border, 1));
        painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
    }
    painter->restore();
    return path;
}
} // namespace QB
