/*
 * Draws a zoomable graph with legends pinned to the visible edges, and maps decimal values to
 * points and back. updateFrame is the hub: scale, legend height, scroll area and reloadData lead
 * to it, and it sizes the view from the viewport, drops the cached images and asks for a repaint.
 * drawPass then rebuilds the images that cacheState finds stale through the draw hooks, and paints
 * graph, legends and selection in that order. The real bounds are what callers set; the drawn
 * bounds, which the transforms read, may be widened to whole steps while drawing, so the order of
 * drawing calls matters.
 */
#include "controls/QBGraphView.h"

#include "controls/QBColorExtensions.h"
#include "controls/QBPopover.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBImageCanvas.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "window/QBViewController.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

// Differences below this count as no change, for the scales and also for the top legend height, so
// that rounding noise does not set off a rebuild.
constexpr double ScaleTolerance = 1e-6;

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so sizes and distances become whole points.
double roundHalfAway(double value)
{
    return std::round(value);
}

// Half-open like the platform's point-in-rectangle test.
bool pointInRect(const QPointF& p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

void strokeLine(QPainter* painter, const QPointF& from, const QPointF& to, const QColor& color, bool dashed)
{
    // The dash pattern is measured in pen widths, here one point on and one off. Saving and
    // restoring the painter keeps this pen out of the caller's later drawing.
    QPen pen(color, 1);
    if (dashed)
        pen.setDashPattern({1, 1});
    painter->save();
    painter->setPen(pen);
    painter->drawLine(from, to);
    painter->restore();
}

QString localizedDescription(const QBDecimal& value)
{
    // The decimal's text has a point and a leading minus sign; both are exchanged for the locale's
    // own, so with a decimal comma 2.5 reads "2,5".
    QString text = value.toString();
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    if (value.isNegative())
        text.replace(0, 1, QLocale().negativeSign());
    return text;
}

// 10^m, 2.5 × 10^m or 5 × 10^m for k = 3m + j.
QBDecimal stepCandidate(int k)
{
    // floor, unlike integer division, keeps j within 0 to 2 for a negative k: k = -1 gives m = -1
    // and j = 2, so the step is 1 / 2 = 0.5. Likewise k = 4 gives m = 1 and j = 1, so 100 / 4 =
    // 25.
    const int m = static_cast<int>(std::floor(k / 3.0));
    const int j = k - 3 * m;
    if (j == 0)
        return QBDecimal::one().decimalNumberByMultiplyingByPowerOf10(m);
    const QBDecimal shifted = QBDecimal::one().decimalNumberByMultiplyingByPowerOf10(m + 1);
    return shifted / QBDecimal(j == 1 ? 4 : 2);
}

} // namespace

QBGraphView::QBGraphView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so drawPass has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // eventFilter restarts this timer on viewport resizes. Being single-shot, it fires once, when
    // the resizes have paused for the whole interval.
    liveResizeTimer_.setSingleShot(true);
    liveResizeTimer_.setInterval(LiveResizeQuietPeriodMs);
    connect(&liveResizeTimer_, &QTimer::timeout, this, [this] {
        // The end of a live resize: the next pass rebuilds at the final size.
        updateFrame();
    });
    updateFrame();
}

QBGraphView::~QBGraphView()
{
    // The popover can outlive the view. Its close block writes previewPopover_, which must not
    // happen once the members of this class are gone, so the block is removed first.
    if (previewPopover_)
        previewPopover_->setBlock(nullptr);
}

// MARK: - Ranges and frame

void QBGraphView::setRealBound(Decimal& real, Decimal& drawn, const Decimal& value)
{
    // An equal value returns early and keeps the drawn bound, which a step adjustment may have
    // widened; a new value resets it. Nothing is redrawn here: after setting bounds, call
    // reloadData to size the view and drop the images made for the old range.
    if (real == value && real.has_value() == value.has_value())
        return;
    real = value;
    drawn = value;
}

void QBGraphView::setXRealMin(const Decimal& value) { setRealBound(xRealMin_, xMin_, value); }
void QBGraphView::setXRealMax(const Decimal& value) { setRealBound(xRealMax_, xMax_, value); }
void QBGraphView::setYRealMin(const Decimal& value) { setRealBound(yRealMin_, yMin_, value); }
void QBGraphView::setYRealMax(const Decimal& value) { setRealBound(yRealMax_, yMax_, value); }

void QBGraphView::setXScale(double scale)
{
    // The finite check comes first because std::clamp lets a NaN through. NaN and infinities
    // become 1, and 7 becomes 4.
    scale = std::isfinite(scale) ? std::clamp(scale, 1.0, 4.0) : 1.0;
    if (std::abs(scale - xScale_) < ScaleTolerance)
        return;
    xScale_ = scale;
    updateFrame();
}

void QBGraphView::setYScale(double scale)
{
    scale = std::isfinite(scale) ? std::clamp(scale, 1.0, 4.0) : 1.0;
    if (std::abs(scale - yScale_) < ScaleTolerance)
        return;
    yScale_ = scale;
    updateFrame();
}

QString QBGraphView::borderInsetsComponents() const
{
    return QString::asprintf("%f %f %f %f", borderInsets_.top(), borderInsets_.left(), borderInsets_.bottom(),
                             borderInsets_.right());
}

void QBGraphView::setBorderInsetsComponents(const QString& text)
{
    // The order is top, left, bottom, right, while QMarginsF takes left, top, right, bottom: "1 2
    // 3 4" gives top 1, left 2, bottom 3, right 4. Text without exactly four parts changes
    // nothing, and a part that is not a number reads as 0. The frame is not updated here.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 4)
        return;
    borderInsets_ = QMarginsF(parts[1].toDouble(), parts[0].toDouble(), parts[3].toDouble(), parts[2].toDouble());
}

void QBGraphView::setTopLegendHeight(double height)
{
    // drawTopLegend may call this once it knows how much room it needs. legendInsets sees the new
    // height at once, and rebuildCache compares the heights to draw that legend again, while the
    // resize waits for the event loop.
    if (!std::isfinite(height) || std::abs(height - topLegendHeight_) < ScaleTolerance)
        return;
    topLegendHeight_ = height;
    if (painting_) {
        // Resizing inside a paint pass is not allowed: the frame follows right after it.
        QMetaObject::invokeMethod(this, [this] { updateFrame(); }, Qt::QueuedConnection);
        return;
    }
    updateFrame();
}

