/*
 * Draws the groups of a report's statistics as bars on a zero line, incomes rising and expenses
 * hanging, with legends, a net line, a selection and hit tests. setStatistics() and reloadData()
 * come first: they collect the second-level keys and hand the ranges to the base graph view, on
 * which the coordinates depend. With two or more grouping levels a group is cut into one slot per
 * key, otherwise it has a single slot. Drawing, hit tests and preview frames share groupOffset(),
 * barWidth() and the order of the keys, so a change to one of these must suit all three.
 */
#include "ZVBarChart.h"

#include "ZVPieChartStatisticsDataSource.h"

#include "library/screens/ZVTransactionsPreviews.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "reports/ZVStatisticsItem.h"

#include "window/QBViewController.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// Multiplied by the horizontal scale in barWidth(); the other sizes here are used as they stand.
constexpr double BarWidth = 20;
constexpr double MinimumGroupWidth = 120;
constexpr double GroupMargin = 20;
constexpr double SwatchSize = 14;
constexpr double LegendLineHeight = 22;
constexpr double LegendLeft = 8;

QFont legendFont(bool light)
{
    QFont font;
    font.setPixelSize(12);
    if (light)
        font.setWeight(QFont::Light);
    return font;
}

QColor shaded(const QColor& color, double level)
{
    return QColor::fromRgbF(float(color.redF() * (1 - level)), float(color.greenF() * (1 - level)),
                            float(color.blueF() * (1 - level)), color.alphaF());
}

// One key met in two groups is two separate items, so pointers differ from group to group while
// the keys compare equal.
bool sameKey(const ZVStatisticsItem* a, const ZVStatisticsItem* b)
{
    return a->key() == b->key();
}

const QList<ZVStatisticsItem*>& noItems()
{
    // Static, so that the reference topItems() passes on stays valid after the call.
    static const QList<ZVStatisticsItem*> none;
    return none;
}

} // namespace

ZVBarChart::ZVBarChart(QWidget* parent) : QBGraphView(parent)
{
    setObjectName(QStringLiteral("barChart"));
}

ZVBarChart::~ZVBarChart() = default;

// The test compares pointers, so statistics changed in place need a direct call of reloadData().
// Null is accepted and leaves a chart without groups.
void ZVBarChart::setStatistics(const std::shared_ptr<ZVStatistics>& statistics)
{
    if (statistics == statistics_)
        return;
    statistics_ = statistics;
    reloadData();
}

const QList<ZVStatisticsItem*>& ZVBarChart::topItems() const
{
    // The groups: the top-level items but Total and Average.
    static thread_local QList<ZVStatisticsItem*> items;
    // The next call on this thread refills the same list, which changes what an earlier returned
    // reference shows. Callers that keep the groups while calling other methods therefore copy
    // them.
    items.clear();
    if (!statistics_ || !statistics_->rootItem())
        return noItems();
    for (ZVStatisticsItem* item : statistics_->rootItem()->items())
        if (item != statistics_->totalItem() && item != statistics_->averageItem())
            items << item;
    return items;
}

const QList<ZVStatisticsItem*>& ZVBarChart::keys() const
{
    return keys_;
}

// keys_ holds plain pointers to items of the current statistics, so it must be refilled whenever
// statistics_ changes. The position of a key here decides its slot, its legend place and its
// palette colour. In the fallback, groups with children A, C and then B, C give A, C, B.
void ZVBarChart::collectKeys()
{
    keys_.clear();
    const ZVStatisticsItem* total = statistics_ ? statistics_->totalItem() : nullptr;
    if (total && !total->items().isEmpty()) {
        keys_ = total->items();
        return;
    }
    // Without a total the groups' own children give the keys, in the order first met.
    for (const ZVStatisticsItem* group : topItems())
        for (ZVStatisticsItem* child : group->items())
            if (std::none_of(keys_.cbegin(), keys_.cend(), [child](const ZVStatisticsItem* key) { return sameKey(key, child); }))
                keys_ << child;
}

// Levels below the second are not charted: bars stand for groups or for their direct children.
bool ZVBarChart::hasSeveralLevels() const
{
    const ZVReport* report = statistics_ ? statistics_->report() : nullptr;
    return report && report->groupingKeyPaths().size() >= 2;
}

bool ZVBarChart::isDark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

