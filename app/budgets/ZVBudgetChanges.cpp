#include "budgets/ZVBudgetChanges.h"

#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBDynamicCast.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransactionSplit.h"

void ZVBudgetChanges::noteEverything()
{
    assignments_ = Assignments{};
    remaining_ = RemainingTransactions{};
}

ZVBudgetChanges::Assignments ZVBudgetChanges::takeAssignments()
{
    Assignments taken = std::move(assignments_);
    assignments_ = Assignments{};
    assignments_.everything = false;
    return taken;
}

ZVBudgetChanges::RemainingTransactions ZVBudgetChanges::takeRemainingTransactions()
{
    RemainingTransactions taken = std::move(remaining_);
    remaining_ = RemainingTransactions{};
    remaining_.everything = false;
    return taken;
}

bool ZVBudgetChanges::remainingParametersDiffer(const QDateTime& horizon, bool propagate, const QDate& today) const
{
    return horizon != lastHorizon_ || propagate != lastPropagate_ || today != lastDay_;
}

void ZVBudgetChanges::rememberRemainingParameters(const QDateTime& horizon, bool propagate, const QDate& today)
{
    lastHorizon_ = horizon;
    lastPropagate_ = propagate;
    lastDay_ = today;
}

ZVBudgetChanges* ZVBudgetChanges::of(const QBDatabaseManager* manager, ZVLibrary** library)
{
    ZVLibrary* root = manager ? ZVLibrary::libraryOf(manager) : nullptr;
    if (library)
        *library = root;
    return root ? &ZVLibraryBudgets::of(*root).budgetChanges() : nullptr;
}

void ZVBudgetChanges::splitDidChange(const QBDatabaseObject* split)
{
    // Nearly every split noted is a transaction's: its class is tested before a search of bases.
    const auto* owned = QB::dynamicCastExpecting<const ZVAbstractTransactionSplit>(split, typeid(ZVTransactionSplit));
    if (!owned)
        return;
    const auto* counted = QB::dynamicCastExpecting<const ZVTransactionSplit>(owned);
    // Only a split counted in a period can have moved out of it.
    if (counted && counted->budgetItemPeriod())
        splitMayHaveMoved(const_cast<ZVTransactionSplit*>(counted));
    if (!owned->transaction())
        return;
    transactionDidChange(owned->transaction());
}

void ZVBudgetChanges::splitMayHaveMoved(ZVTransactionSplit* split)
{
    auto* period = dynamic_cast<ZVBudgetItemPeriod*>(split->budgetItemPeriod());
    ZVLibrary* library = nullptr;
    if (!period || !of(split->databaseManager(), &library) || library->isComputingBudgets())
        return;
    const ZVAbstractTransaction* transaction = split->transaction();
    const bool arrived = transaction && period->isSplitUnplaced(split);
    // Out of its transaction or into another one: the period it counts in
    // shows what it now adds at once, not at the next computation.
    period->refreshSplitFigure(split);
    // Arrived in a transaction of a date outside the period: it leaves the
    // period now (as a date change makes it) and the computation, asked for
    // here, gives it the period of its new date. A period the user picked
    // for the split's own transaction stays, whatever its dates.
    if (!arrived || !transaction->date().isValid())
        return;
    const QDate date = transaction->date().date();
    if (date < period->startDate().date() || date > period->endDate().date()) {
        split->setBudgetItemPeriod(nullptr);
        library->setNeedsComputeBudgets();
    }
}

void ZVBudgetChanges::transactionDidChange(ZVAbstractTransaction* transaction)
{
    ZVLibrary* library = nullptr;
    ZVBudgetChanges* changes = transaction ? of(transaction->databaseManager(), &library) : nullptr;
    // The assignment's own changes need no second look.
    if (!changes || library->isComputingBudgets() || changes->assignments_.everything)
        return;
    changes->assignments_.transactions.insert(transaction);
}

void ZVBudgetChanges::budgetAccountsDidChange(ZVBudget* budget, const QSet<ZVAbstractAccount*>& accounts)
{
    ZVBudgetChanges* changes = budget ? of(budget->databaseManager()) : nullptr;
    if (!changes || changes->assignments_.everything)
        return;
    changes->assignments_.accounts.unite(accounts);
}

void ZVBudgetChanges::budgetNodeDidMove(ZVAbstractBudget* node)
{
    ZVBudgetChanges* changes = node ? of(node->databaseManager()) : nullptr;
    if (!changes)
        return;
    // The leaves below the node bring or take their candidates.
    QList<ZVAbstractBudget*> pending{node};
    for (int guard = 0; !pending.isEmpty() && guard < 100000; ++guard) {
        ZVAbstractBudget* next = pending.takeLast();
        if (auto* budget = dynamic_cast<ZVBudget*>(next)) {
            if (!changes->assignments_.everything)
                changes->assignments_.accounts.unite(budget->accounts());
            budgetDidChange(budget);
        } else {
            pending.append(next->budgets());
        }
    }
}

void ZVBudgetChanges::itemDidChange(ZVBudgetItem* item)
{
    ZVLibrary* library = nullptr;
    ZVBudgetChanges* changes = item ? of(item->databaseManager(), &library) : nullptr;
    if (!changes)
        return;
    // Periods a computation makes for the dates it looks at give no split a
    // new candidate: every date a split has was looked at already.
    if (!library->isComputingBudgets() && !library->isComputingRemainingTransactions()
        && !changes->assignments_.everything)
        changes->assignments_.items.insert(item);
    itemFiguresDidChange(item);
}

void ZVBudgetChanges::itemFiguresDidChange(ZVBudgetItem* item)
{
    ZVLibrary* library = nullptr;
    ZVBudgetChanges* changes = item ? of(item->databaseManager(), &library) : nullptr;
    if (!changes || library->isComputingRemainingTransactions() || changes->remaining_.everything)
        return;
    changes->remaining_.items.insert(item);
}

void ZVBudgetChanges::budgetDidChange(ZVBudget* budget)
{
    if (!budget)
        return;
    for (ZVBudgetItem* item : budget->itemList())
        itemFiguresDidChange(item);
}

void ZVBudgetChanges::categoriesDidChange(const QBDatabaseManager* manager)
{
    if (ZVBudgetChanges* changes = of(manager))
        changes->noteEverything();
}

void ZVBudgetChanges::categoryNameDidChange(const QBDatabaseManager* manager)
{
    if (ZVBudgetChanges* changes = of(manager))
        changes->remaining_ = RemainingTransactions{};
}
