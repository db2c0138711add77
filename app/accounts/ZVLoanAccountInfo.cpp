/*
 * Keeps a loan's two repayment schedules together and converts between the instalment and the
 * number of repayments. Choosing a paying account creates both schedules with their splits; from
 * then on the transfer supplies the frequency and the remaining count, and the linked transaction
 * supplies the paying account and the three splits. Without a fixed instalment the amount is
 * computed from balance, period rate and count; fixing one solves the same relation for the count
 * and writes that to the transfer. Loading, copying and decoding assign the schedule pointers
 * directly, while the setters pass the old and new schedule to handOver.
 */
#include "accounts/ZVLoanAccountInfo.h"

#include <cmath>
#include <limits>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountInfoSchedule.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDuration.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVLoanAccountInfo;

QB_DEFINE_STORED_CLASS(ZVLoanAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVLoanAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("rate"), QBColumnEncoding::Decimal}, &I::rate, &I::setRate)
        .archivedAs(QStringLiteral("rate"));
    // Both schedule references are left to this class's readColumns, takeValuesFrom,
    // encodeWithCoder and initWithCoder, because the info owns the schedules and has to load, copy
    // and archive them as objects. Another owned reference would need a line in each of those
    // methods and in deleteOwnedObjects.
    c.field({QStringLiteral("transfer"), QBColumnEncoding::Reference}, &I::transfer, &I::setTransfer)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("linkedTransaction"), QBColumnEncoding::Reference}, &I::linkedTransaction,
            &I::setLinkedTransaction)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // Set from outside (a synchronization applying the other copy's value) as
    // the user's instalment is: the remaining count follows.
    c.field({QStringLiteral("linkedTransactionAmount"), QBColumnEncoding::Decimal,
             QStringLiteral("rawLinkedTransactionAmount")},
            &I::rawLinkedTransactionAmount,
            [](I& info, const QBDecimal& amount) { info.setLinkedTransactionAmount(amount); })
        .alsoSetBy(&I::setRawLinkedTransactionAmount)
        .archivedAs(QStringLiteral("linkedTransactionAmount"));
    c.property(QStringLiteral("linkedAccount"), &I::linkedAccount, &I::setLinkedAccount)
        .dependsOn({QStringLiteral("linkedTransaction.account")});
    c.property(QStringLiteral("periodRate"), &I::periodRate)
        .dependsOn({QStringLiteral("rate"), QStringLiteral("transfer.frequency")});
    // The computed instalment is stored nowhere, so these keys have to name what
    // linkedTransactionAmount() reads; an input missing here would leave observers with an
    // outdated amount.
    c.property(QStringLiteral("linkedTransactionAmount"), qOverload<>(&I::linkedTransactionAmount))
        .dependsOn({QStringLiteral("rawLinkedTransactionAmount"), QStringLiteral("account.balance"),
                    QStringLiteral("transfer.numberOfOccurrences"), QStringLiteral("periodRate")});
    // The three split properties declare no dependencies, which is why setLinkedAccount announces
    // them itself through linkedSplitsDidChange.
    c.property(QStringLiteral("capitalSplit"), qOverload<>(&I::capitalSplit));
    c.property(QStringLiteral("interestSplit"), qOverload<>(&I::interestSplit));
    c.property(QStringLiteral("insuranceSplit"), qOverload<>(&I::insuranceSplit));
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// The dash suffixes extend the info's ID and the slash suffixes extend a schedule's ID, so an info
// "L7" owns a split "L7-LinkedTransaction/Interest". They end up in stored IDs.
const QString TransferSuffix = QStringLiteral("-Transfer");
const QString LinkedTransactionSuffix = QStringLiteral("-LinkedTransaction");
const QString CapitalSuffix = QStringLiteral("/Capital");
const QString InterestSuffix = QStringLiteral("/Interest");
const QString InsuranceSuffix = QStringLiteral("/Insurance");

