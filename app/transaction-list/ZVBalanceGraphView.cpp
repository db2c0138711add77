/*
 * Draws the balance line and its forecast on a date axis, and turns a view position back into a
 * point. setResult fixes the ranges of both axes, and positionOf uses the base class's scaling to
 * place points for the lines and the selection alike. Selection and preview both find their point
 * through indexOfPointNearX, so they agree on which one is meant. The currency is a borrowed
 * pointer: its owner must outlive it here or set a new result first.
 */
#include "ZVBalanceGraphView.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBLocalizedString.h"
#include "window/QBViewController.h"

namespace {

using Computation = ZVBalanceGraphComputation;

// Serves both as the height reserved above the graph and as the height of the text drawn there, so
// the two stay equal.
constexpr double LegendTextHeight = 16;
// Dots on the points only while they stand this far apart.
constexpr double MinimumDotSpacing = 8;
// Monthly titles for periods up to this many months, yearly ones beyond.
constexpr int MonthlyTitlesUpTo = 36;

QColor lineColor()
{
    return QColor(0x2e, 0x6f, 0xd0);
}

QColor gridColor()
{
    return QColor(0, 0, 0, 40);
}

QDateTime nextYear(const QDateTime& date)
{
    // Going back to the start of the year first puts the titles on year boundaries: 15 May 2023
    // leads to 1 January 2024, and that date to 1 January 2025, so the step moves forward from a
    // boundary too.
    return QB::dateByAddingYears(QB::startOfYear(date), 1, 0, 0);
}

} // namespace

ZVBalanceGraphView::ZVBalanceGraphView(QWidget* parent) : QBGraphView(parent)
{
    setTopLegendHeight(LegendTextHeight);
}

ZVBalanceGraphView::~ZVBalanceGraphView() = default;

void ZVBalanceGraphView::setResult(const Computation::Result& result, const QDateTime& periodStart,
                                   const QDateTime& periodEnd, const QBCurrencyProtocol* currency)
{
    result_ = result;
    currency_ = currency;
    std::optional<QBDecimal> low;
    std::optional<QBDecimal> high;
    // The forecast counts towards the range, or the dashed line could leave the graph: points of
    // 50 and 200 with a forecast of -30 give an axis from -30 to 200.
    for (const QList<ZVBalanceGraphPoint>* points : {&result_.points, &result_.forecast}) {
        for (const ZVBalanceGraphPoint& point : *points) {
            low = low ? std::min(*low, point.balance) : point.balance;
            high = high ? std::max(*high, point.balance) : point.balance;
        }
    }
    // low and high are set together, so testing one is enough. A flat line needs room as well: a
    // balance of 100 throughout gets the range 99 to 101 instead of one without height.
    if (!low) {
        low = QBDecimal::zero(); // an empty graph still shows its axes
        high = QBDecimal(100);
    } else if (*low == *high) {
        low = *low - QBDecimal(1);
        high = *high + QBDecimal(1);
    }
    // The x axis spans the asked period rather than the points, so a line may begin or end inside
    // it.
    setXRealMin(QB::timeIntervalForGraph(periodStart));
    setXRealMax(QB::timeIntervalForGraph(periodEnd));
    setYRealMin(low);
    setYRealMax(high);
    reloadData();
}

QString ZVBalanceGraphView::legendText() const
{
    // A missing forecast is reported ahead of the sources. With neither the text is empty, and
    // drawTopLegend then draws nothing.
    if (result_.forecastUnavailable)
        return QBLocalizedString(QStringLiteral("BalanceGraphNoForecast"));
    const QList<Computation::ForecastSource>& sources = result_.forecastSources;
    if (sources.isEmpty())
        return {};
    const bool years = sources.contains(Computation::ForecastSource::LastYears);
    const bool months = sources.contains(Computation::ForecastSource::LastMonths);
    if (years && months)
        return QBLocalizedString(QStringLiteral("BalanceGraphForecastMixed"));
    return QBLocalizedString(years ? QStringLiteral("BalanceGraphForecastLastYears")
                                   : QStringLiteral("BalanceGraphForecastLastMonths"));
}

QPointF ZVBalanceGraphView::positionOf(const ZVBalanceGraphPoint& point) const
{
    // View y grows downwards while yToGraph is measured from the bottom: with the graph's top at
    // 20, a height of 100 and a scaled balance of 30, the point lies at y 90.
    const QRectF graph = graphBounds();
    return {graph.x() + xToGraph(QB::timeIntervalForGraph(point.date)),
            graph.y() + graph.height() - yToGraph(point.balance)};
}

QPointF ZVBalanceGraphView::positionOfPoint(qsizetype index, bool forecast) const
{
    const QList<ZVBalanceGraphPoint>& points = forecast ? result_.forecast : result_.points;
    // An index out of range gives the point (0, 0) instead of failing.
    return index >= 0 && index < points.size() ? positionOf(points.at(index)) : QPointF();
}

qsizetype ZVBalanceGraphView::indexOfPointNearX(double x) const
{
    const QList<ZVBalanceGraphPoint>& points = result_.points;
    if (points.isEmpty())
        return -1;
    const QBDecimal interval = graphToX(x - graphBounds().x());
    const QDateTime date = QB::dateWithTimeIntervalForGraph(interval);
    // The binary search needs the points in ascending order of date. It finds the first point not
    // earlier than the position; a position before the first point or after the last gets that end
    // point.
    const auto after = std::lower_bound(points.cbegin(), points.cend(), date,
                                        [](const ZVBalanceGraphPoint& point, const QDateTime& d) { return point.date < d; });
    if (after == points.cbegin())
        return 0;
    if (after == points.cend())
        return points.size() - 1;
    const auto before = after - 1;
    // The nearer neighbour wins and a tie goes to the earlier one. Between points on 1 and 8
    // March, 4 March picks the first (three days against four) and 5 March the second.
    return before->date.secsTo(date) <= date.secsTo(after->date) ? before - points.cbegin() : after - points.cbegin();
}

