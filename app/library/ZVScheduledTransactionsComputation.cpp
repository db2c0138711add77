/*
 * Replays an account's own transactions to put amounts on the occurrences its schedules generate.
 * Each account pass lets the schedules create occurrences up to the horizon before it touches an
 * amount, because the later steps look occurrences up by number. The card and savings passes set
 * old amounts to zero and then accumulate, through PendingDebit and InterestWalk, so a second run
 * gives the same result instead of doubling it. The loan pass carries a falling balance from one
 * instalment to the next. compute runs the account passes before the free schedules; the status
 * update is a separate entry point that it does not call.
 */
#include "library/ZVScheduledTransactionsComputation.h"

#include <QHash>
#include <QString>

#include <algorithm>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVComputationOrder.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using A = ZVAmountArithmetic;
using Order = ZVComputationOrder;

// "<schedule>.<configuration>/<category or ->#<occurrence>", the same on every machine.
QString derivedSplitID(const ZVScheduledTransaction* schedule, const ZVCategory* category, qint64 occurrence)
{
    // With schedule S1, configuration C and occurrence 3, a split without category gets
    // "S1.C/-#3". The schedule ID keeps the two halves of a linked pair apart, and the occurrence
    // number keeps the same category apart in different debits.
    return schedule->ID() + QLatin1Char('.') + schedule->configurationID() + QLatin1Char('/')
           + (category ? category->ID() : QStringLiteral("-")) + QLatin1Char('#') + QString::number(occurrence);
}

QList<ZVTransaction*> occurrencesInOrder(const ZVScheduledTransaction* schedule)
{
    // The list is a snapshot, so callers may change the occurrences while they loop. The ID
    // settles the order of two transactions that share an occurrence number.
    QList<ZVTransaction*> occurrences(schedule->transactions().cbegin(), schedule->transactions().cend());
    std::sort(occurrences.begin(), occurrences.end(), [](const ZVTransaction* a, const ZVTransaction* b) {
        return a->occurrence() != b->occurrence() ? a->occurrence() < b->occurrence() : a->ID() < b->ID();
    });
    return occurrences;
}

// A period end that does not move forward would walk for ever.
bool movesForward(const QDateTime& previous, const QDateTime& next, const ZVScheduledTransaction* schedule)
{
    // An invalid date passes as forward movement: it means there is no further date, and the
    // callers' loops stop on it by themselves. Two equal dates do not pass.
    if (!previous.isValid() || !next.isValid() || next > previous)
        return true;
    qCWarning(lcZVModel) << "The occurrences of schedule" << schedule->ID() << "do not move forward; walk stopped";
    return false;
}

// Card deferred debits ---------------------------------------------------------

void deleteUnlinkedSplits(const ZVScheduledTransaction* schedule)
{
    // Runs before the charges because debitSplit reuses any split of the right category. An
    // unlinked one would be picked up there and take an amount that has no paying side. Linked
    // pairs stay, so they keep their IDs.
    for (ZVTransaction* occurrence : occurrencesInOrder(schedule)) {
        // The list is copied first because the loop deletes splits of the occurrence it came from.
        const QList<ZVAbstractTransactionSplit*> splits = occurrence->splits();
        for (auto it = splits.crbegin(); it != splits.crend(); ++it) {
            if (!(*it)->linkedSplit())
                (*it)->deleteObject();
        }
    }
}

// PendingDebit subtracts from whatever a split already holds, so without this reset the charges of
// the previous run would count twice. Only the card side is reset here; the card pass never sets
// an amount on a paying split directly.
void zeroDebits(const ZVScheduledTransaction* transfer)
{
    for (ZVTransaction* occurrence : occurrencesInOrder(transfer)) {
        for (ZVAbstractTransactionSplit* split : occurrence->splits())
            split->setAmount(QBDecimal::zero(), true);
    }
}

