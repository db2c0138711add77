#pragma once

#include <QDateTime>
#include <QList>

#include "budgets/ZVBudgetChanges.h"
#include "platform/QBDecimal.h"

class ZVAccount;
class ZVBudget;
class ZVBudgetItem;
class ZVBudgetItemPeriod;
class ZVLibrary;

// The planned transactions that show, in a budget's remaining-transaction
// accounts, what is left of each period up to the horizon (the body of the
// library's computeRemainingTransactions). Each item's periods are walked
// from its start; with carry-over, what past periods left joins the current
// one. A period that has ended, has no such account or has nothing left
// loses its remaining transactions; otherwise each account in tree order
// gets one, the last taking what is left of the carry.
//
// A period holds one remaining transaction per account: of several (two
// copies of a document each made one), the smallest ID stays, so that both
// copies keep the same; those of accounts that left the set go too.
class ZVRemainingTransactionsComputation {
public:
    explicit ZVRemainingTransactionsComputation(ZVLibrary& library);

    // Every item of every leaf budget, or only the items the changes name.
    // Without a horizon nothing is walked.
    void runForEveryItem(const QDateTime& horizon, bool propagate);
    void run(const QDateTime& horizon, bool propagate, const ZVBudgetChanges::RemainingTransactions& changes);

    // Walks stop after this many periods of one item (a damaged duration).
    static constexpr int MaxPeriodsPerWalk = 100000;

private:
    void walk(ZVBudget* budget, ZVBudgetItem* item);
    // The accounts in tree order.
    void update(ZVBudget* budget, const QList<ZVAccount*>& accounts, ZVBudgetItemPeriod* period, const QBDecimal& own,
                QBDecimal carry);
    // Drops the extra transactions of an account and those of other accounts.
    void removeStrayTransactions(ZVBudgetItemPeriod* period, const QList<ZVAccount*>& accounts);
    static void removeAll(ZVBudgetItemPeriod* period);

    ZVLibrary& library_;
    QDateTime horizon_;
    bool propagate_ = false;
    QDateTime now_;
    QDateTime today_;
};
