#include "shell/ZVCardsDataSource.h"

#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

QB_DEFINE_RUNTIME_CLASS(ZVCardsDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVCardsDataSource>&) {})

ZVCardsDataSource::ZVCardsDataSource() : QBStandardTreeNodesDataSource(QStringLiteral("Cards"))
{
    // Looked up by name: a document model without the class leaves the list read-only.
    setObjectsClass(QBClass::classNamed(QStringLiteral("ZVCard")));
    setCanSelectMultipleNodes(true);
    setCanEdit(objectsClass() != nullptr);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("checkingAccountInfo.cards"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVCardsDataSource::~ZVCardsDataSource() = default;
