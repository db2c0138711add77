#pragma once

#include "platform/QBDecimal.h"

#include <QList>

class ZVBudgetItem;
class ZVBudgetItemPeriod;
class ZVCurrency;

// The all-periods row of a list: the displayed periods of the counted items
// and their three displayed balances summed in one currency. An amount whose
// budget currency has a zero rate, or any amount when the total's currency
// has one, cannot be converted: it is left out and counted, never added as
// it stands (a missing rate is stored as 1 and converts as such).
struct ZVBudgetAllPeriodsTotals {
    QList<ZVBudgetItemPeriod*> displayedPeriods;
    QBDecimal balance = QBDecimal::zero();
    QBDecimal plannedBalance = QBDecimal::zero();
    QBDecimal budgetedBalance = QBDecimal::zero();
    // Items left out for want of a usable rate.
    int unconverted = 0;

    static ZVBudgetAllPeriodsTotals compute(const QList<ZVBudgetItem*>& items, const ZVCurrency* currency);
    // The budgets' shared currency, else the library's first one.
    static ZVCurrency* totalsCurrency(const QList<ZVBudgetItem*>& items);
};
