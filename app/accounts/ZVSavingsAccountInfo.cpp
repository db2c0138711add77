/*
 * Holds the dated interest rates of a savings account, keeps a schedule for the interest and works
 * out the interest a balance earns between two dates. The schedule follows the rates: the first
 * rate creates it and the last one to leave clears it, through ratesDidChange. The amounts need
 * that schedule, since its frequency sets the compounding period, and they are zero without it.
 * Loading, copying and decoding fill interestRates_ and interest_ directly, so that they do not
 * pass through the setters' undo and schedule steps.
 */
#include "accounts/ZVSavingsAccountInfo.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountInfoSchedule.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVInterestRate.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDuration.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"

using I = ZVSavingsAccountInfo;

QB_DEFINE_STORED_CLASS(ZVSavingsAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<I>& c) {
    c.table(QStringLiteral("ZVSavingsAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // These four aspects are done by hand in readColumns, takeValuesFrom, encodeWithCoder and
    // initWithCoder, because the schedule belongs to this object and comes along with it.
    c.field({QStringLiteral("interest"), QBColumnEncoding::Reference}, &I::interest, &I::setInterest)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.property(QStringLiteral("interestRates"), &I::interestRates);
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// For an info with the ID "A1" the schedule gets "A1-Interest". Creating the schedule and deriving
// its IDs again must use the same suffixes, or the IDs would depend on which of the two ran last.
const QString InterestSuffix = QStringLiteral("-Interest");
const QString SplitSuffix = QStringLiteral("/-");

// Rates by date; the same date by ID, so that the one applying is always the same.
bool comesBefore(const ZVInterestRate* a, const ZVInterestRate* b)
{
    if (a->date() != b->date())
        return a->date() < b->date();
    return a->ID() < b->ID();
}

qint64 daysBetween(const QDateTime& from, const QDateTime& to)
{
    return QBDuration::durationWithDays(1).numberOfPeriodsBetweenDate(from, to, false);
}

// The length of a frequency in years: a month is a twelfth, a week a 52nd and
// a day a 365th of a year.
double lengthInYears(const QBDuration& frequency)
{
    // Used for a frequency with no whole period in a year, such as 18 months, which gives 18 / 12
    // = 1.5. Another unit gives zero, and an exponent of zero makes the periodic rate zero.
    const double units = double(frequency.numberOfUnits());
    switch (frequency.unit()) {
    case QBDuration::Year:
        return units;
    case QBDuration::Month:
        return units / 12.0;
    case QBDuration::Week:
        return units / 52.0;
    case QBDuration::Day:
        return units / 365.0;
    default:
        return 0;
    }
}

} // namespace

ZVSavingsAccountInfo::ZVSavingsAccountInfo() = default;
ZVSavingsAccountInfo::~ZVSavingsAccountInfo() = default;

void ZVSavingsAccountInfo::setInterest(ZVScheduledTransaction* schedule)
{
    // The old schedule is noted first, as setStoredValue replaces it and handOver needs both.
    // Setting the schedule already in place ends here. The last argument is false while values are
    // being loaded.
    ZVScheduledTransaction* old = interest_;
    if (!setStoredValue<&I::setInterest>(interest_, schedule))
        return;
    ZVAccountInfoSchedule::handOver(this, old, schedule, !isLoadingValues());
}

// Rates ---------------------------------------------------------------------------

void ZVSavingsAccountInfo::setInterestRates(const QSet<ZVInterestRate*>& rates)
{
    QSet<ZVInterestRate*> value = rates;
    value.remove(nullptr);
    if (value == interestRates_)
        return;
    const QSet<ZVInterestRate*> old = interestRates_;
    registerUndo([this, old] { setInterestRates(old); });
    // A rate in both sets loses its link here and gets it back below, once the new set is in
    // place.
    for (ZVInterestRate* rate : old)
        rate->setSavingsAccountInfo(nullptr);
    interestRates_ = value;
    for (ZVInterestRate* rate : interestRates_)
        rate->setSavingsAccountInfo(this);
    didChangeValueForKey(u"interestRates");
    ratesDidChange();
}

void ZVSavingsAccountInfo::addInterestRates(const QSet<ZVInterestRate*>& rates)
{
    // Only rates not yet held are added, so undoing takes out just these and leaves the ones that
    // were there before.
    QSet<ZVInterestRate*> added = rates - interestRates_;
    added.remove(nullptr);
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeInterestRates(added); });
    interestRates_ += added;
    for (ZVInterestRate* rate : added)
        rate->setSavingsAccountInfo(this);
    didChangeValueForKey(u"interestRates");
    ratesDidChange();
}

