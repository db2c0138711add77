/*
 * Feeds the editable list of an account's interest rates by observing the key path from the
 * account down to its rates, with the date as both sort order and update trigger. Both edits find
 * the account through the observer, keep just the ZVInterestRate objects among those handed in,
 * and change the set through the account's savings info. Neither edit touches the rows directly.
 */
#include "shell/ZVInterestRatesDataSource.h"

#include "accounts/ZVInterestRate.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "accounts/ZVAccount.h"
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

QB_DEFINE_RUNTIME_CLASS(ZVInterestRatesDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVInterestRatesDataSource>&) {})

ZVInterestRatesDataSource::ZVInterestRatesDataSource() : QBStandardTreeNodesDataSource(QStringLiteral("InterestRates"))
{
    setObjectsClass(&ZVInterestRate::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("savingsAccountInfo.interestRates"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("date")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date"))});
    setObserver(std::move(observer));
}

ZVInterestRatesDataSource::~ZVInterestRatesDataSource() = default;

namespace {

// Gives null when there is no observer, when the observed object is not a ZVAccount, or when the
// account has no savings info, so callers need a single check.
ZVSavingsAccountInfo* infoOf(QBObserver* observer)
{
    auto* account = dynamic_cast<ZVAccount*>(observer ? observer->observedObject() : nullptr);
    return account ? account->savingsAccountInfo() : nullptr;
}

// Objects of other classes are dropped and duplicates collapse; an empty set therefore means there
// is nothing to edit.
QSet<ZVInterestRate*> membersOf(const QList<QBRuntimeObject*>& objects)
{
    QSet<ZVInterestRate*> members;
    for (QBRuntimeObject* object : objects)
        if (auto* member = dynamic_cast<ZVInterestRate*>(object))
            members.insert(member);
    return members;
}

} // namespace

void ZVInterestRatesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject*, const std::optional<QList<qint64>>&)
{
    if (ZVSavingsAccountInfo* info = infoOf(observer()); info && !membersOf(objects).isEmpty())
        info->addInterestRates(membersOf(objects));
}

void ZVInterestRatesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVSavingsAccountInfo* info = infoOf(observer());
    const QSet<ZVInterestRate*> members = membersOf(objects);
    if (!info || members.isEmpty())
        return;
    // Taken out of the set before deletion, so that the info is not asked to remove objects
    // already deleted. A move ends here, because the same objects must survive it.
    info->removeInterestRates(members);
    if (!forMoving && deleteObjectsOnRemove())
        for (ZVInterestRate* member : members)
            member->deleteObject();
}
