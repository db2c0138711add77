/*
 * Draws the source pixmap rotated about its centre, with setAngle asking for new bounds and a
 * repaint. boundingRectFor and draw must agree on angle and centre, or the turned corners would be
 * cut off.
 */
#include "controls/QBWobbleEffect.h"

#include <QPainter>
#include <QTransform>

void QBWobbleEffect::setAngle(qreal angle)
{
    if (qFuzzyCompare(angle, angle_))
        return;
    angle_ = angle;
    updateBoundingRect();
    update();
}

QRectF QBWobbleEffect::boundingRectFor(const QRectF& rect) const
{
    QTransform rotation;
    // Applied to points in reverse order: centre to origin, turn, then back.
    rotation.translate(rect.center().x(), rect.center().y());
    rotation.rotate(angle_);
    rotation.translate(-rect.center().x(), -rect.center().y());
    return rotation.mapRect(rect);
}

void QBWobbleEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->translate(bounds.center());
    painter->rotate(angle_);
    painter->translate(-bounds.center());
    painter->drawPixmap(offset, source);
    painter->restore();
}
