#pragma once

#include "ZVReportGraphController.h"

#include <QStringList>

class ZVStatisticsController;
class ZVStatisticsDataSource;

// The report screen of a table of statistics: the outline of the groups with
// their amount and ratio columns.
class ZVSplitsReportController : public ZVReportGraphController {
    Q_OBJECT
public:
    explicit ZVSplitsReportController(QObject* parent = nullptr);
    ~ZVSplitsReportController() override;

    ZVStatisticsController* statisticsController() const { return statisticsController_.get(); }
    // The table, under the report's name.
    bool print(QPagedPaintDevice* device) override;
    void setShowTransactions(std::function<void(const QSet<ZVTransaction*>&)> show) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;

protected:
    // The table's columns for this screen.
    explicit ZVSplitsReportController(const QStringList& columns, QObject* parent = nullptr);
    explicit ZVSplitsReportController(std::unique_ptr<ZVStatisticsDataSource> dataSource, QObject* parent = nullptr);
    explicit ZVSplitsReportController(std::unique_ptr<ZVStatisticsController> statisticsController, QObject* parent = nullptr);
    QWidget* makeContentView() override;
    void setStatistics(const std::shared_ptr<ZVStatistics>& statistics) override;

private:
    std::unique_ptr<ZVStatisticsController> statisticsController_;
};
