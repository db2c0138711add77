/*
 * Draws the pull-down's background and chevron from two flags and the frame alone, so no drawing
 * state is kept between paints.
 */
#include "window/QBFiltersBarPopUpButtonCell.h"

#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarButtonCell.h"

#include <QPainter>
#include <QPen>

void QBFiltersBarPopUpButtonCell::drawBorderAndBackgroundWithFrame(QPainter* painter, const QRectF& frame, bool active,
                                                                   bool mouseInside)
{
    if (active || mouseInside) {
        QBFiltersBarButtonCell::fillCapsule(painter, frame,
                                            active ? QBFiltersBar::textColor() : QBFiltersBar::borderColor());
        drawChevron(painter, frame, Qt::white);
        return;
    }
    drawChevron(painter, frame, QBFiltersBar::textColor());
}

QPolygonF QBFiltersBarPopUpButtonCell::chevronPoints(const QRectF& frame)
{
    // A frame of 100 x 18 at the origin gives r = 92 and m = 10, hence (86, 8.5), (89, 11.5) and
    // (92, 8.5).
    const qreal r = frame.x() + frame.width() - 8;
    const qreal m = frame.y() + frame.height() / 2 + 1;
    return QPolygonF({QPointF(r - 6, m - 1.5), QPointF(r - 3, m + 1.5), QPointF(r, m - 1.5)});
}

void QBFiltersBarPopUpButtonCell::drawChevron(QPainter* painter, const QRectF& frame, const QColor& color)
{
    // Saved and restored so that the pen and the antialiasing hint do not leak into the title,
    // which is drawn next with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->drawPolyline(chevronPoints(frame));
    painter->restore();
}