QScrollArea* QBGraphView::scrollView() const
{
    return qobject_cast<QScrollArea*>(scrollView_.data());
}

void QBGraphView::setScrollView(QScrollArea* scrollView)
{
    if (this->scrollView() == scrollView)
        return;
    // The old area is let go before the new one is connected; otherwise its scrolling and resizing
    // would go on driving this view. Passing null only detaches.
    if (QScrollArea* old = this->scrollView()) {
        old->viewport()->removeEventFilter(this);
        disconnect(old->horizontalScrollBar(), nullptr, this, nullptr);
        disconnect(old->verticalScrollBar(), nullptr, this, nullptr);
    }
    scrollView_ = scrollView;
    if (scrollView) {
        scrollView->viewport()->installEventFilter(this);
        // Legends are pinned to the visible edges: every scroll repaints the visible area.
        const auto repaint = [this] { update(); };
        connect(scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
        connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    }
    updateFrame();
}

void QBGraphView::setTargetPoint(const QPointF& point)
{
    // The target point is no part of the cached images, so dragging repaints from the cache and
    // draws only the selection anew.
    if (point == targetPoint_)
        return;
    targetPoint_ = point;
    update();
}

void QBGraphView::reloadData()
{
    updateFrame();
}

QMarginsF QBGraphView::legendInsets() const
{
    // The values are left, top, right and bottom. drawPass paints a legend band only where its
    // inset exceeds 4, so with these values the right band is left out, and so is the top one
    // while the top legend height is 0.
    return QMarginsF(88, topLegendHeight_ + 4, 4, 28);
}

QSizeF QBGraphView::computeGraphSize() const
{
    const QRectF v = visibleBounds();
    const QMarginsF b = borderInsets_;
    const QMarginsF l = legendInsets();
    // The scale stretches the plot alone, not borders or legends. With no borders, an 800 wide
    // viewport and a scale of 2, the plot is (800 - 88 - 4) * 2 = 1416 wide, and updateFrame adds
    // the 92 back for a view of 1508.
    const double width = (v.width() - b.left() - l.left() - l.right() - b.right()) * xScale_;
    const double height = (v.height() - b.top() - l.top() - l.bottom() - b.bottom()) * yScale_;
    return QSizeF(roundHalfAway(width), roundHalfAway(height));
}

void QBGraphView::drawGraph(QPainter*) {}
void QBGraphView::drawTopLegend(QPainter*) {}
void QBGraphView::drawBottomLegend(QPainter*) {}
void QBGraphView::drawRightLegend(QPainter*) {}
void QBGraphView::drawSelection(QPainter*) {}
void QBGraphView::graphDoubleClickedAtPoint(const QPointF&) {}

void QBGraphView::drawLeftLegend(QPainter* painter)
{
    const QRectF g = graphBounds();
    // The line stands at the plot's left edge, but as part of the left legend it stays visible
    // when the graph scrolls sideways. The half point centres the one-point pen on a pixel column
    // instead of across two.
    strokeLine(painter, QPointF(g.x() - 0.5, g.bottom() + 4), QPointF(g.x() - 0.5, g.top() - 4), axisColor(), false);
}

std::unique_ptr<QBViewController> QBGraphView::previewViewControllerForPoint(const QPointF&, QRectF*)
{
    // Without a controller togglePreviewPopover opens nothing, so a preview exists only where a
    // subclass supplies one.
    return nullptr;
}

void QBGraphView::updateFrame()
{
    QSize size(0, 0);
    // Until all four real bounds are set the size stays 0 by 0, and drawPass returns before it
    // calls a hook.
    if (xRealMin_ && xRealMax_ && yRealMin_ && yRealMax_) {
        const QSizeF graph = computeGraphSize();
        const QMarginsF b = borderInsets_;
        const QMarginsF l = legendInsets();
        const double width = graph.width() + b.left() + l.left() + l.right() + b.right();
        const double height = graph.height() + b.top() + l.top() + l.bottom() + b.bottom();
        size = QSize(std::max(0, static_cast<int>(std::lround(width))), std::max(0, static_cast<int>(std::lround(height))));
    }
    if (size != this->size()) {
        // The flag tells resizeEvent that this resize is the view's own; without it the event
        // would call updateFrame again from inside itself.
        updatingFrame_ = true;
        resize(size);
        updatingFrame_ = false;
    }
    // During a live resize the old images are stretched; the quiet period's end rebuilds.
    if (!inLiveResize())
        dropCache();
    update();
}

// MARK: - Geometry

QSizeF QBGraphView::frameSizeOfScrollView() const
{
    // Without a scroll area the view's own size stands in, so the whole view counts as visible.
    if (QScrollArea* area = scrollView())
        return QSizeF(area->viewport()->size());
    return QSizeF(size());
}

QRectF QBGraphView::visibleBounds() const
{
    return QRectF(QPointF(0, 0), frameSizeOfScrollView());
}

QPointF QBGraphView::contentOffset() const
{
    QScrollArea* area = scrollView();
    if (!area)
        return QPointF(0, 0);
    const QSizeF v = frameSizeOfScrollView();
    // The scroll bar's value can lie outside the range that fits the current size. For a view 1508
    // wide in a viewport of 800 the limit is 708, so 900 reads as 708. A view smaller than the
    // viewport has a negative limit and gets 0.
    const auto clamp = [](double value, double limit) {
        if (value < 0)
            return 0.0;
        return value > limit ? std::max(0.0, limit) : value;
    };
    return QPointF(clamp(area->horizontalScrollBar()->value(), width() - v.width()),
                   clamp(area->verticalScrollBar()->value(), height() - v.height()));
}

QRectF QBGraphView::graphBounds() const
{
    // The whole plot in view coordinates, scrolled-out parts included. It takes off the same
    // margins that updateFrame added, and its width and height are the lengths used by the
    // transforms.
    const QMarginsF b = borderInsets_;
    const QMarginsF l = legendInsets();
    return QRectF(b.left() + l.left(), b.top() + l.top(), width() - b.left() - b.right() - l.left() - l.right(),
                  height() - b.top() - b.bottom() - l.top() - l.bottom());
}

QRectF QBGraphView::visibleGraphBounds() const
{
    // The part of the viewport between the pinned legends, moved by the scroll offset. It decides
    // whether the selection is drawn and whether a double click belongs to the graph.
    const QMarginsF b = borderInsets_;
    const QMarginsF l = legendInsets();
    const QRectF v = visibleBounds();
    const QPointF o = contentOffset();
    return QRectF(o.x() + b.left() + l.left(), o.y() + b.top() + l.top(),
                  v.width() - b.left() - b.right() - l.left() - l.right(),
                  v.height() - b.top() - b.bottom() - l.top() - l.bottom());
}

QRectF QBGraphView::topLegendBounds() const
{
    // Moves with the scroll offset in both directions, so the top legend stays in place on screen
    // however the graph is scrolled.
    const QPointF o = contentOffset();
    return QRectF(o.x(), o.y(), visibleBounds().width(), borderInsets_.top() + legendInsets().top());
}

QRectF QBGraphView::bottomLegendBounds() const
{
    const QPointF o = contentOffset();
    const QRectF v = visibleBounds();
    const double band = borderInsets_.bottom() + legendInsets().bottom();
    return QRectF(o.x(), o.y() + v.height() - band, v.width(), band);
}

QRectF QBGraphView::bottomLegendFrame() const
{
    // Covers the full width of the view but sticks to the bottom of the viewport. The legend image
    // thus scrolls sideways with the graph and not up and down; bottomLegendBounds is the piece of
    // it that can be seen.
    const QPointF o = contentOffset();
    const double band = borderInsets_.bottom() + legendInsets().bottom();
    return QRectF(0, o.y() + visibleBounds().height() - band, width(), band);
}

QRectF QBGraphView::leftLegendBounds() const
{
    const QPointF o = contentOffset();
    return QRectF(o.x(), o.y(), borderInsets_.left() + legendInsets().left(), visibleBounds().height());
}

QRectF QBGraphView::leftLegendFrame() const
{
    // The counterpart for the vertical axis: full height, with x following the scroll offset, so
    // the titles scroll up and down with the graph and stay at the left edge.
    return QRectF(contentOffset().x(), 0, borderInsets_.left() + legendInsets().left(), height());
}

QRectF QBGraphView::rightLegendBounds() const
{
    const QPointF o = contentOffset();
    const double band = borderInsets_.right() + legendInsets().right();
    return QRectF(o.x() + visibleBounds().width() - band, o.y(), band, visibleBounds().height());
}

QRectF QBGraphView::rightLegendFrame() const
{
    const double band = borderInsets_.right() + legendInsets().right();
    return QRectF(contentOffset().x() + visibleBounds().width() - band, 0, band, height());
}

// MARK: - Transforms

namespace {
double distanceFor(const QBDecimal& value, const std::optional<QBDecimal>& min, const std::optional<QBDecimal>& max,
                   double length)
{
    // Equal bounds would divide by zero, so they give 0, as do missing ones. Values outside the
    // range are not clamped and land before 0 or beyond the length.
    if (!min || !max || *min == *max)
        return 0;
    // The share of the range is taken in decimals and only then becomes a double. For 50 in a
    // range of 0 to 200 on 708 points it is 0.25, which gives 177.
    const double q = ((value - *min) / (*max - *min)).toDouble();
    const double distance = roundHalfAway(q * length);
    return std::isfinite(distance) ? distance : 0;
}

QBDecimal valueFor(double distance, const std::optional<QBDecimal>& min, const std::optional<QBDecimal>& max,
                   double length)
{
    // The inverse of distanceFor, but it signals a missing bound with not-a-number, since 0 would
    // be a valid value here. On 708 points, 177 in a range of 0 to 200 gives 50 again.
    if (!min || !max)
        return QBDecimal::notANumber();
    const QBDecimal d = QBDecimal::decimalNumberWithDouble(distance / length, 9);
    return *min + d * (*max - *min);
}
} // namespace

double QBGraphView::xToGraph(const QBDecimal& value) const
{
    return distanceFor(value, xMin_, xMax_, graphBounds().width());
}

double QBGraphView::yToGraph(const QBDecimal& value) const
{
    // The distance runs upwards from the lower bound while widget coordinates run downwards, so
    // callers subtract it from the plot's bottom.
    return distanceFor(value, yMin_, yMax_, graphBounds().height());
}

QBDecimal QBGraphView::graphToX(double distance) const
{
    return valueFor(distance, xMin_, xMax_, graphBounds().width());
}

QBDecimal QBGraphView::graphToY(double distance) const
{
    return valueFor(distance, yMin_, yMax_, graphBounds().height());
}

QBDecimal QBGraphView::yForXOnLine(const QBDecimal& x, const QBDecimal& x1, const QBDecimal& y1, const QBDecimal& x2,
                                   const QBDecimal& y2)
{
    // x1 and x2 must differ, as their difference is the divisor. Through (0, 10) and (4, 30), x =
    // 1 gives 10 + 20 / 4 * 1 = 15; an x outside the two points extends the line.
    return y1 + (y2 - y1) / (x2 - x1) * (x - x1);
}

QBDecimal QBGraphView::xForYOnLine(const QBDecimal& y, const QBDecimal& x1, const QBDecimal& y1, const QBDecimal& x2,
                                   const QBDecimal& y2)
{
    // The same line solved for x, so here y1 and y2 must differ: through (0, 10) and (4, 30), y =
    // 15 gives x = 1.
    return x1 + (x2 - x1) / (y2 - y1) * (y - y1);
}

// MARK: - Steps

QBGraphView::Decimal QBGraphView::computeXStepAdjustingVars(bool adjust)
{
    return computeStep(Axis::X, adjust);
}

QBGraphView::Decimal QBGraphView::computeYStepAdjustingVars(bool adjust)
{
    return computeStep(Axis::Y, adjust);
}

QBGraphView::Decimal QBGraphView::computeStep(Axis axis, bool adjust)
{
    const Decimal& realMin = axis == Axis::X ? xRealMin_ : yRealMin_;
    const Decimal& realMax = axis == Axis::X ? xRealMax_ : yRealMax_;
    // A step needs two real bounds with the minimum below the maximum; an empty, reversed or
    // not-a-number range has none. The exponent test below also turns away ranges smaller than
    // 0.1, the finest step tried.
    if (!realMin || !realMax || realMin->isNaN() || realMax->isNaN() || !(*realMin < *realMax))
        return std::nullopt;
    const double range = (*realMax - *realMin).toDouble();
    const double exponent = std::floor(std::log10(range));
    if (!std::isfinite(exponent) || exponent < -1)
        return std::nullopt;
    const double length = axis == Axis::X ? graphBounds().width() : graphBounds().height();
    // Distances between two steps in points: under dense they are too close, and under sparse they
    // are near enough to stop looking for a finer step. The x axis asks for twice as much as the y
    // axis.
    const double dense = axis == Axis::X ? 40 : 20;
    const double sparse = axis == Axis::X ? 80 : 40;
    const auto adjustFor = [&](const QBDecimal& step) {
        if (!adjust)
            return;
        if (axis == Axis::X)
            adjustXVarsForStep(step);
        else
            adjustYVarsForStep(step);
    };

    Decimal previous;
    Decimal candidate;
    // Tries steps from coarse to fine, starting at the power of ten not above the range. For 0 to
    // 200 on 708 points along x, 100, 50 and 25 are 354, 177 and 88.5 points apart, all still
    // sparse; 10 gives 35.4, which is under 40, so 25 is returned.
    for (int k = 3 * static_cast<int>(exponent); k >= -3; --k) {
        const QBDecimal step = stepCandidate(k);
        if (step.isNaN() || step.isZero())
            continue; // beyond what a decimal holds
        candidate = step;
        // The adjustment comes before the count, because widening the drawn range to whole steps
        // changes how many steps fit into it.
        adjustFor(step);
        const Decimal& min = axisMin(axis);
        const Decimal& max = axisMax(axis);
        const double count = min && max ? ((*max - *min) / step).toDouble() : NAN;
        const double spacing = length / count;
        if (spacing < dense) {
            // The drawn range now fits the step that proved too dense, so it has to be adjusted
            // once more for the coarser step returned. When the first candidate is already too
            // dense there is nothing to go back to, and it is used as it is.
            if (previous) {
                adjustFor(*previous);
                return previous;
            }
            return candidate;
        }
        if (spacing < sparse)
            return candidate;
        previous = candidate;
    }
    // Even the last step tried leaves wide gaps, so it is taken.
    return candidate;
}

void QBGraphView::adjustXVarsForStep(const QBDecimal& step)
{
    adjustVarsForStep(Axis::X, step);
}

void QBGraphView::adjustYVarsForStep(const QBDecimal& step)
{
    adjustVarsForStep(Axis::Y, step);
}

void QBGraphView::adjustVarsForStep(Axis axis, const QBDecimal& step)
{
    const Decimal& realMin = axis == Axis::X ? xRealMin_ : yRealMin_;
    const Decimal& realMax = axis == Axis::X ? xRealMax_ : yRealMax_;
    Decimal& min = axisMin(axis);
    Decimal& max = axisMax(axis);
    // Starts again from the real bounds, so that trying several steps in a row does not add up
    // their widening. With a step of 25, a real range of 10 to 190 is drawn as 0 to 200, and a
    // bound that is already a multiple stays.
    min = realMin;
    if (min && !min->reminderOfDivisionBy(step).isZero())
        min = step * min->decimalNumberByDividingBy(step, QBDecimalBehavior::down(0));
    max = realMax;
    if (max && !max->reminderOfDivisionBy(step).isZero())
        max = step * max->decimalNumberByDividingBy(step, {QBDecimalBehavior::Up, 0});
}

bool QBGraphView::prepareStep(Axis axis, bool adjust, const Decimal& step, QBDecimal* chosen)
{
    // Without a given step one is computed. A given step has to be above zero, since it becomes a
    // divisor; false tells the caller to draw nothing. Callers run this before they count steps or
    // convert values, because with adjust it can move the drawn bounds both depend on.
    if (!step) {
        const Decimal computed = computeStep(axis, adjust);
        if (!computed)
            return false;
        *chosen = *computed;
        return true;
    }
    if (step->isNaN() || step->sign() <= 0)
        return false;
    if (adjust) {
        if (axis == Axis::X)
            adjustXVarsForStep(*step);
        else
            adjustYVarsForStep(*step);
    }
    *chosen = *step;
    return true;
}

double QBGraphView::stepCount(Axis axis, const QBDecimal& step) const
{
    const Decimal& min = axis == Axis::X ? xMin_ : yMin_;
    const Decimal& max = axis == Axis::X ? xMax_ : yMax_;
    if (!min || !max)
        return NAN;
    return ((*max - *min) / step).toDouble();
}

namespace {
// floor(count) steps more than 5 points apart, or -1 when none are drawn.
long long drawableSteps(double length, double count, double* spacing)
{
    // A missing bound makes the count NaN and so returns -1, which keeps the callers from reading
    // an empty bound. Equal bounds give a count of 0 and leave the spacing as the caller set it,
    // at 0, so the callers' own test of the spacing is what stops them.
    if (!std::isfinite(count) || count <= 0 || std::floor(count) < 0)
        return count == 0 ? 0 : -1;
    *spacing = std::floor(length / count);
    if (!(*spacing > 5))
        return -1;
    return static_cast<long long>(std::floor(count));
}
} // namespace

void QBGraphView::drawXSeparators(QPainter* painter, bool adjust, const Decimal& step, const QColor& color, bool dashed)
{
    QBDecimal chosen;
    if (!prepareStep(Axis::X, adjust, step, &chosen))
        return;
    const QRectF g = graphBounds();
    double spacing = 0;
    const long long last = drawableSteps(g.width(), stepCount(Axis::X, chosen), &spacing);
    if (last < 0 || spacing <= 5)
        return;
    // Both ends count, so 8 steps give 9 lines. Each value is computed from the minimum instead of
    // adding up, which keeps decimal rounding from piling up along the axis.
    for (long long i = 0; i <= last; ++i) {
        const double x = g.x() + xToGraph(*xMin_ + chosen * QBDecimal(i)) - 0.5;
        strokeLine(painter, QPointF(x, g.bottom() + 4), QPointF(x, g.top() - 4), color, dashed);
    }
}

void QBGraphView::drawYSeparators(QPainter* painter, bool adjust, const Decimal& step, const QColor& color, bool dashed)
{
    QBDecimal chosen;
    if (!prepareStep(Axis::Y, adjust, step, &chosen))
        return;
    const QRectF g = graphBounds();
    double spacing = 0;
    const long long last = drawableSteps(g.height(), stepCount(Axis::Y, chosen), &spacing);
    if (last < 0 || spacing <= 5)
        return;
    for (long long i = 0; i <= last; ++i) {
        // The half point goes down here, where the x axis takes it to the left, to centre the pen
        // on a pixel row.
        const double y = g.bottom() - yToGraph(*yMin_ + chosen * QBDecimal(i)) + 0.5;
        strokeLine(painter, QPointF(g.x() - 4, y), QPointF(g.right() + 4, y), color, dashed);
    }
}

void QBGraphView::drawXTitles(QPainter* painter, bool adjust, const Decimal& step, const QColor& markColor,
                              const ValueTitleBlock& titleBlock, const QFont& titleFont, const QColor& titleColor)
{
    QBDecimal chosen;
    if (!prepareStep(Axis::X, adjust, step, &chosen))
        return;
    const QRectF g = graphBounds();
    double spacing = 0;
    const long long last = drawableSteps(g.width(), stepCount(Axis::X, chosen), &spacing);
    if (last < 0 || spacing <= 5)
        return;
    for (long long i = 0; i <= last; ++i) {
        const QBDecimal value = *xMin_ + chosen * QBDecimal(i);
        const double distance = xToGraph(value);
        const double x = g.x() + distance - 0.5;
        strokeLine(painter, QPointF(x, g.top()), QPointF(x, g.top() - 4), markColor, false);
        const QString title = titleBlock ? titleBlock(value) : localizedDescription(value);
        const QSizeF size = QB::singleLineSizeWithFont(title, titleFont);
        // The mark is drawn in either case, the title only if it is narrower than the distance
        // between steps, so neighbouring titles do not run into each other. The test is made per
        // title, so a long one can be missing between shorter ones.
        if (spacing > size.width()) {
            const QRectF rect(g.x() + distance - roundHalfAway(size.width() / 2), g.bottom() + 8, size.width(),
                              size.height());
            QB::drawInRect(title, painter, rect, titleFont, titleColor, QBLineBreakMode::TruncatingTail,
                           QBTextAlignment::Center);
        }
    }
}

void QBGraphView::drawYTitles(QPainter* painter, bool adjust, const Decimal& step, const QColor& markColor,
                              const ValueTitleBlock& titleBlock, const QFont& titleFont, const QColor& titleColor)
{
    QBDecimal chosen;
    if (!prepareStep(Axis::Y, adjust, step, &chosen))
        return;
    const QRectF g = graphBounds();
    const QMarginsF l = legendInsets();
    double spacing = 0;
    const long long last = drawableSteps(g.height(), stepCount(Axis::Y, chosen), &spacing);
    if (last < 0 || spacing <= 5)
        return;
    for (long long i = 0; i <= last; ++i) {
        const QBDecimal value = *yMin_ + chosen * QBDecimal(i);
        const double yv = g.bottom() - yToGraph(value);
        strokeLine(painter, QPointF(g.x() - 4, yv + 0.5), QPointF(g.x(), yv + 0.5), markColor, false);
        const QString title = titleBlock ? titleBlock(value) : localizedDescription(value);
        const QSizeF size = QB::singleLineSizeWithFont(title, titleFont);
        // Titles are stacked here, so height decides instead of width. The rectangle ends 8 points
        // left of the plot, and with right alignment the numbers line up there; one that is too
        // wide loses its tail.
        if (spacing > size.height()) {
            const QRectF rect(g.x() - l.left(), yv - roundHalfAway(size.height() / 2), l.left() - 8, size.height());
            QB::drawInRect(title, painter, rect, titleFont, titleColor, QBLineBreakMode::TruncatingTail,
                           QBTextAlignment::Right);
        }
    }
}

// MARK: - Dates

QDateTime QBGraphView::nextMonth(const QDateTime& date)
{
    // Goes to the first day of the following month whatever the day, so a range that starts on 15
    // March has its first boundary on 1 April and whole months after that.
    return QB::startOfMonth(QB::dateByAddingYears(date, 0, 1, 0));
}

QList<std::pair<QDateTime, QDateTime>> QBGraphView::dateIntervals(const QDateTime& from, const QDateTime& to,
                                                                 const NextDateBlock& nextDateBlock)
{
    QList<std::pair<QDateTime, QDateTime>> intervals;
    if (!nextDateBlock || !from.isValid() || !to.isValid())
        return intervals;
    QDateTime d = from;
    while (d < to) {
        QDateTime next = nextDateBlock(d);
        // A block that does not move forward (a period of 0 units) would walk forever.
        if (!next.isValid() || next <= d)
            break;
        // The last interval is cut at the end of the range. Monthly steps from 15 March to 10 May
        // give 15 March to 1 April, 1 April to 1 May and 1 May to 10 May. A range that ends at or
        // before its start gives none.
        if (next > to)
            next = to;
        intervals.append({d, next});
        d = next;
    }
    return intervals;
}

void QBGraphView::drawXDateSeparators(QPainter* painter, const QColor& color, bool dashed,
                                      const NextDateBlock& nextDateBlock)
{
    if (!xMin_ || !xMax_)
        return;
    const QRectF g = graphBounds();
    const auto intervals = dateIntervals(QB::dateWithTimeIntervalForGraph(*xMin_),
                                         QB::dateWithTimeIntervalForGraph(*xMax_), nextDateBlock);
    for (const auto& [d, next] : intervals) {
        const double from = xToGraph(QB::timeIntervalForGraph(d));
        // Lines stand at the start of an interval, so the end of the range gets none. An interval
        // of 5 points or less loses its line without affecting the others, unlike even steps,
        // which are drawn all or not at all.
        if (xToGraph(QB::timeIntervalForGraph(next)) - from > 5) {
            const double x = g.x() + from - 0.5;
            strokeLine(painter, QPointF(x, g.bottom() + 4), QPointF(x, g.top() - 4), color, dashed);
        }
    }
}

void QBGraphView::drawXDateSeparators(QPainter* painter, const QColor& color, bool dashed)
{
    drawXDateSeparators(painter, color, dashed, &QBGraphView::nextMonth);
}

void QBGraphView::drawXDateTitles(QPainter* painter, const QColor& markColor, const NextDateBlock& nextDateBlock,
                                  const DateTitleBlock& titleBlock, const QFont& titleFont, const QColor& titleColor)
{
    if (!xMin_ || !xMax_)
        return;
    const QRectF g = graphBounds();
    const auto intervals = dateIntervals(QB::dateWithTimeIntervalForGraph(*xMin_),
                                         QB::dateWithTimeIntervalForGraph(*xMax_), nextDateBlock);
    for (const auto& [d, next] : intervals) {
        const double from = xToGraph(QB::timeIntervalForGraph(d));
        const double interval = xToGraph(QB::timeIntervalForGraph(next)) - from;
        if (!(interval > 5))
            continue;
        const double x = g.x() + from - 0.5;
        strokeLine(painter, QPointF(x, g.top()), QPointF(x, g.top() - 4), markColor, false);
        const QString title = titleBlock ? titleBlock(d) : QString();
        const QSizeF size = QB::singleLineSizeWithFont(title, titleFont);
        // A date title names the whole period, so it is centred between the two boundaries and not
        // on the mark as a value title is, and it needs the full width of its own interval.
        if (interval > size.width())
            QB::drawInRect(title, painter, QRectF(g.x() + from, g.bottom() + 8, interval, size.height()), titleFont,
                           titleColor, QBLineBreakMode::TruncatingTail, QBTextAlignment::Center);
    }
}

void QBGraphView::drawXDateTitles(QPainter* painter, const QColor& markColor, const QString& dateFormat,
                                  const QFont& titleFont, const QColor& titleColor)
{
    drawXDateTitles(painter, markColor, &QBGraphView::nextMonth,
                    [dateFormat](const QDateTime& date) { return QBDateFormatter::formatDate(date, dateFormat); },
                    titleFont, titleColor);
}

// MARK: - Axes and comment

QColor QBGraphView::axisColor() const
{
    return QB::hasDarkAppearance(this) ? QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1) : QColor::fromRgbF(1 / 3.f, 1 / 3.f, 1 / 3.f, 1);
}

