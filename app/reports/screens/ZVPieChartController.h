#pragma once

#include "ZVSplitsReportController.h"

class QBPieView;
class QLabel;
class ZVPieChartStatisticsDataSource;

// The pie chart report: the statistics table without its last level beside the
// expense and income pies of the selected row; each new result selects the first row.
class ZVPieChartController : public ZVSplitsReportController {
    Q_OBJECT
public:
    explicit ZVPieChartController(QObject* parent = nullptr);

    ZVPieChartStatisticsDataSource* pieDataSource() const;
    QBPieView* expensePieView() const { return expensePieView_; }
    QBPieView* incomePieView() const { return incomePieView_; }

protected:
    QWidget* makeContentView() override;

private:
    void selectionDidChange();
    void selectFirstRow();
    void shareCaptionSize();

    QBPieView* expensePieView_ = nullptr;
    QBPieView* incomePieView_ = nullptr;
};
