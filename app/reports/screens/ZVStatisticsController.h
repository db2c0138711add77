#pragma once

#include "window/QBViewController.h"

#include <memory>

class QTreeView;
class ZVStatistics;
class ZVStatisticsDataSource;

// The report table: an outline of the statistics over its data source, every
// row expanded after each rebuild. Main thread only.
class ZVStatisticsController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVStatisticsController(std::unique_ptr<ZVStatisticsDataSource> dataSource, QObject* parent = nullptr);
    ~ZVStatisticsController() override;

    ZVStatisticsDataSource* dataSource() const { return dataSource_.get(); }
    QTreeView* treeView();
    void setStatistics(std::shared_ptr<ZVStatistics> statistics);

protected:
    void loadView() override;

private:
    std::unique_ptr<ZVStatisticsDataSource> dataSource_;
};
