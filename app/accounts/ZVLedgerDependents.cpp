/*
 * Holds one process-wide list of the features' reactions and runs them when the ledger reports a
 * change. add() keeps the list sorted by rank; each notification names its reaction by a member
 * pointer and leaves the walk to runEach(), which returns once the reactions have run.
 */
#include "accounts/ZVLedgerDependents.h"

#include <algorithm>

namespace {

// Runs the one reaction of every feature that has it, in rank order.
template <class Reaction, class... Arguments>
void runEach(const QList<ZVLedgerDependents::Reactions>& added, Reaction ZVLedgerDependents::Reactions::*reaction,
             Arguments&&... arguments)
{
    // A reaction must not call add(): inserting into the list during this walk could invalidate
    // it.
    for (const ZVLedgerDependents::Reactions& each : added) {
        // A feature fills in only the reactions it needs; calling an empty std::function would
        // throw. The arguments are passed on as they are, not forwarded, so that one reaction
        // cannot move them away from the next.
        if (each.*reaction)
            (each.*reaction)(arguments...);
    }
}

} // namespace

QList<ZVLedgerDependents::Reactions>& ZVLedgerDependents::reactions()
{
    // Made on first use: the features' initialisers may run before this file's.
    static QList<Reactions> added;
    return added;
}

void ZVLedgerDependents::add(Reactions reactions)
{
    QList<Reactions>& added = ZVLedgerDependents::reactions();
    // Finds the first entry of a higher rank: with 10 and 30 present, a 20 goes between them.
    // Equal ranks keep the order in which they were added.
    const auto after = std::upper_bound(added.begin(), added.end(), reactions.rank,
                                        [](int rank, const Reactions& other) { return rank < other.rank; });
    added.insert(after, std::move(reactions));
}

void ZVLedgerDependents::currencyWillBeDeleted(ZVLibrary& library, const ZVCurrency& deleted)
{
    runEach(reactions(), &Reactions::currencyWillBeDeleted, library, deleted);
}

void ZVLedgerDependents::changeRatesDidChange(ZVLibrary& library)
{
    runEach(reactions(), &Reactions::changeRatesDidChange, library);
}

void ZVLedgerDependents::accountCurrencyDidChange(ZVLibrary& library, ZVAbstractAccount& node)
{
    runEach(reactions(), &Reactions::accountCurrencyDidChange, library, node);
}

void ZVLedgerDependents::accountWillBeDeleted(ZVLibrary& library, ZVAbstractAccount& node)
{
    runEach(reactions(), &Reactions::accountWillBeDeleted, library, node);
}

void ZVLedgerDependents::categoryWillBeReplaced(ZVCategory& category, ZVCategory* replacement)
{
    runEach(reactions(), &Reactions::categoryWillBeReplaced, category, replacement);
}

void ZVLedgerDependents::splitDidChange(const QBDatabaseObject* split)
{
    runEach(reactions(), &Reactions::splitDidChange, split);
}

void ZVLedgerDependents::transactionDidChange(ZVAbstractTransaction* transaction)
{
    runEach(reactions(), &Reactions::transactionDidChange, transaction);
}

void ZVLedgerDependents::categoriesDidChange(const QBDatabaseManager* manager)
{
    runEach(reactions(), &Reactions::categoriesDidChange, manager);
}

void ZVLedgerDependents::categoryNameDidChange(const QBDatabaseManager* manager)
{
    runEach(reactions(), &Reactions::categoryNameDidChange, manager);
}
