#pragma once

#include "ZVStatisticsController.h"

#include <QTimer>

class ZVComparativeStatisticsDataSource;

// The comparative table, wider than its view: half a second after the user stops
// scrolling sideways, the title column moves to the left edge of what shows; printing
// puts it first again.
class ZVComparativeStatisticsController : public ZVStatisticsController {
    Q_OBJECT
public:
    explicit ZVComparativeStatisticsController(QObject* parent = nullptr);
    ~ZVComparativeStatisticsController() override;

    ZVComparativeStatisticsDataSource* comparativeDataSource() const;
    // The title column's place among the shown columns.
    int titleColumnPosition();
    void moveTitleColumn();
    void restoreTitleColumn();
    // Each amount column between 100 and 200 points, as wide as its texts ask.
    void fitColumns();

protected:
    void loadView() override;

private:
    QTimer moveTimer_;
};
