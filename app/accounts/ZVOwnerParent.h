#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "store/QBOrderedChildren.h"
#include "store/QBSynchronizationChange.h"

class QBClass;
class QBDatabaseManager;
class QBDatabaseObject;
class ZVOwner;

// A holder of an ordered list of owner shares: a bank account, a transaction
// split, an owners rule parameter. Each owner's parent is the holder and its
// index its position; every list operation is one undo step.
class ZVOwnerParent {
public:
    virtual ~ZVOwnerParent();

    virtual QList<ZVOwner*> owners() const = 0;
    // Detaches the old owners (no parent, index -1) and attaches the new ones.
    virtual void setOwners(const QList<ZVOwner*>& owners) = 0;
    virtual void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) = 0;
    virtual void removeOwnersAtIndexes(const QList<qsizetype>& indexes) = 0;
    virtual void addOwners(const QList<ZVOwner*>& owners) = 0;
    // Owners not in the list are ignored; nothing at all when none is.
    virtual void removeOwners(const QList<ZVOwner*>& owners) = 0;
    // Equal shares that add up to exactly one.
    virtual void updateOwners() = 0;
    // Per owner in order: its ID, its person's ID ("" without one), its ratio.
    virtual QVariantList ownersHash() const = 0;
    // New owners of the holder's own owner class with the persons (found in
    // the holder's manager) and ratios of the source's owners.
    virtual void copyOwnersFromObject(ZVOwnerParent* source) = 0;
    // The stored object holding the list.
    virtual QBDatabaseObject* ownersHolder() = 0;

    // The change that rebuilds one holder's owners from the other's, or none
    // when their ownersHash agree. Its block keeps object's list, its other
    // block the other's.
    static QBSynchronizationChangePtr compareOwnersOfObject(ZVOwnerParent* object, ZVOwnerParent* other,
                                                           const QString& localizationKey);
    // The descriptions of the owners ("Ann : 50%") joined by "\n".
    static QString descriptionOfOwners(const QList<ZVOwner*>& owners);

protected:
    // The upkeep of the holder's list; each owner linked or detached also goes
    // through linked (for the holder's invalidations).
    static QBOrderedChildren<ZVOwner> ownerList(QBDatabaseObject* holder, QList<ZVOwner*>& list,
                                                std::function<void(ZVOwner*)> linked = {});
    static void giveEqualShares(const QList<ZVOwner*>& owners);
    static QVariantList hashOfOwners(const QList<ZVOwner*>& owners);
    static void deleteOwners(const QList<ZVOwner*>& owners, bool recordTombstone = true);
    // New owners of the class in the manager for the source owners whose
    // person the manager holds, in order (an owner without a person there
    // leaves no row). A new owner takes its source's ID when that ID names no
    // object in the manager, so that two copies of a document settle on the
    // same rows after one synchronization choice.
    static QList<ZVOwner*> copiesOfOwners(const QList<ZVOwner*>& source, const QBClass& ownerClass,
                                          QBDatabaseManager* manager);
    // Standard list operations for holders whose list is `list`.
    void setOwnersIn(QList<ZVOwner*>& list, const QList<ZVOwner*>& owners, const std::function<void(ZVOwner*)>& linked);
    void insertOwnersIn(QList<ZVOwner*>& list, const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes,
                        const std::function<void(ZVOwner*)>& linked);
    void removeOwnersAtIndexesIn(QList<ZVOwner*>& list, const QList<qsizetype>& indexes,
                                 const std::function<void(ZVOwner*)>& linked);
};
