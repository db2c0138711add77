/*
 * Keeps a repeating transaction together with the planned transactions generated from it. Start
 * date and frequency turn an occurrence number into a date, nextOccurrence_ is the first number
 * not generated yet, and an optional count ends the series. Generated occurrences are attached
 * here and added to the account. A new date or frequency removes the attached ones, moves the
 * counter past the latest detached one and asks the library to compute again; other edits are
 * copied onto attached occurrences. transactions_ and byOccurrence_ describe the same members and
 * must change together.
 */
#include "transactions/ZVScheduledTransaction.h"

#include <algorithm>
#include <limits>

#include "accounts/ZVAbstractAccount.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBUndoRegistrationOff.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

using S = ZVScheduledTransaction;

namespace {

// An endless schedule has no count, which becomes an invalid variant and not 0, since 0 means a
// schedule without occurrences.
QVariant countValue(const std::optional<qint64>& count)
{
    return count ? QVariant(qlonglong(*count)) : QVariant();
}

std::optional<qint64> countFrom(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong count = value.toLongLong(&ok);
    // On a failed conversion toLongLong returns 0, which would stand for a schedule without
    // occurrences, so a failure gives no count instead.
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

QVariant durationValue(const std::optional<QBDuration>& duration)
{
    return duration ? QVariant::fromValue(*duration) : QVariant();
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVScheduledTransaction, ZVAbstractTransaction, [](QBStoredClassBuilder<S>& c) {
    c.table(QStringLiteral("ZVScheduledTransaction"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(200);
    // Looked up at once among the registered objects: an info reads its own schedules.
    c.field({QStringLiteral("accountInfo"), QBColumnEncoding::Reference}, &S::accountInfo, &S::setAccountInfo)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Compare | QBStoredAspect::Encode
                 | QBStoredAspect::Decode);
    c.field({QStringLiteral("frequency"), QBColumnEncoding::Duration}, &S::frequency, &S::setFrequency)
        .alsoSetBy(&S::setRawFrequency)
        .archivedAs(QStringLiteral("frequency"))
        .byClass(QBStoredAspect::Compare);
    // The class reads, compares, encodes and decodes the count itself, in readColumns,
    // compareWithObject, encodeWithCoder and initWithCoder. The setter drops a count without a
    // valid frequency, so the frequency has to be in place before it.
    c.field(
         {QStringLiteral("numberOfOccurrences"), QBColumnEncoding::Int64},
         [](const S& schedule) { return countValue(schedule.numberOfOccurrences()); },
         [](S& schedule, const QVariant& value) { schedule.setNumberOfOccurrences(countFrom(value)); })
        .byClass(QBStoredAspect::Read | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // The counter gets no archive key, in keeping with initWithCoder, which sets it to 0.
    c.field({QStringLiteral("nextOccurrence"), QBColumnEncoding::Int64}, &S::nextOccurrence, &S::setNextOccurrence)
        .byClass(QBStoredAspect::Compare);
    c.property(QStringLiteral("endDate"), &S::endDate, &S::setEndDate)
        .dependsOn({QStringLiteral("date"), QStringLiteral("numberOfOccurrences")});
    c.property(QStringLiteral("nextTransactionDate"), &S::nextTransactionDate)
        .dependsOn({QStringLiteral("date"), QStringLiteral("numberOfOccurrences"), QStringLiteral("nextOccurrence")});
    c.property(QStringLiteral("configurationID"), &S::configurationID)
        .dependsOn({QStringLiteral("date"), QStringLiteral("frequency")});
    // Read by the scheduler's columns, sorting and filters, and its planned list.
    c.property(QStringLiteral("transactions"), &S::transactions);
    c.property(QStringLiteral("currentDate"), &S::currentDate)
        .dependsOn({QStringLiteral("date"), QStringLiteral("frequency"), QStringLiteral("numberOfOccurrences"),
                    QStringLiteral("nextOccurrence")});
    c.property(QStringLiteral("currentValueDate"), &S::currentValueDate)
        .dependsOn({QStringLiteral("valueDate"), QStringLiteral("currentDate")});
    c.property(QStringLiteral("numberOfOccurrencesRemaining"),
               [](const S& schedule) { return countValue(schedule.numberOfOccurrencesRemaining()); })
        .dependsOn({QStringLiteral("currentDate"), QStringLiteral("numberOfOccurrences")});
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

ZVScheduledTransaction* asSchedule(QBDatabaseObject* object)
{
    return dynamic_cast<ZVScheduledTransaction*>(object);
}


} // namespace

ZVScheduledTransaction::ZVScheduledTransaction() = default;
ZVScheduledTransaction::~ZVScheduledTransaction() = default;

const QBClass& ZVScheduledTransaction::splitsClass() const
{
    return ZVScheduledTransactionSplit::staticClass();
}

// True while an undo or redo step runs. Setters then leave linked schedules alone, because their
// setters registered steps of their own when the change was first made.
bool ZVScheduledTransaction::isReplaying() const
{
    return ZVModelSupport::isUndoingOrRedoing(this);
}

// The library is asked to generate later, so several edits in a row need not each generate.
// Without a library nothing is requested.
void ZVScheduledTransaction::askForRecomputation() const
{
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
}

QList<ZVScheduledTransactionSplit*> ZVScheduledTransaction::templates() const
{
    // Keeps the order of the splits, which generated occurrences take over, and leaves out a split
    // of another class.
    QList<ZVScheduledTransactionSplit*> list;
    for (ZVAbstractTransactionSplit* split : splits()) {
        if (auto* item = dynamic_cast<ZVScheduledTransactionSplit*>(split))
            list.append(item);
    }
    return list;
}

template <class Apply>
void ZVScheduledTransaction::onEveryOccurrence(Apply apply)
{
    // Runs over a copy, because the applied change may detach or delete occurrences. The contains
    // test then skips those that have left the set since the copy was made.
    for (ZVTransaction* occurrence : QList<ZVTransaction*>(transactions_.cbegin(), transactions_.cend())) {
        if (transactions_.contains(occurrence))
            apply(occurrence);
    }
}

// Stored values ----------------------------------------------------------------

void ZVScheduledTransaction::setAccountInfo(QBDatabaseObject* info)
{
    if (accountInfo_ == info)
        return;
    // Sets the link and notifies observers, without an undo step or a modification mark.
    accountInfo_ = info;
    didChangeValueForKey(u"accountInfo");
}

// Changes how often the schedule repeats and starts its generation anew. Outside loading, the
// attached occurrences are deleted, since their dates follow the old frequency, while detached
// ones are kept and decide where numbering resumes.
void ZVScheduledTransaction::setFrequency(const std::optional<QBDuration>& frequency)
{
    std::optional<QBDuration> value = frequency;
    if (value && !value->isKnownUnit()) {
        qCWarning(lcZVModel) << "A schedule frequency with an unknown unit counts as none:" << ID() << value->unit();
        value.reset();
    }
    if (value == frequency_)
        return;
    if (isLoadingValues()) {
        frequency_ = value;
        didChangeValueForKey(u"frequency");
        return;
    }
    // Must be taken before the frequency changes: it turns an occurrence number into a date by the
    // current frequency, and after the change the same number would give another date.
    const QDateTime detached = latestDetachedOccurrenceDate();
    const std::optional<QBDuration> old = frequency_;
    registerUndo([this, old] { setFrequency(old); });
    frequency_ = value;
    didChangeValueForKey(u"frequency");
    if (!isReplaying()) {
        // The new value is already stored at this point, so a linked schedule that calls back here
        // finds it equal and returns, which ends the exchange.
        for (ZVAbstractTransaction* linked : linkedTransactions()) {
            if (ZVScheduledTransaction* schedule = asSchedule(linked))
                schedule->setFrequency(value);
        }
        // A count has no meaning without a repetition, so it goes when the frequency does.
        if (!hasValidFrequency())
            setNumberOfOccurrences(std::nullopt);
    }
    // The order matters: cleaning sets the counter to 0, and restartAfter then moves it past the
    // date remembered above. The other way round, paid occurrences would be generated a second
    // time.
    cleanTransactions(true);
    restartAfter(detached);
    askForRecomputation();
    addModification();
}

// Stores the frequency as given, without the unit check, the linked schedules or the renewed
// generation of setFrequency.
void ZVScheduledTransaction::setRawFrequency(const std::optional<QBDuration>& frequency)
{
    setStoredValue<&S::setRawFrequency>(frequency_, frequency);
}

void ZVScheduledTransaction::setNumberOfOccurrences(std::optional<qint64> count)
{
    // A negative count, or one on a schedule without a valid frequency, becomes endless. Zero is
    // allowed and means no occurrence at all.
    if (count && (*count < 0 || !hasValidFrequency()))
        count.reset();
    if (count == numberOfOccurrences_)
        return;
    if (isLoadingValues()) {
        numberOfOccurrences_ = count;
        didChangeValueForKey(u"numberOfOccurrences");
        return;
    }
    const std::optional<qint64> old = numberOfOccurrences_;
    registerUndo([this, old] { setNumberOfOccurrences(old); });
    numberOfOccurrences_ = count;
    didChangeValueForKey(u"numberOfOccurrences");
    if (!isReplaying()) {
        // As with the frequency, the count is stored before the linked schedules are told, so a
        // call back to this one stops at the equality test.
        for (ZVAbstractTransaction* linked : linkedTransactions()) {
            if (ZVScheduledTransaction* schedule = asSchedule(linked))
                schedule->setNumberOfOccurrences(count);
        }
    }
    // A lower count removes attached occurrences beyond the new end. A higher one removes nothing,
    // and the recomputation asked for below adds what is now missing.
    cleanTransactions(false);
    askForRecomputation();
    addModification();
}

void ZVScheduledTransaction::setNextOccurrence(qint64 next)
{
    // The counter starts at 0 and cannot go below it, because occurrence numbers are counted from
    // the start date.
    const qint64 value = std::max<qint64>(next, 0);
    if (value == nextOccurrence_)
        return;
    nextOccurrence_ = value;
    didChangeValueForKey(u"nextOccurrence");
    if (!isLoadingValues())
        addModification();
}

// The collection of occurrences ----------------------------------------------------

void ZVScheduledTransaction::setTransactions(const QSet<ZVTransaction*>& transactions)
{
    if (transactions == transactions_)
        return;
    const QSet<ZVTransaction*> old = transactions_;
    registerUndo([this, old] { setTransactions(old); });
    // Old members lose their back link before the new ones get theirs, so an occurrence in both
    // sets ends up linked to this schedule.
    for (ZVTransaction* occurrence : old)
        occurrence->setScheduledTransaction(nullptr);
    transactions_ = transactions;
    transactions_.remove(nullptr);
    // The index is rebuilt from nothing, after null has been taken out, because indexMembers reads
    // the number of each member.
    byOccurrence_.clear();
    indexMembers(transactions_, true);
    for (ZVTransaction* occurrence : std::as_const(transactions_))
        occurrence->setScheduledTransaction(this);
    didChangeValueForKey(u"transactions");
}

void ZVScheduledTransaction::addTransactions(const QSet<ZVTransaction*>& transactions)
{
    // Works on the difference alone, so that undo takes out just what this call put in: with A and
    // B attached, adding B and C registers the removal of C.
    QSet<ZVTransaction*> added = transactions - transactions_;
    added.remove(nullptr);
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeTransactions(added); });
    transactions_.unite(added);
    indexMembers(added, true);
    for (ZVTransaction* occurrence : std::as_const(added))
        occurrence->setScheduledTransaction(this);
    didChangeValueForKey(u"transactions");
}

void ZVScheduledTransaction::removeTransactions(const QSet<ZVTransaction*>& transactions)
{
    // Limited to actual members, so that undo does not attach an occurrence that was not attached
    // before.
    const QSet<ZVTransaction*> removed = transactions & transactions_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addTransactions(removed); });
    transactions_.subtract(removed);
    indexMembers(removed, false);
    for (ZVTransaction* occurrence : removed) {
        // An occurrence that already points to another schedule keeps that link.
        if (occurrence->scheduledTransaction() == this)
            occurrence->setScheduledTransaction(nullptr);
    }
    didChangeValueForKey(u"transactions");
}

// Occurrence arithmetic ----------------------------------------------------------

QDateTime ZVScheduledTransaction::date(qint64 occurrence) const
{
    const QDateTime& start = date();
    // Without a repetition there is one occurrence, number 0, on the start date. Another number
    // has no date.
    if (!hasValidFrequency())
        return occurrence == 0 ? start : QDateTime();
    // Beyond what the calendar can count the occurrence has no date.
    const qint64 units = frequency_->numberOfUnits();
    // The limit is divided by the units instead of multiplying the occurrence by them, because the
    // product itself could overflow.
    if (occurrence != 0 && std::abs(occurrence) > std::numeric_limits<qint64>::max() / units)
        return {};
    return frequency_->addToDate(start, occurrence);
}

QDateTime ZVScheduledTransaction::valueDate(qint64 occurrence) const
{
    const QDateTime start = valueDate();
    if (!hasValidFrequency())
        return occurrence == 0 ? start : QDateTime();
    const qint64 units = frequency_->numberOfUnits();
    if (occurrence != 0 && std::abs(occurrence) > std::numeric_limits<qint64>::max() / units)
        return {};
    // Counts from the schedule's own value date, not from the date of the occurrence. With a
    // monthly schedule dated 5 March and value date 7 March, occurrence 2 has the value date 7
    // May.
    return frequency_->addToDate(start, occurrence);
}

// Finds the number of the occurrence on a date. Between two occurrences the flag chooses the later
// or the earlier one: monthly from 1 March, 15 May gives 3 with the flag and 2 without it. The
// result can be negative for a date before the start, so callers that need a real occurrence raise
// it to 0.
qint64 ZVScheduledTransaction::occurrence(const QDateTime& date, bool takeFollowingOneIfNotExact) const
{
    const QDateTime& start = this->date();
    // An invalid date on either side gives 0, the first occurrence, and no error.
    if (!date.isValid() || !start.isValid())
        return 0;
    const qint64 k = hasValidFrequency() ? frequency_->numberOfPeriodsBetweenDate(start, date, false) : 0;
    // Compares the complete date and time, so the same day at another hour is not an exact match.
    if (this->date(k) == date)
        return k;
    if (date > start)
        return takeFollowingOneIfNotExact ? k + 1 : k;
    return takeFollowingOneIfNotExact ? k : k - 1;
}

QDateTime ZVScheduledTransaction::nextTransactionDate() const
{
    // Numbers start at 0, so a count of 3 allows 0, 1 and 2, and a counter at 3 means the schedule
    // is finished. The invalid date returned here is what ends the loop in createTransactions.
    if (numberOfOccurrences_ && nextOccurrence_ >= *numberOfOccurrences_)
        return {};
    return date(nextOccurrence_);
}

// Files members under their current number, and removal looks them up the same way. A member whose
// number changes has to be moved through occurrenceDidChange, or its entry stays under the old
// number.
void ZVScheduledTransaction::indexMembers(const QSet<ZVTransaction*>& members, bool add)
{
    for (ZVTransaction* member : members) {
        if (add)
            byOccurrence_.insert(member->occurrence(), member);
        else
            byOccurrence_.remove(member->occurrence(), member);
    }
}

void ZVScheduledTransaction::occurrenceDidChange(ZVTransaction* member, qint64 previous)
{
    if (!transactions_.contains(member))
        return;
    // The member already carries its new number, so the old entry can be found only by the
    // previous one passed in.
    byOccurrence_.remove(previous, member);
    byOccurrence_.insert(member->occurrence(), member);
}

ZVTransaction* ZVScheduledTransaction::transaction(qint64 occurrence) const
{
    // Numbers from the counter on count as not generated yet. Below it, a null result means that
    // the occurrence is no longer attached.
    if (occurrence >= nextOccurrence_)
        return nullptr;
    return byOccurrence_.value(occurrence, nullptr);
}

ZVScheduledTransaction::CurrentOccurrence ZVScheduledTransaction::currentOccurrence() const
{
    // The first occurrence not before the present moment, and number 0 when the schedule starts in
    // the future.
    const qint64 from = std::max<qint64>(occurrence(QBClock::now(), true), 0);
    if (numberOfOccurrences_ && from >= *numberOfOccurrences_)
        return {};
    // The first attached occurrence from there on, else the first not generated yet.
    ZVTransaction* found = nullptr;
    for (ZVTransaction* attached : transactions_) {
        const qint64 index = attached->occurrence();
        // The set has no order, so the scan looks through all members for the lowest number in
        // range.
        if (index >= from && index < nextOccurrence_ && (!found || index < found->occurrence()))
            found = attached;
    }
    if (found)
        return {found, found->occurrence()};
    // With the present at number 2, a counter at 5 and none of 2 to 4 attached, the result is 5:
    // the earlier ones were generated and have since been detached.
    const qint64 reached = std::max(from, nextOccurrence_);
    // Past the last occurrence there is none (the schedule is over).
    if (numberOfOccurrences_ && reached >= *numberOfOccurrences_)
        return {};
    return {nullptr, reached};
}

QDateTime ZVScheduledTransaction::currentDate() const
{
    const CurrentOccurrence current = currentOccurrence();
    // An attached occurrence gives its own date, which may differ from the one computed from its
    // number.
    if (current.attached)
        return current.attached->date();
    return current.index ? date(*current.index) : QDateTime();
}

QDateTime ZVScheduledTransaction::currentValueDate() const
{
    const CurrentOccurrence current = currentOccurrence();
    if (current.attached)
        return current.attached->valueDate();
    return current.index ? valueDate(*current.index) : QDateTime();
}

QDateTime ZVScheduledTransaction::endDate() const
{
    if (!numberOfOccurrences_ || *numberOfOccurrences_ < 1)
        return {};
    // The last number is one below the count: a monthly schedule from 1 January with count 3 ends
    // with number 2, on 1 March.
    return date(*numberOfOccurrences_ - 1);
}

void ZVScheduledTransaction::setEndDate(const QDateTime& end)
{
    // An end that is invalid, lies before the start or comes without a repetition makes the
    // schedule endless.
    if (!end.isValid() || end < date() || !hasValidFrequency()) {
        setNumberOfOccurrences(std::nullopt);
        return;
    }
    // Whole calendar units of the frequency's kind between the start and the end.
    const qint64 whole = QBDuration(frequency_->unit(), 1).numberOfPeriodsBetweenDate(date(), end, false);
    // The division drops an unfinished period, and 1 is added for the occurrence on the start
    // date. Every 2 months from 1 January until 10 June there are 5 whole months, 5 / 2 = 2, so
    // the count is 3: January, March and May.
    setNumberOfOccurrences(whole / frequency_->numberOfUnits() + 1);
}

std::optional<qint64> ZVScheduledTransaction::numberOfOccurrencesRemaining() const
{
    if (!numberOfOccurrences_)
        return std::nullopt;
    // Attached occurrences were generated but still count as remaining. With a count of 12, a
    // counter at 5 and 2 attached, 12 - 5 + 2 = 9 remain.
    return *numberOfOccurrences_ - nextOccurrence_ + transactions_.size();
}

void ZVScheduledTransaction::setNumberOfOccurrencesRemaining(std::optional<qint64> remaining)
{
    if (!remaining) {
        setNumberOfOccurrences(std::nullopt);
        return;
    }
    const qint64 wanted = std::max<qint64>(*remaining, 0);
    // Shifts the count by the difference between wanted and present remainder. With a count of 12
    // and 9 remaining, asking for 6 sets 12 + 6 - 9 = 9.
    setNumberOfOccurrences(numberOfOccurrences_.value_or(0) + wanted - numberOfOccurrencesRemaining().value_or(0));
}

QString ZVScheduledTransaction::configurationID() const
{
    // A zero duration takes the place of a missing frequency, so that the ID keeps its three
    // parts.
    return configurationIDWithDate(date(), frequency_ ? *frequency_ : QBDuration(0, 0));
}

QString ZVScheduledTransaction::configurationIDWithDate(const QDateTime& date, const QBDuration& frequency)
{
    // The calendar day the "date" column stores, in Gregorian ASCII digits:
    // two machines derive the same IDs whatever their locale.
    const QDate day = date.isValid() ? date.toLocalTime().date() : QDate();
    // Month and day are padded to two digits, so 5 March ends in 0305. An invalid date leaves the
    // first part empty.
    const QString start = day.isValid() ? QString::asprintf("%04d%02d%02d", day.year(), day.month(), day.day()) : QString();
    return QStringLiteral("%1.%2.%3").arg(start, QString::number(frequency.unit()), QString::number(frequency.numberOfUnits()));
}

QString ZVScheduledTransaction::derivedID(const QString& baseID, qint64 occurrence) const
{
    // The ID follows from the base, the configuration and the number alone, so generating the same
    // occurrence again, here or on another machine, gives the same ID. All places are filled in
    // one pass, so a percent sign in the base ID is not taken for a place.
    return QStringLiteral("%1.%2#%3").arg(baseID, configurationID(), QString::number(occurrence));
}

// Generation ------------------------------------------------------------------------

void ZVScheduledTransaction::createTransactions()
{
    // The user's planning horizon comes first. Without a valid one the end of the current day is
    // used, so that occurrences due today are still made.
    QDateTime horizon = QBUserDefaults::standardUserDefaults()->dateForKey(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    if (!horizon.isValid())
        horizon = QB::endOfDay(QBClock::now());
    createTransactions(horizon);
}

void ZVScheduledTransaction::createTransactions(const QDateTime& horizon)
{
    // Generated occurrences follow from the schedule and are no edit of the user, so they leave no
    // undo step.
    QBUndoRegistrationOff undoOff(databaseManager());
    QSet<ZVTransaction*> created;
    // Each pass depends on createNextTransaction advancing the counter, as the next date is read
    // from it. An occurrence dated exactly at the horizon is left for a later run.
    for (QDateTime next = nextTransactionDate(); next.isValid() && next < horizon; next = nextTransactionDate()) {
        if (ZVTransaction* occurrence = createNextTransaction())
            created.insert(occurrence);
        else
            break;
    }
    if (created.isEmpty())
        return;
    // Attached and handed to the account as one set after the loop, so both are told once and not
    // for each occurrence.
    addTransactions(created);
    if (ZVAbstractAccount* owner = account())
        owner->addTransactions(created);
}

// Makes the occurrence at the counter from the schedule's present values and advances the counter.
// It does not attach the result: the caller must pass it to addTransactions here and on the
// account. Without a manager, or when creation fails, it returns null and the counter stays where
// it was.
ZVTransaction* ZVScheduledTransaction::createNextTransaction()
{
    QBDatabaseManager* manager = databaseManager();
    auto* occurrence = manager ? QBDatabaseObject::create<ZVTransaction>(manager) : nullptr;
    if (!occurrence)
        return nullptr;
    const qint64 index = nextOccurrence_;
    // The number is set while the occurrence is still unattached, so addTransactions later files
    // it under the right one.
    occurrence->setOccurrence(index);
    occurrence->setID(derivedID(ID(), index));
    occurrence->setDate(date(index), false);
    // The value date is set only if the schedule has one of its own.
    if (rawValueDate().isValid())
        occurrence->setValueDate(valueDate(index), false);
    occurrence->setIndex(this->index());
    occurrence->setName(name());
    occurrence->setComment(comment());
    // Amounts are copied in their raw form together with the flag that says whether the splits are
    // summed.
    occurrence->setUseSumOfSplits(useSumOfSplits());
    occurrence->setRawAmount(rawAmount());
    occurrence->setRawAmountWithoutTaxes(rawAmountWithoutTaxes());
    occurrence->setRawTaxesRate(rawTaxesRate());
    occurrence->setStatus(ZVTransactionStatus::plannedStatus());
    occurrence->setPayee(payee());
    occurrence->setType(type());
    occurrence->setNumber(number());
    QList<ZVAbstractTransactionSplit*> generated;
    // The occurrence gets splits of its own, built from the templates. A template that yields none
    // is left out.
    for (ZVScheduledTransactionSplit* item : templates()) {
        if (ZVTransactionSplit* split = item->createSplitForTransaction(occurrence))
            generated.append(split);
    }
    occurrence->setSplits(generated);
    occurrence->setLinksData(linksData());
    occurrence->setHighlightColor(highlightColor());
    // The info is duplicated because it has a single owner: sharing it would tie the occurrence's
    // shares and security to the schedule's.
    if (ZVInvestmentTransactionInfo* info = investmentTransactionInfo())
        occurrence->setInvestmentTransactionInfo(dynamic_cast<ZVInvestmentTransactionInfo*>(info->duplicate()));
    setNextOccurrence(index + 1);
    return occurrence;
}

QDateTime ZVScheduledTransaction::latestDetachedOccurrenceDate() const
{
    QSet<qint64> attached;
    for (const ZVTransaction* occurrence : transactions_)
        attached.insert(occurrence->occurrence());
    // Walks down from the last generated number to the first that is no longer attached. With a
    // counter at 5 and 3 and 4 attached, the result is the date of 2. It is invalid when nothing
    // has been detached.
    for (qint64 index = nextOccurrence_ - 1; index >= 0; --index) {
        if (!attached.contains(index))
            return date(index);
    }
    return {};
}

void ZVScheduledTransaction::restartAfter(const QDateTime& detachedDate)
{
    // Nothing was detached, so the counter stays at the 0 that cleaning has set and generation
    // starts at the first occurrence.
    if (!detachedDate.isValid())
        return;
    // The first occurrence of the new configuration dated after what was paid.
    qint64 first = std::max<qint64>(occurrence(detachedDate, true), 0);
    // An occurrence on the very date remembered counts as settled and is stepped over. Monthly
    // from 1 January, a detached 1 March is number 2 and gives 3, while 15 March gives 3 at once.
    if (date(first) == detachedDate || (date(first).isValid() && date(first) < detachedDate))
        ++first;
    // When the whole new series lies before the remembered date, the counter stops at the count,
    // which means finished.
    if (numberOfOccurrences_)
        first = std::min(first, *numberOfOccurrences_);
    setNextOccurrence(first);
}

// Takes back generated occurrences that are still attached: all of them with the counter back at
// 0, or just those beyond a lowered count. Detached occurrences are not touched in either case.
void ZVScheduledTransaction::cleanTransactions(bool all)
{
    QSet<ZVTransaction*> victims;
    if (all) {
        setNextOccurrence(0);
        victims = transactions_;
    } else if (numberOfOccurrences_ && nextOccurrence_ > *numberOfOccurrences_) {
        // With the counter at 7 and a new count of 4, the counter goes back to 4 and the attached
        // occurrences 4, 5 and 6 are removed.
        setNextOccurrence(*numberOfOccurrences_);
        for (ZVTransaction* occurrence : std::as_const(transactions_)) {
            if (occurrence->occurrence() >= nextOccurrence_)
                victims.insert(occurrence);
        }
    }
    if (victims.isEmpty())
        return;
    QBUndoRegistrationOff undoOff(databaseManager());
    // The victims leave the schedule and the account before they are deleted, so neither set holds
    // a deleted object. This is why they are gathered in a set of their own first.
    removeTransactions(victims);
    if (ZVAbstractAccount* owner = account())
        owner->removeTransactions(victims);
    for (ZVTransaction* occurrence : std::as_const(victims))
        occurrence->deleteObject(false);
}

void ZVScheduledTransaction::trimTransactions()
{
    if (transactions_.isEmpty())
        return;
    // Remembers the lowest attached number, as cleaning sets the counter to 0. With 4, 5 and 6
    // attached the counter ends at 4, so they can be generated again without repeating 0 to 3.
    qint64 first = std::numeric_limits<qint64>::max();
    for (const ZVTransaction* occurrence : std::as_const(transactions_))
        first = std::min(first, occurrence->occurrence());
    cleanTransactions(true);
    setNextOccurrence(first);
}

void ZVScheduledTransaction::cleanDuplicateTransactions()
{
    // Grouped in a separate table first, because deleting an occurrence may change the set of
    // members.
    QHash<qint64, QList<ZVTransaction*>> byIndex;
    for (ZVTransaction* occurrence : std::as_const(transactions_))
        byIndex[occurrence->occurrence()].append(occurrence);
    for (const QList<ZVTransaction*>& group : std::as_const(byIndex)) {
        if (group.size() < 2)
            continue;
        for (ZVTransaction* occurrence : group) {
            // A generated ID begins with the schedule's own ID, as derivedID builds it, so such an
            // occurrence is kept.
            if (occurrence->ID().startsWith(ID()))
                continue;
            qCInfo(lcZVModel).noquote() << QStringLiteral("Delete duplicate transaction %1").arg(occurrence->ID());
            occurrence->deleteObject(true);
        }
    }
}

// Brings this schedule and the given ones to the same counter by generating what the slower ones
// lack. With counters at 3 and 7, the first generates 3 to 6.
void ZVScheduledTransaction::synchronizeTransactionsWithScheduledTransactions(
    const QList<ZVScheduledTransaction*>& others)
{
    QList<ZVScheduledTransaction*> all;
    for (ZVScheduledTransaction* other : others) {
        if (other)
            all.append(other);
    }
    all.append(this);
    const std::optional<QBDuration> common = frequency_;
    // Numbers can be compared only between schedules that repeat alike, so one different
    // frequency, or none here, leaves all of them unchanged.
    for (const ZVScheduledTransaction* schedule : std::as_const(all)) {
        if (!common || schedule->frequency_ != common)
            return;
    }
    qint64 target = 0;
    for (const ZVScheduledTransaction* schedule : std::as_const(all))
        target = std::max(target, schedule->nextOccurrence_);
    QBUndoRegistrationOff undoOff(databaseManager());
    for (ZVScheduledTransaction* schedule : std::as_const(all)) {
        // Never past the count, never an occurrence without a date, and
        // within a bound per call: a damaged peer cannot make this run on.
        qint64 until = target;
        if (schedule->numberOfOccurrences_)
            until = std::min(until, *schedule->numberOfOccurrences_);
        if (until - schedule->nextOccurrence_ > MaximumOccurrencesPerAlignment) {
            qCWarning(lcZVModel) << "Aligning schedule" << schedule->ID() << "stops after"
                                 << MaximumOccurrencesPerAlignment << "occurrences";
            until = schedule->nextOccurrence_ + MaximumOccurrencesPerAlignment;
        }
        QSet<ZVTransaction*> created;
        // Here the counter is the limit and not a date, so occurrences may be made beyond the
        // planning horizon. A failed creation ends the loop, since the counter would no longer
        // advance.
        while (schedule->nextOccurrence_ < until && schedule->date(schedule->nextOccurrence_).isValid()) {
            ZVTransaction* occurrence = schedule->createNextTransaction();
            if (!occurrence)
                break;
            created.insert(occurrence);
        }
        if (created.isEmpty())
            continue;
        schedule->addTransactions(created);
        if (ZVAbstractAccount* owner = schedule->account())
            owner->addTransactions(created);
    }
}

// Propagation -----------------------------------------------------------------------

void ZVScheduledTransaction::propagateChangeForKeyPath(const QString& keyPath)
{
    // An undo or redo must not overwrite the occurrences with the schedule's value, and values
    // being loaded are no edits.
    if (!shouldPropagate() || isReplaying() || isLoadingValues() || transactions_.isEmpty())
        return;
    if (keyPath == u"splits") {
        const QList<ZVScheduledTransactionSplit*> items = templates();
        onEveryOccurrence([&items](ZVTransaction* occurrence) {
            // Iterates over a copy of the list, because deleting a split can remove it from the
            // occurrence's own list.
            for (ZVAbstractTransactionSplit* split : QList<ZVAbstractTransactionSplit*>(occurrence->splits()))
                split->deleteObject(true);
            QList<ZVAbstractTransactionSplit*> rebuilt;
            for (ZVScheduledTransactionSplit* item : items) {
                // Splits are rebuilt for each occurrence and not passed on by key path, since a
                // split belongs to one transaction.
                if (ZVTransactionSplit* split = item->createSplitForTransaction(occurrence))
                    rebuilt.append(split);
            }
            occurrence->setSplits(rebuilt);
        });
        return;
    }
    // The value is read from the schedule once, so the schedule's own setter must have run before
    // this call.
    const QVariant value = valueForKeyPath(keyPath);
    onEveryOccurrence([&](ZVTransaction* occurrence) { occurrence->setValueForKeyPath(value, keyPath); });
}

void ZVScheduledTransaction::setName(const QString& name)
{
    // The base setter comes first, because propagation reads the new value back from this object.
    // The setters below keep the same order.
    ZVAbstractTransaction::setName(name);
    propagateChangeForKeyPath(QStringLiteral("name"));
}

void ZVScheduledTransaction::setComment(const QString& comment)
{
    ZVAbstractTransaction::setComment(comment);
    propagateChangeForKeyPath(QStringLiteral("comment"));
}

void ZVScheduledTransaction::setPayee(const QString& payee)
{
    ZVAbstractTransaction::setPayee(payee);
    propagateChangeForKeyPath(QStringLiteral("payee"));
}

void ZVScheduledTransaction::setType(const QString& type)
{
    ZVAbstractTransaction::setType(type);
    propagateChangeForKeyPath(QStringLiteral("type"));
}

void ZVScheduledTransaction::setNumber(const QString& number)
{
    ZVAbstractTransaction::setNumber(number);
    propagateChangeForKeyPath(QStringLiteral("number"));
}

void ZVScheduledTransaction::setUseSumOfSplits(bool useSumOfSplits)
{
    ZVAbstractTransaction::setUseSumOfSplits(useSumOfSplits);
    propagateChangeForKeyPath(QStringLiteral("useSumOfSplits"));
}

void ZVScheduledTransaction::setHighlightColor(const QColor& color)
{
    ZVAbstractTransaction::setHighlightColor(color);
    propagateChangeForKeyPath(QStringLiteral("highlightColor"));
}

void ZVScheduledTransaction::setLinksData(const QByteArray& data)
{
    ZVAbstractTransaction::setLinksData(data);
    // The stored archive travels as it is (the decoded list is read-only).
    propagateChangeForKeyPath(QStringLiteral("linksData"));
}

void ZVScheduledTransaction::setSplits(const QList<ZVAbstractTransactionSplit*>& splits)
{
    // Any change to the list replaces the splits of attached occurrences as a whole, as do the
    // insertion and removal below.
    ZVAbstractTransaction::setSplits(splits);
    propagateChangeForKeyPath(QStringLiteral("splits"));
}

void ZVScheduledTransaction::insertSplits(const QList<ZVAbstractTransactionSplit*>& splits,
                                          const QList<qsizetype>& indexes)
{
    ZVAbstractTransaction::insertSplits(splits, indexes);
    propagateChangeForKeyPath(QStringLiteral("splits"));
}

void ZVScheduledTransaction::removeSplitsAtIndexes(const QList<qsizetype>& indexes)
{
    ZVAbstractTransaction::removeSplitsAtIndexes(indexes);
    propagateChangeForKeyPath(QStringLiteral("splits"));
}

namespace {

// Runs the schedule-level amount setter with the last template quiet (the
// occurrences apply the amount rules to their own splits), then on every
// attached occurrence.
// A refusal of the schedule's own setter reaches no occurrence.
template <class Base, class Each>
bool setScheduleAmount(ZVScheduledTransaction* schedule, bool propagate, Base base, Each each)
{
    const QList<ZVAbstractTransactionSplit*>& splits = schedule->splits();
    auto* last = splits.isEmpty() ? nullptr : dynamic_cast<ZVScheduledTransactionSplit*>(splits.last());
    // Templates are silenced during the base call and released again even if the amount is
    // refused; leaving the last one quiet would stop its later edits from reaching the
    // occurrences.
    if (last)
        last->disablePropagation();
    const bool accepted = base();
    if (last)
        last->enablePropagation();
    if (!accepted || !propagate)
        return accepted;
    // A local copy, so that the loop is not disturbed if setting an amount changes the schedule's
    // set. The result reports the schedule's own setter, not a refusal by an occurrence.
    const QSet<ZVTransaction*> attached = schedule->transactions();
    for (ZVTransaction* occurrence : attached)
        each(occurrence);
    return true;
}

} // namespace

// Attached occurrences receive the amount that was asked for, not the one the schedule ended up
// with, and apply their own rules to it. The other amount setters work in the same way.
bool ZVScheduledTransaction::setAmount(const QBDecimal& amount, bool updateLinkedTransactions)
{
    return setScheduleAmount(
        this, shouldPropagate() && !isReplaying(),
        [&] { return ZVAbstractTransaction::setAmount(amount, updateLinkedTransactions); },
        [&](ZVTransaction* occurrence) { occurrence->setAmount(amount, updateLinkedTransactions); });
}

bool ZVScheduledTransaction::setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedTransactions)
{
    return setScheduleAmount(
        this, shouldPropagate() && !isReplaying(),
        [&] { return ZVAbstractTransaction::setAmountPreservingRawKeys(amount, updateLinkedTransactions); },
        [&](ZVTransaction* occurrence) { occurrence->setAmountPreservingRawKeys(amount, updateLinkedTransactions); });
}

bool ZVScheduledTransaction::setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedTransactions)
{
    return setScheduleAmount(
        this, shouldPropagate() && !isReplaying(),
        [&] { return ZVAbstractTransaction::setAmountWithoutTaxes(amount, updateLinkedTransactions); },
        [&](ZVTransaction* occurrence) { occurrence->setAmountWithoutTaxes(amount, updateLinkedTransactions); });
}

