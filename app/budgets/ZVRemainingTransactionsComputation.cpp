/*
 * Keeps, for each budget item period, transactions that stand for the money still to be spent or
 * earned, one for each account that takes them. A run fixes the horizon and the current time, then
 * walks the periods of the changed items in date order, passing the unspent rest from one period
 * to the next. Each period is then brought up to date: strays are deleted and the amount is spread
 * over the accounts, or its transactions are removed when none are needed. The walk must go
 * forward in time because each carry builds on the one before.
 */
#include "budgets/ZVRemainingTransactionsComputation.h"

#include <QHash>

#include <algorithm>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"

namespace {

// The accounts that take remaining transactions, by their place in the tree.
QList<ZVAccount*> sortedAccounts(const ZVBudget* budget)
{
    QList<QPair<QList<qsizetype>, ZVAccount*>> keyed;
    for (ZVAbstractAccount* node : budget->remainingTransactionsAccounts()) {
        if (auto* account = dynamic_cast<ZVAccount*>(node); account && !account->isDeleted())
            keyed.append({account->indexPath(), account});
    }
    // Index paths compare element by element, so 0 comes before 0,1 and that before 1. The ID
    // settles equal paths and keeps the order the same from run to run, which matters because
    // update() numbers the transactions by it and gives the last account the remainder.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->ID() < b.second->ID();
    });
    QList<ZVAccount*> accounts;
    for (const auto& entry : std::as_const(keyed))
        accounts.append(entry.second);
    return accounts;
}

bool pointsTheItemsWay(const ZVBudgetItem* item, const QBDecimal& carry)
{
    // Income has to be positive and expense negative. An expense of -200 with -150 spent leaves
    // -50 and counts; with -230 spent it leaves 30 and does not. Zero counts for neither.
    return item->isIncome() ? carry > QBDecimal::zero() : carry < QBDecimal::zero();
}

} // namespace

ZVRemainingTransactionsComputation::ZVRemainingTransactionsComputation(ZVLibrary& library)
    : library_(library)
{
}

void ZVRemainingTransactionsComputation::runForEveryItem(const QDateTime& horizon, bool propagate)
{
    ZVBudgetChanges::RemainingTransactions everything;
    everything.everything = true;
    run(horizon, propagate, everything);
}

void ZVRemainingTransactionsComputation::run(const QDateTime& horizon, bool propagate,
                                             const ZVBudgetChanges::RemainingTransactions& changes)
{
    if (!horizon.isValid())
        return;
    horizon_ = horizon;
    propagate_ = propagate;
    // The time is read once per run, so every item is judged against the same moment and day.
    now_ = QBClock::now();
    today_ = QB::startOfDay(now_);
    for (ZVAbstractBudget* node : ZVLibraryBudgets::of(library_).flatBudgets(false)) {
        auto* budget = dynamic_cast<ZVBudget*>(node);
        if (!budget)
            continue;
        for (ZVBudgetItem* item : budget->itemList()) {
            if (changes.everything || changes.items.contains(item))
                walk(budget, item);
        }
    }
}

void ZVRemainingTransactionsComputation::walk(ZVBudget* budget, ZVBudgetItem* item)
{
    QDateTime date = item->startDate();
    if (!date.isValid())
        return;
    const QBDuration duration = item->periodDuration();
    const QList<ZVAccount*> accounts = sortedAccounts(budget);
    QBDecimal carry = QBDecimal::zero();
    // The horizon is exclusive: a walk that has reached it exactly does not look at that date.
    for (int step = 0; date < horizon_; ++step) {
        if (step >= MaxPeriodsPerWalk) {
            qCWarning(lcZVModel) << "Remaining transactions: giving up after" << step << "periods of" << item->ID();
            return;
        }
        ZVBudgetItemPeriod* period = item->periodForDate(date, true);
        QDateTime next;
        if (!period) {
            // With no period for this date the walk moves on by one period length, and the carry
            // is kept across the gap.
            next = duration.addToDate(date, 1);
        } else {
            // Only a period that has already started takes over the earlier rest. With amounts of
            // -100 and balances of -80 and -70, the first carry is -20 and the second -20 - 30 =
            // -50; a third period that starts in the future begins again from zero.
            const QBDecimal base = propagate_ && !(now_ < period->startDate()) ? carry : QBDecimal::zero();
            const QBDecimal own = ZVAmountArithmetic::subtract(period->amount(), period->totalBalance(),
                                                               budget->currency());
            carry = ZVAmountArithmetic::add(base, own, budget->currency());
            // Called for past periods as well, so that transactions left from when they were
            // current are removed.
            update(budget, accounts, period, own, carry);
            // Continues on the day after the period's end, wherever inside the period the date
            // lay.
            next = QB::dateByAddingYears(period->endDate(), 0, 0, 1);
        }
        // The date has to move forward. A period length of zero, or a period ending before the
        // date, would otherwise repeat the same step until the limit above.
        if (!next.isValid() || !(date < next))
            return;
        date = next;
    }
}

