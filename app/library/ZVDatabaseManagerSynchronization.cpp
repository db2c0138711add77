#include "library/ZVDatabaseManagerSynchronization.h"

#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "library/ZVLibrary.h"
#include "reports/ZVReport.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"

quint64 ZVDatabaseManagerSynchronization::maximumSynchronizationPriorityForStep(int step) const
{
    return step == 1 ? FirstStepPriorityBound : NoPriorityBound;
}

void ZVDatabaseManagerSynchronization::prepareSynchronization(int step, QBDatabaseManager& other)
{
    QBDatabaseManagerSynchronization::prepareSynchronization(step, other);
    if (step == 1)
        prepareFirstStep(other);
    else if (step == 2)
        prepareSecondStep(other);
    prepareEveryStep(other);
}

void ZVDatabaseManagerSynchronization::prepareFirstStep(QBDatabaseManager& other)
{
    // Quotes both copies downloaded for one day become one quote.
    if (ZVLibrary* own = library(&databaseManager())) {
        for (ZVSecurity* security : own->securities()) {
            if (auto* counterpart = other.objectWithID<ZVSecurity>(security->ID()))
                security->matchQuotesWithSecurity(counterpart);
        }
    }
    // Here, once they exist: for every import and export plug-in class of the plug-in
    // registry, this side's plug-ins list (made when missing) takes the ID of
    // the other side's list of the same class.
}

void ZVDatabaseManagerSynchronization::prepareSecondStep(QBDatabaseManager& other)
{
    ZVLibrary* own = library(&databaseManager());
    ZVLibrary* theirs = library(&other);
    if (!own || !theirs)
        return;
    // Both documents made their inline report on their own.
    if (own->inlineReport() && theirs->inlineReport())
        own->inlineReport()->setID(theirs->inlineReport()->ID());
    // Here, once they exist: the inline reports' transactions and splits
    // conditions take the other side's IDs.
    // Both copies hold the same periods under the same IDs before they are compared.
    for (ZVAbstractBudget* node : own->flatBudgets(false)) {
        for (ZVBudgetItem* item : node->items()) {
            if (auto* counterpart = other.objectWithID<ZVBudgetItem>(item->ID()))
                item->synchronizePeriodsWithItems({counterpart});
        }
    }
}

void ZVDatabaseManagerSynchronization::prepareEveryStep(QBDatabaseManager& other)
{
    // Here, once schedules and account infos exist: the credit card, savings
    // and loan schedules of every account with a counterpart, and every free
    // schedule, generate the same occurrences on both sides; a schedule the
    // other side deleted takes over the statuses of the occurrences there and
    // is deleted once finished and empty.
    if (ZVLibrary* theirs = library(&other))
        theirs->updatePlannedTransactionsStatusIfNeeded();
}