// Finds the card-side split of a category or creates both halves of a new pair. Only the card side
// is searched, since a paying split is created along with each new card split. Null means that a
// half could not be added, and the caller then leaves that category out.
ZVAbstractTransactionSplit* debitSplit(ZVTransaction* debit, ZVTransaction* linkedDebit, const ZVCategory* category,
                                       const ZVScheduledTransaction* transfer, const ZVScheduledTransaction* linked)
{
    if (ZVAbstractTransactionSplit* existing = debit->split(category))
        return existing;
    ZVAbstractTransactionSplit* cardSide = debit->addSplit();
    ZVAbstractTransactionSplit* payingSide = linkedDebit->addSplit();
    if (!cardSide || !payingSide)
        return nullptr;
    // The walk holds its categories as const, while the setter wants a mutable pointer; the
    // category itself is not changed here.
    auto* mutableCategory = const_cast<ZVCategory*>(category);
    cardSide->setID(derivedSplitID(transfer, category, debit->occurrence()));
    cardSide->setCategory(mutableCategory);
    // The card side carries the opposite sign of the charges: a purchase of -50 in an expense
    // category becomes +50 here, a credit in an expense category, hence a refund. The paying side
    // keeps the normal direction and is not marked.
    cardSide->setRefund(true);
    payingSide->setID(derivedSplitID(linked, category, linkedDebit->occurrence()));
    payingSide->setCategory(mutableCategory);
    // Linked last, when both halves already have their ID and category.
    cardSide->setLinkedSplit(payingSide);
    return cardSide;
}

// The charges of one debit, per category in order of first appearance. The
// debit's splits are all zero when the walk starts and every addition rounds
// in the card's currency, so one subtraction of the total per category gives
// what one per charge would, with one linked update instead of many.
class PendingDebit {
public:
    PendingDebit(const ZVScheduledTransaction* transfer, const ZVScheduledTransaction* linked,
                 const QBCurrencyProtocol* currency)
        : transfer_(transfer), linked_(linked), currency_(currency)
    {
    }

    void reset(ZVTransaction* debit, ZVTransaction* linkedDebit)
    {
        // Must come before the debits are replaced, or the collected totals would land on the next
        // debit. On the first call there is no debit yet and nothing is written.
        flush();
        debit_ = debit;
        linkedDebit_ = linkedDebit;
    }

    void charge(const ZVCategory* category, const QBDecimal& amount)
    {
        // A null category is a key like the others and collects the charges without category.
        auto found = totals_.find(category);
        if (found == totals_.end()) {
            order_.append(category);
            found = totals_.insert(category, QBDecimal::zero());
        }
        *found = A::add(*found, amount, currency_);
    }

    void flush()
    {
        // Charges of -30 and -20 in one category give a total of -50, and the split becomes 0 -
        // (-50) = 50. If either debit is missing, the loop runs over an empty list and the totals
        // are dropped below.
        for (const ZVCategory* category : debit_ && linkedDebit_ ? order_ : QList<const ZVCategory*>{}) {
            ZVAbstractTransactionSplit* cardSide = debitSplit(debit_, linkedDebit_, category, transfer_, linked_);
            if (cardSide)
                cardSide->setAmount(A::subtract(cardSide->amount(), totals_.value(category), currency_), true);
        }
        // Clearing makes a second flush harmless, so each way out of the walk can call it.
        order_.clear();
        totals_.clear();
    }

private:
    // The schedules, the currency and the debits are borrowed; they must outlive the walk.
    const ZVScheduledTransaction* transfer_;
    const ZVScheduledTransaction* linked_;
    const QBCurrencyProtocol* currency_;
    ZVTransaction* debit_ = nullptr;
    ZVTransaction* linkedDebit_ = nullptr;
    // The hash has no stable order, so this list decides the order in which new splits are added.
    QList<const ZVCategory*> order_;
    QHash<const ZVCategory*, QBDecimal> totals_;
};

