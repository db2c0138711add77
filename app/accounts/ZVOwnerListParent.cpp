/*
 * Supplies the list operations for holders that keep their owners in owners_, turning calls that
 * name owners into the index-based insertOwners and removeOwnersAtIndexes, which are left to the
 * subclass.
 */
#include "accounts/ZVOwnerListParent.h"

#include "accounts/ZVOwner.h"
#include "store/QBDatabaseObject.h"

void ZVOwnerListParent::addOwners(const QList<ZVOwner*>& owners)
{
    insertOwners(owners, ownerList(ownersHolder(), owners_).appendIndexes(owners.size()));
}

void ZVOwnerListParent::removeOwners(const QList<ZVOwner*>& owners)
{
    const QList<qsizetype> indexes = ownerList(ownersHolder(), owners_).indexesOf(owners);
    if (!indexes.isEmpty())
        removeOwnersAtIndexes(indexes);
}

void ZVOwnerListParent::updateOwners()
{
    giveEqualShares(owners_);
}

QVariantList ZVOwnerListParent::ownersHash() const
{
    return hashOfOwners(owners_);
}

void ZVOwnerListParent::copyOwnersFromObject(ZVOwnerParent* source)
{
    if (!source || source == this)
        return;
    const QList<ZVOwner*> from = source->owners();
    // The source's owners are already in hand, and the old ones go before copiesOfOwners checks
    // which source IDs the manager holds.
    deleteOwners(owners_);
    setOwners(copiesOfOwners(from, ownerClass(), ownersHolder()->databaseManager()));
}
