/*
 * Lists the owners of one holder and offers the remaining persons of the library in a menu. Two
 * observers feed it: the inherited one follows the holder's "owners", the other follows the
 * library's accounts for the menu. A pick in the menu goes to addOwnerWithPerson(), whose change
 * of the owners leads back to rebuildPeopleMenu(), so the new owner leaves the menu. Who may be
 * added is worked out afresh by availablePeople() whenever it is asked.
 */
#include "shell/ZVOwnersDataSource.h"

#include "accounts/ZVAbstractAccountParent.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVOwnerParent.h"
#include "accounts/ZVPerson.h"
#include "controls/QBMenu.h"
#include "foundation/QBObserver.h"
#include "library/ZVLibrary.h"
#include "library/ZVOwnersParameter.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"

QB_DEFINE_RUNTIME_CLASS(ZVOwnersDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVOwnersDataSource>&) {})

namespace {

// The owner class each kind of holder makes.
const QBClass* ownersClassOf(ZVOwnerParent* parent)
{
    // A holder of no listed kind gets the plain ZVOwner class. No holder gives null, which makes
    // addOwnerWithPerson() stop.
    QBDatabaseObject* holder = parent ? parent->ownersHolder() : nullptr;
    if (dynamic_cast<ZVAccount*>(holder))
        return &ZVAccount::ownersClass();
    if (dynamic_cast<ZVAbstractTransactionSplit*>(holder))
        return &ZVAbstractTransactionSplit::ownersClass();
    if (dynamic_cast<ZVOwnersParameter*>(holder))
        return &ZVOwnersParameter::ownersClass();
    return holder ? &ZVOwner::staticClass() : nullptr;
}

// The persons below the holder, depth first (a damaged tree stops at its depth bound).
void collectPeople(const ZVAbstractAccountParent* parent, QList<ZVPerson*>& people, int depth)
{
    // The library is read at depth 0 and a parent at depth 512 is still read; one at 513 is not.
    // The null test also ends the walk at accounts that hold no others.
    if (!parent || depth > 512)
        return;
    for (ZVAbstractAccount* account : parent->accounts()) {
        // A deleted account is skipped with everything below it.
        if (account->isDeleted())
            continue;
        if (auto* person = dynamic_cast<ZVPerson*>(account))
            people.append(person);
        else
            collectPeople(dynamic_cast<const ZVAbstractAccountParent*>(account), people, depth + 1);
    }
}

} // namespace

ZVOwnersDataSource::ZVOwnersDataSource() : QBTreeNodesDataSource(QStringLiteral("Owners"))
{
    setObjectsClass(&ZVOwner::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setShowsRemoveConfirmation(false);
    setCanBeOrdered(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("owners"), QString(), QString());
    // Makes a change of the holder's "owners" arrive in observerObservedObjectDidChangeValue().
    observer->setObservedObjectsDelegateKeyPaths({QStringLiteral("owners")});
    setObserver(std::move(observer));

    peopleObserver_ = std::make_unique<QBObserver>(QStringLiteral("accounts"), QStringLiteral("accounts"), QStringLiteral("isLeaf"));
    // Groups pass even when they hold nobody to add, so that persons inside them can be reached;
    // other accounts that are not persons are dropped. The const_cast serves only the comparison
    // with the list's pointers.
    peopleObserver_->setFilterPredicate(QBObserverFilter([this](const QBRuntimeObject* object) {
        auto* person = dynamic_cast<const ZVPerson*>(object);
        if (!person)
            return dynamic_cast<const ZVAccountsGroup*>(object) != nullptr;
        return availablePeople().contains(const_cast<ZVPerson*>(person));
    }));
    peopleMenu_ = std::make_unique<QBMenu>(QList<QAction*>{}, QBMenu::ContentTag);
    peopleMenu_->setTitleKeyPath(QStringLiteral("name"));
    peopleMenu_->setImageKeyPath(QStringLiteral("roundedIcon"));
    peopleMenu_->setObserver(peopleObserver_.get());
    peopleMenu_->setBlock([this](QBMenu*, QAction*, QBRuntimeObject* object) {
        if (auto* person = dynamic_cast<ZVPerson*>(object))
            addOwnerWithPerson(person);
    });
    // Whether someone can be added depends on the menu's content, so a change there is announced
    // as a change of "canAdd".
    peopleMenu_->setContentChangedBlock([this](QBMenu*) { didChangeValueForKey(u"canAdd"); });
}

ZVOwnersDataSource::~ZVOwnersDataSource()
{
    // Detaches the menu while both it and its observer are still alive.
    peopleMenu_->setObserver(nullptr);
}

void ZVOwnersDataSource::setOwnerParent(ZVOwnerParent* parent)
{
    if (parent == ownerParent_)
        return;
    // Set before the observed object, since callbacks from that change compute the available
    // persons from ownerParent_.
    ownerParent_ = parent;
    observer()->setObservedObject(parent ? parent->ownersHolder() : nullptr);
    rebuildPeopleMenu();
}

void ZVOwnersDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    // The base call comes first because the menu's filter reads databaseManager(), which must
    // already be the new one when the library is observed.
    QBTreeNodesDataSource::setDatabaseManager(manager);
    peopleObserver_->setObservedObject(ZVLibrary::libraryOf(manager));
    rebuildPeopleMenu();
}