bool ZVScheduledTransaction::setTaxes(const QBDecimal& taxes, bool updateLinkedTransactions)
{
    return setScheduleAmount(
        this, shouldPropagate() && !isReplaying(),
        [&] { return ZVAbstractTransaction::setTaxes(taxes, updateLinkedTransactions); },
        [&](ZVTransaction* occurrence) { occurrence->setTaxes(taxes, updateLinkedTransactions); });
}

bool ZVScheduledTransaction::setTaxesRate(const QBDecimal& rate, bool updateLinkedTransactions)
{
    return setScheduleAmount(
        this, shouldPropagate() && !isReplaying(),
        [&] { return ZVAbstractTransaction::setTaxesRate(rate, updateLinkedTransactions); },
        [&](ZVTransaction* occurrence) { occurrence->setTaxesRate(rate, updateLinkedTransactions); });
}

// Setters that regenerate or move ------------------------------------------------------

void ZVScheduledTransaction::setAccount(ZVAbstractAccount* account)
{
    ZVAbstractAccount* previous = this->account();
    if (account == previous)
        return;
    // While loading, the account takes its transactions from the store, so nothing is moved here.
    if (isLoadingValues()) {
        ZVAbstractTransaction::setAccount(account);
        return;
    }
    // One step covers the whole move. Registration is turned off right after it, because undoing
    // this call already moves the occurrences back.
    registerUndo([this, previous] { setAccount(previous); });
    QBUndoRegistrationOff undoOff(databaseManager());
    if (previous)
        previous->removeTransactions(transactions_);
    // The occurrences leave the old account before the schedule changes its own, and join the new
    // one after it. Either account may be null.
    ZVAbstractTransaction::setAccount(account);
    if (account)
        account->addTransactions(transactions_);
}

