#include "ZVSplitsReportController.h"

#include "ZVStatisticsController.h"
#include "ZVStatisticsDataSource.h"

ZVSplitsReportController::ZVSplitsReportController(QObject* parent)
    : ZVSplitsReportController(ZVStatisticsDataSource::splitsReportColumns(), parent)
{
}

ZVSplitsReportController::ZVSplitsReportController(const QStringList& columns, QObject* parent)
    : ZVReportGraphController(parent)
    , statisticsController_(std::make_unique<ZVStatisticsController>(columns))
{
}

ZVSplitsReportController::~ZVSplitsReportController() = default;

QWidget* ZVSplitsReportController::makeContentView()
{
    return statisticsController_->view();
}

void ZVSplitsReportController::setStatistics(const std::shared_ptr<ZVStatistics>& statistics)
{
    statisticsController_->setStatistics(statistics);
}
