#include "library/ZVDatabaseManagerSynchronization.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

void collectLeaves(const QList<ZVAbstractAccount*>& accounts, QList<ZVAccount*>& leaves)
{
    for (ZVAbstractAccount* account : accounts) {
        if (auto* leaf = dynamic_cast<ZVAccount*>(account))
            leaves << leaf;
        else if (auto* group = dynamic_cast<ZVAccountsGroup*>(account))
            collectLeaves(group->accounts(), leaves);
    }
}

// This side's schedule brought in step with its counterpart on the other side, when it has one.
void synchronizeWithCounterpart(ZVScheduledTransaction* schedule, QBDatabaseManager& other)
{
    if (!schedule)
        return;
    if (auto* counterpart = other.objectWithID<ZVScheduledTransaction>(schedule->ID()); counterpart && !counterpart->isDeleted())
        schedule->synchronizeTransactionsWithScheduledTransactions({counterpart});
}

// A transfer schedule's other half (the schedule of the other account).
ZVScheduledTransaction* linkedSchedule(const ZVScheduledTransaction* schedule)
{
    for (ZVAbstractTransaction* linked : schedule->linkedTransactions())
        if (auto* found = dynamic_cast<ZVScheduledTransaction*>(linked))
            return found;
    return nullptr;
}

void synchronizePair(ZVScheduledTransaction* own, ZVScheduledTransaction* theirs, QBDatabaseManager& other)
{
    if (!own || !theirs)
        return;
    synchronizeWithCounterpart(own, other);
    synchronizeWithCounterpart(linkedSchedule(own), other);
}

} // namespace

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
    ZVLibrary* own = library(&databaseManager());
    ZVLibrary* theirs = library(&other);
    if (own) {
        synchronizeAccountSchedules(*own, other);
        synchronizeFreeSchedules(*own, other);
    }
    if (theirs)
        theirs->updatePlannedTransactionsStatusIfNeeded();
}

void ZVDatabaseManagerSynchronization::synchronizeAccountSchedules(ZVLibrary& own, QBDatabaseManager& other)
{
    QList<ZVAccount*> leaves;
    collectLeaves(own.accounts(), leaves);
    for (ZVAccount* account : std::as_const(leaves)) {
        auto* counterpart = other.objectWithID<ZVAccount>(account->ID());
        if (!counterpart || counterpart->isDeleted())
            continue;
        if (account->creditCardAccountInfo() && counterpart->creditCardAccountInfo())
            synchronizePair(account->creditCardAccountInfo()->transfer(), counterpart->creditCardAccountInfo()->transfer(), other);
        if (account->savingsAccountInfo() && counterpart->savingsAccountInfo()) {
            ZVScheduledTransaction* interest = account->savingsAccountInfo()->interest();
            if (interest && counterpart->savingsAccountInfo()->interest())
                synchronizeWithCounterpart(interest, other);
        }
        if (account->loanAccountInfo() && counterpart->loanAccountInfo())
            synchronizePair(account->loanAccountInfo()->transfer(), counterpart->loanAccountInfo()->transfer(), other);
    }
}

void ZVDatabaseManagerSynchronization::synchronizeFreeSchedules(ZVLibrary& own, QBDatabaseManager& other)
{
    // A copy: deleting a finished schedule changes the library's set.
    const QSet<QBDatabaseObject*> schedules = own.scheduledTransactions();
    for (QBDatabaseObject* object : schedules) {
        auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
        if (!schedule || schedule->isDeleted())
            continue;
        auto* counterpart = other.objectWithID<ZVScheduledTransaction>(schedule->ID());
        if (counterpart && !counterpart->isDeleted()) {
            schedule->synchronizeTransactionsWithScheduledTransactions({counterpart});
            continue;
        }
        if (!other.isObjectDeleted(schedule->ID()))
            continue;
        // Deleted there: what the other side did with the occurrences stays, and the
        // schedule goes here once it has nothing left to plan or hold.
        const QSet<ZVTransaction*> occurrences = schedule->transactions();
        for (ZVTransaction* occurrence : occurrences) {
            auto* there = other.objectWithID<ZVTransaction>(occurrence->ID());
            if (there && !there->isDeleted() && there->status() != ZVTransactionStatus::plannedStatus())
                occurrence->setStatus(there->status());
        }
        if (!schedule->currentDate().isValid() && schedule->transactions().isEmpty())
            schedule->deleteObject();
    }
}
