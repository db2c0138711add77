/*
 * Stores one dated rate and keeps both its link to the savings account info and the library's
 * planned transactions in step with it. The date and rate setters replace a missing value, ignore
 * an unchanged one, store the rest and ask for a recomputation, which is suppressed while values
 * are being loaded. The link is a plain pointer: copying finds it again by ID in this object's own
 * manager, an import may complete it later, and deletion takes the rate out of the info's set.
 */
#include "accounts/ZVInterestRate.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManager.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBSynchronizationChange.h"
#include "transactions/ZVAmountArithmetic.h"

using R = ZVInterestRate;

QB_DEFINE_STORED_CLASS(ZVInterestRate, QBDatabaseObject, [](QBStoredClassBuilder<R>& c) {
    c.table(QStringLiteral("ZVInterestRate"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // The reference is handled by the overrides below: takeValuesFrom() copies it,
    // encodeWithCoder() and initWithCoder() archive it. The rate leaves only its comparison to the
    // class, because compareWithObject() reports it as a percentage.
    c.field({QStringLiteral("savingsAccountInfo"), QBColumnEncoding::Reference}, &R::savingsAccountInfo,
            &R::setSavingsAccountInfo)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("date"), QBColumnEncoding::Date}, &R::date, &R::setDate)
        .synchronizedAs(QStringLiteral("InterestRate.date"))
        .archivedAs(QStringLiteral("date"));
    c.field({QStringLiteral("rate"), QBColumnEncoding::Decimal}, &R::rate, &R::setRate)
        .archivedAs(QStringLiteral("rate"))
        .byClass(QBStoredAspect::Compare);
    c.creatable();
})

using namespace ZVModelSupport;

ZVInterestRate::ZVInterestRate() = default;
ZVInterestRate::~ZVInterestRate() = default;

void ZVInterestRate::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // An invalid date makes setDate() choose its default, so a rate created on 17 May 2024 starts
    // at 1 January 2024.
    setDate(QDateTime());
}

void ZVInterestRate::setSavingsAccountInfo(ZVSavingsAccountInfo* info)
{
    if (savingsAccountInfo_ == info)
        return;
    savingsAccountInfo_ = info;
    didChangeValueForKey(u"savingsAccountInfo");
    // Loading a stored row is no edit, so it must not count as a modification.
    if (!isLoadingValues())
        addModification();
}

void ZVInterestRate::setDate(const QDateTime& date)
{
    // While loading, an invalid date is kept as it is; replacing it would silently change the
    // stored row to the current year.
    const QDateTime value = date.isValid() || isLoadingValues() ? date : QB::startOfYear(QB::today());
    // Validity is compared besides the value, so going from no date to a date counts as a change.
    if (value == date_ && value.isValid() == date_.isValid())
        return;
    setStoredValue<&R::setDate>(date_, value);
    askForRecomputation();
}

void ZVInterestRate::setRate(const QBDecimal& rate)
{
    // Not-a-number is turned into zero before the comparison, so clearing a rate that is already
    // zero changes nothing and asks for no recomputation.
    const QBDecimal value = ZVAmountArithmetic::orZero(rate);
    if (value.compare(rate_) == 0)
        return;
    setStoredValue<&R::setRate>(rate_, value);
    askForRecomputation();
}

void ZVInterestRate::askForRecomputation() const
{
    if (isLoadingValues())
        return;
    // The library is reached through the manager; a rate whose manager leads to none has nothing
    // to recompute.
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
}

QString ZVInterestRate::synchronizationDescription() const
{
    // Both steps can be null, for a rate without an info or an info without an account; the second
    // placeholder is then filled with an empty text.
    ZVAccount* account = savingsAccountInfo_ ? savingsAccountInfo_->account() : nullptr;
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("InterestRate")),
                      {QBDateFormatter::formatDate(date_, QBDateFormatter::ShortStyle),
                       account ? account->synchronizationDescription() : QString()});
}

QString ZVInterestRate::synchronizationParentID() const
{
    return IDOf(savingsAccountInfo_);
}

QBSynchronizationChangeList ZVInterestRate::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    if (const auto* rate = dynamic_cast<const ZVInterestRate*>(other)) {
        // The change carries its own way to apply a value: it goes through setRate(), so accepting
        // it stores the rate and asks for the recomputation like an ordinary edit.
        addChange(changes, QBSynchronizationChange::comparePercentage(
                               rate_, this, rate->rate_, other, QStringLiteral("InterestRate.rate"),
                               [](QBDatabaseObject* target, const QBDecimal& value) {
                                   if (auto* into = dynamic_cast<ZVInterestRate*>(target))
                                       into->setRate(value);
                               }));
    }
    return changes;
}

void ZVInterestRate::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVInterestRate*>(&source);
    if (!original)
        return;
    QBDatabaseManager* manager = databaseManager();
    const QString infoID = IDOf(original->savingsAccountInfo_);
    // The source may belong to another manager, so its pointer is never taken over: only the ID
    // is, looked up here. The member is assigned directly, without a notification or a
    // modification.
    auto* info = infoID.isEmpty() ? nullptr : manager->objectWithID<ZVSavingsAccountInfo>(infoID);
    savingsAccountInfo_ = info;
    // Outside an import the link found stands, even if null. During an import it stands only if
    // the info is being imported too; otherwise the rate has to join the info through its set.
    if (!isBeingImported() || (info && info->isBeingImported()))
        return;
    // Cleared before the request, since setSavingsAccountInfo() returns early when given the info
    // it already holds.
    savingsAccountInfo_ = nullptr;
    // The answer may come after this rate has been released, so the callback holds it weakly.
    QBWeakPointer<ZVInterestRate> self(this);
    manager->requestObjectWithID(infoID, [self](QBDatabaseObject* found) {
        ZVInterestRate* rate = self.get();
        if (!rate)
            return;
        if (auto* target = dynamic_cast<ZVSavingsAccountInfo*>(found))
            target->addInterestRates({rate});
        else if (!rate->isDeleted())
            rate->deleteObject(true);
    });
}

void ZVInterestRate::deleteOwnedObjects(bool recordTombstone)
{
    // Leaves the info's set first, so that the info does not keep a pointer to a deleted rate.
    if (savingsAccountInfo_)
        savingsAccountInfo_->removeInterestRates({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVInterestRate::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(savingsAccountInfo_, QStringLiteral("savingsAccountInfo"));
}

void ZVInterestRate::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Assigned directly rather than through the setter, so that decoding neither notifies
    // observers nor adds a modification.
    savingsAccountInfo_ = coder.decodeObjectOfClass<ZVSavingsAccountInfo>(QStringLiteral("savingsAccountInfo"));
}