void ZVScheduledTransaction::setDate(const QDateTime& date, bool updateLinkedTransactions)
{
    // An invalid date counts as today for this test, so clearing the date of a schedule that
    // starts today does nothing.
    const QDateTime value = date.isValid() ? date : QB::today();
    if (value == this->date())
        return;
    if (isLoadingValues()) {
        ZVAbstractTransaction::setDate(date, updateLinkedTransactions);
        return;
    }
    // Read before the start moves, since occurrence dates are counted from it. The sequence
    // afterwards is that of setFrequency: clean, restart after the detached date, ask for
    // recomputation.
    const QDateTime detached = latestDetachedOccurrenceDate();
    ZVAbstractTransaction::setDate(date, updateLinkedTransactions);
    cleanTransactions(true);
    restartAfter(detached);
    askForRecomputation();
}

void ZVScheduledTransaction::setValueDate(const QDateTime& date, bool updateLinkedTransactions)
{
    const QDateTime old = rawValueDate();
    ZVAbstractTransaction::setValueDate(date, updateLinkedTransactions);
    if (isLoadingValues() || old == rawValueDate())
        return;
    // Without a value date there is nothing to compute for each number, so the empty value is
    // copied as it is.
    if (!valueDate().isValid()) {
        propagateChangeForKeyPath(QStringLiteral("valueDate"));
        return;
    }
    if (!shouldPropagate() || isReplaying())
        return;
    onEveryOccurrence([this](ZVTransaction* occurrence) {
        // Each occurrence gets the value date of its own number; copying the schedule's date would
        // give all of them the first one.
        occurrence->setValueDate(valueDate(occurrence->occurrence()), false);
    });
}