ZVAbstractTransactionSplit* splitAt(const ZVAbstractTransaction* transaction, qsizetype index)
{
    // All three indexes are valid or none is, so a capital split that is found implies that the
    // interest and insurance positions exist too. deriveScheduleIDs relies on this.
    if (!transaction || transaction->splits().size() != 3)
        return nullptr;
    return transaction->splits().at(index);
}

// base^exponent by squaring, each product kept to the decimal's 38 digits;
// not-a-number once a product overflows.
QBDecimal power(const QBDecimal& base, qint64 exponent)
{
    QBDecimal result = QBDecimal::one();
    QBDecimal factor = base;
    while (exponent > 0 && !result.isNaN()) {
        // Each set bit of the exponent multiplies in the matching power: 13 is 1101 in binary, so
        // the result becomes base^1 * base^4 * base^8. A square that overflows still reaches the
        // result, because the highest set bit has yet to be multiplied in. An exponent of zero or
        // less gives one.
        if (exponent & 1)
            result = result * factor;
        exponent >>= 1;
        if (exponent > 0)
            factor = factor * factor;
    }
    return result;
}

} // namespace

ZVLoanAccountInfo::ZVLoanAccountInfo() = default;
ZVLoanAccountInfo::~ZVLoanAccountInfo() = default;

void ZVLoanAccountInfo::setRate(const QBDecimal& rate)
{
    // Normalized before comparing, so a missing rate equals a stored zero and causes no change.
    const QBDecimal value = ZVAmountArithmetic::orZero(rate);
    if (value.compare(rate_) == 0)
        return;
    setStoredValue<&I::setRate>(rate_, value);
}

void ZVLoanAccountInfo::setTransfer(ZVScheduledTransaction* schedule)
{
    // Remembered before the store overwrites the field, since handOver needs both schedules. It
    // runs only when the store reports a change, and its last argument is false while values are
    // being loaded.
    ZVScheduledTransaction* old = transfer_;
    if (setStoredValue<&I::setTransfer>(transfer_, schedule))
        ZVAccountInfoSchedule::handOver(this, old, schedule, !isLoadingValues());
}

void ZVLoanAccountInfo::setLinkedTransaction(ZVScheduledTransaction* schedule)
{
    ZVScheduledTransaction* old = linkedTransaction_;
    if (setStoredValue<&I::setLinkedTransaction>(linkedTransaction_, schedule))
        ZVAccountInfoSchedule::handOver(this, old, schedule, !isLoadingValues());
}

ZVAbstractAccount* ZVLoanAccountInfo::linkedAccount() const
{
    return linkedTransaction_ ? linkedTransaction_->account() : nullptr;
}

void ZVLoanAccountInfo::setLinkedAccount(ZVAbstractAccount* account)
{
    if (account == linkedAccount())
        return;
    if (!account) {
        setTransfer(nullptr);
        setLinkedTransaction(nullptr);
        linkedSplitsDidChange();
        return;
    }
    // Schedules are made only when both are absent. When both exist, a new paying account reuses
    // them and only the linked transaction's account changes.
    if (!transfer_ && !linkedTransaction_) {
        const QBDuration monthly = QBDuration::durationWithMonths(1);
        const QString name = QStringLiteral("Repayment");
        ZVScheduledTransaction* transfer
            = ZVAccountInfoSchedule::create(this, TransferSuffix, this->account(), name, monthly);
        setTransfer(transfer);
        ZVAbstractTransactionSplit* loanSide = ZVAccountInfoSchedule::addSplit(transfer, CapitalSuffix);
        // The linked schedule starts without an account; the shared step after this block assigns
        // it, so new and existing schedules take the same route.
        ZVScheduledTransaction* linked = ZVAccountInfoSchedule::create(this, LinkedTransactionSuffix, nullptr, name, monthly);
        setLinkedTransaction(linked);
        ZVAbstractTransactionSplit* capital = ZVAccountInfoSchedule::addSplit(linked, CapitalSuffix);
        // The order of this list matters: capitalSplit, interestSplit and insuranceSplit find
        // their split by position. Capital already exists as the first split and only gets its
        // comment here; the other two are added behind it.
        for (const auto& [suffix, comment] : {std::pair{CapitalSuffix, QStringLiteral("Capital")},
                                              {InterestSuffix, QStringLiteral("Interest")},
                                              {InsuranceSuffix, QStringLiteral("Insurance")}}) {
            ZVAbstractTransactionSplit* split
                = suffix == CapitalSuffix ? capital : ZVAccountInfoSchedule::addSplit(linked, suffix);
            if (split)
                split->setComment(QBLocalizedString(comment));
        }
        // Only the capital part has a counterpart in the loan account; interest and insurance stay
        // on the paying side alone. deriveScheduleIDs later reaches the loan side's split through
        // this link.
        if (loanSide && capital)
            loanSide->setLinkedSplit(capital);
    }
    if (linkedTransaction_)
        linkedTransaction_->setAccount(account);
    linkedSplitsDidChange();
}

