/*
 * Gives a person, who is also an account, an owner row of its own and derives two results from the
 * owners that name it: its part of the account balances and its net transfers per person. The own
 * owner is made on creation and on decoding, and looked up, created or brought over when the
 * person is read or copied. Both computations start from accountShares, which filters
 * referringOwners_, so they are only as good as the upkeep of that set. A change of the
 * planned-transaction defaults invalidates the situations.
 */
#include "accounts/ZVPerson.h"

#include <QImage>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLAccount.h"
#include "accounts/ZVPersonContactRecord.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

// The owner column is Custom because the class handles it by hand: readColumns, takeValuesFrom and
// prepareBlock must agree on how the owner is stored.
QB_DEFINE_STORED_CLASS(ZVPerson, ZVAbstractAccount, [](QBStoredClassBuilder<ZVPerson>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    // The person's own owner row; a decoded person gets a fresh one (not archived).
    c.column({QStringLiteral("owner"), QBColumnEncoding::Custom});
    c.property(QStringLiteral("owner"), &ZVPerson::owner);
    c.creatable();
})

using namespace ZVModelSupport;

ZVPerson::ZVPerson()
{
    // A change of either default changes which planned transactions count.
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    for (const QString& key : {ShowPlannedTransactionsKey, PlannedTransactionsMaxDateKey})
        defaultsObservers_.append(defaults->addObserver(key, [this](const QVariant&) { invalidateSituations(); }));
}

ZVPerson::~ZVPerson()
{
    // The observers capture this, so they have to go with the person; otherwise a later change of
    // either default would call into a destroyed object.
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    for (int token : std::as_const(defaultsObservers_))
        defaults->removeObserver(token);
}

void ZVPerson::setName(const QString& name)
{
    ZVAbstractAccount::setName(name.isEmpty() ? QBLocalizedString(QStringLiteral("NewPerson")) : name);
}

QList<ZVOwner*> ZVPerson::owners() const
{
    // No own owner gives an empty list, not a list with a null in it, so callers can use each
    // entry without a test.
    if (!owner_)
        return {};
    return {owner_};
}

bool ZVPerson::validatesTransactionsAutomatically() const
{
    return QBUserDefaults::standardUserDefaults()->boolForKey(ZVAccount::ValidateCashAssetsPersonAccountsTransactionsKey);
}

QImage ZVPerson::defaultIcon() const
{
    return ZVApplicationImageNamed(QStringLiteral("Person"));
}

ZVLAccount ZVPerson::lightRepresentation() const
{
    ZVLAccount snapshot = ZVAbstractAccount::lightRepresentation();
    snapshot.setIconName(QStringLiteral("Person"));
    return snapshot;
}

void ZVPerson::initializeFromRecord(const ZVPersonContactRecord& record)
{
    setName(record.name());
    if (record.imageData.isEmpty())
        return;
    // Bytes that are no readable image give a null QImage. The icon then stays as it was, while
    // the name has already been taken.
    const QImage image = QImage::fromData(record.imageData);
    if (!image.isNull())
        setIcon(image);
}

QString ZVPerson::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Person")), {fullName()});
}

void ZVPerson::makeOwnOwner()
{
    // When no row can be created owner_ keeps its value, which is null on a new person; the other
    // methods therefore test it before use.
    auto* own = QBDatabaseObject::create<ZVAccountOwner>(databaseManager());
    if (!own)
        return;
    own->setPerson(this);
    own->setRatio(QBDecimal::one());
    owner_ = own;
}

void ZVPerson::awakeFromCreation()
{
    ZVAbstractAccount::awakeFromCreation();
    makeOwnOwner();
}