void ZVScheduledTransaction::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    ZVAbstractTransaction::setID(ID);
    if (!shouldPropagate())
        return;
    // Occurrence IDs start with the schedule's ID, so they are derived again. Otherwise
    // cleanDuplicateTransactions would take the old ones for foreign and a new generation would
    // give other IDs.
    onEveryOccurrence([this](ZVTransaction* occurrence) {
        occurrence->setID(derivedID(this->ID(), occurrence->occurrence()));
    });
}

ZVAbstractTransaction* ZVScheduledTransaction::makeLinkedTransaction(ZVAbstractAccount* account) const
{
    auto* made = dynamic_cast<ZVScheduledTransaction*>(ZVAbstractTransaction::makeLinkedTransaction(account));
    if (!made)
        return nullptr;
    // The frequency goes first, because the count is dropped on a schedule without one.
    made->setFrequency(frequency_);
    made->setNumberOfOccurrences(numberOfOccurrences_);
    made->setAccount(account);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->addScheduledTransactions({made});
    return made;
}

// Store, archives and synchronization ------------------------------------------------------

void ZVScheduledTransaction::addModification()
{
    ZVAbstractTransaction::addModification();
    // The account info is marked too, since it holds this schedule.
    if (accountInfo_)
        accountInfo_->addModification();
}

