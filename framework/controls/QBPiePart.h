#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <limits>

class QPainter;

// One slice of a pie view: its item number, share and angles (radians, y down, growing
// clockwise on screen), and the images it draws from. The slice image covers only the
// slice's own bounding box, so a pie of many thin slices costs what their areas cost.
class QBPiePart {
public:
    static constexpr std::uint64_t NotFound = std::numeric_limits<std::uint64_t>::max();
    static constexpr double SelectedOffset = 20;

    std::uint64_t index() const { return index_; }
    void setIndex(std::uint64_t index) { index_ = index; }
    double percentage() const { return percentage_; }
    void setPercentage(double percentage) { percentage_ = percentage; }
    QColor color() const { return color_.isValid() ? color_ : QColor(Qt::white); }
    void setColor(const QColor& color) { color_ = color; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    double startAngle() const { return startAngle_; }
    void setStartAngle(double angle) { startAngle_ = angle; }
    double endAngle() const { return endAngle_; }
    void setEndAngle(double angle) { endAngle_ = angle; }
    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    QRectF pieBounds() const { return pieBounds_; }
    void setPieBounds(const QRectF& bounds) { pieBounds_ = bounds; }
    QPointF pieCenter() const { return pieCenter_; }
    void setPieCenter(const QPointF& center) { pieCenter_ = center; }
    double pieRadius() const { return pieRadius_; }
    void setPieRadius(double radius) { pieRadius_ = radius; }
    bool usesCache() const { return usesCache_; }
    void setUsesCache(bool usesCache);
    const QImage& cache() const { return cache_; }
    const QImage& percentageCache() const { return percentageCache_; }
    void dropSliceCache() { cache_ = QImage(); }
    // Off when the view's budget of slice-image pixels is spent: the slice draws directly.
    bool cachesSlice() const { return cachesSlice_; }
    void setCachesSlice(bool caches) { cachesSlice_ = caches; }

    // Within 1e-6 of the whole circle: no radial edge, never displaced.
    bool isWhole() const;
    double middleAngle() const { return (startAngle_ + endAngle_) / 2; }
    // Where the pull-out moves the slice, on whole points.
    QPointF displacement() const;
    QPainterPath slicePath() const;
    // The slice's undisplaced bounds on whole points, with room for the stroke.
    QRectF sliceBoundingRect() const;

    // Badges are shown above 1 %; the view moves a badge out along the slice's
    // middle, or hides it, where it would cover a larger slice's badge.
    bool hasPercentageBadge() const;
    double percentageShift() const { return percentageShift_; }
    void setPercentageShift(double shift) { percentageShift_ = shift; }
    bool showsPercentage() const { return showsPercentage_; }
    void setShowsPercentage(bool shows) { showsPercentage_ = shows; }

    void drawWithAlpha(QPainter* painter, double alpha);
    void drawPercentageWithAlpha(QPainter* painter, double alpha);
    QRectF percentageFrame() const;

private:
    QPointF percentageOrigin() const;
    void drawSlicePath(QPainter* painter) const;
    void drawPercentageContent(QPainter* painter) const;

    std::uint64_t index_ = NotFound;
    double percentage_ = 0;
    QColor color_;
    QString title_;
    double startAngle_ = 0;
    double endAngle_ = 0;
    double offset_ = 0;
    QRectF pieBounds_;
    QPointF pieCenter_;
    double pieRadius_ = 0;
    bool usesCache_ = true;
    bool cachesSlice_ = true;
    double percentageShift_ = 0;
    bool showsPercentage_ = true;
    QImage cache_;
    QPointF cacheOrigin_;
    QImage percentageCache_;
};