void ZVSavingsAccountInfo::removeInterestRates(const QSet<ZVInterestRate*>& rates)
{
    const QSet<ZVInterestRate*> removed = rates & interestRates_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addInterestRates(removed); });
    interestRates_ -= removed;
    for (ZVInterestRate* rate : removed) {
        // A rate that already points to another savings info keeps that link; clearing it here
        // would detach it from its new holder.
        if (rate->savingsAccountInfo() == this)
            rate->setSavingsAccountInfo(nullptr);
    }
    didChangeValueForKey(u"interestRates");
    ratesDidChange();
}

void ZVSavingsAccountInfo::ratesDidChange()
{
    // Undo and redo bring the schedule back through its own setter's steps.
    if (!isUndoingOrRedoing(this))
        interestRatesDidChange();
    // Asked for on undo and redo as well, since the planned interest depends on the rates
    // whichever way they changed.
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
}

void ZVSavingsAccountInfo::interestRatesDidChange()
{
    // Acts only when rates and schedule disagree: rates without a schedule get a yearly one, and a
    // schedule without rates is cleared. Adding a second rate or removing one of two changes
    // nothing here, so a frequency set on the schedule is kept.
    if (!interestRates_.isEmpty() && !interest_) {
        ZVScheduledTransaction* schedule = ZVAccountInfoSchedule::create(
            this, InterestSuffix, account(), QStringLiteral("Interest"), QBDuration::durationWithYears(1));
        if (!schedule)
            return;
        setInterest(schedule);
        ZVAccountInfoSchedule::addSplit(schedule, SplitSuffix);
    } else if (interestRates_.isEmpty() && interest_) {
        setInterest(nullptr);
    }
}

// Interest ------------------------------------------------------------------------

QBDecimal ZVSavingsAccountInfo::periodicRate(const QBDecimal& yearlyRate, const QDateTime& date) const
{
    if (!interest_ || !interest_->hasValidFrequency())
        return QBDecimal::notANumber();
    // The frequency is dereferenced without a test, which relies on hasValidFrequency above.
    const QBDuration& frequency = *interest_->frequency();
    const QDateTime yearStart = QB::startOfYear(date);
    const qint64 periods
        = frequency.numberOfPeriodsBetweenDate(yearStart, QB::dateByAddingYears(yearStart, 1, 0, 0), false);
    // A frequency longer than a year has no whole period in one: it earns the
    // yearly rate compounded over its own length.
    const double exponent = periods > 0 ? 1.0 / double(periods) : lengthInYears(frequency);
    // Compounding the result over the year gives the yearly rate again. With 12 periods a yearly
    // 0.12 becomes 1.12^(1/12) - 1, about 0.00949, and not 0.01. With a frequency of two years the
    // exponent is 2, and 0.10 becomes 1.1^2 - 1 = 0.21. A yearly rate below -1 has no real root
    // for a fractional exponent, and the NaN is caught below.
    const double rate = std::pow(1.0 + ZVAmountArithmetic::orZero(yearlyRate).toDouble(), exponent) - 1.0;
    if (!std::isfinite(rate))
        return QBDecimal::notANumber();
    // Through the double's shortest text: a 64-bit mantissa at 20 places would
    // refuse every periodic rate above 0.09.
    return QBDecimal::decimalNumber(QVariant(rate)).decimalNumberByRoundingAccordingToBehavior(
        QBDecimalBehavior::plain(20));
}

