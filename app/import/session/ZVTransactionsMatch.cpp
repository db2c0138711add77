/*
 * Computes how far the imported amounts are from the existing ones and carries the result, with
 * chosen fields, over to the existing transactions. The lists hold plain pointers that are never
 * deleted here, so the transactions must outlive the match.
 */
#include "import/session/ZVTransactionsMatch.h"

#include "import/plugins/ZVImportPlugin.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

ZVTransactionsMatch::ZVTransactionsMatch(QList<ZVTransaction*> importedTransactions,
                                         QList<ZVTransaction*> existingTransactions)
    : importedTransactions_(std::move(importedTransactions))
    , existingTransactions_(std::move(existingTransactions))
{
}

QBDecimal ZVTransactionsMatch::difference() const
{
    QBDecimal difference;
    for (const ZVTransaction* transaction : importedTransactions_)
        difference = difference.decimalNumberByAdding(transaction->amount(), transaction->amountCurrency());
    for (const ZVTransaction* transaction : existingTransactions_)
        difference = difference.decimalNumberBySubtracting(transaction->amount(), transaction->amountCurrency());
    return difference;
}

void ZVTransactionsMatch::updateExistingTransactionsWithSettings(const ZVImportPlugin& settings)
{
    // Both sides are needed below, where first() is called on each list.
    if (existingTransactions_.isEmpty() || importedTransactions_.isEmpty())
        return;
    // Computed before any amount changes, since the existing amounts are part of it.
    const QBDecimal difference = this->difference();
    ZVTransaction* absorbing = existingTransactions_.first();
    if (!difference.isZero()) {
        const QBCurrencyProtocol* currency = absorbing->amountCurrency();
        if (absorbing->useSumOfSplits()) {
            // With an amount summed from splits, the last split takes the difference: splits of 8
            // and 4 with a difference of 3 become 8 and 7. A transaction without splits gets one
            // to hold it.
            ZVAbstractTransactionSplit* last
                = absorbing->splits().isEmpty() ? absorbing->addSplit() : absorbing->splits().last();
            last->setAmount(last->amount().decimalNumberByAdding(difference, currency), false);
        } else {
            absorbing->setAmount(absorbing->amount().decimalNumberByAdding(difference, currency), false);
        }
    }
    // Every existing transaction takes its fields from the first imported one, however many were
    // matched.
    const ZVTransaction* source = importedTransactions_.first();
    for (ZVTransaction* existing : existingTransactions_) {
        if (settings.updateDate())
            existing->setDate(source->date(), false);
        if (settings.updateValueDate())
            existing->setValueDate(source->valueDate(), false);
        if (settings.updateName())
            existing->setName(source->name());
        if (settings.updateComment())
            existing->setComment(source->comment());
        if (settings.updateStatus())
            existing->setStatus(source->status(), false);
    }
    // Only a one-to-one match says which transaction the ID belongs to; an empty ID leaves the
    // existing one alone.
    if (existingTransactions_.size() == 1 && importedTransactions_.size() == 1 && !source->externalID().isEmpty())
        absorbing->setExternalID(source->externalID());
}
