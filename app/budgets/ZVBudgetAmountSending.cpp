/*
 * Turns an amount into allocation objects: the static entry filters the periods and computes a
 * share per receiver, give() spreads that share over the senders, and allocate() writes one
 * allocation and returns what is left of the share. Shares and remainders stay in the typed
 * currency, while balances are compared and allocations written in the sender's.
 */
#include "budgets/ZVBudgetAmountSending.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetsSupport.h"
#include "library/ZVModelSupport.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAmountArithmetic.h"

namespace {

QList<ZVBudgetItemPeriod*> livePeriods(const QList<ZVBudgetItemPeriod*>& periods)
{
    QList<ZVBudgetItemPeriod*> live;
    for (ZVBudgetItemPeriod* period : periods) {
        // Null entries are dropped too. The order is kept, since the last surviving receiver takes
        // the remainder.
        if (period && !period->isDeleted())
            live.append(period);
    }
    return live;
}

bool isPositive(const QBDecimal& value)
{
    // NaN counts as not positive, so a step with such a share or balance is skipped.
    return !value.isNaN() && value > QBDecimal::zero();
}

} // namespace

ZVBudgetAmountSending::ZVBudgetAmountSending(QBDatabaseManager* manager, const ZVCurrency* currency,
                                             const QList<ZVBudgetItemPeriod*>& senders)
    : manager_(manager)
    , currency_(currency)
    , senders_(senders)
{
}

QList<ZVBudgetItemPeriodAllocation*> ZVBudgetAmountSending::sendAmount(QBDatabaseManager* manager,
                                                                       const QBDecimal& amount,
                                                                       const ZVCurrency* currency,
                                                                       const QList<ZVBudgetItemPeriod*>& senders,
                                                                       const QList<ZVBudgetItemPeriod*>& receivers)
{
    const QList<ZVBudgetItemPeriod*> from = livePeriods(senders);
    const QList<ZVBudgetItemPeriod*> to = livePeriods(receivers);
    if (!manager || amount.isNaN() || from.isEmpty() || to.isEmpty())
        return {};
    ZVBudgetAmountSending sending(manager, currency, from);
    QBUndoManager* undo = manager->undoManager();
    // Nothing returns between here and the matching end, so the group is closed on each normal
    // path.
    if (undo)
        undo->beginUndoGrouping();
    QBDecimal remaining = amount.absoluteDecimalNumber();
    for (qsizetype i = 0; i < to.size(); ++i) {
        ZVBudgetItemPeriod* receiver = to[i];
        // What a receiver other than the last lacks, in the typed currency.
        QBDecimal share
            = i == to.size() - 1
                  ? remaining
                  : ZVBudgetsSupport::converted(-receiver->remainingBalance(), receiver->currency(), currency);
        // A receiver that lacks nothing has a zero or negative share and is passed over. In one
        // currency, sending 100 to receivers with balances -30, -90 and -10 gives 30, then 70,
        // then nothing.
        if (!isPositive(share) || !isPositive(remaining))
            continue;
        // Never more than typed in total: a shortfall beyond what is left gets what is left.
        if (share > remaining)
            share = remaining;
        remaining = ZVAmountArithmetic::subtract(remaining, share, currency);
        sending.give(receiver, share);
    }
    if (undo)
        undo->endUndoGrouping();
    return sending.made_;
}

void ZVBudgetAmountSending::give(ZVBudgetItemPeriod* receiver, QBDecimal share)
{
    for (ZVBudgetItemPeriod* sender : std::as_const(senders_)) {
        const QBDecimal left = sender->remainingBalance();
        if (!isPositive(left))
            continue;
        const QBDecimal wanted = ZVBudgetsSupport::converted(share, currency_, sender->currency());
        // The smaller of need and balance is taken, so this pass does not overdraw a sender.
        share = allocate(sender, receiver, wanted < left ? wanted : left, share);
        if (!isPositive(share))
            return;
    }
    const qsizetype m = senders_.size();
    // The count is at least 1 because sendAmount() returns early without senders. Balances no
    // longer matter here, so a sender may go below zero.
    const QBDecimal part = ZVAmountArithmetic::divide(share, QBDecimal::decimalNumberWithInteger(m), currency_);
    for (qsizetype j = 0; j < m; ++j) {
        ZVBudgetItemPeriod* sender = senders_[j];
        // The last sender takes what is left, which absorbs rounding: 100 over three senders at
        // two digits gives 33.33, 33.33 and 33.34.
        const QBDecimal given = j == m - 1 ? share : part;
        share = allocate(sender, receiver, ZVBudgetsSupport::converted(given, currency_, sender->currency()), share);
    }
}

QBDecimal ZVBudgetAmountSending::allocate(ZVBudgetItemPeriod* sender, ZVBudgetItemPeriod* receiver,
                                          const QBDecimal& amount, const QBDecimal& share)
{
    auto* allocation = QBDatabaseObject::create<ZVBudgetItemPeriodAllocation>(manager_);
    // The share comes back unchanged, so a later sender can still cover it.
    if (!allocation)
        return share;
    allocation->setAmount(amount);
    allocation->setSender(sender);
    allocation->setReceiver(receiver);
    made_.append(allocation);
    // The amount is converted back, so the share falls by what was really allocated, including any
    // rounding in the sender's currency.
    return ZVAmountArithmetic::subtract(share, ZVBudgetsSupport::converted(amount, sender->currency(), currency_),
                                        currency_);
}
