#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The look of the filters bar's push buttons: a capsule in the bar's text
// colour when on, in its border colour under the mouse, and the title in one
// colour that follows the state and the appearance.
class QBFiltersBarButtonCell {
public:
    static qreal cornerRadius(const QRectF& frame);
    // Fills the capsule; the caller draws it only for an "on" cell or under the mouse.
    static void drawBezelWithFrame(QPainter* painter, const QRectF& frame, bool on);
    static QColor titleColor(bool darkAppearance, bool on, bool mouseInside);
    // Draws the title centred in the frame in that colour; answers the frame.
    static QRectF drawTitle(QPainter* painter, const QString& title, const QRectF& frame, const QColor& color);
    static void fillCapsule(QPainter* painter, const QRectF& frame, const QColor& color);
};