void ZVPerson::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractAccount::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    const QString ownerID = row.stringForColumn(QStringLiteral("owner"));
    if (!ownerID.isEmpty()) {
        // An owner the manager already holds is used first, and the table is read only when there
        // is none. Creating from the row at once could leave two objects for the same owner.
        owner_ = manager->objectWithID<ZVAccountOwner>(ownerID);
        if (!owner_) {
            forEachRow(manager, QStringLiteral("SELECT * FROM ZVOwner WHERE \"ID\" = :ID LIMIT 1"), QStringLiteral("ID"),
                       ownerID, [&](QBDatabaseResultSet& ownerRow) {
                           owner_ = QBDatabaseObject::createFromRow<ZVAccountOwner>(manager, ownerRow);
                       });
        }
    }
    // Still null here when the column was empty or when it named a row that does not exist.
    if (owner_)
        return;
    // A person whose own owner row is missing gets a new one.
    qCWarning(lcZVModel) << "A person without its own owner row gets a new one:" << ID();
    makeOwnOwner();
}

void ZVPerson::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractAccount::takeValuesFrom(source);
    const auto* person = dynamic_cast<const ZVPerson*>(&source);
    if (!person || !person->owner_)
        return;
    QBDatabaseManager* manager = databaseManager();
    // An import always brings the source's owner over. A plain copy first looks for an owner with
    // the same ID in this manager and copies only when there is none. If the source has no owner,
    // owner_ was left alone above.
    if (isBeingImported()) {
        owner_ = dynamic_cast<ZVAccountOwner*>(person->owner_->importInDatabaseManager(manager));
        return;
    }
    owner_ = manager->objectWithID<ZVAccountOwner>(person->owner_->ID());
    if (!owner_)
        owner_ = dynamic_cast<ZVAccountOwner*>(person->owner_->copyInDatabaseManager(manager));
}

QBDatabaseBinder ZVPerson::prepareBlock() const
{
    QBDatabaseBinder base = ZVAbstractAccount::prepareBlock();
    // The ID is taken now and captured by value, so the binder writes the owner as it was when the
    // block was prepared and does not need the person later.
    const QString ownerID = IDOf(owner_);
    return [base, ownerID](QBDatabaseQuery& query) {
        base(query);
        query.setString(ownerID, QStringLiteral("owner"));
    };
}

void ZVPerson::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractAccount::initWithCoder(coder);
    makeOwnOwner();
}

void ZVPerson::deleteOwnedObjects(bool recordTombstone)
{
    if (owner_ && !owner_->isDeleted())
        owner_->deleteObject(recordTombstone);
    // Runs over a copy of the set, because owners keep referringOwners_ up to date themselves and
    // a deleted share may leave it during the loop. The own owner, deleted just before, is skipped
    // by the test if it is still listed.
    for (ZVOwner* share : QSet<ZVOwner*>(referringOwners_)) {
        if (!share->isDeleted())
            share->deleteObject(recordTombstone);
    }
    ZVAbstractAccount::deleteOwnedObjects(recordTombstone);
}

// Owned balance and situations -------------------------------------------------

QList<ZVOwner*> ZVPerson::accountShares() const
{
    // From the person's own referring owners: linear in its shares, not in the tree.
    QList<ZVOwner*> shares;
    for (ZVOwner* share : referringOwners_) {
        // The person's own owner has no parent, so the cast gives null and it does not count as a
        // share. The same goes for shares held by something other than a bank account, such as a
        // transaction split. The last test drops a share that its account no longer lists.
        auto* account = dynamic_cast<ZVAccount*>(share->parent());
        if (!share->isDeleted() && account && !account->isDeleted() && account->isInLibraryTree()
            && account->owners().contains(share))
            shares.append(share);
    }
    return shares;
}

bool ZVPerson::ownsAccounts() const
{
    return !accountShares().isEmpty();
}

