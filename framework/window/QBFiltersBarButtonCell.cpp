/*
 * Stateless drawing helpers for the capsule buttons: callers pass painter, frame and state, and
 * the colours are read from QBFiltersBar at each call, so a changed colour shows at the next
 * paint.
 */
#include "window/QBFiltersBarButtonCell.h"

#include "window/QBFiltersBar.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

qreal QBFiltersBarButtonCell::cornerRadius(const QRectF& frame)
{
    // Rounded down to whole pixels: a height of 18 gives 9, one of 25 gives 12.
    return std::floor(frame.height() / 2);
}

void QBFiltersBarButtonCell::fillCapsule(QPainter* painter, const QRectF& frame, const QColor& color)
{
    // Keeps the antialiasing hint from leaking into the caller's later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    const qreal radius = cornerRadius(frame);
    path.addRoundedRect(frame, radius, radius);
    painter->fillPath(path, color);
    painter->restore();
}

void QBFiltersBarButtonCell::drawBezelWithFrame(QPainter* painter, const QRectF& frame, bool on)
{
    fillCapsule(painter, frame, on ? QBFiltersBar::textColor() : QBFiltersBar::borderColor());
}

QColor QBFiltersBarButtonCell::titleColor(bool darkAppearance, bool on, bool mouseInside)
{
    // In the dark appearance the mouse does not change the title colour; only the on state does.
    if (darkAppearance)
        return on ? QBFiltersBar::backgroundColor() : QBFiltersBar::textColor();
    return on || mouseInside ? QColor(Qt::white) : QBFiltersBar::textColor();
}

QRectF QBFiltersBarButtonCell::drawTitle(QPainter* painter, const QString& title, const QRectF& frame,
                                         const QColor& color)
{
    painter->save();
    painter->setFont(QBFiltersBar::widgetFont());
    painter->setPen(color);
    painter->drawText(frame, Qt::AlignCenter, title);
    painter->restore();
    return frame;
}