void QBGraphView::drawAxes(QPainter* painter)
{
    const QRectF g = graphBounds();
    const QColor color = axisColor();
    strokeLine(painter, QPointF(g.x() - 0.5, g.bottom() + 4), QPointF(g.x() - 0.5, g.top() - 4), color, false);
    // The horizontal axis is the line of value 0, so it is drawn only if the drawn range reaches
    // 0: in -50 to 150 it crosses the plot, in 20 to 80 there is none.
    if (yMin_ && yMax_ && yMin_->sign() <= 0 && yMax_->sign() >= 0 && !yMin_->isNaN() && !yMax_->isNaN()) {
        const double y0 = g.bottom() - yToGraph(QBDecimal::zero()) + 0.5;
        strokeLine(painter, QPointF(g.x() - 4, y0), QPointF(g.right() + 4, y0), color, false);
    }
}

void QBGraphView::drawComment(QPainter* painter, const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return;
    const QMarginsF b = borderInsets_;
    const QPointF o = contentOffset();
    const double available = visibleBounds().width() - b.left() - b.right();
    const QSizeF size = QB::multiLinesSizeWithFont(text, font, QSizeF(available, 0));
    // The offset of the scroll area places the box in the visible part at the top, centred between
    // the borders. It is 4 points wider on each side and 2 higher above and below than the text,
    // which is drawn inside the same padding again.
    const QRectF box(roundHalfAway(available / 2 - size.width() / 2) + o.x() + b.left() - 4, o.y() + b.top(),
                     size.width() + 8, size.height() + 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QB::hasDarkAppearance(this) ? QColor(Qt::black) : QColor::fromRgbF(0, 0, 0, 0.8f));
    painter->drawRoundedRect(box, 8, 8);
    painter->restore();
    QB::drawMultilinesInRect(text, painter, box.adjusted(4, 2, -4, -2), font, Qt::white, QBTextAlignment::Left);
}

