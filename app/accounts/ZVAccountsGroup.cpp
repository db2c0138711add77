#include "accounts/ZVAccountsGroup.h"

#include "foundation/QBArrayExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccountsGroup, ZVAbstractAccount, [](QBStoredClassBuilder<ZVAccountsGroup>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.list(QStringLiteral("accounts"), [](const ZVAccountsGroup& group) { return group.accounts(); });
    c.creatable();
})

using namespace ZVModelSupport;

ZVAccountsGroup::ZVAccountsGroup() = default;
ZVAccountsGroup::~ZVAccountsGroup() = default;

void ZVAccountsGroup::setName(const QString& name)
{
    ZVAbstractAccount::setName(name.isEmpty() ? QBFrameworkLocalizedString(QStringLiteral("NewGroup")) : name);
}

void ZVAccountsGroup::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractAccount::readColumns(row);
    loadAccounts();
}

void ZVAccountsGroup::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractAccount::takeValuesFrom(source);
    const auto* group = dynamic_cast<const ZVAccountsGroup*>(&source);
    // An imported group's children import themselves and find it as their parent.
    if (!group || isBeingImported())
        return;
    QBDatabaseManager* manager = databaseManager();
    for (ZVAbstractAccount* child : group->accounts()) {
        auto* copy = manager->objectWithID<ZVAbstractAccount>(child->ID());
        if (!copy)
            copy = dynamic_cast<ZVAbstractAccount*>(child->copyInDatabaseManager(manager));
        if (!copy)
            continue;
        copy->adoptLoadedParent(this);
        storedAccounts().append(copy);
    }
}

void ZVAccountsGroup::deleteOwnedObjects(bool recordTombstone)
{
    const QList<ZVAbstractAccount*> children = accounts();
    for (ZVAbstractAccount* child : children)
        deleteChild(child, QStringLiteral("parent"));
    ZVAbstractAccount::deleteOwnedObjects(recordTombstone);
}

QBSynchronizationChangeList ZVAccountsGroup::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractAccount::compareWithObject(other);
    const auto* group = dynamic_cast<const ZVAccountsGroup*>(other);
    if (!group)
        return changes;
    addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                           storedObjects(accounts()), this, storedObjects(group->accounts()), other,
                           QStringLiteral("AccountsGroup.accounts"), [](QBDatabaseObject* target, const QStringList& IDs) {
                               auto* item = dynamic_cast<ZVAccountsGroup*>(target);
                               if (!item)
                                   return;
                               item->setAccounts(QB::reorderedArrayWithIDs<ZVAbstractAccount*>(
                                   item->accounts(), IDs, [](ZVAbstractAccount* const& node) { return node->ID(); }));
                           }));
    return changes;
}

void ZVAccountsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractAccount::encodeWithCoder(coder);
    QVariantList children;
    for (const ZVAbstractAccount* child : accounts())
        children.append(qbWrap(child));
    coder.encodeObject(QVariant(children), QStringLiteral("accounts"));
}

void ZVAccountsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractAccount::initWithCoder(coder);
    for (ZVAbstractAccount* child : coder.decodeArrayOfObjects<ZVAbstractAccount>(QStringLiteral("accounts"))) {
        // A hostile archive can list a group among its own descendants.
        if (!child || storedAccounts().contains(child)
            || isSelfOrAncestor<ZVAbstractAccount>(child, this, [](const ZVAbstractAccount* node) -> const QBDatabaseObject* {
                   return node->parent();
               })) {
            qCWarning(lcZVModel) << "Dropping a decoded account node that contains its own ancestor";
            continue;
        }
        child->adoptLoadedParent(this);
        storedAccounts().append(child);
    }
}
