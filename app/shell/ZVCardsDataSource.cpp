/*
 * Keeps a list of cards in step with the checking account info of the observed account. The
 * constructor sets up an observer on the account's card set, and both edit methods go back through
 * that observer to find the info object to change. They filter the objects passed in down to cards
 * and do nothing when no info or no card is left.
 */
#include "shell/ZVCardsDataSource.h"

#include "accounts/ZVCard.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVAccount.h"
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

QB_DEFINE_RUNTIME_CLASS(ZVCardsDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVCardsDataSource>&) {})

ZVCardsDataSource::ZVCardsDataSource() : QBStandardTreeNodesDataSource(QStringLiteral("Cards"))
{
    setObjectsClass(&ZVCard::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("checkingAccountInfo.cards"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVCardsDataSource::~ZVCardsDataSource() = default;

namespace {

// Null at any step gives null: no observer, or an observed object that is not an account.
ZVCheckingAccountInfo* infoOf(QBObserver* observer)
{
    auto* account = dynamic_cast<ZVAccount*>(observer ? observer->observedObject() : nullptr);
    return account ? account->checkingAccountInfo() : nullptr;
}

QSet<ZVCard*> membersOf(const QList<QBRuntimeObject*>& objects)
{
    QSet<ZVCard*> members;
    for (QBRuntimeObject* object : objects)
        if (auto* member = dynamic_cast<ZVCard*>(object))
            members.insert(member);
    return members;
}

} // namespace

// Parent and indexes are ignored because the rows are a set shown in name order.
void ZVCardsDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject*, const std::optional<QList<qint64>>&)
{
    if (ZVCheckingAccountInfo* info = infoOf(observer()); info && !membersOf(objects).isEmpty())
        info->addCards(membersOf(objects));
}

void ZVCardsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVCheckingAccountInfo* info = infoOf(observer());
    const QSet<ZVCard*> members = membersOf(objects);
    if (!info || members.isEmpty())
        return;
    // The cards leave the set before they are deleted; a move only detaches them, so they can be
    // inserted again.
    info->removeCards(members);
    if (!forMoving && deleteObjectsOnRemove())
        for (ZVCard* member : members)
            member->deleteObject();
}
