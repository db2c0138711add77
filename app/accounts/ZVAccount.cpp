#include "accounts/ZVAccount.h"

#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVLAccount.h"
#include "accounts/ZVPerson.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseResultSet.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccount, ZVAbstractAccount, [](QBStoredClassBuilder<ZVAccount>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &ZVAccount::number, &ZVAccount::setNumber);
    c.field({QStringLiteral("webSite"), QBColumnEncoding::String}, &ZVAccount::webSite, &ZVAccount::setWebSite);
    c.field({QStringLiteral("includedInTotal"), QBColumnEncoding::Bool}, &ZVAccount::isIncludedInTotal,
            &ZVAccount::setIncludedInTotal);
    c.field(
         {QStringLiteral("type"), QBColumnEncoding::Constant},
         [](const ZVAccount& account) -> const QBConstant* { return account.type(); },
         [](ZVAccount& account, const QBConstant* type) { account.setType(dynamic_cast<const ZVAccountType*>(type)); })
        .alsoSetBy(&ZVAccount::setType);
    c.field({QStringLiteral("checkingAccountInfo"), QBColumnEncoding::String, QStringLiteral("checkingAccountInfoID")},
            &ZVAccount::checkingAccountInfoID, &ZVAccount::setCheckingAccountInfoID);
    c.field({QStringLiteral("creditCardAccountInfo"), QBColumnEncoding::String,
             QStringLiteral("creditCardAccountInfoID")},
            &ZVAccount::creditCardAccountInfoID, &ZVAccount::setCreditCardAccountInfoID);
    c.field({QStringLiteral("savingsAccountInfo"), QBColumnEncoding::String, QStringLiteral("savingsAccountInfoID")},
            &ZVAccount::savingsAccountInfoID, &ZVAccount::setSavingsAccountInfoID);
    c.field({QStringLiteral("loanAccountInfo"), QBColumnEncoding::String, QStringLiteral("loanAccountInfoID")},
            &ZVAccount::loanAccountInfoID, &ZVAccount::setLoanAccountInfoID);
    c.list(QStringLiteral("owners"), &ZVAccount::owners);
    c.creatable();
})

using namespace ZVModelSupport;

ZVAccount::ZVAccount() : type_(ZVAccountType::checkingAccount()) {}
ZVAccount::~ZVAccount() = default;

void ZVAccount::setName(const QString& name)
{
    ZVAbstractAccount::setName(name.isEmpty() ? QBLocalizedString(QStringLiteral("NewAccount")) : name);
}

void ZVAccount::setNumber(const QString& number)
{
    setStoredValue<&ZVAccount::setNumber>(number_, number);
}

void ZVAccount::setWebSite(const QString& webSite)
{
    setStoredValue<&ZVAccount::setWebSite>(webSite_, webSite);
}

void ZVAccount::setIncludedInTotal(bool included)
{
    setStoredValue<&ZVAccount::setIncludedInTotal>(includedInTotal_, included);
}

void ZVAccount::setType(const ZVAccountType* type)
{
    setStoredValue<&ZVAccount::setType>(type_, type ? type : ZVAccountType::checkingAccount());
}

void ZVAccount::setCheckingAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setCheckingAccountInfoID>(checkingAccountInfoID_, ID);
}

void ZVAccount::setCreditCardAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setCreditCardAccountInfoID>(creditCardAccountInfoID_, ID);
}

void ZVAccount::setSavingsAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setSavingsAccountInfoID>(savingsAccountInfoID_, ID);
}

void ZVAccount::setLoanAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setLoanAccountInfoID>(loanAccountInfoID_, ID);
}

bool ZVAccount::validatesTransactionsAutomatically() const
{
    if (type_ != ZVAccountType::cashAccount() && type_ != ZVAccountType::assetsAccount())
        return false;
    return QBUserDefaults::standardUserDefaults()->boolForKey(ValidateCashAssetsPersonAccountsTransactionsKey);
}

