#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

// The "InterestRates" list of the account editor: the ZVInterestRate rows under
// savingsAccountInfo.interestRates of the edited account, sorted by date. Removed rows are deleted.
class ZVInterestRatesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVInterestRatesDataSource)
public:
    ZVInterestRatesDataSource();
    ~ZVInterestRatesDataSource() override;

    // Through the account info's own set operations (one undo step each).
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
};
