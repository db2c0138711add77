/*
 * Settles a card's transactions of a period with one transaction in the card account and one in
 * the paying account, joined by a pair of linked splits per category. canMake decides whether the
 * card qualifies, and make repeats that check before it changes anything. It then adds up the
 * candidates' splits by category with the sign reversed, and finally removes the pairs that came
 * to zero.
 */
#include "accounts/ZVDeferredDebit.h"

#include <QHash>

#include <algorithm>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

ZVTransaction* newTransaction(ZVAbstractAccount* into, const ZVScheduledTransaction* namedAfter)
{
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(into->databaseManager());
    if (!transaction)
        return nullptr;
    transaction->setName(namedAfter ? namedAfter->name() : QString());
    into->addTransactions({transaction});
    return transaction;
}

// Both ends of the period are included. The settlement has to be passed in to be left out, because
// newTransaction has already added it to the card.
QList<ZVTransaction*> candidates(const ZVAccount* card, const QDateTime& from, const QDateTime& to,
                                 const ZVTransaction* settlement)
{
    QList<ZVTransaction*> found;
    for (ZVTransaction* transaction : card->transactions()) {
        const QDateTime valueDate = transaction->valueDate();
        if (transaction != settlement && !transaction->isDeleted() && valueDate >= from && valueDate <= to)
            found.append(transaction);
    }
    // The order decides which category gets its splits first; the index settles equal value dates.
    std::sort(found.begin(), found.end(), [](const ZVTransaction* a, const ZVTransaction* b) {
        if (a->valueDate() != b->valueDate())
            return a->valueDate() < b->valueDate();
        return a->index() < b->index();
    });
    return found;
}

// Splits that net to zero go with their counterparts; the last one stays,
// without category, so that both transactions keep one split.
void removeZeroSplits(ZVTransaction* settlement)
{
    // A copy is walked because deleting changes the transaction's own list, whose size is read
    // anew for each zero split. Of three zero splits, the third and second are deleted and the
    // first stays.
    const QList<ZVAbstractTransactionSplit*> splits = settlement->splits();
    for (auto it = splits.crbegin(); it != splits.crend(); ++it) {
        ZVAbstractTransactionSplit* split = *it;
        if (!split->amount().isZero())
            continue;
        ZVAbstractTransactionSplit* counterpart = split->linkedSplit();
        if (settlement->splits().size() == 1) {
            split->setCategory(nullptr);
            if (counterpart)
                counterpart->setCategory(nullptr);
            continue;
        }
        if (counterpart)
            counterpart->deleteObject();
        split->deleteObject();
    }
}

} // namespace

bool ZVDeferredDebit::canMake(const ZVAccount* card)
{
    if (!card || card->type() != ZVAccountType::creditCardAccount())
        return false;
    const ZVCreditCardAccountInfo* info = card->creditCardAccountInfo();
    if (!info || !info->linkedAccount())
        return false;
    const ZVScheduledTransaction* transfer = info->transfer();
    // A missing transfer schedule is accepted, and the card's transaction then gets an empty name;
    // one with a valid frequency rules the card out.
    return !transfer || !transfer->hasValidFrequency();
}

void ZVDeferredDebit::make(ZVAccount* card, const QDateTime& from, const QDateTime& to)
{
    if (!canMake(card))
        return;
    const ZVCreditCardAccountInfo* info = card->creditCardAccountInfo();
    ZVAbstractAccount* paying = info->linkedAccount();
    ZVTransaction* cardSide = newTransaction(card, info->transfer());
    ZVTransaction* payingSide = newTransaction(paying, info->linkedTransaction());
    if (!cardSide || !payingSide)
        return;
    const QBCurrencyProtocol* currency = card->currency();
    // The card split of each category, so that each candidate split finds its own at once.
    QHash<const ZVCategory*, ZVAbstractTransactionSplit*> byCategory;
    for (const ZVTransaction* candidate : candidates(card, from, to, cardSide)) {
        // Transactions already linked to the paying account, such as an earlier settlement, are
        // left out so that they are not settled again.
        if (candidate->status() == ZVTransactionStatus::canceledStatus() || candidate->linkedAccounts().contains(paying))
            continue;
        for (const ZVAbstractTransactionSplit* split : candidate->splits()) {
            ZVCategory* category = split->category();
            // A reference into the hash: a new category starts as null and is filled in below.
            // Splits without a category share the null key.
            ZVAbstractTransactionSplit*& cardSplit = byCategory[category];
            if (!cardSplit) {
                cardSplit = cardSide->addSplit();
                ZVAbstractTransactionSplit* payingSplit = payingSide->addSplit();
                if (!cardSplit || !payingSplit)
                    return;
                cardSplit->setCategory(category);
                cardSplit->setRefund(true);
                payingSplit->setCategory(category);
                cardSplit->setLinkedSplit(payingSplit);
            }
            // Subtracting reverses the sign: splits of -30 and -20 give 30, then 50. A further +50
            // brings the sum to zero.
            cardSplit->setAmount(ZVAmountArithmetic::subtract(cardSplit->amount(), split->amount(), currency), true);
        }
    }
    // Runs after the last candidate, since a sum can pass through zero and move on.
    removeZeroSplits(cardSide);
}