double ZVBarChart::barWidth() const
{
    // Whole pixels, so that neighbouring slots meet on a pixel edge: a scale of 1.33 gives 26.6,
    // hence 27.
    return std::round(xScale() * BarWidth);
}

int ZVBarChart::slotCount() const
{
    // At least 1, so a report with two levels but no keys collected still gets a width for its
    // groups.
    return hasSeveralLevels() ? std::max(1, int(keys().size())) : 1;
}

// Group i covers the range i to i + 1 on the x axis, and its slots are centred in it. A group 120
// wide with three slots of 20 starts its bars (120 - 60) / 2 = 30 from its left edge. The result
// is relative to the left of the graph, not to the widget.
double ZVBarChart::groupOffset(int group) const
{
    const double left = xToGraph(QBDecimal::decimalNumberWithInteger(group));
    const double right = xToGraph(QBDecimal::decimalNumberWithInteger(group + 1));
    return left + (right - left - barWidth() * slotCount()) * 0.5;
}

// Gives -barWidth() for an item without a place in the chart, a negative value that frameForItem()
// turns into an empty rectangle.
double ZVBarChart::offsetForItem(const ZVStatisticsItem* item) const
{
    const QList<ZVStatisticsItem*> groups = topItems();
    if (!item)
        return -barWidth();
    if (!hasSeveralLevels()) {
        const qsizetype group = groups.indexOf(const_cast<ZVStatisticsItem*>(item));
        return group < 0 ? -barWidth() : groupOffset(int(group));
    }
    // With several levels a bar is a child and its parent is the group. Total's own children find
    // no group here, as topItems() leaves Total out.
    const qsizetype group = groups.indexOf(item->parent());
    if (group < 0)
        return -barWidth();
    qsizetype slot = keys().size();
    for (qsizetype j = 0; j < keys().size(); ++j)
        if (sameKey(keys().at(j), item)) {
            slot = j;
            break;
        }
    return groupOffset(int(group)) + double(slot) * barWidth();
}

// Heights from yToGraph() count upwards from the graph's bottom, while the rectangle's y grows
// downwards. With zero at 40, the income at 100 and the negated expense at 10, the frame starts
// 100 above the bottom and is 60 + 30 = 90 high.
QRectF ZVBarChart::frameForBars(double offset, const QBDecimal& expense, const QBDecimal& income) const
{
    const QRectF graph = graphBounds();
    const double zero = yToGraph(QBDecimal::zero());
    // From the income bar's top to the expense bar's foot (expenses hang below zero).
    const double incomeHeight = yToGraph(income) - zero;
    const double expenseHeight = zero - yToGraph(-expense);
    return QRectF(graph.left() + offset, graph.bottom() - yToGraph(income), barWidth(), incomeHeight + expenseHeight);
}

QRectF ZVBarChart::frameForItem(const ZVStatisticsItem* item) const
{
    const double offset = offsetForItem(item);
    return offset > 0 ? frameForBars(offset, item->expense(), item->income()) : QRectF();
}

// Looks at the horizontal position alone, so a point above or below a bar in the same slot still
// finds its item. The margins between groups, and slots whose key the group lacks, give null.
ZVStatisticsItem* ZVBarChart::itemAtPoint(const QPointF& point) const
{
    const QList<ZVStatisticsItem*> groups = topItems();
    const QRectF graph = graphBounds();
    const QBDecimal x = graphToX(point.x() - graph.left());
    // Not-a-number has to be stopped here, before the conversion to int below, which has no
    // defined result for it.
    if (x.isNaN() || x < QBDecimal::zero())
        return nullptr;
    const int group = int(std::floor(x.toDouble()));
    if (group < 0 || group >= groups.size())
        return nullptr;
    // Floor rather than truncation: a point just left of the first bar gives -0.3 and so slot -1,
    // where a plain cast would give 0 and hit the bar. A point 45 into bars of 20 gives 2.25, slot
    // 2.
    const int slot = int(std::floor((point.x() - graph.left() - groupOffset(group)) / barWidth()));
    if (!hasSeveralLevels())
        return slot == 0 ? groups.at(group) : nullptr;
    if (slot < 0 || slot >= keys().size())
        return nullptr;
    for (ZVStatisticsItem* child : groups.at(group)->items())
        if (sameKey(child, keys().at(slot)))
            return child;
    return nullptr;
}

