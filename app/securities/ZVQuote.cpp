/*
 * Models a dated price that belongs to a security, with the table description used to store,
 * archive and synchronize it. The date and price setters normalise their input and then tell the
 * owner about a change, unless values are being loaded. The link to the owner is treated apart
 * from these plain fields: it is archived conditionally and looked up by ID when a quote is
 * copied. Deleting a quote also takes it out of its owner's list.
 */
#include "securities/ZVQuote.h"

#include <QLocale>

#include "accounts/ZVCurrency.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "securities/ZVSecurity.h"
#include "store/QBStoredClassBuilder.h"

// Aspects marked byClass are left to the methods below: takeValuesFrom copies the security and
// compareWithObject compares the price.
QB_DEFINE_STORED_CLASS(ZVQuote, QBDatabaseObject, [](QBStoredClassBuilder<ZVQuote>& c) {
    c.table(QStringLiteral("ZVQuote"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(31);
    // Archived conditionally by the class: only beside its security.
    c.field({QStringLiteral("security"), QBColumnEncoding::Reference}, &ZVQuote::security, &ZVQuote::setSecurity)
        .byClass(QBStoredAspect::Compare | QBStoredAspect::Copy);
    c.field({QStringLiteral("date"), QBColumnEncoding::Date}, &ZVQuote::date, &ZVQuote::setDate)
        .synchronizedAs(QStringLiteral("Quote.date"))
        .archivedAs(QStringLiteral("date"));
    // Compared as an amount in the security's currency.
    c.field({QStringLiteral("value"), QBColumnEncoding::Decimal}, &ZVQuote::value, &ZVQuote::setValue)
        .synchronizedAs(QStringLiteral("Quote.value"))
        .archivedAs(QStringLiteral("value"))
        .byClass(QBStoredAspect::Compare);
    // Not stored: the security's name, for the quotes list of several securities.
    c.property(QStringLiteral("name"), [](const ZVQuote& quote) {
        return quote.security() ? quote.security()->name() : QString();
    });
    c.creatable();
})

using namespace ZVModelSupport;

ZVQuote::ZVQuote() = default;
ZVQuote::~ZVQuote() = default;

void ZVQuote::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The setters turn these two inputs into the start of today and a price of zero, so a new
    // quote begins with usable values.
    setDate(QDateTime());
    setValue(QBDecimal::notANumber());
}

void ZVQuote::setSecurity(ZVSecurity* security)
{
    if (security_ == security)
        return;
    security_ = security;
    didChangeValueForKey(u"security");
    // Reading a stored link is not an edit, so it counts no modification.
    if (!isLoadingValues())
        addModification();
}

void ZVQuote::setDate(const QDateTime& date)
{
    const QDateTime value = date.isValid() ? date : QB::today();
    if (setStoredValue<&ZVQuote::setDate>(date_, value))
        announceChangeToSecurity();
}

void ZVQuote::setValue(const QBDecimal& value)
{
    // A price of -12.5 is stored as 12.5, and a later 12.5 then compares equal and returns early.
    // While value_ is NaN the comparison is skipped, so that even a first zero gets stored.
    const QBDecimal stored = value.isNaN() ? QBDecimal::zero() : value.absoluteDecimalNumber();
    if (!value_.isNaN() && stored.compare(value_) == 0)
        return;
    if (setStoredValue<&ZVQuote::setValue>(value_, stored))
        announceChangeToSecurity();
}

void ZVQuote::announceChangeToSecurity()
{
    // A new quote can receive its date and price before it has an owner, and then there is nobody
    // to tell.
    if (!security_ || isLoadingValues())
        return;
    security_->didChangeValueForKey(u"quotesData");
    // A changed date can make another quote the last one, and a changed price can alter what the
    // last one says.
    security_->invalidateLastQuote();
}

QString ZVQuote::synchronizationDescription() const
{
    const QString day = QLocale().toString(date_.date(), QLocale::ShortFormat);
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Quote")),
                      {day, security_ ? security_->synchronizationDescription() : QString()});
}

QString ZVQuote::synchronizationParentID() const
{
    return IDOf(security_);
}

QBSynchronizationChangeList ZVQuote::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    if (const auto* quote = dynamic_cast<const ZVQuote*>(other)) {
        // The callback writes through setValue, so the price is normalised and the target's owner
        // hears of it.
        addChange(changes, QBSynchronizationChange::compareAmount(
                               value_, this, quote->value_, other, QStringLiteral("Quote.value"),
                               [](QBDatabaseObject* target, const QBDecimal& value) {
                                   if (auto* item = dynamic_cast<ZVQuote*>(target))
                                       item->setValue(value);
                               },
                               QStringLiteral("security.currency")));
    }
    return changes;
}

void ZVQuote::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(security_, QStringLiteral("security"));
}

void ZVQuote::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Assigned directly and not through setSecurity, so decoding announces nothing and counts no
    // modification.
    security_ = coder.decodeObjectOfClass<ZVSecurity>(QStringLiteral("security"));
}

void ZVQuote::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* quote = dynamic_cast<const ZVQuote*>(&source);
    if (!quote)
        return;
    const QString securityID = IDOf(quote->security_);
    // The source's pointer may belong to another database, so the owner is looked up by ID in this
    // one.
    auto* target = securityID.isEmpty() ? nullptr : databaseManager()->objectWithID<ZVSecurity>(securityID);
    // A plain copy is linked at once, or to null when this database has no such security; the
    // steps below are for imports.
    if (!isBeingImported()) {
        security_ = target;
        return;
    }
    // A security imported with its quotes adds them itself.
    if (target && target->isBeingImported())
        return;
    joinSecurityOnceFound(securityID);
}

void ZVQuote::joinSecurityOnceFound(const QString& securityID)
{
    QBWeakPointer<ZVQuote> self(this);
    // The answer may arrive after the quote is gone, hence the weak pointer.
    databaseManager()->requestObjectWithID(securityID, [self](QBDatabaseObject* found) {
        ZVQuote* quote = self.get();
        if (!quote)
            return;
        // Goes through addQuotes because the security must list the quote too; setting security_
        // alone would link one side only.
        if (auto* security = dynamic_cast<ZVSecurity*>(found); security && !security->isDeleted())
            security->addQuotes({quote});
        else
            quote->deleteObject(true);
    });
}

void ZVQuote::deleteOwnedObjects(bool recordTombstone)
{
    // Done before the base class continues, so the security does not go on listing a quote that is
    // being deleted.
    if (security_)
        security_->removeQuotes({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