QString ZVScheduledTransaction::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("ScheduledTransaction")),
                      {name(), QBDateFormatter::formatDate(date(), QBDateFormatter::ShortStyle)});
}

QBSynchronizationChangeList ZVScheduledTransaction::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractTransaction::compareWithObject(other);
    // An object of another class is compared by the base alone.
    ZVScheduledTransaction* schedule = asSchedule(other);
    if (!schedule)
        return changes;
    // The functions given with each change run later, on whichever side takes the other's value.
    // They therefore work on the target they receive and test its class again.
    addChange(changes, QBSynchronizationChange::compareReference(
                           account(), this, schedule->account(), other, QStringLiteral("AbstractTransaction.account"),
                           [](QBDatabaseObject* target, QBDatabaseObject* value) {
                               if (ZVScheduledTransaction* item = asSchedule(target))
                                   item->setAccount(dynamic_cast<ZVAbstractAccount*>(value));
                           }));
    addChange(changes, QBSynchronizationChange::compareValue(
                           durationValue(frequency_), this, durationValue(schedule->frequency_), other,
                           QStringLiteral("ScheduledTransaction.frequency"),
                           [](QBDatabaseObject* target, const QVariant& value) {
                               // Goes through the full setter, so taking over a frequency also
                               // deletes attached occurrences and restarts the numbering. The
                               // counter is compared further down as a value of its own.
                               if (ZVScheduledTransaction* item = asSchedule(target))
                                   item->setFrequency(value.canConvert<QBDuration>()
                                                          ? std::optional<QBDuration>(value.value<QBDuration>())
                                                          : std::nullopt);
                           },
                           [](QBDatabaseObject*, const QVariant& value) {
                               return value.canConvert<QBDuration>() ? value.value<QBDuration>().description() : QString();
                           }));
    addChange(changes, QBSynchronizationChange::compareValue(
                           countValue(numberOfOccurrences_), this, countValue(schedule->numberOfOccurrences_), other,
                           QStringLiteral("ScheduledTransaction.numberOfOccurrences"),
                           [](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVScheduledTransaction* item = asSchedule(target))
                                   item->setNumberOfOccurrences(countFrom(value));
                           }));
    addChange(changes, QBSynchronizationChange::compareInt64(
                           nextOccurrence_, this, schedule->nextOccurrence_, other,
                           QStringLiteral("ScheduledTransaction.nextOccurrence"),
                           [](QBDatabaseObject* target, qint64 value) {
                               if (ZVScheduledTransaction* item = asSchedule(target))
                                   item->setNextOccurrence(value);
                           }));
    return changes;
}

