#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>

#include "ZVPreviewEntries.h"

// Draws rows, first at the top, on a transparent canvas; all sizes in points.
class ZVPreviewCanvas {
public:
    ZVPreviewCanvas(qreal width, qreal rowHeight, qreal margin);

    QSizeF sizeForRowCount(qsizetype count) const { return QSizeF(width_, rowHeight_ * qreal(count)); }
    // The pixels per point that fit the canvas into a square of that many
    // pixels: at most 4, and never wider or taller than the square.
    static qreal scaleToFit(const QSizeF& canvas, int maximumPixelSize);
    // The rows painted as vectors at that scale; null for no rows.
    QImage draw(const QList<ZVPreviewRow>& rows, qreal scale) const;

    static constexpr qreal IconSide = 24;
    static constexpr int FontPixelSize = 14;
    static constexpr qreal MaximumScale = 4;

private:
    void drawRow(QPainter* painter, const ZVPreviewRow& row, const QRectF& rect) const;

    qreal width_;
    qreal rowHeight_;
    qreal margin_;
};