// MARK: - Rendering

void QBGraphView::dropCache()
{
    // Only marks the images as stale: cacheState then asks for a full rebuild in the next paint
    // pass, so callers also have to call update().
    hasCache_ = false;
    cache_.clear();
    graphCacheRect_ = QRectF();
}

QRectF QBGraphView::graphCacheRectForVisibleArea() const
{
    // Pixels are counted at the image scale, so a scale of 2 needs four times the memory for the
    // same size.
    const QRectF bounds = rect();
    const double scale = QBGraphicsEffectiveImageScale();
    const double pixels = bounds.width() * bounds.height() * scale * scale;
    if (pixels <= static_cast<double>(graphCachePixelBudget_))
        return bounds;
    // Too large to keep whole: the visible area and the widest margin the budget allows.
    const QRectF visible(contentOffset(), visibleBounds().size());
    const double visiblePixels = visible.width() * visible.height() * scale * scale;
    // The margin is a share of the visible size added on every side: 0.5 makes the image 4 times
    // the visible area and 0.25 makes it 2.25 times. The last try, without a margin, is taken even
    // above the budget. A wider margin allows more scrolling before the graph has to be drawn
    // again.
    for (double margin : {0.5, 0.25, 0.0}) {
        const double factor = (1 + 2 * margin) * (1 + 2 * margin);
        if (visiblePixels * factor <= static_cast<double>(graphCachePixelBudget_) || margin == 0.0) {
            const double dx = std::round(visible.width() * margin);
            const double dy = std::round(visible.height() * margin);
            return visible.adjusted(-dx, -dy, dx, dy).intersected(bounds);
        }
    }
    return visible;
}

