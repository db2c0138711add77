#pragma once

#include "ZVSplitsReportController.h"

class ZVComparativeStatisticsController;

// The comparative report's screen: the statistics table with the last grouping
// level laid out as columns, rebuilt with each result.
class ZVComparativeReportController : public ZVSplitsReportController {
    Q_OBJECT
public:
    explicit ZVComparativeReportController(QObject* parent = nullptr);
    ~ZVComparativeReportController() override;

    ZVComparativeStatisticsController* comparativeController() const;
    bool print(QPagedPaintDevice* device) override;

protected:
    void setStatistics(const std::shared_ptr<ZVStatistics>& statistics) override;
};