void ZVLoanAccountInfo::linkedSplitsDidChange()
{
    didChangeValueForKey(u"capitalSplit");
    didChangeValueForKey(u"interestSplit");
    didChangeValueForKey(u"insuranceSplit");
}

// Computations ----------------------------------------------------------------------

QBDecimal ZVLoanAccountInfo::periodRate() const
{
    const QBDecimal yearly = ZVAmountArithmetic::orZero(rate_);
    if (!transfer_ || !transfer_->frequency())
        return yearly;
    const QBDuration& frequency = *transfer_->frequency();
    const auto times = [](qint64 count) { return QBDecimal::decimalNumberWithInteger(count); };
    // Units are tried from days up to years, and the first one that is at least one decides alone.
    // The yearly rate is divided proportionally, not compounded: 0.06 gives 0.06 / 12 * 3 = 0.015
    // for three months and 0.06 / 52 * 2, about 0.0023, for two weeks.
    if (frequency.days() >= 1)
        return yearly / times(365) * times(frequency.days());
    if (frequency.weeks() >= 1)
        return yearly / times(52) * times(frequency.weeks());
    if (frequency.months() >= 1)
        return yearly / times(12) * times(frequency.months());
    if (frequency.years() >= 1)
        return yearly * times(frequency.years());
    return yearly;
}

QBDecimal ZVLoanAccountInfo::accountBalance() const
{
    // An info without an account counts as having a zero balance, which makes the computed
    // instalment zero as well.
    const ZVAccount* owner = account();
    return owner ? ZVAmountArithmetic::orZero(owner->balance()) : QBDecimal::zero();
}

QBDecimal ZVLoanAccountInfo::linkedTransactionAmountForBalance(const QBDecimal& balance) const
{
    if (ZVAmountArithmetic::isZeroOrMissing(balance) || !transfer_)
        return QBDecimal::zero();
    // No value and a count of zero or less both end here, so the code below can divide by the
    // count and use it as a positive exponent.
    const std::optional<qint64> remaining = transfer_->numberOfOccurrencesRemaining();
    if (!remaining || *remaining <= 0)
        return QBDecimal::zero();
    const ZVAccount* owner = account();
    const QBCurrencyProtocol* currency = owner ? owner->currency() : nullptr;
    const QBDecimal count = QBDecimal::decimalNumberWithInteger(*remaining);
    QBDecimal instalment;
    // A zero rate needs its own branch, because growth would be exactly one and the divisor in the
    // other branch zero. A balance of 1200 over 12 occurrences gives 100.
    if (ZVAmountArithmetic::orZero(rate_).isZero()) {
        instalment = balance.decimalNumberByDividingBy(std::optional<QBDecimal>(count), currency);
    } else {
        const QBDecimal periodic = periodRate();
        const QBDecimal growth = power(QBDecimal::one() + periodic, *remaining);
        // The annuity factor i * g / (g - 1), with g = (1 + i)^n. For a balance of 1000, a period
        // rate of 0.01 and 12 occurrences, g is about 1.12683 and the factor about 0.08885, so the
        // instalment is about 88.85. The factor carries no sign, so a negative balance gives a
        // negative instalment.
        const QBDecimal factor = periodic * (growth / (growth - QBDecimal::one()));
        instalment = balance.decimalNumberByMultiplyingBy(std::optional<QBDecimal>(factor), currency);
    }
    // A rate or count whose power overflows or divides by zero repays nothing computable.
    return instalment.isNaN() ? QBDecimal::zero() : instalment;
}