void ZVPerson::computeOwnedAccountsBalance()
{
    // Stays empty when the person has no shares, which keeps owning nothing apart from owning
    // accounts that add up to zero.
    std::optional<QBDecimal> result;
    for (const ZVOwner* share : accountShares()) {
        // The static cast relies on accountShares, which returns only shares whose parent is a
        // ZVAccount.
        const auto* account = static_cast<const ZVAccount*>(share->parent());
        const ZVCurrency* from = account->currency();
        // The ratio applies to cash and securities together: a balance of 100 with 50 in
        // securities and a ratio of 0.5 gives 75 in the account's currency. Only that part is
        // converted, so accounts in different currencies can be added.
        const QBDecimal total = ZVAmountArithmetic::add(account->balance(), account->securitiesBalance(), from);
        const QBDecimal part = ZVAmountArithmetic::multiply(total, share->ratio(), from);
        result = ZVAmountArithmetic::add(result.value_or(QBDecimal::zero()), convertedAmount(part, from), currency());
    }
    setOwnedAccountsBalance(result);
}

namespace {

// Canceled rows never count; planned ones only while shown and before the horizon.
struct SituationsFilter {
    bool countsPlanned = false;
    QDateTime horizon;

    // The defaults are read once per computation, so every transaction in a run is judged by the
    // same horizon. Without a valid date no planned transaction counts.
    SituationsFilter()
    {
        const QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        horizon = defaults->dateForKey(ZVPerson::PlannedTransactionsMaxDateKey);
        countsPlanned = defaults->boolForKey(ZVPerson::ShowPlannedTransactionsKey) && horizon.isValid();
    }

    bool counts(const ZVTransaction* transaction) const
    {
        const ZVTransactionStatus* status = transaction->status();
        if (status == ZVTransactionStatus::canceledStatus())
            return false;
        // The horizon itself is excluded: a planned transaction dated exactly on it does not
        // count.
        if (status == ZVTransactionStatus::plannedStatus())
            return countsPlanned && transaction->date() < horizon;
        return true;
    }
};

// Null for a missing account, an account without owners or a first owner without a person. For a
// person's account this is the person of its own owner.
ZVPerson* firstOwnerPerson(const ZVAbstractAccount* account)
{
    const QList<ZVOwner*> owners = account ? account->owners() : QList<ZVOwner*>();
    return owners.isEmpty() ? nullptr : owners.first()->person();
}

} // namespace

void ZVPerson::computeSituations()
{
    // The person's own account, and the accounts it owns first (each once).
    QList<const ZVAbstractAccount*> firstOwned;
    if (owner_ && owner_->person() == this && isInLibraryTree())
        firstOwned.append(this);
    for (const ZVOwner* share : accountShares()) {
        // An account has one first owner, so it comes once.
        const auto* account = static_cast<const ZVAccount*>(share->parent());
        // Calling first() needs a list that is not empty; accountShares ensures it by returning
        // only shares their account lists.
        if (account->owners().first() == share)
            firstOwned.append(account);
    }
    const SituationsFilter filter;
    Situations map;
    for (const ZVAbstractAccount* account : std::as_const(firstOwned)) {
        const bool ownAccount = account == this;
        const ZVCurrency* from = account->currency();
        for (const ZVTransaction* transaction : account->rawTransactions()) {
            if (!filter.counts(transaction))
                continue;
            for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
                const ZVAbstractAccount* linked = split->linkedAccount();
                if (!linked)
                    continue;
                // From the person's own account, a split counts toward the first owner of whatever
                // account it links to. From an owned bank account, it counts only when it links
                // straight to a person's account, so transfers between two bank accounts add
                // nothing here.
                ZVPerson* other = ownAccount ? firstOwnerPerson(linked)
                                             : (linked->isPerson() ? static_cast<ZVPerson*>(const_cast<ZVAbstractAccount*>(linked)) : nullptr);
                if (!other)
                    continue;
                const QBDecimal amount = convertedAmount(split->amount(), from);
                map[other] = ZVAmountArithmetic::add(map.value(other, QBDecimal::zero()), amount, currency());
            }
        }
    }
    // Transfers that cancel out leave no entry: 30 and -30 with the same person sum to zero and
    // are dropped. The loop header has no step because erase already returns the next position.
    for (auto it = map.begin(); it != map.end();)
        it = it.value().isZero() ? map.erase(it) : std::next(it);
    setSituations(map);
    ZVAbstractAccount::computeSituations();
}