QBDecimal ZVSavingsAccountInfo::interestAmountForBalance(const QBDecimal& balance, const ZVInterestRate* rate,
                                                         const QDateTime& start, const QDateTime& end) const
{
    if (!rate || !interest_ || !interest_->hasValidFrequency() || !start.isValid() || !end.isValid() || start >= end)
        return QBDecimal::zero();
    const QBDecimal periodic = periodicRate(rate->rate(), start);
    if (periodic.isNaN())
        return QBDecimal::zero();
    // The period found for start sets the length used for the whole range, even where the range
    // runs on into later periods of a different length.
    const qint64 occurrence = interest_->occurrence(start, false);
    const qint64 periodDays = daysBetween(interest_->date(occurrence), interest_->date(occurrence + 1));
    const qint64 days = daysBetween(start, end);
    // Keeps the division below from a zero period, and a range without a counted day earns
    // nothing.
    if (periodDays <= 0 || days <= 0)
        return QBDecimal::zero();
    // The periodic rate is spread evenly over the days of its period. At 0.00949 a month, 15 days
    // of a 30-day period earn half of it, so a balance of 1000 brings about 4.74.
    const QBDecimal share
        = periodic * QBDecimal::decimalNumberWithInteger(days) / QBDecimal::decimalNumberWithInteger(periodDays);
    const ZVAccount* owner = account();
    const QBDecimal amount
        = ZVAmountArithmetic::multiply(ZVAmountArithmetic::orZero(balance), share, owner ? owner->currency() : nullptr);
    // Callers add these amounts up, and a single NaN would spoil the whole total.
    return amount.isNaN() ? QBDecimal::zero() : amount;
}

QBDecimal ZVSavingsAccountInfo::interestAmountForBalance(const QBDecimal& balance, const QDateTime& start,
                                                         const QDateTime& end) const
{
    QBDecimal total = QBDecimal::zero();
    if (!interest_ || !interest_->hasValidFrequency() || !start.isValid() || !end.isValid() || start >= end)
        return total;
    QList<ZVInterestRate*> rates;
    for (ZVInterestRate* rate : interestRates_) {
        if (!rate->isDeleted())
            rates.append(rate);
    }
    // The loop below needs the rates in date order. Of several rates with the same date the one
    // with the highest ID applies, because each replaces the one before it.
    std::sort(rates.begin(), rates.end(), comesBefore);
    QDateTime current = start;
    const ZVInterestRate* previous = nullptr;
    // Each rate closes the piece earned by the one before it. With 2% from January 1 and 3% from
    // March 1, the range February 1 to April 1 earns 2% up to March 1 in the loop and 3% from
    // there in the final step. Days before the first rate earn nothing, as previous is still null.
    for (const ZVInterestRate* rate : rates) {
        if (rate->date() > current) {
            const QDateTime pieceEnd = std::min(end, rate->date());
            if (previous)
                total += interestAmountForBalance(balance, previous, std::max(current, previous->date()), pieceEnd);
            current = pieceEnd;
        }
        previous = rate;
    }
    // When the last rate starts at or after end, the later of the two dates is not before end and
    // the call returns zero, so rates outside the range add nothing.
    if (previous)
        total += interestAmountForBalance(balance, previous, std::max(current, previous->date()), end);
    return total;
}

// Store and archives ----------------------------------------------------------------

void ZVSavingsAccountInfo::setID(const QString& ID)
{
    // The base class goes first, because the schedule's ID is built from the new ID().
    ZVAccountInfo::setID(ID);
    deriveScheduleIDs();
}

void ZVSavingsAccountInfo::deriveScheduleIDs()
{
    if (!interest_)
        return;
    interest_->setID(ID() + InterestSuffix);
    ZVAccountInfoSchedule::deriveLastSplitID(interest_, SplitSuffix);
}

