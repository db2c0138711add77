/*
 * Builds a scrolling bar chart under a title label, fills both from the same statistics, and
 * prints through a second, temporary chart. The show-transactions handler and the database manager
 * can be set before any widget exists: they are kept, and makeContentView hands them to the new
 * chart. setStatistics instead loads the view first, so that there is a label and a chart to fill.
 */
#include "ZVBarChartController.h"

#include "ZVBarChart.h"

#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "reports/ZVStatisticsItem.h"

#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The strip kept for the report's name at the top of the page, in the painter's units; the chart
// gets the height that remains.
constexpr double PrintHeaderHeight = 30;

} // namespace

ZVBarChartController::ZVBarChartController(QObject* parent) : ZVReportGraphController(parent) {}

ZVBarChartController::~ZVBarChartController() = default;

QWidget* ZVBarChartController::makeContentView()
{
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    titleLabel_ = new QLabel(root);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel_);
    auto* area = new QScrollArea(root);
    area->setFrameShape(QFrame::NoFrame);
    // Made without a parent because QScrollArea::setWidget takes ownership of it.
    barChart_ = new ZVBarChart;
    area->setWidget(barChart_);
    barChart_->setScrollView(area);
    barChart_->setShowTransactions(showTransactions_);
    barChart_->setDatabaseManager(databaseManager());
    layout->addWidget(area, 1);
    return root;
}

// Key paths are compared by pointer. A missing report, a first grouping other than the period, or
// no root item gives an empty title.
QString ZVBarChartController::titleForStatistics(const ZVStatistics* statistics)
{
    const ZVReport* report = statistics ? statistics->report() : nullptr;
    if (!report || report->groupingKeyPaths().isEmpty()
        || report->groupingKeyPaths().first() != ZVStatisticsGroupingKeyPath::periodKeyPath() || !statistics->rootItem())
        return {};
    // Only items holding a date count: not the no-period group, nor Total and Average.
    const ZVStatisticsItem* first = nullptr;
    const ZVStatisticsItem* last = nullptr;
    for (const ZVStatisticsItem* item : statistics->rootItem()->items()) {
        if (item == statistics->totalItem() || item == statistics->averageItem()
            || item->key().kind() != ZVStatisticsGroupKey::Kind::Date)
            continue;
        if (!first)
            first = item;
        last = item;
    }
    if (!first)
        return {};
    // Each period's title is "start - end": the range runs from the first start to the last end.
    const QString start = first->title().section(QStringLiteral(" - "), 0, 0);
    // Index -1 takes the last part: "1 Jan - 31 Jan" and "1 Mar - 31 Mar" give "1 Jan - 31 Mar". A
    // title without the separator is used whole on both sides.
    const QString end = last->title().section(QStringLiteral(" - "), -1);
    return QStringLiteral("%1 - %2").arg(start, end);
}

void ZVBarChartController::setStatistics(const std::shared_ptr<ZVStatistics>& statistics)
{
    if (!isViewLoaded())
        view();
    if (titleLabel_)
        titleLabel_->setText(titleForStatistics(statistics.get()));
    if (barChart_)
        barChart_->setStatistics(statistics);
}

void ZVBarChartController::setShowTransactions(std::function<void(const QSet<ZVTransaction*>&)> show)
{
    // Stored even when the chart exists, since makeContentView reads the stored copy.
    showTransactions_ = std::move(show);
    if (barChart_)
        barChart_->setShowTransactions(showTransactions_);
}

bool ZVBarChartController::print(QPagedPaintDevice* device)
{
    if (!device || !statistics())
        return false;
    // A chart of its own, drawn straight on the page at the page's size.
    ZVBarChart chart;
    chart.setUsesCache(false);
    const QRect page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    // A page 800 high leaves 770 for the chart; the lower bound of 1 keeps the height positive on
    // a page no taller than the header.
    chart.resize(page.width(), std::max(1, int(page.height() - PrintHeaderHeight)));
    chart.setStatistics(statistics());
    QPainter painter(device);
    // The painter is inactive when the device could not begin painting, which is reported as a
    // failed print.
    if (!painter.isActive())
        return false;
    painter.drawText(QRectF(0, 0, page.width(), PrintHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     report() ? report()->name() : QString());
    // The chart draws from its own origin, so the origin moves below the name first.
    painter.translate(0, PrintHeaderHeight);
    chart.drawPass(&painter);
    return true;
}

void ZVBarChartController::setDatabaseManager(QBDatabaseManager* manager)
{
    ZVReportGraphController::setDatabaseManager(manager);
    if (barChart_)
        barChart_->setDatabaseManager(manager);
}
