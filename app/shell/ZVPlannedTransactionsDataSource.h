#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <QDateTime>

class QBUserDefaults;

// The planned occurrences of the selected schedules, before the planned
// transactions' horizon (re-filtered whenever it moves), by date then index.
class ZVPlannedTransactionsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVPlannedTransactionsDataSource)
public:
    static inline const QString ZVPlannedTransactionsMaxDate = QStringLiteral("ZVPlannedTransactionsMaxDate");

    explicit ZVPlannedTransactionsDataSource(QBUserDefaults* defaults = nullptr);
    ~ZVPlannedTransactionsDataSource() override;

    // The schedules whose occurrences are listed.
    void setSchedules(const QList<QBRuntimeObject*>& schedules);
    // "date < horizon"; nothing is hidden without a horizon.
    void updateFilterPredicate() override;
    QDateTime horizon() const;

private:
    QBUserDefaults* defaults_;
    int horizonToken_ = 0;
};