void ZVSavingsAccountInfo::adoptRate(ZVInterestRate* rate)
{
    if (!rate || rate->isDeleted())
        return;
    // Goes straight into the set, without undo or ratesDidChange: adopting a stored rate must not
    // create a schedule beside the one that is about to be loaded. The loading scope covers the
    // rate while its link is set.
    interestRates_.insert(rate);
    QBDatabaseObject::LoadingScope loading(rate);
    rate->setSavingsAccountInfo(this);
}

void ZVSavingsAccountInfo::readColumns(QBDatabaseResultSet& row)
{
    ZVAccountInfo::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    forEachRow(manager,
               QStringLiteral("SELECT * FROM ZVInterestRate WHERE \"savingsAccountInfo\" = :savingsAccountInfo"),
               QStringLiteral("savingsAccountInfo"), ID(), [&](QBDatabaseResultSet& rateRow) {
                   // A rate the manager already holds is taken as it is, so that one row does not
                   // end up as two objects. One that is already deleted is turned away by
                   // adoptRate.
                   auto* rate = manager->objectWithID<ZVInterestRate>(rateRow.stringForColumn(QStringLiteral("ID")));
                   if (!rate)
                       rate = QBDatabaseObject::createFromRow<ZVInterestRate>(manager, rateRow);
                   adoptRate(rate);
               });
    interest_ = ZVAccountInfoSchedule::load(this, row.stringForColumn(QStringLiteral("interest")));
}

void ZVSavingsAccountInfo::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAccountInfo::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVSavingsAccountInfo*>(&source);
    if (!original)
        return;
    QBDatabaseManager* manager = databaseManager();
    const bool importing = isBeingImported();
    for (ZVInterestRate* rate : original->interestRates_) {
        QBDatabaseObject* made = importing ? rate->importInDatabaseManager(manager) : rate->copyInDatabaseManager(manager);
        // A failed import or copy gives null, which adoptRate ignores, so the other rates still
        // come over.
        adoptRate(dynamic_cast<ZVInterestRate*>(made));
    }
    interest_ = ZVAccountInfoSchedule::bring(this, original->interest_);
}

void ZVSavingsAccountInfo::deleteOwnedObjects(bool recordTombstone)
{
    // The schedule first, with the caller's tombstone flag: the last rate
    // leaving would otherwise delete it through the setter.
    ZVAccountInfoSchedule::remove(interest_, recordTombstone);
    const QString parentKeyPath = QStringLiteral("savingsAccountInfo");
    // Works on a copy of the set, since a rate being deleted may remove itself from interestRates_
    // during the loop.
    for (ZVInterestRate* rate : QSet<ZVInterestRate*>(interestRates_))
        deleteChild(rate, parentKeyPath);
    ZVAccountInfo::deleteOwnedObjects(recordTombstone);
}

void ZVSavingsAccountInfo::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAccountInfo::encodeWithCoder(coder);
    QVariantList rates;
    // The set has no fixed order, so the archived order may differ from one time to the next;
    // decoding puts the rates back into a set and does not depend on it.
    for (const ZVInterestRate* rate : interestRates_)
        rates.append(qbWrap(static_cast<const QBRuntimeObject*>(rate)));
    coder.encodeObject(QVariant(rates), QStringLiteral("interestRates"));
    coder.encodeObject(interest_, QStringLiteral("interest"));
}

void ZVSavingsAccountInfo::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAccountInfo::initWithCoder(coder);
    for (ZVInterestRate* rate : coder.decodeArrayOfObjects<ZVInterestRate>(QStringLiteral("interestRates")))
        adoptRate(rate);
    interest_ = ZVAccountInfoSchedule::decode(this, coder, QStringLiteral("interest"));
    // Comes last because it needs the decoded schedule; without one it does nothing.
    deriveScheduleIDs();
}