QBGraphView::CacheState QBGraphView::cacheState() const
{
    if (!hasCache_)
        return CacheState::RebuildAll;
    if (cachedBoundsSize_ != size()) {
        // During a live resize the old images stretch while within 30 % of their size.
        const bool close = cachedBoundsSize_.width() > 0 && cachedBoundsSize_.height() > 0 &&
                           std::abs(double(width()) / cachedBoundsSize_.width() - 1) <= 0.3 &&
                           std::abs(double(height()) / cachedBoundsSize_.height() - 1) <= 0.3;
        return inLiveResize() && close ? CacheState::Reuse : CacheState::RebuildAll;
    }
    // With no graph image drawPass draws the graph directly, so a scroll does not try the
    // allocation again; a changed size or a dropped cache does.
    if (graphCacheFailed_)
        return CacheState::Reuse;
    // A windowed graph part holds while the visible area stays inside it.
    const QRectF visible = QRectF(contentOffset(), visibleBounds().size()).intersected(rect());
    return graphCacheRect_.contains(visible) ? CacheState::Reuse : CacheState::RebuildGraph;
}

QImage QBGraphView::drawPartImage(const QSizeF& size, const QPointF& translation, void (QBGraphView::*hook)(QPainter*))
{
    if (size.isEmpty())
        return {};
    QBImageCanvas canvas(size);
    QPainter* painter = canvas.painter();
    if (!painter)
        return {}; // not allocatable: the caller draws straight into the view
    painter->save();
    // Hooks draw in the view's coordinates; the translation moves the wanted strip to the image's
    // origin. The save and restore undo it together with whatever else the hook changed on the
    // painter.
    painter->translate(translation);
    (this->*hook)(painter);
    painter->restore();
    return canvas.image();
}

