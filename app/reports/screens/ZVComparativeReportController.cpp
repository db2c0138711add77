/*
 * Turns the groups of the report's last grouping level into the columns of the comparative table,
 * then lets the base class take the statistics. The columns go first because the data source finds
 * each cell's value through its column's group key.
 */
#include "ZVComparativeReportController.h"

#include "ZVComparativeStatisticsController.h"
#include "ZVComparativeStatisticsDataSource.h"

#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"

#include <algorithm>

ZVComparativeReportController::ZVComparativeReportController(QObject* parent)
    : ZVSplitsReportController(std::make_unique<ZVComparativeStatisticsController>(), parent)
{
}

ZVComparativeReportController::~ZVComparativeReportController() = default;

// The cast holds because the constructor gives the base class a controller of exactly this type.
ZVComparativeStatisticsController* ZVComparativeReportController::comparativeController() const
{
    return static_cast<ZVComparativeStatisticsController*>(statisticsController());
}

void ZVComparativeReportController::setStatistics(const std::shared_ptr<ZVStatistics>& statistics)
{
    // Without statistics the current report still decides on the total column, while the list of
    // groups stays empty.
    const ZVReport* shown = statistics ? statistics->report() : report();
    QList<ZVComparativeStatisticsDataSource::GroupColumn> groups;
    if (statistics && shown && !shown->groupingKeyPaths().isEmpty()) {
        const ZVStatisticsGroupingKeyPath* last = shown->groupingKeyPaths().last();
        const bool periods = last == ZVStatisticsGroupingKeyPath::periodKeyPath();
        const QBOrderedMap<ZVStatisticsGroupKey, QString> titles = statistics->titlesForGroupingKeyPath(last);
        QList<ZVStatisticsGroupKey> keys = titles.keys();
        // Periods are recorded newest first: the columns run oldest first.
        if (periods)
            std::reverse(keys.begin(), keys.end());
        for (const ZVStatisticsGroupKey& key : std::as_const(keys)) {
            // Only period titles are cut: "1 Jan - 31 Jan" becomes "1 Jan", while another group's
            // "Food - Out" stays whole. The key, not the title, identifies the column.
            QString title = titles.objectForKey(key);
            // A period by its start.
            if (const qsizetype dash = title.indexOf(QLatin1String(" - ")); periods && dash >= 0)
                title.truncate(dash);
            groups.append({key, title});
        }
    }
    comparativeController()->comparativeDataSource()->setGroupColumns(groups, shown && shown->addTotalPeriod());
    ZVSplitsReportController::setStatistics(statistics);
}

bool ZVComparativeReportController::print(QPagedPaintDevice* device)
{
    // Not undone after printing: the title column stays first until a later sideways scroll
    // settles.
    comparativeController()->restoreTitleColumn();
    return ZVSplitsReportController::print(device);
}
