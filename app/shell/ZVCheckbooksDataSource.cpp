#include "shell/ZVCheckbooksDataSource.h"

#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

QB_DEFINE_RUNTIME_CLASS(ZVCheckbooksDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVCheckbooksDataSource>&) {})

ZVCheckbooksDataSource::ZVCheckbooksDataSource() : QBStandardTreeNodesDataSource(QStringLiteral("Checkbooks"))
{
    // Looked up by name: a document model without the class leaves the list read-only.
    setObjectsClass(QBClass::classNamed(QStringLiteral("ZVCheckbook")));
    setCanSelectMultipleNodes(true);
    setCanEdit(objectsClass() != nullptr);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("checkingAccountInfo.checkbooks"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVCheckbooksDataSource::~ZVCheckbooksDataSource() = default;
