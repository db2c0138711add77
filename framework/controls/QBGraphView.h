#pragma once

#include "controls/QBPopover.h"
#include "platform/QBDecimal.h"
#include "window/QBViewController.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBPopover;
class QBViewController;
class QPainter;
class QScrollArea;

// The base of every x/y chart. It holds no data: a subclass sets the real ranges of both
// axes and overrides the drawing hooks; the base lays out the graph area and four legend
// bands inside the content of a QScrollArea (this view is its widget), maps decimal values
// to points, chooses 1/2.5/5 × 10^n steps and draws axes, grid lines and titles on request.
// Rendering goes through cached images of the graph and the legends, drawn at the global
// image scale; the legends stay pinned to the visible edges while the content scrolls.
// Insets are top, left, bottom, right as QMarginsF(left, top, right, bottom).
class QBGraphView : public QWidget {
    Q_OBJECT
public:
    using Decimal = std::optional<QBDecimal>;
    using NextDateBlock = std::function<QDateTime(const QDateTime&)>;
    using DateTitleBlock = std::function<QString(const QDateTime&)>;
    using ValueTitleBlock = std::function<QString(const QBDecimal&)>;

    // Above this many pixels the graph part caches only the visible area and a margin.
    static constexpr qint64 DefaultGraphCachePixelBudget = 32 * 1024 * 1024; // 128 MB
    static constexpr int LiveResizeQuietPeriodMs = 250;

    explicit QBGraphView(QWidget* parent = nullptr);
    ~QBGraphView() override;

