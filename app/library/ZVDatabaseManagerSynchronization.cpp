#include "library/ZVDatabaseManagerSynchronization.h"

#include "library/ZVLibrary.h"
#include "store/QBDatabaseManager.h"

quint64 ZVDatabaseManagerSynchronization::maximumSynchronizationPriorityForStep(int step) const
{
    return step == 1 ? FirstStepPriorityBound : NoPriorityBound;
}

void ZVDatabaseManagerSynchronization::prepareSynchronization(int step, QBDatabaseManager& other)
{
    QBDatabaseManagerSynchronization::prepareSynchronization(step, other);
    prepareFeatures(step, other);
    prepareEveryStep(other);
}

void ZVDatabaseManagerSynchronization::prepareFeatures(int step, QBDatabaseManager& other)
{
    ZVLibrary* own = library(&databaseManager());
    ZVLibrary* theirs = library(&other);
    if (!own)
        return;
    for (int slot : ZVLibraryFeature::slotsByRank())
        own->feature(slot).prepareSynchronizationStep(step, theirs ? &theirs->feature(slot) : nullptr);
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