void QBGraphView::rebuildGraphPart()
{
    graphCacheRect_ = graphCacheRectForVisibleArea();
    const QImage image = drawPartImage(graphCacheRect_.size(), -graphCacheRect_.topLeft(), &QBGraphView::drawGraph);
    // A null image for an empty rectangle is normal. For a rectangle with an area it means that no
    // canvas could be had, and drawPass then takes the direct route.
    graphCacheFailed_ = image.isNull() && !graphCacheRect_.isEmpty();
    cache_.insert(QStringLiteral("graph"), image);
}

void QBGraphView::rebuildCache()
{
    cache_.clear();
    const QMarginsF b = borderInsets_;
    const QMarginsF l = legendInsets();
    const double w = width();
    const double h = height();
    // The graph comes first: if drawGraph adjusts the range to a step, the legends drawn after it
    // use the same drawn bounds and their titles match the separators.
    rebuildGraphPart();

    const double heightBefore = topLegendHeight_;
    QImage top = drawPartImage(topLegendBounds().size(), QPointF(), &QBGraphView::drawTopLegend);
    // drawTopLegend changed its own height, so the image just made has the wrong size. The second
    // run uses the new height; there is no third, which keeps a hook that changes it each time
    // from looping.
    if (std::abs(topLegendHeight_ - heightBefore) >= ScaleTolerance)
        top = drawPartImage(topLegendBounds().size(), QPointF(), &QBGraphView::drawTopLegend);
    cache_.insert(QStringLiteral("topLegend"), top);

    const double bottomBand = b.bottom() + l.bottom();
    // The strip is as wide as the view. At a height of 600 with a band of 28 the shift is -572,
    // which brings y 572 to 600 to the top of the image. The right legend does the same sideways.
    cache_.insert(QStringLiteral("bottomLegend"),
                  drawPartImage(QSizeF(w, bottomLegendBounds().height()), QPointF(0, bottomBand - h),
                                &QBGraphView::drawBottomLegend));
    cache_.insert(QStringLiteral("leftLegend"),
                  drawPartImage(QSizeF(leftLegendBounds().width(), h), QPointF(), &QBGraphView::drawLeftLegend));
    const double rightBand = b.right() + l.right();
    cache_.insert(QStringLiteral("rightLegend"), drawPartImage(QSizeF(rightLegendBounds().width(), h),
                                                               QPointF(rightBand - w, 0), &QBGraphView::drawRightLegend));
    // The size the images were made for: cacheState compares the view with it, and drawPass
    // divides by it to stretch them.
    cachedBoundsSize_ = size();
    hasCache_ = true;
}