    // Ranges. A real setter also sets the drawn bound; nothing is redrawn.
    const Decimal& xRealMin() const { return xRealMin_; }
    const Decimal& xRealMax() const { return xRealMax_; }
    const Decimal& yRealMin() const { return yRealMin_; }
    const Decimal& yRealMax() const { return yRealMax_; }
    void setXRealMin(const Decimal& value);
    void setXRealMax(const Decimal& value);
    void setYRealMin(const Decimal& value);
    void setYRealMax(const Decimal& value);
    const Decimal& xMin() const { return xMin_; }
    const Decimal& xMax() const { return xMax_; }
    const Decimal& yMin() const { return yMin_; }
    const Decimal& yMax() const { return yMax_; }
    void setXMin(const Decimal& value) { xMin_ = value; }
    void setXMax(const Decimal& value) { xMax_ = value; }
    void setYMin(const Decimal& value) { yMin_ = value; }
    void setYMax(const Decimal& value) { yMax_ = value; }

    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }
    void setXScale(double scale); // clamped to 1…4
    void setYScale(double scale);

    QMarginsF borderInsets() const { return borderInsets_; }
    void setBorderInsets(const QMarginsF& insets) { borderInsets_ = insets; }
    QString borderInsetsComponents() const; // "top left bottom right"
    void setBorderInsetsComponents(const QString& text);

    double topLegendHeight() const { return topLegendHeight_; }
    void setTopLegendHeight(double height);
    bool usesCache() const { return usesCache_; }
    void setUsesCache(bool usesCache) { usesCache_ = usesCache; }
    // Through qobject_cast: none once the area is being destroyed.
    QScrollArea* scrollView() const;
    void setScrollView(QScrollArea* scrollView);
    QPointF targetPoint() const { return targetPoint_; }
    void setTargetPoint(const QPointF& point);
    QBPopover* previewPopover() const { return previewPopover_; }
    qint64 graphCachePixelBudget() const { return graphCachePixelBudget_; }
    void setGraphCachePixelBudget(qint64 pixels) { graphCachePixelBudget_ = pixels; }

    // Overridable hooks; the base always calls them virtually.
    virtual void reloadData();
    virtual QMarginsF legendInsets() const;
    virtual QSizeF computeGraphSize() const;
    virtual void drawGraph(QPainter* painter);
    virtual void drawTopLegend(QPainter* painter);
    virtual void drawBottomLegend(QPainter* painter);
    virtual void drawLeftLegend(QPainter* painter); // the y axis line
    virtual void drawRightLegend(QPainter* painter);
    virtual void drawSelection(QPainter* painter);
    virtual void graphDoubleClickedAtPoint(const QPointF& point);
    // The subclass may narrow *sourceRect; none shows no popover.
    virtual std::unique_ptr<QBViewController> previewViewControllerForPoint(const QPointF& point, QRectF* sourceRect);

    void updateFrame();

    // Geometry, in the view's coordinates (y down).
    QRectF visibleBounds() const;
    QRectF graphBounds() const;
    QRectF visibleGraphBounds() const;
    QRectF topLegendBounds() const;
    QRectF bottomLegendBounds() const;
    QRectF bottomLegendFrame() const;
    QRectF leftLegendBounds() const;
    QRectF leftLegendFrame() const;
    QRectF rightLegendBounds() const;
    QRectF rightLegendFrame() const;
    QPointF contentOffset() const;

    // Value transforms: distances from the graph area's left (x) or bottom (y) edge.
    double xToGraph(const QBDecimal& value) const;
    double yToGraph(const QBDecimal& value) const;
    QBDecimal graphToX(double distance) const;
    QBDecimal graphToY(double distance) const;
    static QBDecimal yForXOnLine(const QBDecimal& x, const QBDecimal& x1, const QBDecimal& y1, const QBDecimal& x2,
                                 const QBDecimal& y2);
    static QBDecimal xForYOnLine(const QBDecimal& y, const QBDecimal& x1, const QBDecimal& y1, const QBDecimal& x2,
                                 const QBDecimal& y2);

    // Steps and ranges.
    Decimal computeXStepAdjustingVars(bool adjust);
    Decimal computeYStepAdjustingVars(bool adjust);
    virtual void adjustXVarsForStep(const QBDecimal& step);
    virtual void adjustYVarsForStep(const QBDecimal& step);

    // Drawing operations for the subclasses' hooks.
    void drawXSeparators(QPainter* painter, bool adjust, const Decimal& step, const QColor& color, bool dashed);
    void drawYSeparators(QPainter* painter, bool adjust, const Decimal& step, const QColor& color, bool dashed);
    void drawXTitles(QPainter* painter, bool adjust, const Decimal& step, const QColor& markColor,
                     const ValueTitleBlock& titleBlock, const QFont& titleFont, const QColor& titleColor);
    void drawYTitles(QPainter* painter, bool adjust, const Decimal& step, const QColor& markColor,
                     const ValueTitleBlock& titleBlock, const QFont& titleFont, const QColor& titleColor);
    void drawXDateSeparators(QPainter* painter, const QColor& color, bool dashed, const NextDateBlock& nextDateBlock);
    void drawXDateSeparators(QPainter* painter, const QColor& color, bool dashed);
    void drawXDateTitles(QPainter* painter, const QColor& markColor, const NextDateBlock& nextDateBlock,
                         const DateTitleBlock& titleBlock, const QFont& titleFont, const QColor& titleColor);
    void drawXDateTitles(QPainter* painter, const QColor& markColor, const QString& dateFormat, const QFont& titleFont,
                         const QColor& titleColor);
    void drawAxes(QPainter* painter);
    void drawComment(QPainter* painter, const QString& text, const QFont& font);

    // Day 1, 00:00, of the month after the date's.
    static QDateTime nextMonth(const QDateTime& date);
    // The intervals [d, next] of a date walk from `from` to `to`; stops at a step that does
    // not move forward.
    static QList<std::pair<QDateTime, QDateTime>> dateIntervals(const QDateTime& from, const QDateTime& to,
                                                               const NextDateBlock& nextDateBlock);

    // The rectangle (view coordinates) the graph cache covers; empty without a cache.
    QRectF graphCacheRect() const { return graphCacheRect_; }
    bool hasCache() const { return hasCache_; }
    // Renders one pass into the painter as a paint event would.
    void drawPass(QPainter* painter);
    void togglePreviewPopover();
    bool inLiveResize() const { return liveResizeTimer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Axis { X, Y };
    Decimal& axisMin(Axis axis) { return axis == Axis::X ? xMin_ : yMin_; }
    Decimal& axisMax(Axis axis) { return axis == Axis::X ? xMax_ : yMax_; }
    Decimal computeStep(Axis axis, bool adjust);
    void adjustVarsForStep(Axis axis, const QBDecimal& step);
    bool prepareStep(Axis axis, bool adjust, const Decimal& step, QBDecimal* chosen);
    double stepCount(Axis axis, const QBDecimal& step) const;
    void setRealBound(Decimal& real, Decimal& drawn, const Decimal& value);
    QSizeF frameSizeOfScrollView() const;
    void dropCache();
    enum class CacheState { Reuse, RebuildGraph, RebuildAll };
    CacheState cacheState() const;
    void rebuildCache();
    void rebuildGraphPart();
    QRectF graphCacheRectForVisibleArea() const;
    QImage drawPartImage(const QSizeF& size, const QPointF& translation, void (QBGraphView::*hook)(QPainter*));
    void drawLegendPart(QPainter* painter, const QImage& image, const QRectF& frame) const;
    void handleDoubleClickRelease(const QPointF& point, Qt::KeyboardModifiers modifiers);
    QColor axisColor() const;

    Decimal xRealMin_, xRealMax_, yRealMin_, yRealMax_;
    Decimal xMin_, xMax_, yMin_, yMax_;
    double xScale_ = 1;
    double yScale_ = 1;
    QMarginsF borderInsets_{8, 8, 8, 8};
    double topLegendHeight_ = 0;
    bool usesCache_ = true;
    QPointer<QObject> scrollView_;
    QPointF targetPoint_;
    QPointer<QBPopover> previewPopover_;
    qint64 graphCachePixelBudget_ = DefaultGraphCachePixelBudget;

    bool hasCache_ = false;
    QHash<QString, QImage> cache_;
    QRectF graphCacheRect_;
    QSize cachedBoundsSize_;
    bool graphCacheFailed_ = false;
    bool pendingDoubleClick_ = false;
    bool painting_ = false;
    bool updatingFrame_ = false;
    QTimer liveResizeTimer_;
};