void chargeCardTransactions(ZVAccount& card, const ZVScheduledTransaction* transfer,
                            const ZVScheduledTransaction* linked)
{
    const ZVAbstractAccount* payingAccount = linked->account();
    // The date before the first debit opens the first period. With date(-1) on 5 January, date(0)
    // on 5 February and date(1) on 5 March, a charge of 4 January is ignored, one of 4 February
    // goes to debit 0 and one of 5 February to debit 1.
    const QDateTime from = transfer->date(-1);
    qint64 index = 0;
    QDateTime debitDate = transfer->date(0);
    ZVTransaction* debit = transfer->transaction(0);
    ZVTransaction* linkedDebit = linked->transaction(0);
    PendingDebit pending(transfer, linked, card.currency());
    pending.reset(debit, linkedDebit);
    // Value date order is what lets the index move only forward; a charge out of order would be
    // added to a debit that is too late.
    for (ZVTransaction* charge : Order::sortedTransactions(card, Order::DateKey::ValueDate)) {
        const QDateTime valueDate = charge->valueDate();
        // Transactions linked with the paying account settle the card and are not purchases;
        // counting them would charge a settlement to a debit.
        if (valueDate < from || charge->status() == ZVTransactionStatus::canceledStatus()
            || charge->linkedAccounts().contains(const_cast<ZVAbstractAccount*>(payingAccount)))
            continue;
        // A value date exactly on a debit date goes to the next debit.
        bool moved = false;
        while (debitDate.isValid() && debitDate <= valueDate) {
            // Occurrences are numbered from 0, so the highest generated one is nextOccurrence() -
            // 1. The pending totals still belong to the debit charged last, even if the index has
            // moved on, and must be written before leaving.
            if (index + 1 >= transfer->nextOccurrence()) {
                pending.flush();
                return; // beyond every generated debit: nothing later can be charged
            }
            const QDateTime next = transfer->date(index + 1);
            if (!movesForward(debitDate, next, transfer)) {
                pending.flush();
                return;
            }
            ++index;
            debitDate = next;
            moved = true;
        }
        // Switching after the loop passes over periods without charges in one go; their debits
        // stay at zero for tidyDebits.
        if (moved) {
            debit = transfer->transaction(index);
            linkedDebit = linked->transaction(index);
            pending.reset(debit, linkedDebit);
        }
        // A debit that lacks one of its two sides takes no charges, but the walk goes on because
        // later debits may have both.
        if (!debit || !linkedDebit)
            continue;
        // Amounts are collected per split, so one charge over two categories feeds two totals.
        for (const ZVAbstractTransactionSplit* split : charge->splits())
            pending.charge(split->category(), split->amount());
    }
    pending.flush();
}

// Removes the splits that received nothing, yet leaves each debit that has splits with at least
// one. This must follow the charging, which reuses the zero pairs of earlier runs.
void tidyDebits(const ZVScheduledTransaction* transfer, const ZVScheduledTransaction* linked)
{
    for (ZVTransaction* debit : occurrencesInOrder(transfer)) {
        const QList<ZVAbstractTransactionSplit*> splits = debit->splits();
        for (auto it = splits.crbegin(); it != splits.crend(); ++it) {
            ZVAbstractTransactionSplit* split = *it;
            // A missing amount counts as zero.
            if (!A::orZero(split->amount()).isZero())
                continue;
            ZVAbstractTransactionSplit* payingSide = split->linkedSplit();
            // The count is read again from the debit because deletions shrink it. With three zero
            // splits, the third and second are deleted and the first is kept. If another split has
            // an amount, all the zero ones go.
            if (debit->splits().size() == 1) {
                // The one debit left: a catch-all pair without category.
                split->setID(derivedSplitID(transfer, nullptr, debit->occurrence()));
                split->setCategory(nullptr);
                if (payingSide) {
                    // The occurrence number comes from the paying side's own transaction, so its
                    // ID is built the same way as in debitSplit; -1 stands in when that is not a
                    // ZVTransaction.
                    const auto* payingDebit = dynamic_cast<const ZVTransaction*>(payingSide->transaction());
                    payingSide->setID(derivedSplitID(linked, nullptr, payingDebit ? payingDebit->occurrence() : -1));
                    payingSide->setCategory(nullptr);
                }
                continue;
            }
            // Both halves go together. A paying half left behind would still show as a split of
            // the other account's debit.
            if (payingSide)
                payingSide->deleteObject();
            split->deleteObject();
        }
    }
}

// Savings interest ----------------------------------------------------------------

// The walk of the interest periods: posting k receives the interest earned
// over period k, from date(k-1) to date(k).
class InterestWalk {
public:
    InterestWalk(const ZVSavingsAccountInfo& info, const ZVScheduledTransaction& schedule,
                 const QBCurrencyProtocol* currency)
        : info_(info), schedule_(schedule), currency_(currency), posting_(schedule.transaction(0)),
          start_(schedule.date(-1)), end_(schedule.date(0))
    {
    }

