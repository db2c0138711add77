/*
 * Describes the columns of a card to the store and keeps its link to the checking account info it
 * belongs to. The name and number go through setStoredValue, but the link is handled by hand:
 * copying and archiving set the pointer in their own overrides, and deletion takes the card out of
 * the info first. A new card gets its default name by passing an empty one to setName.
 */
#include "accounts/ZVCard.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

using B = ZVCard;

QB_DEFINE_STORED_CLASS(ZVCard, QBDatabaseObject, [](QBStoredClassBuilder<B>& c) {
    c.table(QStringLiteral("ZVCard"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("checkingAccountInfo"), QBColumnEncoding::Reference}, &B::checkingAccountInfo,
            &B::setCheckingAccountInfo)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &B::name, &B::setName)
        .synchronizedAs(QStringLiteral("Card.name"))
        .archivedAs(QStringLiteral("name"));
    // Shown in reviews by its last four characters only.
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &B::number, &B::setNumber)
        .synchronizedAs(QStringLiteral("Card.number"),
                        [](const QVariant& value) {
                            // "12345678" is shown as "…5678"; an empty number stays empty instead
                            // of becoming a lone "…".
                            const QString text = value.toString();
                            return text.isEmpty() ? QString() : QStringLiteral("…") + text.right(4);
                        })
        .archivedAs(QStringLiteral("number"));
    c.creatable();
})

using namespace ZVModelSupport;

ZVCard::ZVCard() = default;
ZVCard::~ZVCard() = default;

void ZVCard::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    setName(QString());
}

void ZVCard::setCheckingAccountInfo(ZVCheckingAccountInfo* info)
{
    if (checkingAccountInfo_ == info)
        return;
    checkingAccountInfo_ = info;
    didChangeValueForKey(u"checkingAccountInfo");
    // While values load, the link only repeats what was read, so it does not count as a
    // modification.
    if (!isLoadingValues())
        addModification();
}

void ZVCard::setName(const QString& name)
{
    // An empty name that is being loaded is kept as it is; the default text is put in only outside
    // loading.
    const QString value = name.isEmpty() && !isLoadingValues() ? QBLocalizedString(QStringLiteral("NewCard")) : name;
    // Qt compares a null string and an empty one as equal, so the null test is what lets a change
    // from one to the other through.
    if (value == name_ && value.isNull() == name_.isNull())
        return;
    setStoredValue<&B::setName>(name_, value);
    // Told after the name is stored, so that completions gathered from here on find the new name.
    if (checkingAccountInfo_ && !isLoadingValues())
        checkingAccountInfo_->numberCompletionsDidChange();
}

void ZVCard::setNumber(const QString& number)
{
    if (number == number_ && number.isNull() == number_.isNull())
        return;
    setStoredValue<&B::setNumber>(number_, number);
}

QString ZVCard::maskedNumber() const
{
    return number_.right(4);
}

QString ZVCard::synchronizationDescription() const
{
    ZVAccount* account = checkingAccountInfo_ ? checkingAccountInfo_->account() : nullptr;
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Card")),
                      {name_, account ? account->synchronizationDescription() : QString()});
}

QString ZVCard::synchronizationParentID() const
{
    return IDOf(checkingAccountInfo_);
}

void ZVCard::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVCard*>(&source);
    if (!original)
        return;
    // The info of the source is passed by its ID, not taken over as a pointer, because the copy
    // needs the info that belongs to its own database.
    checkingAccountInfo_ = ZVCheckingAccountInfo::infoForCopiedMember(this, IDOf(original->checkingAccountInfo_),
                                                                       &ZVCheckingAccountInfo::addCards);
}

void ZVCard::deleteOwnedObjects(bool recordTombstone)
{
    // The info lets go of the card before the base class goes on with the deletion, while the link
    // is still set.
    if (checkingAccountInfo_)
        checkingAccountInfo_->removeCards({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVCard::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(checkingAccountInfo_, QStringLiteral("checkingAccountInfo"));
}

void ZVCard::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Assigned directly, because the setter would also announce a change.
    checkingAccountInfo_ = coder.decodeObjectOfClass<ZVCheckingAccountInfo>(QStringLiteral("checkingAccountInfo"));
}
