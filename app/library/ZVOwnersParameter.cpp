/*
 * Keeps a list of owner shares as the value of a rule parameter and carries it through storage,
 * copying, import and archiving. Edits go through setOwners and its siblings to the helpers of
 * ZVOwnerListParent. Owners that arrive by reading a row, copying another parameter or decoding an
 * archive go through adoptOwners instead, which attaches them under a loading scope.
 */
#include "library/ZVOwnersParameter.h"

#include "accounts/ZVOwner.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVOwnersParameter, QBParameter, [](QBStoredClassBuilder<ZVOwnersParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.list(QStringLiteral("owners"), &ZVOwnersParameter::owners);
    // Both value and description are computed from the list, so they are declared to change
    // whenever it does.
    c.dependent(QStringLiteral("value"), {QStringLiteral("owners")});
    c.dependent(QStringLiteral("description"), {QStringLiteral("owners")});
    c.creatable();
})

using namespace ZVModelSupport;

ZVOwnersParameter::ZVOwnersParameter() = default;
ZVOwnersParameter::~ZVOwnersParameter() = default;

const QBClass& ZVOwnersParameter::ownersClass()
{
    return ZVOwner::staticClass();
}

QVariant ZVOwnersParameter::value() const
{
    QVariantList list;
    for (const ZVOwner* owner : owners_)
        list.append(qbWrap(static_cast<const QBRuntimeObject*>(owner)));
    return list;
}

void ZVOwnersParameter::setValue(const QVariant& value)
{
    QList<ZVOwner*> owners;
    for (const QVariant& element : value.toList()) {
        // Elements that are not owners are dropped. A value that is no list at all gives an empty
        // one, so the owners are then cleared.
        if (auto* owner = qbUnwrap<ZVOwner>(element))
            owners.append(owner);
    }
    setOwners(owners);
}

QString ZVOwnersParameter::description() const
{
    return descriptionOfOwners(owners_);
}

void ZVOwnersParameter::setOwners(const QList<ZVOwner*>& owners)
{
    setOwnersIn(owners_, owners, {});
}

void ZVOwnersParameter::insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes)
{
    insertOwnersIn(owners_, owners, indexes, {});
}

void ZVOwnersParameter::removeOwnersAtIndexes(const QList<qsizetype>& indexes)
{
    removeOwnersAtIndexesIn(owners_, indexes, {});
}






QBSynchronizationChangeList ZVOwnersParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    // Another kind of parameter adds no owner changes, and the base's changes come first in the
    // result.
    if (auto* parameter = dynamic_cast<ZVOwnersParameter*>(other))
        addChange(changes, compareOwnersOfObject(this, parameter, QStringLiteral("OwnersParameter.owners")));
    return changes;
}

void ZVOwnersParameter::adoptOwners(const QList<ZVOwner*>& owners, bool reindex)
{
    for (ZVOwner* owner : owners) {
        // Null, deleted and repeated owners are passed over, so calling this with owners already
        // held changes nothing.
        if (!owner || owner->isDeleted() || owners_.contains(owner))
            continue;
        LoadingScope loading(owner);
        owner->setParent(this);
        // The size before appending is the new position, so skipped entries leave no gap. Of three
        // decoded owners with the second deleted, the others get 0 and 1.
        if (reindex)
            owner->setIndex(owners_.size());
        owners_.append(owner);
    }
}

void ZVOwnersParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> loaded;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVOwner WHERE \"parent\" = :parent ORDER BY \"index\""),
               QStringLiteral("parent"), ID(), [&](QBDatabaseResultSet& ownerRow) {
                   // An owner already loaded under this ID is reused, which keeps one object per
                   // ID in the manager.
                   auto* owner = manager->objectWithID<ZVOwner>(ownerRow.stringForColumn(QStringLiteral("ID")));
                   if (!owner)
                       owner = QBDatabaseObject::createFromRow<ZVOwner>(manager, ownerRow);
                   if (owner)
                       loaded.append(owner);
               });
    // The rows carry their own index and arrive sorted by it, so no renumbering is needed.
    adoptOwners(loaded, false);
}

void ZVOwnersParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    const auto* parameter = dynamic_cast<const ZVOwnersParameter*>(&source);
    if (!parameter)
        return;
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> owners;
    for (ZVOwner* original : parameter->owners_) {
        QBDatabaseObject* made = nullptr;
        // An import goes through importInDatabaseManager for every owner. A plain copy first looks
        // for an owner with the same ID in this manager and copies the original only when there is
        // none.
        if (isBeingImported())
            made = original->importInDatabaseManager(manager);
        else if (!(made = manager->objectWithID(original->ID())))
            made = original->copyInDatabaseManager(manager);
        // An imported row whose person is missing has deleted itself already.
        if (auto* owner = dynamic_cast<ZVOwner*>(made); owner && !owner->isDeleted())
            owners.append(owner);
    }
    adoptOwners(owners, false);
}

void ZVOwnersParameter::deleteOwnedObjects(bool recordTombstone)
{
    deleteOwners(owners_, recordTombstone);
    QBParameter::deleteOwnedObjects(recordTombstone);
}

void ZVOwnersParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    // The key must match the one initWithCoder reads.
    coder.encodeObject(value(), QStringLiteral("owners"));
}

void ZVOwnersParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    // The base's values are decoded first, as they were encoded. The owners are then renumbered,
    // since some of the archived ones may be gone.
    QBParameter::initWithCoder(coder);
    // Rows whose person is not in this document deleted themselves.
    adoptOwners(coder.decodeArrayOfObjects<ZVOwner>(QStringLiteral("owners")), true);
}