QList<ZVPerson*> ZVOwnersDataSource::availablePeople() const
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return {};
    QList<ZVPerson*> people;
    collectPeople(library, people, 0);
    // Without a holder all persons found stay in. With persons A, B, C in the tree and B an owner,
    // the result is A, C in tree order.
    if (ownerParent_)
        for (ZVOwner* owner : ownerParent_->owners())
            people.removeAll(owner->person());
    return people;
}

void ZVOwnersDataSource::addOwnerWithPerson(ZVPerson* person)
{
    const QBClass* ownerClass = ownersClassOf(ownerParent_);
    // Availability is tested again because the call need not come from the menu; this also keeps a
    // person from becoming an owner twice.
    if (!person || !ownerClass || !databaseManager() || !availablePeople().contains(person))
        return;
    QBUndoManager* undo = databaseManager()->undoManager();
    // Creation, linking and sharing form one undo step. The person is set before the owner joins
    // the holder, so whoever follows "owners" meets a complete owner. updateOwners() comes last
    // because equal shares depend on the final count: a third owner joining two means three
    // shares.
    undo->beginUndoGrouping();
    auto* owner = static_cast<ZVOwner*>(QBDatabaseObject::create(*ownerClass, databaseManager()));
    owner->setPerson(person);
    ownerParent_->addOwners({owner});
    ownerParent_->updateOwners();
    undo->endUndoGrouping();
}

bool ZVOwnersDataSource::canAdd() const
{
    // The people are checked last, as that walks the whole tree.
    return QBTreeNodesDataSource::canAdd() && !availablePeople().isEmpty();
}

void ZVOwnersDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    // A move keeps the objects alive, so it goes to the base class and skips the deletion below.
    if (forMoving || !ownerParent_)
        return QBTreeNodesDataSource::removeObjects(objects, forMoving);
    QList<ZVOwner*> owners;
    // Objects that are not owners of this holder are ignored; if none remain, no undo group is
    // opened.
    for (QBRuntimeObject* object : objects)
        if (auto* owner = dynamic_cast<ZVOwner*>(object); owner && ownerParent_->owners().contains(owner))
            owners.append(owner);
    if (owners.isEmpty())
        return;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    // The owners leave the holder before they are deleted, so its list does not hold deleted
    // objects. Removing one of three then shares between two; removing all three skips the
    // sharing.
    ownerParent_->removeOwners(owners);
    for (ZVOwner* owner : owners)
        owner->deleteObject();
    // With no owner left there is nothing to share (and nothing to divide by).
    if (!ownerParent_->owners().isEmpty())
        ownerParent_->updateOwners();
    if (undo)
        undo->endUndoGrouping();
}

void ZVOwnersDataSource::observerObservedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                              const QString& keyPath)
{
    QBTreeNodesDataSource::observerObservedObjectDidChangeValue(observer, object, keyPath);
    // Other key paths do not alter who is available.
    if (keyPath == u"owners")
        rebuildPeopleMenu();
}

void ZVOwnersDataSource::observedObjectsDidChange()
{
    QBTreeNodesDataSource::observedObjectsDidChange();
    // A changed set of observed objects can also change who is left to add.
    rebuildPeopleMenu();
}

void ZVOwnersDataSource::rebuildPeopleMenu()
{
    // Without a library observed there is nothing to refresh, but "canAdd" is still announced,
    // since the answer may have changed and the add button listens for it.
    if (peopleObserver_->observedObject())
        peopleObserver_->makeUpdates();
    didChangeValueForKey(u"canAdd");
}
