#pragma once

#include <QList>

#include "platform/QBDecimal.h"

class QBDatabaseManager;
class ZVBudgetItemPeriod;
class ZVBudgetItemPeriodAllocation;
class ZVCurrency;

// Moves budget money between periods as allocations (the library's
// sendAmount). The amount's sign is ignored. Receivers in order: each but
// the last takes what it lacks, capped at what is left of the amount, the
// last what is left; never more than the amount in total. Each share comes first from the senders that have money left, then
// in equal parts from every sender. Allocation amounts are in the sender's
// budget currency. The whole send is one undo step.
class ZVBudgetAmountSending {
public:
    // The allocations made: none for an amount that is not a number, without
    // receiver or without sender. Deleted periods are left out.
    static QList<ZVBudgetItemPeriodAllocation*> sendAmount(QBDatabaseManager* manager, const QBDecimal& amount,
                                                           const ZVCurrency* currency,
                                                           const QList<ZVBudgetItemPeriod*>& senders,
                                                           const QList<ZVBudgetItemPeriod*>& receivers);

private:
    ZVBudgetAmountSending(QBDatabaseManager* manager, const ZVCurrency* currency,
                          const QList<ZVBudgetItemPeriod*>& senders);
    void give(ZVBudgetItemPeriod* receiver, QBDecimal share);
    // Gives the amount in the sender's currency; the share left, in the typed currency.
    QBDecimal allocate(ZVBudgetItemPeriod* sender, ZVBudgetItemPeriod* receiver, const QBDecimal& amount,
                       const QBDecimal& share);

    QBDatabaseManager* manager_;
    const ZVCurrency* currency_;
    QList<ZVBudgetItemPeriod*> senders_;
    QList<ZVBudgetItemPeriodAllocation*> made_;
};
