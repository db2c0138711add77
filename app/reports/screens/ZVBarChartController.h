#pragma once

#include "ZVBarChart.h"
#include "ZVReportGraphController.h"

#include <QPointer>

class QLabel;

// The bar chart report's screen: its title (the period range of a report grouped
// by period first) above the chart.
class ZVBarChartController : public ZVReportGraphController {
    Q_OBJECT
public:
    explicit ZVBarChartController(QObject* parent = nullptr);
    ~ZVBarChartController() override;

    QLabel* titleLabel() const { return titleLabel_; }
    ZVBarChart* barChart() const { return barChart_; }
    // "start - end" of the first and last items holding a date, for a report grouped
    // by period first; empty otherwise.
    static QString titleForStatistics(const ZVStatistics* statistics);

    // The chart alone on the page, under the report's name.
    bool print(QPagedPaintDevice* device) override;
    void setShowTransactions(std::function<void(const QSet<ZVTransaction*>&)> show) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;

protected:
    QWidget* makeContentView() override;
    void setStatistics(const std::shared_ptr<ZVStatistics>& statistics) override;

private:
    QPointer<QLabel> titleLabel_;
    QPointer<ZVBarChart> barChart_;
    std::function<void(const QSet<ZVTransaction*>&)> showTransactions_;
};