QBDecimal ZVLoanAccountInfo::linkedTransactionAmount() const
{
    // Not-a-number stands for "no fixed instalment" and is distinct from a fixed zero, which is
    // returned as it is.
    if (!rawLinkedTransactionAmount_.isNaN())
        return rawLinkedTransactionAmount_;
    return linkedTransactionAmountForBalance(accountBalance());
}

void ZVLoanAccountInfo::setRawLinkedTransactionAmount(const QBDecimal& amount)
{
    if (ZVAmountArithmetic::same(amount, rawLinkedTransactionAmount_))
        return;
    setStoredValue<&I::setRawLinkedTransactionAmount>(rawLinkedTransactionAmount_, amount);
}

bool ZVLoanAccountInfo::setLinkedTransactionAmount(const QBDecimal& amount)
{
    if (ZVAmountArithmetic::same(amount, rawLinkedTransactionAmount_))
        return true;
    setRawLinkedTransactionAmount(amount);
    // Values as read, and undo and redo (whose count comes back through its own step), store only.
    if (isLoadingValues() || isUndoingOrRedoing(this) || ZVAmountArithmetic::isZeroOrMissing(amount))
        return true;
    // From here on the amount is neither zero nor missing, so dividing by it below is defined. A
    // zero balance leaves nothing to repay, and the count stays as it is.
    const QBDecimal balance = accountBalance();
    if (balance.isZero())
        return true;
    const QBDecimal periodic = periodRate();
    // Without interest the formula below would divide zero by zero, since log(1) and log1p(0) are
    // both zero. The library is asked to recompute instead, and the count is not touched here.
    if (periodic.isZero()) {
        askForRecomputation();
        return true;
    }
    const double r = periodic.toDouble();
    // This is the annuity formula solved for the count: n = -log(1 - r * balance / amount) / log(1
    // + r). With a balance of 1000, r = 0.01 and an instalment of 100, the remainder is 0.9 and n
    // is about 10.59, rounded up to 11 so that the last, partial repayment is counted. An
    // instalment of 10 only pays the interest: the remainder is 0 and no count exists.
    const double remainder = 1.0 - r * balance.toDouble() / amount.toDouble();
    const double count
        = remainder > 0 && r > -1.0 ? std::ceil(-std::log(remainder) / std::log1p(r)) : std::nan("");
    // No count of this instalment repays the balance when it does not cover
    // one period's interest; the logarithm would be undefined.
    if (!std::isfinite(count) || count >= 9.2e18 || count <= -9.2e18) {
        qCInfo(lcZVModel) << "The instalment does not repay the loan; the number of repayments stays:" << ID();
        return false;
    }
    // The range check above also protects this conversion: qint64 ends near 9.22e18, and
    // converting a double beyond that is undefined.
    if (transfer_)
        transfer_->setNumberOfOccurrencesRemaining(qint64(count));
    return true;
}

void ZVLoanAccountInfo::askForRecomputation() const
{
    // Nothing happens when no library is found for the info's database manager.
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
}

ZVAbstractTransactionSplit* ZVLoanAccountInfo::capitalSplit(const ZVAbstractTransaction* transaction)
{
    return splitAt(transaction, 0);
}

ZVAbstractTransactionSplit* ZVLoanAccountInfo::interestSplit(const ZVAbstractTransaction* transaction)
{
    return splitAt(transaction, 1);
}

ZVAbstractTransactionSplit* ZVLoanAccountInfo::insuranceSplit(const ZVAbstractTransaction* transaction)
{
    return splitAt(transaction, 2);
}

ZVAbstractTransactionSplit* ZVLoanAccountInfo::capitalSplit() const
{
    return capitalSplit(linkedTransaction_);
}