    // False once no posting can receive anything more.
    bool add(const ZVTransaction& transaction)
    {
        // Interest up to this value date is earned on the balance before the transaction. Take a
        // transaction on 10 March, the next on 20 March and a period that ends on 15 March: 10 to
        // 15 March is credited to the current posting, then the period advances and 15 to 20 March
        // goes to the following one.
        const QDateTime valueDate = transaction.valueDate();
        if (previous_) {
            credit(std::max(previous_->valueDate(), start_), std::min(valueDate, end_));
            while (end_.isValid() && valueDate >= end_) {
                if (!nextPeriod())
                    return false;
                credit(start_, std::min(valueDate, end_));
            }
        }
        // Added only after the credits, so the amount starts to earn from its own value date.
        balance_ = A::add(balance_, transaction.amount(), currency_);
        previous_ = &transaction;
        return true;
    }

    void closeUpTo(const QDateTime& horizon)
    {
        // The open period is closed in full even when it ends after the horizon; later ones only
        // if they end by it. With a horizon of 31 May and an open period to 15 April, the periods
        // to 15 April and 15 May are credited and the one to 15 June is not.
        do {
            // Without any transaction the start date is invalid and credit does nothing.
            credit(previous_ ? std::max(previous_->valueDate(), start_) : QDateTime(), end_);
            if (!nextPeriod())
                return;
        } while (end_.isValid() && end_ <= horizon);
    }

private:
    void credit(const QDateTime& from, const QDateTime& to)
    {
        // A period whose posting is missing is walked without crediting, so the following periods
        // still get their interest.
        if (!posting_ || !from.isValid() || !to.isValid())
            return;
        const QBDecimal interest = info_.interestAmountForBalance(balance_, from, to);
        // A period can consist of several stretches with different balances, so each credit adds
        // to the posting. This is why computeSavings sets the postings to zero first.
        posting_->setAmount(A::add(posting_->amount(), interest, currency_));
    }

    bool nextPeriod()
    {
        // Both tests come before any member changes, so a false result leaves the walk on its
        // current period.
        if (period_ + 1 >= schedule_.nextOccurrence())
            return false; // no posting beyond the generated ones
        const QDateTime next = schedule_.date(period_ + 1);
        if (!movesForward(end_, next, &schedule_))
            return false;
        ++period_;
        posting_ = schedule_.transaction(period_);
        // The new period begins where the old one ended, without gap or overlap. An invalid next
        // date is stored as the end and stops the loops that test it.
        start_ = end_;
        end_ = next;
        return true;
    }

    const ZVSavingsAccountInfo& info_;
    const ZVScheduledTransaction& schedule_;
    const QBCurrencyProtocol* currency_;
    ZVTransaction* posting_;
    QDateTime start_;
    QDateTime end_;
    // The number of the period that posting_, start_ and end_ describe; the three move together in
    // nextPeriod.
    qint64 period_ = 0;
    // The running sum of the transactions seen so far, including those before the first period,
    // and not the account's present balance.
    QBDecimal balance_ = QBDecimal::zero();
    // Points into the account's transactions, which must stay alive during the walk.
    const ZVTransaction* previous_ = nullptr;
};

} // namespace

void ZVScheduledTransactionsComputation::compute(ZVLibrary& library, const QDateTime& horizon)
{
    for (ZVAccount* account : ZVComputationOrder::accounts(library)) {
        const ZVAccountType* type = account->type();
        if (type == ZVAccountType::creditCardAccount())
            computeCreditCard(*account, horizon);
        else if (type == ZVAccountType::savingsAccount())
            computeSavings(*account, horizon);
        else if (type == ZVAccountType::loanAccount())
            computeLoan(*account, horizon);
    }
    computeFreeSchedules(library, horizon);
}