QString ZVBalanceGraphView::amountText(const QBDecimal& value) const
{
    return QBCurrencyFormatter::formatValue(value, currency_);
}

void ZVBalanceGraphView::drawLine(QPainter* painter, const QList<ZVBalanceGraphPoint>& points, bool dashed) const
{
    // One forecast point makes no line. A single computed point goes on, since it can still be
    // shown as a dot.
    if (points.size() < 2 && dashed)
        return;
    QPainterPath path;
    QList<QPointF> positions;
    for (const ZVBalanceGraphPoint& point : points)
        positions << positionOf(point);
    if (positions.isEmpty())
        return;
    path.moveTo(positions.first());
    for (qsizetype k = 1; k < positions.size(); ++k)
        path.lineTo(positions.at(k));
    QPen pen(lineColor(), 2);
    pen.setStyle(dashed ? Qt::DashLine : Qt::SolidLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    if (dashed)
        return;
    // The gap between the first two points stands for the whole line. A lone point is given
    // exactly the minimum, which passes the test below, so its dot is drawn.
    const double spacing = positions.size() > 1 ? positions.at(1).x() - positions.at(0).x() : MinimumDotSpacing;
    if (spacing < MinimumDotSpacing)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(lineColor());
    for (const QPointF& position : positions)
        painter->drawEllipse(position, 2.5, 2.5);
}

void ZVBalanceGraphView::drawGraph(QPainter* painter)
{
    // The grid and axes are straight lines and stay crisp without smoothing; the balance lines
    // slope and need it. They come last so that they lie over the grid.
    painter->setRenderHint(QPainter::Antialiasing, false);
    drawYSeparators(painter, true, std::nullopt, gridColor(), true);
    drawXDateSeparators(painter, gridColor(), true);
    drawAxes(painter);
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawLine(painter, result_.points, false);
    drawLine(painter, result_.forecast, true);
}

void ZVBalanceGraphView::drawTopLegend(QPainter* painter)
{
    const QString text = legendText();
    if (text.isEmpty())
        return;
    const QRectF band = topLegendBounds();
    // Placed by the visible part of the graph, and shortened to its width, so the text does not
    // run past what can be seen.
    const QRectF graph = visibleGraphBounds();
    painter->setPen(palette().color(QPalette::WindowText));
    painter->setFont(font());
    painter->drawText(QRectF(graph.x(), band.y() + borderInsets().top(), graph.width(), LegendTextHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text, Qt::ElideRight, int(graph.width())));
}

void ZVBalanceGraphView::drawBottomLegend(QPainter* painter)
{
    const QColor color = palette().color(QPalette::WindowText);
    if (!xMin() || !xMax())
        return;
    const QDateTime from = QB::dateWithTimeIntervalForGraph(*xMin());
    const QDateTime to = QB::dateWithTimeIntervalForGraph(*xMax());
    // Measured in days, 36 times 31 or 1116: three full years (1096 days at most) are still titled
    // by month, four years (1461) by year.
    const bool monthly = from.daysTo(to) <= MonthlyTitlesUpTo * 31;
    const NextDateBlock next = monthly ? NextDateBlock(&QBGraphView::nextMonth) : NextDateBlock(&nextYear);
    const QString format = monthly ? QStringLiteral("MMM yy") : QStringLiteral("yyyy");
    drawXDateTitles(
        painter, color, next, [format](const QDateTime& date) { return QLocale().toString(date.toLocalTime(), format); },
        font(), color);
}

void ZVBalanceGraphView::drawLeftLegend(QPainter* painter)
{
    const QColor color = palette().color(QPalette::WindowText);
    drawYTitles(painter, true, std::nullopt, color, [this](const QBDecimal& value) { return amountText(value); }, font(),
                color);
    QBGraphView::drawLeftLegend(painter);
}

void ZVBalanceGraphView::drawSelection(QPainter* painter)
{
    // The mark snaps to the nearest point instead of following the press, so the date and balance
    // in the comment are computed values and not readings between two points.
    const qsizetype index = indexOfPointNearX(targetPoint().x());
    if (index < 0)
        return;
    const ZVBalanceGraphPoint& point = result_.points.at(index);
    const QPointF position = positionOf(point);
    const QRectF graph = graphBounds();
    painter->setPen(QPen(lineColor(), 1));
    // Shifted by half a pixel, a one-pixel line at a whole x covers one column of pixels instead
    // of straddling two.
    painter->drawLine(QPointF(position.x() + 0.5, graph.top()), QPointF(position.x() + 0.5, graph.bottom()));
    painter->setBrush(lineColor());
    painter->drawEllipse(position, 4, 4);
    drawComment(painter,
                QBDateFormatter::formatDate(point.date, QBDateFormatter::ShortStyle) + QStringLiteral(": ")
                    + amountText(point.balance),
                font());
}

std::unique_ptr<QBViewController> ZVBalanceGraphView::previewViewControllerForPoint(const QPointF& point,
                                                                                    QRectF* sourceRect)
{
    // Only the x of the position counts. On a null return sourceRect is left untouched; otherwise
    // it gets an 8 by 8 square around the point, the size of the selection's dot.
    const qsizetype index = indexOfPointNearX(point.x());
    if (index < 0 || !previewBlock_)
        return nullptr;
    if (sourceRect) {
        const QPointF position = positionOf(result_.points.at(index));
        *sourceRect = QRectF(position.x() - 4, position.y() - 4, 8, 8);
    }
    return previewBlock_(index);
}