void ZVAccount::computeSecurityInfos()
{
    if (type_ != ZVAccountType::investmentAccount()) {
        ZVAbstractAccount::computeSecurityInfos();
        return;
    }
    const QString dateKeyPath = QStringLiteral("valueDate");
    const QSet<ZVTransaction*> all = transactions();
    const QList<ZVTransaction*> transactions(all.begin(), all.end());
    QList<ZVTransaction*> cleared;
    for (ZVTransaction* transaction : transactions) {
        if (transaction->status() == ZVTransactionStatus::clearedStatus()
            || transaction->status() == ZVTransactionStatus::lockedStatus())
            cleared.append(transaction);
    }
    const auto valueOf = [this](const QList<ZVSecurityInfo>& infos) {
        QBDecimal sum = QBDecimal::zero();
        for (const ZVSecurityInfo& info : infos)
            sum = ZVAmountArithmetic::add(sum, convertedAmount(info.value(), info.currency()), currency());
        return sum;
    };
    const QList<ZVSecurityInfo> positions = ZVSecurityInfo::securityInfosFromTransactions(transactions, dateKeyPath);
    setSecurityInfos(positions);
    setSecuritiesBalance(valueOf(positions));
    setSecuritiesClearedBalance(valueOf(ZVSecurityInfo::securityInfosFromTransactions(cleared, dateKeyPath)));
}

// Owners ----------------------------------------------------------------------

const QBClass& ZVAccount::ownersClass()
{
    return ZVAccountOwner::staticClass();
}

void ZVAccount::ownerLinked(ZVOwner* owner) const
{
    if (ZVPerson* person = owner->person())
        person->invalidateOwnedAccountsBalance();
}

void ZVAccount::setOwners(const QList<ZVOwner*>& owners)
{
    // The old owners' persons lose their share, the new ones' gain one.
    const QList<ZVOwner*> old = owners_;
    setOwnersIn(owners_, owners, [this](ZVOwner* owner) { ownerLinked(owner); });
    if (old != owners_)
        invalidateAccountsSituations();
}

void ZVAccount::insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes)
{
    const qsizetype before = owners_.size();
    insertOwnersIn(owners_, owners, indexes, [this](ZVOwner* owner) { ownerLinked(owner); });
    if (owners_.size() != before)
        invalidateAccountsSituations();
}

void ZVAccount::removeOwnersAtIndexes(const QList<qsizetype>& indexes)
{
    const qsizetype before = owners_.size();
    removeOwnersAtIndexesIn(owners_, indexes, [this](ZVOwner* owner) { ownerLinked(owner); });
    if (owners_.size() != before)
        invalidateAccountsSituations();
}

void ZVAccount::addOwners(const QList<ZVOwner*>& owners)
{
    insertOwners(owners, ownerList(this, owners_).appendIndexes(owners.size()));
}

void ZVAccount::removeOwners(const QList<ZVOwner*>& owners)
{
    const QList<qsizetype> indexes = ownerList(this, owners_).indexesOf(owners);
    if (!indexes.isEmpty())
        removeOwnersAtIndexes(indexes);
}

void ZVAccount::updateOwners()
{
    giveEqualShares(owners_);
}

QVariantList ZVAccount::ownersHash() const
{
    return hashOfOwners(owners_);
}

void ZVAccount::copyOwnersFromObject(ZVOwnerParent* source)
{
    if (!source || source == this)
        return;
    const QList<ZVOwner*> from = source->owners();
    deleteOwners(owners_);
    setOwners(copiesOfOwners(from, ownersClass(), databaseManager()));
}

void ZVAccount::setDefaultOwners()
{
    deleteOwners(owners_);
    QList<ZVOwner*> owners;
    if (ZVLibrary* root = library()) {
        for (ZVAbstractAccount* node : root->flatAccounts(false)) {
            auto* person = dynamic_cast<ZVPerson*>(node);
            if (!person)
                continue;
            if (auto* owner = QBDatabaseObject::create<ZVAccountOwner>(databaseManager())) {
                owner->setPerson(person);
                owner->setRatio(QBDecimal::one());
                owners.append(owner);
            }
            break;
        }
    }
    setOwners(owners);
}

