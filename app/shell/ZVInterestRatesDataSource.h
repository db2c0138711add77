#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

// The "InterestRates" list of the account editor: the ZVInterestRate rows under
// savingsAccountInfo.interestRates of the edited account, sorted by date. Removed rows are deleted.
class ZVInterestRatesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVInterestRatesDataSource)
public:
    ZVInterestRatesDataSource();
    ~ZVInterestRatesDataSource() override;
};