void QBGraphView::drawLegendPart(QPainter* painter, const QImage& image, const QRectF& frame) const
{
    // An empty frame is how drawPass leaves a legend out. A missing image, in contrast, still gets
    // its background, so the graph does not run through the band at full strength.
    if (frame.isEmpty())
        return;
    QColor background = QB::libraryColorNamed(QStringLiteral("Background"), this);
    if (!background.isValid())
        background = palette().color(QPalette::Window);
    // At 90 percent the graph scrolling beneath a pinned legend shows through faintly while the
    // titles stay readable.
    background.setAlphaF(0.9f);
    painter->fillRect(frame, background);
    if (!image.isNull())
        painter->drawImage(frame, image);
}

void QBGraphView::drawPass(QPainter* painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    // While this is set, setTopLegendHeight puts off its resize and resizeEvent does not update
    // the frame. It is cleared at the end, so a return added in between must clear it too.
    painting_ = true;
    QColor background = QB::libraryColorNamed(QStringLiteral("Background"), this);
    if (!background.isValid())
        background = palette().color(QPalette::Window);
    painter->fillRect(rect(), background);

    if (!usesCache_) {
        // Printing and direct drawing: every part straight into the painter.
        drawGraph(painter);
        drawTopLegend(painter);
        drawBottomLegend(painter);
        drawLeftLegend(painter);
        drawRightLegend(painter);
    } else {
        switch (cacheState()) {
        case CacheState::RebuildAll: rebuildCache(); break;
        case CacheState::RebuildGraph: rebuildGraphPart(); break;
        case CacheState::Reuse: break;
        }
        // Read after the rebuild, since drawTopLegend may just have changed the top inset.
        const QMarginsF l = legendInsets();
        const QImage graph = cache_.value(QStringLiteral("graph"));
        if (graphCacheFailed_ || graph.isNull()) {
            painter->save();
            painter->setClipRect(QRectF(contentOffset(), visibleBounds().size()));
            drawGraph(painter);
            painter->restore();
        } else {
            // Both factors are 1 except during a live resize. With images made for a width of 1000
            // and a view now 1100 wide, a part from 200 to 1000 is drawn from 220 to 1100.
            const double sx = double(width()) / cachedBoundsSize_.width();
            const double sy = double(height()) / cachedBoundsSize_.height();
            const QRectF r = graphCacheRect_;
            painter->drawImage(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy), graph);
        }
        // The legends go over the graph to cover what scrolls beneath them. Where two bands meet
        // in a corner, the later one lies on top.
        drawLegendPart(painter, cache_.value(QStringLiteral("topLegend")), l.top() > 4 ? topLegendBounds() : QRectF());
        drawLegendPart(painter, cache_.value(QStringLiteral("bottomLegend")),
                       l.bottom() > 4 ? bottomLegendFrame() : QRectF());
        drawLegendPart(painter, cache_.value(QStringLiteral("leftLegend")), l.left() > 4 ? leftLegendFrame() : QRectF());
        drawLegendPart(painter, cache_.value(QStringLiteral("rightLegend")),
                       l.right() > 4 ? rightLegendFrame() : QRectF());
    }

    // Releasing the mouse puts the target at (0, 0), which the legend insets keep outside the
    // plot, so the selection disappears. Clipping keeps it within the visible area; being drawn
    // last, it can lie over the legends.
    if (pointInRect(targetPoint_, visibleGraphBounds())) {
        painter->save();
        painter->setClipRect(QRectF(contentOffset(), visibleBounds().size()));
        drawSelection(painter);
        painter->restore();
    }
    painting_ = false;
}

void QBGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawPass(&painter);
}

void QBGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The size is the view's own: only the origin of a requested frame survives.
    if (!painting_ && !updatingFrame_)
        updateFrame();
}

bool QBGraphView::eventFilter(QObject* watched, QEvent* event)
{
    QScrollArea* area = event->type() == QEvent::Resize ? scrollView() : nullptr;
    if (area && watched == area->viewport()) {
        // Resizes of a shown area within the quiet period count as one live resize.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The first layout has no earlier size and does not count as a live resize. The timer has
        // to start before updateFrame, which keeps the old images only if a live resize is already
        // under way.
        if (area->window()->isVisible() && resize->oldSize().isValid() && !resize->oldSize().isEmpty())
            liveResizeTimer_.start();
        updateFrame();
    }
    return QWidget::eventFilter(watched, event);
}

void QBGraphView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Colours such as the axis colour are part of the images, so a repaint alone would show
        // the old ones. The size does not depend on them, and updateFrame is not needed.
        dropCache();
        update();
    }
}

// MARK: - Mouse and keys

void QBGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A new press cancels a double click whose release did not arrive, so its own release does not
    // act as one.
    pendingDoubleClick_ = false;
    setTargetPoint(event->position());
}

void QBGraphView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        setTargetPoint(event->position());
    else
        QWidget::mouseMoveEvent(event);
}

void QBGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this in place of the second press. The action waits for the release, and until then
    // the selection follows the pointer as after a single press.
    pendingDoubleClick_ = true;
    setTargetPoint(event->position());
}

void QBGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    setTargetPoint(QPointF(0, 0));
    // exchange clears the flag before the handler runs, so one double click acts once.
    if (std::exchange(pendingDoubleClick_, false))
        handleDoubleClickRelease(event->position(), event->modifiers());
}

void QBGraphView::handleDoubleClickRelease(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    // Window managers often take Alt with the mouse: Ctrl subtracts too.
    const double delta = modifiers & (Qt::AltModifier | Qt::ControlModifier) ? -1 : 1;
    // The bottom band is tested first, so the corner it shares with the left band changes the x
    // scale. A double click there takes the scale from 1 to 2, with a modifier back to 1;
    // setXScale holds it between 1 and 4.
    if (pointInRect(point, bottomLegendBounds()))
        setXScale(xScale_ + delta);
    else if (pointInRect(point, leftLegendBounds()))
        setYScale(yScale_ + delta);
    else if (pointInRect(point, visibleGraphBounds()))
        graphDoubleClickedAtPoint(point);
}

void QBGraphView::keyPressEvent(QKeyEvent* event)
{
    // Goes by the typed text, not the key code. Other keys pass to the base class, so that parents
    // can still handle them.
    if (!event->text().isEmpty() && event->text().at(0) == QLatin1Char(' ')) {
        togglePreviewPopover();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QBGraphView::togglePreviewPopover()
{
    if (previewPopover_) {
        QBPopover* popover = previewPopover_;
        // Cleared before closing, so the view holds no pointer to a popover on its way out, even
        // if its close block runs within close().
        previewPopover_ = nullptr;
        popover->close();
        return;
    }
    // The whole view is the default anchor; previewViewControllerForPoint may narrow it to the
    // item under the pointer through the second argument.
    QRectF sourceRect = rect();
    const QPointF point = mapFromGlobal(QCursor::pos());
    std::unique_ptr<QBViewController> controller = previewViewControllerForPoint(point, &sourceRect);
    if (!controller)
        return;
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(controller));
    previewPopover_ = popover;
    // The block may run after the view is gone, so it holds a weak pointer and does nothing then.
    QPointer<QBGraphView> weakSelf(this);
    popover->showRelativeToRect(sourceRect.toAlignedRect(), this, QBPopover::MinYEdge, [weakSelf](QBPopover*) {
        if (weakSelf)
            weakSelf->previewPopover_ = nullptr;
    });
}