// The side of the zero line picks the transactions: a larger y is lower on screen, where expenses
// hang. A point exactly on the line counts as income.
QSet<ZVTransaction*> ZVBarChart::transactionsAtPoint(const QPointF& point) const
{
    const ZVStatisticsItem* item = itemAtPoint(point);
    if (!item)
        return {};
    const double zero = graphBounds().bottom() - yToGraph(QBDecimal::zero());
    return point.y() > zero ? item->expenseTransactions() : item->incomeTransactions();
}

QColor ZVBarChart::colorForChildItemAtIndex(int index) const
{
    if (index < 0 || index >= keys().size())
        return Qt::white;
    // Bars and legend both ask by index in keys(), which keeps a key's colour the same in all
    // groups.
    const ZVStatisticsItem* key = keys().at(index);
    // A category without a colour of its own takes the palette's, as other keys do.
    if (auto* category = dynamic_cast<ZVCategory*>(key->key().object()); category && category->color().isValid()
        && category->color().alpha() > 0)
        return category->color();
    if (key->key().isNull())
        return Qt::white;
    // Colours repeat after eight keys, index 8 taking that of index 0, so the palette must hold at
    // least eight entries.
    return ZVPieChartStatisticsDataSource::palette().at(index % 8);
}

// One call of arg() with all the texts replaces the markers in a single pass, so a title that
// itself contains "%2" is shown as written. Amounts are in the item's own currency, while the left
// legend uses the report's.
QString ZVBarChart::selectionText(const ZVStatisticsItem* item)
{
    const auto amount = [item](const QBDecimal& value) { return QBCurrencyFormatter::formatValue(value, item->currency()); };
    return QStringLiteral("%1   %2 : %3   %4 : %5   %6 : %7")
        .arg(item->title(), QBLocalizedString(QStringLiteral("Expense")), amount(item->expense()),
             QBLocalizedString(QStringLiteral("Income")), amount(item->income()),
             QBLocalizedString(QStringLiteral("Total")), amount(item->total()));
}

// Ranges and size ------------------------------------------------------------------------------

void ZVBarChart::reloadData()
{
    // The keys come first, as slotCount() and the graph's width are worked out from them; the base
    // class reloads last, once the ranges are set.
    collectKeys();
    const QList<ZVStatisticsItem*> groups = topItems();
    // The bars stand on the zero line, so it is always in range: expenses alone (or
    // incomes alone) still make a chart. No group charts nothing.
    std::optional<QBDecimal> minimum;
    std::optional<QBDecimal> maximum;
    if (!groups.isEmpty())
        minimum = maximum = QBDecimal::zero();
    const auto lower = [&](const QBDecimal& value) { minimum = minimum ? std::min(*minimum, value) : value; };
    const auto raise = [&](const QBDecimal& value) { maximum = maximum ? std::max(*maximum, value) : value; };
    for (const ZVStatisticsItem* group : groups) {
        // The range follows the bars actually drawn: children stand side by side and are not
        // stacked. Children with expenses of 30 and 50 lower the minimum to -50, not to -80.
        QList<ZVStatisticsItem*> visited = group->items();
        if (visited.isEmpty())
            visited << const_cast<ZVStatisticsItem*>(group);
        for (const ZVStatisticsItem* item : std::as_const(visited)) {
            // Expenses are kept positive and hang below the zero line.
            if (item->expense() < QBDecimal::zero())
                raise(-item->expense());
            else
                lower(-item->expense());
            if (item->income() < QBDecimal::zero())
                lower(item->income());
            else
                raise(item->income());
        }
    }
    setXRealMin(QBDecimal::zero());
    // One unit of x per group, which lets itemAtPoint() take the floor of x as the group's index.
    setXRealMax(QBDecimal::decimalNumberWithInteger(groups.size()));
    setYRealMin(minimum);
    setYRealMax(maximum);
    QBGraphView::reloadData();
}

QSizeF ZVBarChart::computeGraphSize() const
{
    QSizeF size = QBGraphView::computeGraphSize();
    // With bars of 20, three slots need 80 and get the minimum of 120, while six need 140. Five
    // such groups make the graph at least 700 wide.
    const double group = std::max(MinimumGroupWidth, barWidth() * slotCount() + GroupMargin);
    size.setWidth(std::max(size.width(), double(topItems().size()) * group));
    return size;
}

// Drawing --------------------------------------------------------------------------------------