void ZVAccount::invalidateAccountsSituations() const
{
    if (ZVLibrary* root = library()) {
        for (ZVAbstractAccount* node : root->flatAccounts(true))
            node->invalidateSituations();
    }
}

void ZVAccount::invalidateBalances()
{
    ZVAbstractAccount::invalidateBalances();
    for (const ZVOwner* owner : owners_) {
        if (ZVPerson* person = owner->person()) {
            person->invalidateOwnedAccountsBalance();
            person->invalidateSituations();
        }
    }
}

void ZVAccount::invalidateSecurityInfos()
{
    ZVAbstractAccount::invalidateSecurityInfos();
    for (const ZVOwner* owner : owners_) {
        if (ZVPerson* person = owner->person())
            person->invalidateOwnedAccountsBalance();
    }
}

ZVLAccount ZVAccount::lightRepresentation() const
{
    ZVLAccount snapshot = ZVAbstractAccount::lightRepresentation();
    snapshot.setIconName(type_->name());
    return snapshot;
}

QBSynchronizationChangeList ZVAccount::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractAccount::compareWithObject(other);
    if (auto* account = dynamic_cast<ZVAccount*>(other))
        addChange(changes, compareOwnersOfObject(this, account, QStringLiteral("Account.owners")));
    return changes;
}

void ZVAccount::adoptOwners(const QList<ZVOwner*>& owners)
{
    for (ZVOwner* owner : owners) {
        if (!owner || owner->isDeleted() || owners_.contains(owner))
            continue;
        QBDatabaseObject::LoadingScope loading(owner);
        owner->setParent(this);
        owner->setIndex(owners_.size());
        owners_.append(owner);
    }
}

void ZVAccount::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractAccount::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> loaded;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVOwner WHERE \"parent\" = :parent ORDER BY \"index\""),
               QStringLiteral("parent"), ID(), [&](QBDatabaseResultSet& ownerRow) {
                   const QString ownerID = ownerRow.stringForColumn(QStringLiteral("ID"));
                   auto* owner = manager->objectWithID<ZVOwner>(ownerID);
                   if (!owner)
                       owner = QBDatabaseObject::createFromRow<ZVAccountOwner>(manager, ownerRow);
                   if (owner)
                       loaded.append(owner);
               });
    adoptOwners(loaded);
}

void ZVAccount::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractAccount::takeValuesFrom(source);
    const auto* account = dynamic_cast<const ZVAccount*>(&source);
    if (!account)
        return;
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> owners;
    for (ZVOwner* original : account->owners_) {
        QBDatabaseObject* made = nullptr;
        if (isBeingImported())
            made = original->importInDatabaseManager(manager);
        else if (!(made = manager->objectWithID(original->ID())))
            made = original->copyInDatabaseManager(manager);
        // An imported row whose person is missing has deleted itself already.
        if (auto* owner = dynamic_cast<ZVOwner*>(made); owner && !owner->isDeleted())
            owners.append(owner);
    }
    adoptOwners(owners);
}

void ZVAccount::deleteOwnedObjects(bool recordTombstone)
{
    deleteOwners(owners_, recordTombstone);
    ZVAbstractAccount::deleteOwnedObjects(recordTombstone);
}

void ZVAccount::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractAccount::encodeWithCoder(coder);
    QVariantList owners;
    for (const ZVOwner* owner : owners_)
        owners.append(qbWrap(static_cast<const QBRuntimeObject*>(owner)));
    coder.encodeObject(QVariant(owners), QStringLiteral("owners"));
}

void ZVAccount::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractAccount::initWithCoder(coder);
    // Owners whose person is not in this document deleted themselves.
    adoptOwners(coder.decodeArrayOfObjects<ZVOwner>(QStringLiteral("owners")));
}
