#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>

// An offscreen image of a size in points, drawn in points with the origin at the top
// left: ceil(w × s) by ceil(h × s) pixels at s pixels per point (0: the current image
// scale), transparent at the start. image() ends the drawing.
class QBImageCanvas {
public:
    explicit QBImageCanvas(const QSizeF& points, double scale = 0);
    QBImageCanvas(const QBImageCanvas&) = delete;
    QBImageCanvas& operator=(const QBImageCanvas&) = delete;

    // Null when the size is empty or too large to allocate.
    QPainter* painter() { return painter_.isActive() ? &painter_ : nullptr; }
    QSizeF size() const { return points_; }
    QImage image();

private:
    QSizeF points_;
    QImage image_;
    QPainter painter_;
};