void ZVScheduledTransactionsComputation::computeCreditCard(ZVAccount& account, const QDateTime& horizon)
{
    ZVCreditCardAccountInfo* info = account.creditCardAccountInfo();
    ZVScheduledTransaction* transfer = info ? info->transfer() : nullptr;
    ZVScheduledTransaction* linked = info ? info->linkedTransaction() : nullptr;
    // A missing part or frequency leaves the card untouched: nothing is created or cleared.
    if (!info || !info->linkedAccount() || !transfer || !linked || !transfer->hasValidFrequency())
        return;
    // Both sides are generated first because the charges look up debit and paying debit under the
    // same number.
    transfer->createTransactions(horizon);
    linked->createTransactions(horizon);
    deleteUnlinkedSplits(transfer);
    deleteUnlinkedSplits(linked);
    zeroDebits(transfer);
    chargeCardTransactions(account, transfer, linked);
    tidyDebits(transfer, linked);
}

void ZVScheduledTransactionsComputation::computeSavings(ZVAccount& account, const QDateTime& horizon)
{
    ZVSavingsAccountInfo* info = account.savingsAccountInfo();
    ZVScheduledTransaction* interest = info ? info->interest() : nullptr;
    if (!interest || !interest->hasValidFrequency())
        return;
    interest->createTransactions(horizon);
    // Canceled transactions are left out of the walk, but postings are reset whatever their
    // status.
    for (ZVTransaction* posting : occurrencesInOrder(interest))
        posting->setAmount(QBDecimal::zero());
    InterestWalk walk(*info, *interest, account.currency());
    // Amounts are read when the walk arrives at a transaction. If the postings are among them,
    // each enters the balance with the interest credited to it by then, and so earns interest
    // itself.
    for (const ZVTransaction* transaction : Order::sortedTransactions(account, Order::DateKey::ValueDate)) {
        if (transaction->status() == ZVTransactionStatus::canceledStatus())
            continue;
        // No later posting can receive interest, so there is no period left to close either.
        if (!walk.add(*transaction))
            return;
    }
    walk.closeUpTo(horizon);
}

void ZVScheduledTransactionsComputation::computeLoan(ZVAccount& account, const QDateTime& horizon)
{
    ZVLoanAccountInfo* info = account.loanAccountInfo();
    ZVScheduledTransaction* transfer = info ? info->transfer() : nullptr;
    ZVScheduledTransaction* linked = info ? info->linkedTransaction() : nullptr;
    if (!transfer || !transfer->hasValidFrequency())
        return;
    transfer->createTransactions(horizon);
    // Without a linked schedule the transfer still gets its occurrences, but there are no
    // instalments to divide.
    if (linked)
        linked->createTransactions(horizon);
    if (!linked)
        return;
    const QList<ZVTransaction*> occurrences = occurrencesInOrder(linked);
    const QBCurrencyProtocol* currency = account.currency();
    // With a balance of 1000, a rate of 0.01 and an instalment of 110, the first occurrence has 10
    // interest and 100 capital. The balance falls to 900, so the second has 9 and 101.
    QBDecimal balance = account.balance();
    const QBDecimal rate = info->periodRate();
    const QBDecimal instalment = info->linkedTransactionAmount();
    // Numbering starts at 0, so 12 occurrences end with number 11. A schedule without a limit gets
    // -1, which matches no generated number, and no instalment is treated as final.
    const qint64 last = transfer->numberOfOccurrences() ? *transfer->numberOfOccurrences() - 1 : -1;
    for (ZVTransaction* occurrence : occurrences) {
        ZVAbstractTransactionSplit* capital = ZVLoanAccountInfo::capitalSplit(occurrence);
        ZVAbstractTransactionSplit* interest = ZVLoanAccountInfo::interestSplit(occurrence);
        // A skipped occurrence does not lower the balance either.
        if (!capital || !interest)
            continue;
        // Without this case the capital would be 0 minus the interest, and the balance would grow
        // with each occurrence.
        if (A::isZeroOrMissing(instalment)) {
            capital->setAmount(QBDecimal::zero(), true);
            interest->setAmount(QBDecimal::zero());
            continue;
        }
        const QBDecimal interestAmount = A::multiply(balance, rate, currency);
        // The final instalment repays whatever is left, so rounding differences end there and it
        // may differ from the others. Adding zero rounds the balance in the currency.
        const QBDecimal capitalAmount
            = occurrence->occurrence() == last ? A::add(balance, QBDecimal::zero(), currency)
                                               : A::subtract(instalment, interestAmount, currency);
        capital->setAmount(capitalAmount, true);
        interest->setAmount(interestAmount);
        // Reads the capital back from the split, so the balance follows the amount actually
        // stored.
        balance = A::subtract(balance, capital->amount(), currency);
    }
}

