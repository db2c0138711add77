#pragma once

#include "controls/QBGradient.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Path helpers in Qt's y-down coordinates. Corner masks: 1 top left (minX, minY),
// 2 top right, 4 bottom left, 8 bottom right. Every fill and stroke saves the painter's
// state first and restores it after, so blend modes, alpha and clips never leak.

enum QBRectCorner : unsigned {
    QBRectCornerTopLeft = 1,
    QBRectCornerTopRight = 2,
    QBRectCornerBottomLeft = 4,
    QBRectCornerBottomRight = 8,
    QBRectCornerAll = 15,
};

// Core Graphics blend-mode numbers the callers pass (0 normal, 8 soft light,
// 18 source in, 20 source atop, ...), as Qt composition modes.
int QBCompositionModeForBlendMode(int blendMode);

namespace QB {
QPainterPath bezierPathWithLineFromPoint(const QPointF& from, const QPointF& to);
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius);
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, unsigned corners, const QSizeF& cornerRadii);

// Appends an arc; angles in radians grow towards +y, so clockwise is clockwise on
// screen. A line joins the current point to the arc's start when the path is not empty.
void addArcWithCenter(QPainterPath& path, const QPointF& center, qreal radius, qreal startAngle, qreal endAngle,
                      bool clockwise);

// Orientation 0 apex up, 1 apex right, 2 apex down, 3 apex left; others add nothing.
QPainterPath bezierPathWithTriangleInRect(const QRectF& rect, int orientation);
void appendBezierPathWithTriangleInRect(QPainterPath& path, const QRectF& rect, int orientation);
void translateXBy(QPainterPath& path, qreal dx, qreal dy);

// Fill with the painter's brush, stroke with its pen, in the blend mode and alpha.
void fillWithBlendMode(const QPainterPath& path, QPainter* painter, int blendMode, qreal alpha);
void strokeWithBlendMode(const QPainterPath& path, QPainter* painter, int blendMode, qreal alpha);

// A shadow along the inside edge of the path.
void fillInnerShadowWithColor(const QPainterPath& path, QPainter* painter, const QColor& color, const QSizeF& offset,
                              qreal blur);

// A linear gradient across the path's bounds, the start colour at the top (vertical)
// or the left; a missing colour counts as transparent.
void fillGradient(const QPainterPath& path, QPainter* painter, const QBGradient& gradient, bool vertically);

// A progress-bar segment: a rounded, shaded bar with rounded ends at least 6 points
// wide (clipped to the rectangle when that is narrower). Answers the outline.
QPainterPath fillProgressGradientInRect(QPainter* painter, const QRectF& rect, unsigned corners, const QColor& color);
} // namespace QB