void ZVBarChart::drawBars(QPainter* painter, double offset, const QBDecimal& expense, const QColor& expenseColor,
                          const QBDecimal& income, const QColor& incomeColor, QPainterPath* path) const
{
    const QRectF graph = graphBounds();
    const double x = graph.left() + offset;
    const double zero = graph.bottom() - yToGraph(QBDecimal::zero());
    const double expenseHeight = yToGraph(QBDecimal::zero()) - yToGraph(-expense);
    const double incomeHeight = yToGraph(income) - yToGraph(QBDecimal::zero());
    const auto bar = [&](const QRectF& rect, const QColor& color) {
        // A side without an amount leaves no outline on the zero line.
        if (rect.height() <= 0)
            return;
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, color);
        // A very dark colour is lightened towards the foot instead, since darkening it further
        // would hardly show.
        gradient.setColorAt(1, color.lightnessF() < 0.3 ? color.lighter(110) : color.darker(110));
        painter->fillRect(rect, gradient);
        painter->setPen(QPen(color.darker(130), 1));
        painter->setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the one-pixel outline lies inside the filled area.
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    };
    bar(QRectF(x, zero, barWidth(), expenseHeight), expenseColor);
    bar(QRectF(x, zero - incomeHeight, barWidth(), incomeHeight), incomeColor);
    if (!path)
        return;
    const double net = zero + expenseHeight - incomeHeight;
    if (path->elementCount() == 0)
        path->moveTo(x, net);
    else
        path->lineTo(x, net);
    path->lineTo(x + barWidth(), net);
}

void ZVBarChart::drawGraph(QPainter* painter)
{
    const QRectF graph = graphBounds();
    const QColor separator = QColor::fromRgbF(isDark() ? 0.3f : 0.95f, isDark() ? 0.3f : 0.95f, isDark() ? 0.3f : 0.95f);
    const QList<ZVStatisticsItem*> groups = topItems();
    painter->setPen(QPen(separator, 1));
    for (int i = 0; i < groups.size(); ++i) {
        const double x = graph.left() + xToGraph(QBDecimal::decimalNumberWithInteger(i)) - 0.5;
        painter->drawLine(QPointF(x, graph.bottom() + 4), QPointF(x, graph.top() - 4));
    }
    drawYSeparators(painter, true, std::nullopt, separator, false);
    const ZVReport* report = statistics_ ? statistics_->report() : nullptr;
    // A line from group to group has a meaning along time, so net totals are joined when periods
    // are the first grouping, and with a single level.
    const bool byPeriod = report && !report->groupingKeyPaths().isEmpty()
                          && report->groupingKeyPaths().first() == ZVStatisticsGroupingKeyPath::periodKeyPath();
    QPainterPath net;
    for (int i = 0; i < groups.size(); ++i) {
        const ZVStatisticsItem* group = groups.at(i);
        if (!hasSeveralLevels()) {
            drawBars(painter, groupOffset(i), group->expense(), QB::libraryColorNamed(QStringLiteral("Debit"), this),
                     group->income(), QB::libraryColorNamed(QStringLiteral("Credit"), this), byPeriod ? &net : nullptr);
            continue;
        }
        // Every key keeps its slot and colour in every group; a missing one leaves its slot empty.
        QList<ZVStatisticsItem*> queue = group->items();
        for (int j = 0; j < keys().size(); ++j) {
            QBDecimal expense = QBDecimal::zero();
            QBDecimal income = QBDecimal::zero();
            // Just the head of the queue is compared, so a group's children must follow the order
            // of keys(). With keys A, B, C and children A, C, slot B finds C at the head, stays
            // empty, and C is taken in the next round.
            if (!queue.isEmpty() && sameKey(queue.first(), keys().at(j))) {
                expense = queue.first()->expense();
                income = queue.first()->income();
                queue.removeFirst();
            }
            const QColor color = colorForChildItemAtIndex(j);
            drawBars(painter, groupOffset(i) + j * barWidth(), expense, shaded(color, 0.2), income, color, nullptr);
        }
    }
    // Drawn after all the bars so that none covers the line; the axes then go on top.
    if (!net.isEmpty()) {
        painter->setPen(QPen(Qt::black, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(net);
    }
    drawAxes(painter);
}

void ZVBarChart::drawTopLegend(QPainter* painter)
{
    if (hasSeveralLevels()) {
        const QRectF graph = graphBounds();
        const QFont font = legendFont(false);
        const QFontMetricsF metrics(font);
        const double width = topLegendBounds().width();
        double x = graph.left() + LegendLeft;
        double y = borderInsets().top();
        painter->setFont(font);
        for (int j = 0; j < keys().size(); ++j) {
            const QString title = keys().at(j)->title();
            const double textWidth = metrics.horizontalAdvance(title);
            // The 26 is the 18 from swatch to text plus the gap of 8 after it. A new row starts if
            // something already stands on this one, so an overlong title does not leave an empty
            // row behind.
            if (x + textWidth + 26 > width && x > graph.left() + LegendLeft) {
                x = graph.left() + LegendLeft;
                y += LegendLineHeight;
            }
            // Still too wide at the start of a row: the title is left out of the legend, though
            // its bars are drawn.
            if (x + textWidth + 26 > width)
                continue;
            painter->fillRect(QRectF(x, y, SwatchSize, SwatchSize), colorForChildItemAtIndex(j));
            painter->setPen(isDark() ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::darkGray));
            painter->drawText(QRectF(x + 18, y - (metrics.height() - SwatchSize) * 0.5, textWidth, metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, title);
            x += 18 + textWidth + 8;
        }
        // The height is known once the rows have been laid out, as their number depends on the
        // titles and the width.
        setTopLegendHeight(y + SwatchSize);
    }
    QBGraphView::drawTopLegend(painter);
}

void ZVBarChart::drawLeftLegend(QPainter* painter)
{
    const ZVReport* report = statistics_ ? statistics_->report() : nullptr;
    const QBCurrencyProtocol* currency = report ? report->currency() : nullptr;
    const QColor mark = isDark() ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    const QColor text = isDark() ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::darkGray);
    drawYTitles(painter, true, std::nullopt, mark,
                [currency](const QBDecimal& value) { return QBCurrencyFormatter::formatValue(value, currency); },
                legendFont(true), text);
    QBGraphView::drawLeftLegend(painter);
}

void ZVBarChart::drawBottomLegend(QPainter* painter)
{
    const QRectF graph = graphBounds();
    const QFont font = legendFont(true);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(isDark() ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::darkGray));
    const QList<ZVStatisticsItem*> groups = topItems();
    for (int i = 0; i < groups.size(); ++i) {
        QString title = groups.at(i)->title();
        const double left = xToGraph(QBDecimal::decimalNumberWithInteger(i));
        const double width = xToGraph(QBDecimal::decimalNumberWithInteger(i + 1)) - left;
        // A period too narrow for "start - end" shows its start; a group too narrow for that, nothing.
        if (width <= metrics.horizontalAdvance(title))
            title = title.section(QStringLiteral(" - "), 0, 0);
        // Measured again because the title may have been shortened. A title without " - " comes
        // back whole from section() and is dropped here.
        if (width <= metrics.horizontalAdvance(title))
            continue;
        painter->drawText(QRectF(graph.left() + left, graph.bottom() + 8, width, metrics.height()), Qt::AlignCenter, title);
    }
    QBGraphView::drawBottomLegend(painter);
}