void ZVScheduledTransaction::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractTransaction::readColumns(row);
    const QString infoID = row.stringForColumn(QStringLiteral("accountInfo"));
    QBDatabaseManager* manager = databaseManager();
    // Looks among registered objects only; an info that is not there leaves the link null.
    accountInfo_ = manager && !infoID.isEmpty() ? manager->objectWithID(infoID) : nullptr;
    const QString countColumn = QStringLiteral("numberOfOccurrences");
    // Through the setter's rule: a damaged count (negative, or without a frequency) is endless.
    setNumberOfOccurrences(row.isNullForColumn(countColumn) ? std::nullopt
                                                            : std::optional<qint64>(row.int64ForColumn(countColumn)));
    // A stored counter beyond the count is pulled back to it, the state that means finished.
    if (numberOfOccurrences_ && nextOccurrence_ > *numberOfOccurrences_)
        setNextOccurrence(*numberOfOccurrences_);
    loadTransactions();
}

void ZVScheduledTransaction::loadTransactions()
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    const QString sql = QStringLiteral("SELECT * FROM ZVTransaction WHERE \"scheduledTransaction\" = :scheduledTransaction");
    forEachRow(manager, sql, QStringLiteral("scheduledTransaction"), ID(), [&](QBDatabaseResultSet& row) {
        // An occurrence already in memory is used as it is, since a second object for the same row
        // would let the two drift apart.
        auto* occurrence = manager->objectWithID<ZVTransaction>(row.stringForColumn(QStringLiteral("ID")));
        if (!occurrence)
            occurrence = QBDatabaseObject::createFromRow<ZVTransaction>(manager, row);
        if (!occurrence)
            return;
        if (transactions_.contains(occurrence))
            return;
        // Set and index are filled directly and not through addTransactions, so that loading
        // registers no undo step and sends no change notice.
        transactions_.insert(occurrence);
        byOccurrence_.insert(occurrence->occurrence(), occurrence);
        if (occurrence->scheduledTransaction() != this) {
            // The scope makes the back link count as loaded, not as an edit of the occurrence.
            LoadingScope loading(occurrence);
            occurrence->setScheduledTransaction(this);
        }
    });
}

