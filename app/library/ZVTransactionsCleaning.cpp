/*
 * Replaces old settled transactions with one summary per account, then merges the transfers
 * between summaries. The account tree is flattened to leaves first, each leaf is summarized, and
 * only when all summaries exist are their linked splits merged. All changes fall between one begin
 * and end of undo grouping.
 */
#include "library/ZVTransactionsCleaning.h"

#include <QSet>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "library/ZVComputationOrder.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using A = ZVAmountArithmetic;

// The seen set is shared by the whole recursion, so an account given both by itself and through
// its group is taken once: for a group G holding a, the list {G, a} yields just a. It also stops a
// group that contains itself, while depth bounds the nesting.
void collectLeaves(const QList<ZVAbstractAccount*>& nodes, QSet<const ZVAbstractAccount*>& seen,
                   QList<ZVAbstractAccount*>& leaves, int depth)
{
    for (ZVAbstractAccount* node : nodes) {
        if (!node || seen.contains(node) || depth > ZVAbstractAccount::MaxDepth)
            continue;
        seen.insert(node);
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(node))
            collectLeaves(group->accounts(), seen, leaves, depth + 1);
        else
            leaves.append(node);
    }
}

// The date is an exclusive limit: a transaction dated exactly at it stays. Statuses are compared
// by pointer, which relies on each status being one shared object.
bool isOldAndSettled(const ZVTransaction* transaction, const QDateTime& date)
{
    const ZVTransactionStatus* status = transaction->status();
    return !transaction->isDeleted() && transaction->date() < date
           && (status == ZVTransactionStatus::clearedStatus() || status == ZVTransactionStatus::lockedStatus()
               || status == ZVTransactionStatus::canceledStatus())
           && !transaction->investmentSecurity();
}

ZVTransaction* summarize(QBDatabaseManager* manager, ZVAbstractAccount* account, const QDateTime& date)
{
    // The old transactions are gathered before the summary is created, so the summary cannot be
    // among its own sources and the deletions below do not disturb the list being walked.
    QList<ZVTransaction*> old;
    for (ZVTransaction* transaction : ZVComputationOrder::sortedTransactions(*account)) {
        if (isOldAndSettled(transaction, date))
            old.append(transaction);
    }
    if (old.isEmpty())
        return nullptr;
    // If creation fails, nothing has been deleted yet and the account keeps its transactions.
    auto* summary = QBDatabaseObject::create<ZVTransaction>(manager);
    if (!summary)
        return nullptr;
    account->addTransactions({summary});
    summary->setName(QBLocalizedString(QStringLiteral("TransactionsCleaning")));
    summary->setStatus(ZVTransactionStatus::lockedStatus());
    summary->initializeFromTransactions(old);
    // The originals go last, since initializeFromTransactions reads them.
    for (ZVTransaction* transaction : std::as_const(old))
        transaction->deleteObject();
    return summary;
}

// Adds the source's amounts to the target's (amount without taxes first), in the currency.
void addInto(ZVAbstractTransactionSplit* target, const ZVAbstractTransactionSplit* source,
             const QBCurrencyProtocol* currency)
{
    const QBDecimal sourceWithoutTaxes = source->amountWithoutTaxes();
    // When just one side has an amount without taxes, the other side's full amount stands in for
    // it. A target of 100 with none, plus a source of 120 with 100 without taxes, gives 100 + 100
    // = 200 without taxes and 220 in all. When both lack it, it stays missing.
    if (!A::isMissing(sourceWithoutTaxes)) {
        if (A::isMissing(target->amountWithoutTaxes()))
            target->setAmountWithoutTaxes(target->amount(), false);
        target->setAmountWithoutTaxes(A::add(target->amountWithoutTaxes(), sourceWithoutTaxes, currency), false);
    } else if (!A::isMissing(target->amountWithoutTaxes())) {
        target->setAmountWithoutTaxes(A::add(target->amountWithoutTaxes(), source->amount(), currency), false);
    }
    // The full amount is added last because the fallback above reads the target's amount before
    // the addition; done first, the example would start from 220 instead of 100.
    target->setAmount(A::add(target->amount(), source->amount(), currency), false);
}

const QBCurrencyProtocol* currencyOf(const ZVAbstractTransactionSplit* split)
{
    return split->transaction() ? split->transaction()->amountCurrency() : nullptr;
}

// Transfer splits that pair the same two summaries, category by category, become one pair.
void mergeTransferSplits(ZVTransaction* summary)
{
    for (qsizetype i = 0; i < summary->splits().size(); ++i) {
        ZVAbstractTransactionSplit* kept = summary->splits().at(i);
        ZVAbstractTransactionSplit* keptOther = kept->linkedSplit();
        if (!keptOther)
            continue;
        // Merging does not advance j: the loop relies on deleteObject taking the split out of
        // splits(), which moves the next one to j. Splits of 10, 20 and 30 that match thus become
        // 30, then 60, all with j at 1.
        for (qsizetype j = i + 1; j < summary->splits().size();) {
            ZVAbstractTransactionSplit* merged = summary->splits().at(j);
            ZVAbstractTransactionSplit* mergedOther = merged->linkedSplit();
            if (!mergedOther || mergedOther->transaction() != keptOther->transaction()
                || merged->category() != kept->category()) {
                ++j;
                continue;
            }
            // Both ends grow before either merged split is deleted, each in its own transaction's
            // currency, so the kept pair carries the sums of both sides.
            addInto(kept, merged, currencyOf(kept));
            addInto(keptOther, mergedOther, currencyOf(keptOther));
            merged->deleteObject();
            mergedOther->deleteObject();
        }
    }
}

} // namespace

void ZVTransactionsCleaning::cleanTransactionsOlderThan(ZVLibrary& library, const QDateTime& date,
                                                        const QList<ZVAbstractAccount*>& accounts)
{
    QBDatabaseManager* manager = library.databaseManager();
    if (!manager || !date.isValid())
        return;
    QSet<const ZVAbstractAccount*> seen;
    QList<ZVAbstractAccount*> leaves;
    collectLeaves(accounts, seen, leaves, 0);
    // The checks above return before the grouping opens and nothing returns after it, so each
    // begin meets its end.
    QBUndoManager* undo = manager->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    QList<ZVTransaction*> summaries;
    for (ZVAbstractAccount* account : std::as_const(leaves)) {
        if (ZVTransaction* summary = summarize(manager, account, date))
            summaries.append(summary);
    }
    // This needs a second pass: while a later account is not yet summarized, its ends of the
    // transfers are still spread over several transactions and would not compare equal.
    for (ZVTransaction* summary : std::as_const(summaries))
        mergeTransferSplits(summary);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("TransactionsCleaning")));
        undo->endUndoGrouping();
    }
}