void ZVBarChart::drawSelection(QPainter* painter)
{
    const ZVStatisticsItem* item = itemAtPoint(targetPoint());
    if (!item)
        return;
    const QColor light = QColor::fromRgbF(1, 1, 1, 0.4f);
    // Repeats the bars' own geometry in translucent white, which brightens them in place; the null
    // path keeps the net line out.
    drawBars(painter, offsetForItem(item), item->expense(), light, item->income(), light, nullptr);
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    drawComment(painter, selectionText(item), font);
}

void ZVBarChart::graphDoubleClickedAtPoint(const QPointF& point)
{
    const QSet<ZVTransaction*> transactions = transactionsAtPoint(point);
    if (!transactions.isEmpty() && showTransactions_)
        showTransactions_(transactions);
}

// Offers the transactions of both sides, unlike a double click, which takes the side under the
// pointer. The caller owns the result, and sourceRect is written only if a preview was made.
std::unique_ptr<QBViewController> ZVBarChart::previewViewControllerForPoint(const QPointF& point, QRectF* sourceRect)
{
    const ZVStatisticsItem* item = itemAtPoint(point);
    if (!item)
        return nullptr;
    const QScrollArea* area = scrollView();
    std::unique_ptr<QBViewController> preview
        = ZVTransactionsPreviews::previewForTransactions(item->transactions(), databaseManager_, area ? area->width() : width());
    if (preview && sourceRect)
        *sourceRect = frameForItem(item);
    return preview;
}
