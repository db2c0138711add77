/*
 * Builds the report screen around one statistics controller and passes the screen's requests on to
 * it: the content view, printing, new statistics, the transactions callback and the database
 * manager. The constructors form a chain, from columns to data source to controller, so that a
 * derived screen can step in at the level it has to change.
 */
#include "ZVSplitsReportController.h"

#include "ZVStatisticsController.h"
#include "ZVStatisticsDataSource.h"

ZVSplitsReportController::ZVSplitsReportController(QObject* parent)
    : ZVSplitsReportController(ZVStatisticsDataSource::splitsReportColumns(), parent)
{
}

ZVSplitsReportController::ZVSplitsReportController(const QStringList& columns, QObject* parent)
    : ZVSplitsReportController(std::make_unique<ZVStatisticsDataSource>(columns), parent)
{
}

// The controller gets no QObject parent here, because the unique_ptr alone owns it.
ZVSplitsReportController::ZVSplitsReportController(std::unique_ptr<ZVStatisticsDataSource> dataSource, QObject* parent)
    : ZVReportGraphController(parent)
    , statisticsController_(std::make_unique<ZVStatisticsController>(std::move(dataSource)))
{
}

ZVSplitsReportController::ZVSplitsReportController(std::unique_ptr<ZVStatisticsController> statisticsController,
                                                   QObject* parent)
    : ZVReportGraphController(parent), statisticsController_(std::move(statisticsController))
{
}

// Defined here because the header only forward declares ZVStatisticsController, and unique_ptr
// needs the complete type to delete it.
ZVSplitsReportController::~ZVSplitsReportController() = default;

QWidget* ZVSplitsReportController::makeContentView()
{
    return statisticsController_->view();
}

void ZVSplitsReportController::setStatistics(const std::shared_ptr<ZVStatistics>& statistics)
{
    statisticsController_->setStatistics(statistics);
}

bool ZVSplitsReportController::print(QPagedPaintDevice* device)
{
    return statisticsController_->print(device);
}

void ZVSplitsReportController::setShowTransactions(std::function<void(const QSet<ZVTransaction*>&)> show)
{
    statisticsController_->setShowTransactions(std::move(show));
}

void ZVSplitsReportController::setDatabaseManager(QBDatabaseManager* manager)
{
    ZVReportGraphController::setDatabaseManager(manager);
    statisticsController_->setDatabaseManager(manager);
}