void ZVScheduledTransaction::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractTransaction::takeValuesFrom(source);
    const auto* schedule = dynamic_cast<const ZVScheduledTransaction*>(&source);
    if (!schedule)
        return;
    QBDatabaseManager* manager = databaseManager();
    // Links are resolved by ID in this object's own manager, because the source belongs to another
    // one and its pointers must not be kept.
    accountInfo_ = schedule->accountInfo_ ? manager->objectWithID(schedule->accountInfo_->ID()) : nullptr;
    for (ZVTransaction* occurrence : schedule->transactions_) {
        ZVTransaction* counterpart = nullptr;
        if (isBeingImported()) {
            counterpart = dynamic_cast<ZVTransaction*>(occurrence->importInDatabaseManager(manager));
        } else {
            // A copy uses the occurrence that the target manager already has and copies it only
            // when there is none. An import lets the occurrence decide for itself.
            counterpart = manager->objectWithID<ZVTransaction>(occurrence->ID());
            if (!counterpart)
                counterpart = dynamic_cast<ZVTransaction*>(occurrence->copyInDatabaseManager(manager));
        }
        // Both ways can lead to an occurrence that is already attached, which must not be indexed
        // twice.
        if (!counterpart || transactions_.contains(counterpart))
            continue;
        transactions_.insert(counterpart);
        byOccurrence_.insert(counterpart->occurrence(), counterpart);
        LoadingScope loading(counterpart);
        counterpart->setScheduledTransaction(this);
    }
    if (!isBeingImported())
        return;
    if (const ZVAbstractAccount* sourceAccount = schedule->account()) {
        // The account may arrive after this call has returned, so the callback holds the schedule
        // weakly and does nothing if it is gone by then.
        QBWeakPointer<ZVScheduledTransaction> self(this);
        manager->requestObjectWithID(sourceAccount->ID(), [self](QBDatabaseObject* found) {
            if (ZVScheduledTransaction* imported = self.get()) {
                LoadingScope loading(imported);
                imported->setAccount(dynamic_cast<ZVAbstractAccount*>(found));
            }
        });
    }
    // A schedule that belongs to no account info is kept by the library itself.
    if (!accountInfo_) {
        if (ZVLibrary* library = ZVLibrary::libraryOf(manager))
            library->addScheduledTransactions({this});
    }
}

