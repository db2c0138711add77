/*
 * Shows the checkbooks of the observed account and edits them as a set. Insert and remove both
 * start from the observer's account, take its checking account info and hand it the checkbooks
 * found among the given objects. The observer set up in the constructor watches the same set by
 * key path and orders it by name.
 */
#include "shell/ZVCheckbooksDataSource.h"

#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVAccount.h"
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

QB_DEFINE_RUNTIME_CLASS(ZVCheckbooksDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVCheckbooksDataSource>&) {})

ZVCheckbooksDataSource::ZVCheckbooksDataSource() : QBStandardTreeNodesDataSource(QStringLiteral("Checkbooks"))
{
    setObjectsClass(&ZVCheckbook::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("checkingAccountInfo.checkbooks"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVCheckbooksDataSource::~ZVCheckbooksDataSource() = default;

namespace {

ZVCheckingAccountInfo* infoOf(QBObserver* observer)
{
    auto* account = dynamic_cast<ZVAccount*>(observer ? observer->observedObject() : nullptr);
    return account ? account->checkingAccountInfo() : nullptr;
}

// Objects of other types are left out and a checkbook listed twice counts once.
QSet<ZVCheckbook*> membersOf(const QList<QBRuntimeObject*>& objects)
{
    QSet<ZVCheckbook*> members;
    for (QBRuntimeObject* object : objects)
        if (auto* member = dynamic_cast<ZVCheckbook*>(object))
            members.insert(member);
    return members;
}

} // namespace

void ZVCheckbooksDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject*, const std::optional<QList<qint64>>&)
{
    // Without an info object or a checkbook nothing happens, so an empty set does not reach
    // addCheckbooks.
    if (ZVCheckingAccountInfo* info = infoOf(observer()); info && !membersOf(objects).isEmpty())
        info->addCheckbooks(membersOf(objects));
}

void ZVCheckbooksDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVCheckingAccountInfo* info = infoOf(observer());
    const QSet<ZVCheckbook*> members = membersOf(objects);
    if (!info || members.isEmpty())
        return;
    info->removeCheckbooks(members);
    // Deletion comes after the set has let go of the checkbooks and is skipped for a move, where
    // they must live on.
    if (!forMoving && deleteObjectsOnRemove())
        for (ZVCheckbook* member : members)
            member->deleteObject();
}