void ZVScheduledTransactionsComputation::computeFreeSchedules(ZVLibrary& library, const QDateTime& horizon)
{
    for (QBDatabaseObject* object : ZVComputationOrder::sortedByID(library.scheduledTransactions())) {
        auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
        if (!schedule || schedule->isDeleted())
            continue;
        schedule->createTransactions(horizon);
        // Tested after the generation, which may just have supplied the occurrences it looks for.
        // A schedule that is newly created is spared even when it is still empty.
        if (!schedule->currentDate().isValid() && schedule->transactions().isEmpty() && !schedule->isNewlyCreated()) {
            schedule->deleteObject();
            continue;
        }
        // Here the total is meant to come from the splits, so there is no amount of the schedule
        // to give back.
        if (schedule->useSumOfSplits())
            continue;
        for (ZVTransaction* occurrence : occurrencesInOrder(schedule)) {
            // Only an occurrence that sums its splits and arrives at zero or nothing is repaired;
            // other amounts, edited ones included, stay.
            if (!occurrence->useSumOfSplits() || !A::orZero(occurrence->amount()).isZero())
                continue;
            // An occurrence that lost its amount takes the schedule's values again.
            occurrence->setUseSumOfSplits(false);
            occurrence->setRawAmount(schedule->rawAmount());
            occurrence->setRawAmountWithoutTaxes(schedule->rawAmountWithoutTaxes());
            occurrence->setRawTaxesRate(schedule->rawTaxesRate());
            for (ZVAbstractTransactionSplit* split : occurrence->splits()) {
                auto* generated = dynamic_cast<ZVTransactionSplit*>(split);
                // The ratio comes from the scheduled split that this split was generated from; a
                // split without one keeps its own.
                if (const ZVScheduledTransactionSplit* templateSplit = generated ? generated->scheduledSplit() : nullptr)
                    split->setRatio(templateSplit->ratio());
            }
        }
    }
}

void ZVScheduledTransactionsComputation::updatePlannedTransactionsStatus(ZVLibrary& library)
{
    if (!QBUserDefaults::standardUserDefaults()->boolForKey(ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey))
        return;
    QBDatabaseManager* manager = library.databaseManager();
    if (!manager)
        return;
    // Taken once, so the whole run uses the same limit. A transaction due at 18:00 today already
    // qualifies in the morning.
    const QDateTime endOfToday = QB::endOfDay(QBClock::now());
    const ZVTransactionStatus* planned = ZVTransactionStatus::plannedStatus();
    manager->performBlockWithoutModifyingLastModificationDates([&] {
        for (ZVAbstractAccount* node : library.flatAccounts(false)) {
            // Only planned transactions change: sorting the few of them, not the whole account,
            // keeps this pass off the open of a large document. A change only ever turns a
            // planned transaction (a transfer's other side) into a created one, so none is missed.
            QSet<ZVTransaction*> plannedOnes;
            for (ZVTransaction* transaction : node->transactions()) {
                if (transaction->status() == planned)
                    plannedOnes.insert(transaction);
            }
            for (ZVTransaction* transaction : ZVComputationOrder::sortedTransactions(plannedOnes)) {
                // A transfer's other side may have changed with an earlier one.
                if (transaction->status() != planned || transaction->budgetItemPeriod())
                    continue;
                // The value date wins when there is one: with date 30 May and value date 3 June,
                // the transaction is still planned on 31 May.
                const QDateTime due = transaction->rawValueDate().isValid() ? transaction->rawValueDate()
                                                                            : transaction->date();
                if (!due.isValid() || due > endOfToday)
                    continue;
                const auto* schedule = dynamic_cast<const ZVScheduledTransaction*>(transaction->scheduledTransaction());
                if (schedule && schedule->accountInfo())
                    continue;
                // Must be read before the status changes; read afterwards, it could already be the
                // new date.
                const QDateTime modified = transaction->lastModificationDate();
                transaction->setStatus(ZVTransactionStatus::createdStatus());
                transaction->setLastModificationDate(modified);
            }
        }
    });
}