ZVAbstractTransactionSplit* ZVLoanAccountInfo::interestSplit() const
{
    return interestSplit(linkedTransaction_);
}

ZVAbstractTransactionSplit* ZVLoanAccountInfo::insuranceSplit() const
{
    return insuranceSplit(linkedTransaction_);
}

// Store and archives ----------------------------------------------------------------

void ZVLoanAccountInfo::setID(const QString& ID)
{
    // The base takes the new ID first, because deriveScheduleIDs builds the other IDs from ID().
    ZVAccountInfo::setID(ID);
    deriveScheduleIDs();
}

void ZVLoanAccountInfo::deriveScheduleIDs()
{
    // The schedules are renamed before their splits, whose IDs are built from the schedule's
    // current ID. In the other order the splits would keep the old prefix.
    if (transfer_)
        transfer_->setID(ID() + TransferSuffix);
    if (linkedTransaction_)
        linkedTransaction_->setID(ID() + LinkedTransactionSuffix);
    ZVAbstractTransactionSplit* capital = capitalSplit();
    // The loan side's split is found only through the capital split, so it keeps its ID when the
    // linked transaction does not have exactly three splits.
    ZVAbstractTransactionSplit* loanSide = capital ? capital->linkedSplit() : nullptr;
    if (transfer_ && loanSide)
        loanSide->setID(transfer_->ID() + CapitalSuffix);
    if (!capital)
        return;
    // A capital split exists only if linkedTransaction_ is set and has three splits, so neither
    // the pointer nor the two calls below are checked again.
    capital->setID(linkedTransaction_->ID() + CapitalSuffix);
    interestSplit()->setID(linkedTransaction_->ID() + InterestSuffix);
    insuranceSplit()->setID(linkedTransaction_->ID() + InsuranceSuffix);
}

void ZVLoanAccountInfo::readColumns(QBDatabaseResultSet& row)
{
    ZVAccountInfo::readColumns(row);
    // Assigned to the field and not through setTransfer, so reading a row hands nothing over and
    // deletes no schedule.
    transfer_ = ZVAccountInfoSchedule::load(this, row.stringForColumn(QStringLiteral("transfer")));
    linkedTransaction_ = ZVAccountInfoSchedule::load(this, row.stringForColumn(QStringLiteral("linkedTransaction")));
}

void ZVLoanAccountInfo::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAccountInfo::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVLoanAccountInfo*>(&source);
    if (!original)
        return;
    // The source's pointers are not taken over as they are: each info owns its schedules, and
    // sharing one would let deleting either info remove the other's.
    transfer_ = ZVAccountInfoSchedule::bring(this, original->transfer_);
    linkedTransaction_ = ZVAccountInfoSchedule::bring(this, original->linkedTransaction_);
}

void ZVLoanAccountInfo::deleteOwnedObjects(bool recordTombstone)
{
    // Both schedules go before the base deletes its own objects, and the tombstone choice is
    // passed on to all of them.
    ZVAccountInfoSchedule::remove(transfer_, recordTombstone);
    ZVAccountInfoSchedule::remove(linkedTransaction_, recordTombstone);
    ZVAccountInfo::deleteOwnedObjects(recordTombstone);
}

void ZVLoanAccountInfo::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAccountInfo::encodeWithCoder(coder);
    coder.encodeObject(transfer_, QStringLiteral("transfer"));
    coder.encodeObject(linkedTransaction_, QStringLiteral("linkedTransaction"));
}

void ZVLoanAccountInfo::initWithCoder(QBKeyedUnarchiver& coder)
{
    // The base is decoded first and the IDs are derived last, once the info's ID and both
    // schedules are in place.
    ZVAccountInfo::initWithCoder(coder);
    transfer_ = ZVAccountInfoSchedule::decode(this, coder, QStringLiteral("transfer"));
    linkedTransaction_ = ZVAccountInfoSchedule::decode(this, coder, QStringLiteral("linkedTransaction"));
    deriveScheduleIDs();
}