void ZVScheduledTransaction::deleteOwnedObjects(bool recordTombstone)
{
    // The library forgets the schedule first, so that it does not use it while its occurrences are
    // being deleted.
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->removeScheduledTransactions({this});
    // Runs over a copy, as deleting a child can take it out of transactions_.
    for (ZVTransaction* occurrence : QList<ZVTransaction*>(transactions_.cbegin(), transactions_.cend()))
        deleteChild(occurrence, QStringLiteral("scheduledTransaction"));
    ZVAbstractTransaction::deleteOwnedObjects(recordTombstone);
}

void ZVScheduledTransaction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractTransaction::encodeWithCoder(coder);
    coder.encodeConditionalObject(accountInfo_, QStringLiteral("accountInfo"));
    // The account goes in as a plain ID, which initWithCoder looks up again in the manager it
    // decodes into.
    coder.encodeObject(QVariant(IDOf(account())), QStringLiteral("accountID"));
    // An endless schedule writes no key, and decoding takes the missing key as endless.
    if (numberOfOccurrences_)
        coder.encodeInt64(*numberOfOccurrences_, QStringLiteral("numberOfOccurrences"));
}

void ZVScheduledTransaction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractTransaction::initWithCoder(coder);
    LoadingScope loading(this);
    accountInfo_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("accountInfo"));
    // Comes after the base has decoded its part, as the setter refuses a count without a valid
    // frequency.
    if (coder.containsValue(QStringLiteral("numberOfOccurrences")))
        setNumberOfOccurrences(coder.decodeInt64(QStringLiteral("numberOfOccurrences")));
    // A pasted schedule starts again at its first occurrence.
    nextOccurrence_ = 0;
    transactions_.clear();
    byOccurrence_.clear();
    const QString accountID = coder.decodeString(QStringLiteral("accountID"));
    QBDatabaseManager* manager = coder.databaseManager();
    // An account that is already set is kept. Without an ID or a manager there is nothing to look
    // up.
    if (account() || accountID.isEmpty() || !manager)
        return;
    // As with an import, the answer may come later, so the schedule is held weakly until then.
    QBWeakPointer<ZVScheduledTransaction> self(this);
    manager->requestObjectWithID(accountID, [self](QBDatabaseObject* found) {
        if (ZVScheduledTransaction* decoded = self.get())
            decoded->setAccount(dynamic_cast<ZVAbstractAccount*>(found));
    });
}
