#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>

class QPainter;

// The look of the filters bar's pull-downs: while active (an item on) or under
// the mouse a capsule (text colour when active, border colour otherwise) with
// a white chevron; otherwise only the chevron, in the text colour.
class QBFiltersBarPopUpButtonCell {
public:
    static void drawBorderAndBackgroundWithFrame(QPainter* painter, const QRectF& frame, bool active, bool mouseInside);
    // The chevron's three points: with R = right - 8 and M = middle + 1,
    // (R - 6, M - 1.5), (R - 3, M + 1.5), (R, M - 1.5).
    static QPolygonF chevronPoints(const QRectF& frame);
    static void drawChevron(QPainter* painter, const QRectF& frame, const QColor& color);
};
