/*
 * Does the shared work for holders of owners: changing a list, dividing shares, copying owners
 * into a manager and comparing two holders. The list operations take the holder's list by
 * reference, filter what they are given and hand it to QBOrderedChildren, together with a callback
 * that reverses the change through the holder's own virtual methods. Comparing relies on
 * ownersHash and, once one side is chosen, on copyOwnersFromObject.
 */
#include "accounts/ZVOwnerParent.h"

#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"

#include <algorithm>

ZVOwnerParent::~ZVOwnerParent() = default;

QBOrderedChildren<ZVOwner> ZVOwnerParent::ownerList(QBDatabaseObject* holder, QList<ZVOwner*>& list,
                                                    std::function<void(ZVOwner*)> linked)
{
    return QBOrderedChildren<ZVOwner>(holder, list, QStringLiteral("owners"),
                                      [holder, linked](ZVOwner* owner, bool attached, qint64 index) {
                                          // Attaching and detaching share this callback. Parent
                                          // and index are both set before linked runs, so linked
                                          // sees the owner in its new state.
                                          owner->setParent(attached ? holder : nullptr);
                                          owner->setIndex(index);
                                          if (linked)
                                              linked(owner);
                                      });
}

void ZVOwnerParent::setOwnersIn(QList<ZVOwner*>& list, const QList<ZVOwner*>& owners,
                                const std::function<void(ZVOwner*)>& linked)
{
    // Null entries and repeats are dropped and the first position wins: [A, null, B, A] becomes
    // [A, B]. It is this filtered list that is compared with the current one.
    QList<ZVOwner*> kept;
    for (ZVOwner* owner : owners) {
        if (owner && !kept.contains(owner))
            kept.append(owner);
    }
    // Compared here: Qt's comparison of two empty lists hands memcmp a null pointer.
    if (kept.size() == list.size() && std::equal(kept.cbegin(), kept.cend(), list.cbegin()))
        return;
    ownerList(ownersHolder(), list, linked).set(kept, [this](const QList<ZVOwner*>& old) { setOwners(old); });
}

void ZVOwnerParent::insertOwnersIn(QList<ZVOwner*>& list, const QList<ZVOwner*>& owners,
                                   const QList<qsizetype>& indexes, const std::function<void(ZVOwner*)>& linked)
{
    QList<ZVOwner*> kept;
    QList<qsizetype> keptIndexes;
    // Owners and indexes go in pairs, and a skipped owner takes its index with it: [A, null, B] at
    // [0, 1, 2] leaves A at 0 and B at 2. Surplus entries of the longer list are ignored.
    for (qsizetype i = 0; i < owners.size() && i < indexes.size(); ++i) {
        if (owners[i] && !list.contains(owners[i]) && !kept.contains(owners[i])) {
            kept.append(owners[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    if (kept.isEmpty())
        return;
    ownerList(ownersHolder(), list, linked)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeOwnersAtIndexes(placed); });
}

void ZVOwnerParent::removeOwnersAtIndexesIn(QList<ZVOwner*>& list, const QList<qsizetype>& indexes,
                                            const std::function<void(ZVOwner*)>& linked)
{
    // The callback gets the removed owners along with their indexes, the two lists insertOwners
    // needs to put them back.
    ownerList(ownersHolder(), list, linked)
        .removeAt(indexes, [this](const QList<ZVOwner*>& removed, const QList<qsizetype>& at) {
            insertOwners(removed, at);
        });
}

void ZVOwnerParent::giveEqualShares(const QList<ZVOwner*>& owners)
{
    if (owners.isEmpty())
        return;
    // The quotient may be rounded, so the last owner takes what is left of one. With three owners
    // the first two get 1/3 as far as the decimal can hold it, and the last gets one minus both. A
    // single owner skips the loop and gets one.
    const QBDecimal share = QBDecimal::one() / QBDecimal(qint64(owners.size()));
    QBDecimal remaining = QBDecimal::one();
    for (qsizetype i = 0; i + 1 < owners.size(); ++i) {
        owners[i]->setRatio(share);
        remaining = remaining - share;
    }
    owners.last()->setRatio(remaining);
}

QVariantList ZVOwnerParent::hashOfOwners(const QList<ZVOwner*>& owners)
{
    QVariantList hash;
    hash.reserve(owners.size() * 3);
    for (const ZVOwner* owner : owners) {
        hash.append(owner->ID());
        // An owner without a person still fills its slot, so that each owner takes three entries.
        hash.append(owner->person() ? owner->person()->ID() : QString(QLatin1String("")));
        hash.append(QVariant::fromValue(owner->ratio()));
    }
    return hash;
}

void ZVOwnerParent::deleteOwners(const QList<ZVOwner*>& owners, bool recordTombstone)
{
    for (ZVOwner* owner : owners) {
        if (!owner->isDeleted())
            owner->deleteObject(recordTombstone);
    }
}

// Persons are looked up by ID in the given manager and not taken from the source, so a copy never
// points at a person of another manager. The copies come back without a parent or index; setOwners
// gives them both.
QList<ZVOwner*> ZVOwnerParent::copiesOfOwners(const QList<ZVOwner*>& source, const QBClass& ownerClass,
                                              QBDatabaseManager* manager)
{
    QList<ZVOwner*> copies;
    if (!manager)
        return copies;
    for (const ZVOwner* original : source) {
        // Asked at once: a person the manager does not hold now leaves no row
        // behind (rather than a row that deletes itself later).
        ZVPerson* person = original->person() ? manager->objectWithID<ZVPerson>(original->person()->ID()) : nullptr;
        if (!person || person->isDeleted())
            continue;
        auto* owner = dynamic_cast<ZVOwner*>(QBDatabaseObject::create(ownerClass, manager));
        if (!owner)
            continue;
        if (!manager->objectWithID(original->ID()))
            owner->setID(original->ID());
        owner->setPerson(person);
        owner->setRatio(original->ratio());
        copies.append(owner);
    }
    return copies;
}

QString ZVOwnerParent::descriptionOfOwners(const QList<ZVOwner*>& owners)
{
    QStringList descriptions;
    for (const ZVOwner* owner : owners)
        descriptions.append(owner->description());
    return descriptions.join(QLatin1Char('\n'));
}

QBSynchronizationChangePtr ZVOwnerParent::compareOwnersOfObject(ZVOwnerParent* object, ZVOwnerParent* other,
                                                                const QString& localizationKey)
{
    // The hash holds owner IDs too, so lists with the same persons and ratios but different owner
    // IDs still give a change.
    if (!object || !other || object == other || object->ownersHash() == other->ownersHash())
        return nullptr;
    QBSynchronizationChangePtr change = QBSynchronizationChange::create(QBLocalizedSynchronizationString(localizationKey));
    change->setValue(descriptionOfOwners(object->owners()));
    change->setOtherValue(descriptionOfOwners(other->owners()));
    // The descriptions above are fixed now, but the blocks read the lists only when run. They hold
    // plain pointers, so both holders must outlive the change.
    change->setBlock([object, other] { other->copyOwnersFromObject(object); });
    change->setOtherBlock([object, other] { object->copyOwnersFromObject(other); });
    return change;
}
