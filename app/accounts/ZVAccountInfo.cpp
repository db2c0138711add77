/*
 * Links a detail record to its account through a pointer it does not own and passes its
 * modifications up to that account. Setting the link notifies observers and counts a modification
 * unless values are being loaded. Copying and decoding write the pointer directly and do neither;
 * copying finds the account through the record's own manager, by ID.
 */
#include "accounts/ZVAccountInfo.h"

#include "accounts/ZVAccount.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseManager.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccountInfo, QBDatabaseObject, [](QBStoredClassBuilder<ZVAccountInfo>& c) {
    // Resolved at once: the account is registered while it loads its record.
    c.field({QStringLiteral("account"), QBColumnEncoding::Reference}, &ZVAccountInfo::account,
            &ZVAccountInfo::setAccount)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
})

ZVAccountInfo::ZVAccountInfo() = default;
ZVAccountInfo::~ZVAccountInfo() = default;

void ZVAccountInfo::setAccount(ZVAccount* account)
{
    if (account_ == account)
        return;
    // Assigned before addModification, so the change is counted on the new account; the former one
    // is not told.
    account_ = account;
    didChangeValueForKey(u"account");
    if (!isLoadingValues())
        addModification();
}

void ZVAccountInfo::addModification()
{
    QBDatabaseObject::addModification();
    if (account_)
        account_->addModification();
}

void ZVAccountInfo::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVAccountInfo*>(&source);
    // The source's pointer belongs to the source's manager, so only the account's ID is carried
    // over. An empty ID leaves the link null.
    const QString accountID = original ? ZVModelSupport::IDOf(original->account_) : QString();
    account_ = accountID.isEmpty() ? nullptr : databaseManager()->objectWithID<ZVAccount>(accountID);
}

void ZVAccountInfo::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(account_, QStringLiteral("account"));
}

void ZVAccountInfo::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    account_ = coder.decodeObjectOfClass<ZVAccount>(QStringLiteral("account"));
}