void ZVRemainingTransactionsComputation::update(ZVBudget* budget, const QList<ZVAccount*>& accounts,
                                                ZVBudgetItemPeriod* period, const QBDecimal& own, QBDecimal carry)
{
    // Three things are required: an account to hold the transaction, a period that has not ended
    // before today, and a rest in the item's own direction. If one fails, what the period still
    // holds is deleted.
    const bool needed = !accounts.isEmpty() && !(period->endDate() < today_) && pointsTheItemsWay(period->item(), carry);
    if (!needed) {
        removeAll(period);
        return;
    }
    removeStrayTransactions(period, accounts);
    const qsizetype n = accounts.size();
    // The share is a part of the period's own rest, while the last account gets whatever remains
    // of the carry, including earlier rests and rounding. With two decimals, -100 over three
    // accounts gives -33.33, -33.33 and -33.34; with -20 carried in, the last one gets -53.34.
    const QBDecimal share = ZVAmountArithmetic::divide(own, QBDecimal(qint64(n)), budget->currency());
    const QString title = period->fullTitle();
    for (qsizetype i = 0; i < n; ++i) {
        ZVTransaction* transaction = period->remainingTransaction(accounts[i]);
        // A skipped account does not reduce the carry, so its share moves on towards the last
        // account.
        if (!transaction)
            continue;
        transaction->setIndex(i);
        transaction->setName(title);
        if (i == n - 1) {
            transaction->setAmount(carry);
        } else {
            transaction->setAmount(share);
            carry = ZVAmountArithmetic::subtract(carry, share, budget->currency());
        }
    }
}

void ZVRemainingTransactionsComputation::removeAll(ZVBudgetItemPeriod* period)
{
    // Goes through a copy of the set, because deleting a transaction may take it out of the
    // period's own set.
    for (ZVTransaction* transaction : QSet<ZVTransaction*>(period->remainingTransactions()))
        transaction->deleteObject(true);
}

void ZVRemainingTransactionsComputation::removeStrayTransactions(ZVBudgetItemPeriod* period,
                                                                 const QList<ZVAccount*>& accounts)
{
    // Shortcut for the plain case of one account and at most one transaction: if there is none, or
    // it sits on that account, the tables below are not needed.
    if (period->remainingTransactions().size() <= 1 && accounts.size() == 1) {
        const ZVTransaction* only
            = period->remainingTransactions().isEmpty() ? nullptr : *period->remainingTransactions().cbegin();
        if (!only || only->account() == accounts.first())
            return;
    }
    QHash<const ZVAbstractAccount*, ZVTransaction*> kept;
    QList<ZVTransaction*> gone;
    for (ZVTransaction* transaction : period->remainingTransactions()) {
        const auto* account = dynamic_cast<const ZVAccount*>(transaction->account());
        // The const_cast only lets the pointer be looked up in a list of non-const ones; the
        // account is not changed.
        if (!account || !accounts.contains(const_cast<ZVAccount*>(account))) {
            gone.append(transaction);
            continue;
        }
        // A reference into the table: a new account starts with a null entry, and assigning to
        // holder replaces the entry in place.
        ZVTransaction*& holder = kept[account];
        if (!holder) {
            holder = transaction;
        } else if (transaction->ID() < holder->ID()) {
            gone.append(holder);
            holder = transaction;
        } else {
            gone.append(transaction);
        }
    }
    // Deletion waits until the loop over the period's set has ended, since it may change that set.
    for (ZVTransaction* transaction : std::as_const(gone)) {
        qCInfo(lcZVModel).noquote() << QStringLiteral("Deleting the remaining transaction %1 of %2: another one "
                                                      "holds its account, or its account takes none")
                                           .arg(transaction->ID(), period->ID());
        transaction->deleteObject(true);
    }
}
